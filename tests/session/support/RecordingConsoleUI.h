#pragma once
// The console UI port as tests see it: every call recorded in order with its arguments (and whether it
// came on the main thread), and the answers the test sets.

#include "session/ui/ConsoleUI.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace sessiontest {

class RecordingConsoleUI : public IConsoleUI {
public:
    RecordingConsoleUI();
    ~RecordingConsoleUI() override { GP_SetConsoleUI(nullptr); }

    // "Name(arg,arg)" per call, in order.
    QStringList Calls() const;
    // Calls made off the main thread, by name.
    QStringList OffMainThread() const;
    void ClearCalls();
    int32_t Count(const QString& prefix) const;

    // The parts' forms by number, beside the overrides below; every call is recorded under the names, so
    // a recorded text reads the same whichever form the caller used.
    using IActionsUI::ActionChecked;
    using IActionsUI::ActionEnabled;
    using IActionsUI::ActionVisible;
    using IActionsUI::ComponentVisible;
    using IActionsUI::DockPanelButtons;
    using IActionsUI::ExecuteAction;
    using IActionsUI::MenuHasVisibleItem;
    using IActionsUI::SetActionChecked;
    using IActionsUI::SetActionEnabled;
    using IActionsUI::SetActionShortCut;
    using IActionsUI::SetActionVisible;
    using IActionsUI::SetComponentEnabled;
    using IActionsUI::SetComponentVisible;
    using IActionsUI::SetDockPanelButtons;
    using IActionsUI::UpdateToolBarSeparators;
    using ICallsUI::RefreshList;
    using IFormsUI::AutoMsgBox;
    using IFormsUI::CloseForm;
    using IFormsUI::Form;
    using IFormsUI::FormVisible;
    using IFormsUI::PostToMainWindow;
    using IStatusUI::SetStatusPanelBevel;
    using IStatusUI::SetStatusPanelText;
    using IStatusUI::StatusPanelText;

