// What the operator's arrangement brings back at login beside the docks: the role's check of the last
// layout, the call park and speed dial panels by role and layout, the calls in progress at their stored
// column widths, the park list's columns and the tool bars as the preferences have them.

#include "call_handling/SessionUtilities.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/CallListModels.h"
#include "call_lists/ConsoleSizing.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowParkPage.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "session/calls/CustomCallObject.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

TDBUserPreferences::TLayoutWindowProperties* ActiveArea(
    std::unique_ptr<TDBUserPreferences::TLayoutWindowProperties> TDBUserPreferences::TXMLLayout::*area) {
    if (!G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return nullptr;
    TDBUserPreferences::TXMLLayout* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    return layout ? (layout->*area).get() : nullptr;
}

} // namespace

bool TConsoleWindow::CheckLastRole() {
    if (!G_DBUserPreferences || !G_OperatorOBJ) return false;
    const QString role = G_OperatorOBJ->Role_Pkid();
    const QString last = G_DBUserPreferences->LastRole;
    if (role.compare(last, Qt::CaseInsensitive) == 0) return false;
    if (G_LoggingOn)
        GP_WriteTraceLog(
            QStringLiteral("\"TConsoleForm.ShowAllPanels\",\"New Role assigned to the user. Old / "
                           "New roles: %1 / %2\"")
                .arg(GP_GetRoleName(last), GP_GetRoleName(role)));
    G_DBUserPreferences->SetStrValue(6, role);
    GP_QueueDelayedUserPrefsUpdate();
    return true;
}

