#pragma once
// The main window's actions: one QAction per action name (its objectName), made once by the registry in
// the window's menu order, with the short cuts the window sets at start-up. Two actions on one key
// sequence would make Qt run neither; such a sequence is one shortcut of the window, and the key filter
// decides which action it runs.

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <span>
#include <vector>

class QAction;
class QShortcut;
class QWidget;

// The actions, their captions and short cuts. The name is the action's object name only: the operator
// sees the caption, the hint and the picture (ActionImages.h), never the name.
struct TActionDefinition {
    const char* Name;
    const char* Caption = nullptr;
    const char* ShortCut = nullptr; // portable text form
};

// Every action of the window in its order, and the short cuts set at start-up.
std::span<const TActionDefinition> GP_ConsoleActionDefinitions();

// Action states worked out later than the facts they follow changed, applied before an action is handed
// out: whoever looks an action up sees the states as they stand.
class IDueActionStates {
public:
    virtual ~IDueActionStates() = default;
    virtual void ApplyDueStates() = 0;
};

class TConsoleActionRegistry : public QObject {
public:
    // Makes every action as a child of window, which holds them for its key sequences. holdUnreachable:
    // the actions this platform cannot offer are held hidden (off only where the registry's own key
    // handling is looked at alone).
    explicit TConsoleActionRegistry(QWidget* window, bool holdUnreachable = true);

    // The action of that name, or nullptr; the due states applied first.
    QAction* Action(const QString& name) const;
    QAction* Action(const char* name) const { return Action(QString::fromLatin1(name)); }
    const std::vector<QAction*>& Actions() const { return FActions; }

    // The short cut the action answers to: its own, or the shared sequence the key filter gives it.
    QKeySequence ShortCut(const QString& name) const;
    // The window's shortcut of a key sequence that several actions share, or nullptr.
    QShortcut* SharedShortcut(const QKeySequence& keys) const;
    // The action the key filter runs for a shared sequence now: the first action in order that takes it,
    // except that Ctrl+I runs the instant-message action while the login action is disabled. nullptr when
    // that action is disabled.
    QAction* SharedShortcutTarget(const QKeySequence& keys) const;
    // Gives an action a short cut; one already shared or taken by another action becomes shared.
    void SetShortCut(const QString& name, const QKeySequence& keys);
    // The states applied before each look-up (nullptr: none); they outlive the registry or are taken off.
    void SetDueStates(IDueActionStates* states) { FDueStates = states; }
    // Whether the action needs what this platform does not have (an instant-messaging client, a calendar
    // source): such an action stays hidden and disabled, whatever the session's state procedures ask for.
    bool Unreachable(const QString& name) const;

private:
    void ApplySharedSequence(const QKeySequence& keys);
    void HoldUnreachableActions();

    QWidget* FWindow;
    std::vector<QAction*> FActions;
    QHash<QString, QAction*> FByName;
    // The actions of each key sequence, in action order.
    QHash<QKeySequence, std::vector<QAction*>> FByKeys;
    QHash<QKeySequence, QShortcut*> FShared;
    IDueActionStates* FDueStates = nullptr;
};
