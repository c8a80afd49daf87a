/*
 * Changes the painting style of the owner-drawn lists while the program runs. A trigger of the
 * action runs Execute, which takes the wanted style from the action's checked state, stores it as
 * the preference and compares it with the style class in force. Only on a real change does it set
 * the class, call Remeasure and queue the preference update. The class has to be set before
 * Remeasure, because the lists are measured for the style in force at that moment.
 */
#include "console_window/WindowClassicStyle.h"

#include "call_lists/CallListDrawing.h"
#include "call_lists/ClassicDrawingStyle.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/WindowParkPage.h"
#include "core/ExceptionHandling.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAbstractItemView>
#include <QAction>

TWindowClassicStyle::TWindowClassicStyle(TConsoleWindow& window) : QObject(&window), FWindow(window) {
    if (QAction* action = FWindow.Actions().Action("ViewClassicStyleAction")) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this] { Execute(true); });
    }
}

// The argument is not read: the checked state of the action decides, so a call from code acts like
// a click.
void TWindowClassicStyle::Execute(bool) {
    GP_CatchLogContinue("TConsoleForm.ViewClassicStyleActionExecute", [&] {
        if (!G_LocalEnvironment || !G_LocalEnvironment->LoggedIn() || !G_AppDrawingStyle) return;
        const QAction* action = FWindow.Actions().Action("ViewClassicStyleAction");
        const bool classic = action && action->isChecked();
        if (G_DBUserPreferences) G_DBUserPreferences->ViewClassicStyle = classic;
        const TDrawingStyleClass wanted =
            classic ? &TClassicDrawingStyle::Create : &TKeldryDrawingStyle::Create;
        if (G_AppDrawingStyle->GetDrawStyleClass() == wanted) return;
        G_AppDrawingStyle->SetDrawStyleClass(wanted);
        Remeasure();
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TWindowClassicStyle::Remeasure() {
    // The icon column of the calls in progress holds two icons, the margins and the style's band.
    if (auto* progress =
            qobject_cast<TEnhancedColumnsListView*>(FWindow.Part(QStringLiteral("CallProgressListView"))))
        GP_RefitCallProgressColumns(*progress);
    // Every list asks its rows' heights again; the park list in columns measures its one height.
    if (auto* parks =
            dynamic_cast<TColWidthChangeListBox*>(FWindow.Part(QStringLiteral("ParkedDevicesList"))))
        GP_MeasureParkedDevicesList(*parks);
    for (const char* name : {"CurrentCallList", "CallList", "QueuesListBox", "ParkedDevicesList",
                             "CallProgressListView", "CallHistoryList"})
        if (auto* view = qobject_cast<QAbstractItemView*>(FWindow.Part(QString::fromLatin1(name)))) {
            // The new layout asks for the row sizes again; the update after it repaints rows whose
            // size stayed the same.
            view->doItemsLayout();
            view->viewport()->update();
        }
    FWindow.DirectoryArea().RefreshStyle();
}