void TConsoleWindow::SetupParkAndSpeedDialPanels() {
    GP_CatchLogContinue("TConsoleForm.SetupParkAndSpeedDialPanels", [&] {
        // Without a session every panel of the layout may show.
        if (!G_LocalEnvironment) return;
        // Call park: as the layout keeps it, for a role with the feature.
        if (QWidget* park = Part(QStringLiteral("ParkDevicesPanel")))
            park->setVisible(G_DBUserPreferences && G_DBUserPreferences->GetViewParkDevices());
        UpdateCallParkActions();
        // Speed dials: as the layout keeps them, or always for the accessible role and for a role that does
        // not let the operator hide them.
        const TLocalEnvironment* env = G_LocalEnvironment;
        const auto* speedArea = ActiveArea(&TDBUserPreferences::TXMLLayout::SpeedDialArea);
        const bool speed = env && env->SpeedDialAvailable() &&
                           ((speedArea && speedArea->Visible()) || env->IsVIOCRole() ||
                            !env->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.SpeedDial")));
        if (QWidget* speedDials = Part(QStringLiteral("SpeedDialPanel"))) speedDials->setVisible(speed);
        if (FSpeedDials) FSpeedDials->SetSpeedDialMenuStatus();
    });
}

void TConsoleWindow::FocusCurrentCallAtLogin() {
    GP_CatchLogContinue("TConsoleForm.ShowAllPanels", [&] {
        auto* list = qobject_cast<QAbstractItemView*>(Part(QStringLiteral("CurrentCallList")));
        if (!list || !FCallPanels || FCallPanels->CurrentCalls().rowCount() == 0) return;
        const TCustomCallObject* call = FCallPanels->CurrentCalls().CallAt(0);
        if (!call) return;
        // A call already on the operator's line is ready for his keys; one he holds stays held, which the
        // focus on the list would undo while his calls are muted automatically.
        if (!(G_DBUserPreferences && G_DBUserPreferences->GetAutoMute() && call->IsHeldByOperator()))
            list->setFocus();
        const QModelIndex first = list->model()->index(0, 0);
        list->setCurrentIndex(first);
        if (QItemSelectionModel* selection = list->selectionModel())
            selection->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

void TConsoleWindow::UpdateCallParkActions() {
    const QWidget* park = Part(QStringLiteral("ParkDevicesPanel"));
    const bool shown = park && park->isVisibleTo(this);
    // Parking is offered while the park devices are in view.
    for (const char* name : {"CallControlParkAction", "CallControlParkWithNotesAction",
                             "BlindTransferToParkAction", "ConsultTransferToParkAction"})
        if (QAction* action = FActions->Action(name)) action->setVisible(shown);
    if (QAction* personal = FActions->Action("CallControlPersonalParkWithNotesAction"))
        personal->setVisible(shown);
    // Parking the operator's one call is offered again (or withdrawn) at once, not at the call's next change.
    if (FCallPanels) FCallPanels->SetupToolButtonState();
}

void TConsoleWindow::SetupCallProgressList() {
    GP_CatchLogContinue("TConsoleForm.SetupCallProgressList", [&] {
        auto* progress =
            qobject_cast<TEnhancedColumnsListView*>(Part(QStringLiteral("CallProgressListView")));
        if (!progress) return;
        FApplyingProgressWidths = true;
        // The calls in progress columns at the widths of the operator's settings, then his own stored ones.
        GP_SetupCallProgressColumns(*progress);
        QHeaderView* header = progress->header();
        QList<int32_t> widths;
        for (int32_t column = 0; column < header->count(); ++column)
            widths << header->sectionSize(column);
        if (G_DBUserPreferences && G_DBUserPreferences->ApplyColumnWidths(false, widths))
            for (int32_t column = 1; column < header->count(); ++column)
                header->resizeSection(column, widths[column]);
        FApplyingProgressWidths = false;
    });
}

void TConsoleWindow::CallProgressColumnResized() {
    if (FApplyingProgressWidths || FLayoutState != 2 || !G_DBUserPreferences) return;
    GP_CatchLogContinue("TConsoleForm.DirectoryListViewColumnResize", [&] {
        auto* progress =
            qobject_cast<TEnhancedColumnsListView*>(Part(QStringLiteral("CallProgressListView")));
        if (!progress) return;
        QList<int32_t> widths;
        for (int32_t column = 0; column < progress->header()->count(); ++column)
            widths << progress->header()->sectionSize(column);
        G_DBUserPreferences->UpdateColumnWidths(false, widths);
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TConsoleWindow::SetupParkedDevicesListLayout() {
    GP_CatchLogContinue("TConsoleForm.SetupParkedDevicesListLayout", [&] {
        auto* list = dynamic_cast<TColWidthChangeListBox*>(Part(QStringLiteral("ParkedDevicesList")));
        if (!list) return;
        // One column when the operator asks for it, else sorted columns of the font size's width.
        const bool single = G_DBUserPreferences && G_DBUserPreferences->SingleColumnCallPark;
        const TFontSizeStyle step = QelStartupCfg ? QelStartupCfg->FontSize : fssNormal;
        GP_LayParkedDevicesList(*list, single, GP_FontSizeStep(step).ParkedDeviceColumnWidth);
    });
}

void TConsoleWindow::ApplyToolBarPreferences() {
    const TLocalEnvironment* env = G_LocalEnvironment;
    const TDBUserPreferences* prefs = G_DBUserPreferences.get();
    if (!prefs) return;
    const auto check = [this](const char* name, bool value) {
        if (QAction* action = FActions->Action(name)) {
            action->setCheckable(true);
            action->setChecked(value);
        }
    };
    check("ViewQueuesToolbarAction", env && env->IsQueuesToolbarAvailable() && prefs->ViewQueuesTB);
    check("ViewDirectoryToolbarAction",
          env && env->DirectoryToolbarAvailable &&
              (prefs->ViewDirectoriesTB ||
               !env->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.ToolBars"))));
    // The call-control tool bar only for a role with tool bars (never the accessible role).
    const bool callControl = env && env->CallControlToolbarAvailable && prefs->ViewCallControlTB;
    check("ViewCallControlToolbarAction", callControl);
    if (QWidget* toolBar = Part(QStringLiteral("CallControlActionToolBar"))) toolBar->setVisible(callControl);
    const bool queues = env && env->QueueListAvailable;
    check("ViewAllQueuesAction", queues && prefs->ViewAllQueues);
    check("ViewIndividualQueuesAction", queues && prefs->ViewIndividualQueues);
    SetQueuePanelState();
    const bool history = !env || env->CallHistoryAvailable();
    const bool historyShown =
        history && (prefs->ViewCallHistory ||
                    (env && !env->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.CallHistory"))));
    check("ViewCallHistoryAction", historyShown);
    if (auto* area = ActiveArea(&TDBUserPreferences::TXMLLayout::CallHistoryArea))
        area->SetVisible(historyShown);
    if (QWidget* panel = Part(QStringLiteral("CallHistoryPanel"))) panel->setVisible(historyShown);
}
