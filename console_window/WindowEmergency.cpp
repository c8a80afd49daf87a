/*
 * Moves call queues into and out of emergency mode, with the QAction that fired deciding what
 * happens. For a user in the VIOC role, FOn acts on the queues now available and FOff on those
 * already in emergency. For other users the same handler opens a modal dialog. The window's own
 * methods at the end only forward to the child object, which they find by object name.
 */
#include "console_window/WindowEmergency.h"

#include "call_handling/SessionUtilities.h"
#include "console_window/ConsoleWindow.h"
#include "core/ExceptionHandling.h"
#include "dialogs/EmergencyQueuesForm.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"

#include <QAction>
#include <QKeySequence>

namespace {

// Each entry's second member is dereferenced without a test, so the vector must hold no null queue
// pointers.
QStringList EmergencyRefs(const std::vector<std::pair<QString, TICDQueue*>>& queues) {
    QStringList refs;
    for (const auto& entry : queues)
        refs << entry.second->Reference;
    return refs;
}

} // namespace

TWindowEmergency::TWindowEmergency(TConsoleWindow& window) : QObject(&window), FWindow(window) {
    setObjectName(QStringLiteral("WindowEmergency"));
    if (QAction* action = FWindow.Actions().Action("EmergencyAction"))
        connect(action, &QAction::triggered, this, [this, action] { EmergencyAction(action); });
}

// In the VIOC role a sender that is neither FOn nor FOff does nothing. The test for a null sender
// matters because FOn and FOff are null until created, and a null sender would otherwise compare
// equal to them.
void TWindowEmergency::EmergencyAction(QAction* sender) {
    GP_CatchLogContinue("TConsoleForm.EmergencyActionExecute", [&] {
        if (G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole()) {
            const TEmergencyQueues queues = GP_GetQueuesForEmergency();
            if (sender && sender == FOn && !queues.Available.empty())
                SetEmergencyMode(EmergencyRefs(queues.Available), true);
            else if (sender && sender == FOff && !queues.InEmergency.empty())
                SetEmergencyMode(EmergencyRefs(queues.InEmergency), false);
            return;
        }
        TEmergencyForm form(&FWindow);
        form.SetEnvironment();
        form.exec();
    });
}

void TWindowEmergency::SetEmergencyMode(const QStringList& queueRefs, bool on) {
    GP_CatchLogContinue("TConsoleForm.SetEmergencyMode", [&] {
        for (const QString& ref : queueRefs)
            GP_SetQueueEmergencyMode(ref, on);
    });
}

void TWindowEmergency::CreateEmergencyShortcutActions() {
    FWindow.SetActionShortCut(caEmergencyAction, QString());
    const auto make = [this](QPointer<QAction>& action, const char* name, const char* shortCut) {
        // A second call keeps the action that exists, so the same short cut is not registered
        // twice and made ambiguous.
        if (action) return;
        action = new QAction(&FWindow);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(QLatin1String(shortCut), QKeySequence::PortableText));
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The short cut stays dead until SetEmergencyShortcutActionsEnabled(true) is called.
        action->setEnabled(false);
        // Not in any menu or tool bar: only its short cut runs it.
        FWindow.addAction(action);
        QAction* self = action;
        // The action passes itself as sender, which is how EmergencyAction tells on from off.
        connect(action, &QAction::triggered, this, [this, self] { EmergencyAction(self); });
    };
    make(FOn, "EmergencyOnAction", "Ctrl+Shift+E");
    make(FOff, "EmergencyOffAction", "Alt+Shift+E");
}

// Deleting an action also clears its QPointer, so calling this twice is harmless and the actions
// can be created again afterwards.
void TWindowEmergency::FreeEmergencyShortcutActions() {
    delete FOn.data();
    delete FOff.data();
}

void TWindowEmergency::SetEmergencyShortcutActionsEnabled(bool value) {
    if (FOn) FOn->setEnabled(value);
    if (FOff) FOff->setEnabled(value);
}

// The window's side of the session's emergency short cuts.
void TConsoleWindow::CreateEmergencyShortcutActions() {
    // TWindowEmergency has no Q_OBJECT macro, so the object name does the matching and must stay
    // the one set in its constructor.
    if (auto* emergency = findChild<TWindowEmergency*>(QStringLiteral("WindowEmergency")))
        emergency->CreateEmergencyShortcutActions();
}

void TConsoleWindow::FreeEmergencyShortcutActions() {
    if (auto* emergency = findChild<TWindowEmergency*>(QStringLiteral("WindowEmergency")))
        emergency->FreeEmergencyShortcutActions();
}

void TConsoleWindow::SetEmergencyShortcutActionsEnabled(bool value) {
    if (auto* emergency = findChild<TWindowEmergency*>(QStringLiteral("WindowEmergency")))
        emergency->SetEmergencyShortcutActionsEnabled(value);
}
