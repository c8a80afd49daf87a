/*
 * Swaps the ordinary and the personal park action on a tool bar, in either direction.
 * GP_SetupCallParkType gathers the session's facts once, then hands them to GP_SwapCallParkKey for
 * the main bar and for the bar of each presence window among the window's children. The swap only
 * changes which action a bar shows: the action objects come from the registry and stay there for
 * the next swap. Which kind is on the bar now is read from the bar itself, so no separate state
 * has to be kept in step.
 */
#include "console_window/CallParkKeySwap.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ScreenOutput.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QToolBar>

namespace {

// The text sits between an opening and a closing quote, so a caller may put "," inside it to get a
// further field, as the presence window's line does.
void ParkTypeTrace(const QString& text) {
    if (GP_TraceLineWanted()) GP_WriteTraceLog(QStringLiteral("\"GP_SetupCallParkType\",\"") + text + '"');
}

// Puts to in from's place on the bar; false when from is not on it.
bool Replace(QToolBar& toolBar, QAction* from, QAction* to) {
    if (!from || !to || from == to || !toolBar.actions().contains(from)) return false;
    // The new action goes in before the old one leaves, because from marks the place; once it is
    // off the bar there is no position left to insert at.
    toolBar.insertAction(from, to);
    toolBar.removeAction(from);
    return true;
}

} // namespace

bool GP_SwapCallParkKey(QToolBar& toolBar, TConsoleActionRegistry& actions, const TCallParkKeyFacts& facts,
                        bool personalFirst, bool force) {
    if (!facts.ViewParkDevices) return false;
    QAction* park = actions.Action("CallControlParkAction");
    QAction* parkNotes = actions.Action("CallControlParkWithNotesAction");
    QAction* personal = actions.Action("PersonalCallParkAction");
    QAction* personalNotes = actions.Action("CallControlPersonalParkWithNotesAction");
    const QList<QAction*> onBar = toolBar.actions();
    // Personal park asked for but not available falls through to the ordinary branch below, so a
    // bar still showing the personal key can be turned back.
    if (personalFirst && facts.PersonalParkAvailable) {
        ParkTypeTrace(QStringLiteral("One Key Personal Call Park"));
        // A bar without the ordinary park action counts as not swappable, which also covers one
        // that already shows the personal key: a repeated call changes nothing and returns false.
        if (!park || !onBar.contains(park) || !(park->isEnabled() || force)) {
            ParkTypeTrace(QStringLiteral("One Key Personal Call Park - Key swap not available"));
            return false;
        }
        Replace(toolBar, park, personal);
        // The with-notes key is optional: Replace leaves the bar alone when it is not there, and
        // the result still reports the main key.
        Replace(toolBar, parkNotes, personalNotes);
        ParkTypeTrace(QStringLiteral("One Key Personal Call Park - SUCCESS"));
        return true;
    }
    ParkTypeTrace(QStringLiteral("Default Call Park"));
    // Unlike the other direction, this asks for a current call and not whether the action is
    // enabled. With no call and force false, the personal key stays.
    if (!personal || !onBar.contains(personal) || !(force || facts.HasCurrentCalls)) {
        ParkTypeTrace(QStringLiteral("Default Call Park - Key swap not available"));
        return false;
    }
    Replace(toolBar, personal, park);
    Replace(toolBar, personalNotes, parkNotes);
    ParkTypeTrace(QStringLiteral("Default Call Park - SUCCESS"));
    return true;
}

void GP_SetupCallParkType(TConsoleWindow& window, bool personalFirst, bool force) {
    auto* toolBar = qobject_cast<QToolBar*>(window.Part(QStringLiteral("CallControlActionToolBar")));
    if (!toolBar) return;
    const TScreenOutputPause pause(toolBar);
    GP_CatchLogContinue("GP_SetupCallParkType", [&] {
        TCallParkKeyFacts facts;
        // Without a session object the fact stays false, and without park devices nothing below
        // runs, not even the button refresh.
        facts.ViewParkDevices = G_DBUserPreferences && G_DBUserPreferences->GetViewParkDevices();
        facts.PersonalParkAvailable = G_LocalEnvironment && G_LocalEnvironment->IsPersonalCallParkAvailable();
        facts.HasCurrentCalls = window.CallPanels().CurrentCalls().rowCount() > 0;
        if (!facts.ViewParkDevices) return;
        // The result is not used: the presence bars are tried whether or not this bar changed, and
        // with force true, so neither a disabled park key nor an empty call list holds them back.
        GP_SwapCallParkKey(*toolBar, window.Actions(), facts, personalFirst, force);
        // The presence window's tool bar carries the same call-control actions: its park key follows.
        for (QObject* child : window.children())
            if (auto* presence = dynamic_cast<TPresenceSetWarningForm*>(child);
                presence && presence->CallControlActionToolBar &&
                GP_SwapCallParkKey(*presence->CallControlActionToolBar, window.Actions(), facts,
                                   personalFirst, true))
                ParkTypeTrace(QStringLiteral("G_PresenceSetWarningForm\",\"") +
                              (personalFirst && facts.PersonalParkAvailable
                                   ? QStringLiteral("One Key Personal Call Park - SUCCESS")
                                   : QStringLiteral("Default Call Park - SUCCESS")));
        window.CallPanels().SetupToolButtonState();
    });
}
