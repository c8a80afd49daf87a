#pragma once
// The emergency action: the emergency queues dialog, or for an operator in the accessibility role two
// hidden short cuts that switch every eligible queue at once (Ctrl+Shift+E into emergency, Alt+Shift+E
// out of it), without a dialog. Main thread.

#include <QObject>
#include <QPointer>

class QAction;
class TConsoleWindow;

class TWindowEmergency final : public QObject {
public:
    explicit TWindowEmergency(TConsoleWindow& window);

    // The handler of the emergency action and of the two hidden actions; sender tells which.
    void EmergencyAction(QAction* sender);
    void CreateEmergencyShortcutActions();
    void FreeEmergencyShortcutActions();
    void SetEmergencyShortcutActionsEnabled(bool value);
    QAction* EmergencyOnAction() const { return FOn; }
    QAction* EmergencyOffAction() const { return FOff; }

private:
    void SetEmergencyMode(const QStringList& queueRefs, bool on);

    TConsoleWindow& FWindow;
    QPointer<QAction> FOn;
    QPointer<QAction> FOff;
};