    // Calls and queues.
    void ExecRevertedPlayTimer() override { Record("ExecRevertedPlayTimer"); }
    void ExecDialTimer() override { Record("ExecDialTimer"); }
    void ExecRingTimer() override { Record("ExecRingTimer"); }
    void ExecBeepTimer() override { Record("ExecBeepTimer"); }
    void ClearDialingBox() override;
    void ToggleRecordCallImage() override { Record("ToggleRecordCallImage"); }
    void ResetRecordCallImage() override { Record("ResetRecordCallImage"); }
    bool ProcessingDialKey() const override;
    bool WaitForBlindXFer() const override;
    void SetWaitForBlindXFer(bool value) override;
    void ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                        TDialKeyMode mode, const QString& destination) override;
    QString RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) override;
    int32_t QueuedCallCount() const override;
    void SelectCallProgressCall(int32_t callID) override;
    bool RetrieveActionEnabled() const override;
    void ExecuteRetrieveAction() override { Record("ExecuteRetrieveAction"); }
    bool ResetAnswerRequested(int32_t callID) override;
    void RefreshList(TConsoleList list) override;
    void SetTabs(const QStringList& captions, int32_t activeIndex) override;
    void SetQueuePanelState() override { Record("SetQueuePanelState"); }

    // Status.
    void SetStatusPanelText(TStatusPanel panel, const QString& text) override;
    QString StatusPanelText(TStatusPanel panel) const override;
    void SetStatusPanelBevel(TStatusPanel panel, bool raised) override;
    void RepaintStatusBar() override { Record("RepaintStatusBar"); }
    void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) override;
    void SetProgressBarVisible(bool visible) override;
    void StepProgressBar() override;
    void ShowToastMessage(TToastType type, const QString& text) override;
    TToastType ServerToastType() const override;
    void SetupApplicationCaption() override { Record("SetupApplicationCaption"); }
    void UpdateUnavailableBkGndColour() override { Record("UpdateUnavailableBkGndColour"); }

    // Actions, components and panels.
    void SetActionVisible(TConsoleAction action, bool value) override;
    void SetActionEnabled(TConsoleAction action, bool value) override;
    void SetActionChecked(TConsoleAction action, bool value) override;
    bool ActionVisible(TConsoleAction action) const override;
    bool ActionEnabled(TConsoleAction action) const override;
    bool ActionChecked(TConsoleAction action) const override;
    void ExecuteAction(TConsoleAction action) override;
    bool MenuHasVisibleItem(TConsoleAction menuAction) const override;
    void SetActionShortCut(TConsoleAction action, const QString& shortCut) override;
    void SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) override;
    void SetComponentVisible(TConsoleComponent component, bool value) override;
    void SetComponentEnabled(TConsoleComponent component, bool value) override;
    bool ComponentVisible(TConsoleComponent component) const override;
    void UpdateToolBarSeparators(TConsoleComponent toolBar) override;
    void SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) override;
    TDockPanelButtons DockPanelButtons(TDockPanel panel) const override;
    void SetDockSiteEnabled(bool value) override;
    void CreateEmergencyShortcutActions() override;
    void FreeEmergencyShortcutActions() override;
    void SetEmergencyShortcutActionsEnabled(bool value) override;
    void ShowAllPanels(bool value) override;
    void SetMultiWindowMode(bool value) override;
    bool IsBeingCreated() const override;

    // Directory.
    void SetupDirectoryPanes() override { Record("SetupDirectoryPanes"); }
    void SetupSpeedDialVisibility() override { Record("SetupSpeedDialVisibility"); }
    void ShowDirectoryRows(const QString& listName, int32_t rowCount) override;
    void RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row, int32_t columnType,
                              int32_t oldRow, int32_t newRow) override;
    void FocusDirectoryResult(const QString& listName) override {
        Record("FocusDirectoryResult(" + listName + ")");
    }

    // Forms.
    void PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsShuttingDown() const override;
    void AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) override;
    int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) override;
    bool FormVisible(TConsoleForm form) const override;
    QStringList VisibleForms() const override;
    void CloseForm(const QString& formName) override;
    IConsoleForm* Form(TConsoleForm form, bool create) override;

    // Presence: "RepaintBLFCells(<column>;<number refs>;<call ids>;<park device>)", lists comma-separated.
    void RepaintBLFCells(const TBLFRepaint& cells) override;

    // The calls whose text starts with prefix, in order.
    QStringList CallsStartingWith(const QString& prefix) const;

    // The state the calls leave. An action or component never set is visible and enabled, not checked,
    // as a new one is.
    struct TActionState {
        bool Visible = true;
        bool Enabled = true;
        bool Checked = false;
        QString ShortCut;
    };
    TActionState Action(const QString& name) const;
    std::map<QString, TActionState> Actions;
    std::map<QString, TActionState> Components;
    std::map<QString, TDockPanelButtons> DockButtons;
    QString StatusPanels[4];
    bool StatusBevelRaised[4] = {true, true, true, true};
    TToastType ServerToast = ttServerNone;
    bool EmergencyShortcutsExist = false;
    bool EmergencyShortcutsEnabled = false;
    bool DockSiteEnabled = false;
    bool MultiWindowMode = false;
    struct {
        int32_t Min = 0, Max = 100, Position = 0, Step = 1;
        bool Visible = false;
    } ProgressBar;
    QStringList Tabs;
    int32_t ActiveTab = -1;
    // The items of each menu header; filled with the main window's menus.
    std::map<QString, QStringList> MenuItems;
    // Visible forms in screen order (answers); CloseForm removes one.
    QStringList Forms;
    bool BeingCreated = false;
    int32_t DialogAnswer = 1;
    // The form registry: the forms that exist, and how one is made on demand (none when unassigned).
    std::map<QString, IConsoleForm*> RegisteredForms;
    std::function<IConsoleForm*(const QString& formName)> MakeForm;
    // Run inside ExecuteAction, before it returns.
    std::function<void(const QString& actionName)> OnExecuteAction;
    // Runs after the dial request is recorded: a test may hand it on to the dial procedure.
    std::function<void(int32_t key, TDialKeyMode mode, const QString& destination)> OnProcessDialKey;

    // Answers.
    std::atomic<bool> ShuttingDown{false};
    std::atomic<bool> DialKeyBusy{false};
    std::atomic<bool> BlindXFer{false};
    std::atomic<int32_t> QueuedCalls{0};
    std::atomic<bool> RetrieveEnabled{true};
    std::atomic<bool> AnswerRequestedFound{true};
    bool RoutingGroupFails = false;
    // Run inside those calls, on the thread that makes them.
    std::function<void(int32_t callID)> DuringAnswerReset;
    std::function<void()> DuringClearDialingBox;

private:
    void Record(const QString& call) const;

    mutable std::mutex FLock;
    mutable QStringList FCalls;
    mutable QStringList FOffMain;
};

} // namespace sessiontest
