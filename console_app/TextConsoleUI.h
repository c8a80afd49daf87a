#pragma once
// The console UI port in text form, for running the console core without its window: what the session
// shows (status bar texts, the download's progress bar, toasts, message boxes and dialogs) becomes lines
// on an output stream (on a terminal the progress bar is one line rewritten in place); questions get
// their default answer; actions, components and panels only keep their state. Its login window holds the
// login name and extension the core asks for. Every method runs on the main thread except PostToMainWindow.

#include "console_session/ConsoleLines.h"
#include "session/connection/LoginServices.h"
#include "session/ui/ConsoleUI.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

class QObject;

// The login window as the login steps see it: open until the login succeeds.
class TTextLoginWindow : public ILoginWindow {
public:
    TTextLoginWindow(std::FILE* out, QString loginName, QString extension);

    bool Visible() const override { return !FClosed; }
    QString LoginName() const override { return FLoginName; }
    QString Extension() const override { return FExtension; }
    // The login steps give the controls back after a failed attempt.
    void EnableFormControls() override;
    void CloseWithOK() override;

    bool Closed() const { return FClosed; }
    int32_t FailedAttempts() const { return FFailed; }

private:
    std::FILE* FOut;
    QString FLoginName;
    QString FExtension;
    bool FClosed = false;
    int32_t FFailed = 0;
};

// What acts on the messages posted to the main window of the text console; main thread.
class ITextMainWindow {
public:
    virtual ~ITextMainWindow() = default;
    // False for a message it does not act on.
    virtual bool MainWindowMessage(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) = 0;
};

class TTextConsoleUI : public IConsoleUI, public IConsoleLines {
public:
    // Registers itself as the console's UI port until destroyed.
    explicit TTextConsoleUI(std::FILE* out);
    ~TTextConsoleUI() override;
    TTextConsoleUI(const TTextConsoleUI&) = delete;
    TTextConsoleUI& operator=(const TTextConsoleUI&) = delete;

    // Error dialogs shown so far (an error ends a run that waits for a login), and the last one's text.
    int32_t ErrorsShown() const { return FErrors; }
    QString LastError() const { return FLastError; }
    // One line of the output.
    void Print(const QString& line) const override;
    // The messages posted to the main window reach it on the main thread from now on (nullptr: none);
    // main thread.
    void SetMainWindow(ITextMainWindow* window) { FMainWindow = window; }

    // The parts' forms by name and by number, beside the overrides below.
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

    // Calls and queues: no call lists in text form.
    void ExecRevertedPlayTimer() override {}
    void ExecDialTimer() override {}
    void ExecRingTimer() override {}
    void ExecBeepTimer() override {}
    void ClearDialingBox() override {}
    void ToggleRecordCallImage() override {}
    void ResetRecordCallImage() override {}
    bool ProcessingDialKey() const override { return false; }
    bool WaitForBlindXFer() const override { return false; }
    void SetWaitForBlindXFer(bool) override {}
    void ProcessDialKey(TCustomContactRepository*, TPhoneDisplayObject*, int32_t, TDialKeyMode,
                        const QString&) override {}
    QString RoutingGroupOf(TCustomContactRepository*, TPhoneDisplayObject*) override { return {}; }
    int32_t QueuedCallCount() const override { return 0; }
    void SelectCallProgressCall(int32_t) override {}
    bool RetrieveActionEnabled() const override { return false; }
    void ExecuteRetrieveAction() override {}
    bool ResetAnswerRequested(int32_t) override { return false; }
    void RefreshList(TConsoleList) override {}
    void SetTabs(const QStringList& captions, int32_t activeIndex) override;
    void SetQueuePanelState() override {}

    // Status.
    void SetStatusPanelText(TStatusPanel panel, const QString& text) override;
    QString StatusPanelText(TStatusPanel panel) const override;
    void SetStatusPanelBevel(TStatusPanel, bool) override {}
    void RepaintStatusBar() override {}
    void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) override;
    void SetProgressBarVisible(bool visible) override;
    void StepProgressBar() override;
    void ShowToastMessage(TToastType type, const QString& text) override;
    TToastType ServerToastType() const override { return FServerToast; }
    void SetupApplicationCaption() override {}
    void UpdateUnavailableBkGndColour() override {}

    // Actions, components and panels keep their state only.
    void SetActionVisible(TConsoleAction action, bool value) override { FActions[action].Visible = value; }
    void SetActionEnabled(TConsoleAction action, bool value) override { FActions[action].Enabled = value; }
    void SetActionChecked(TConsoleAction action, bool value) override { FActions[action].Checked = value; }
    bool ActionVisible(TConsoleAction action) const override;
    bool ActionEnabled(TConsoleAction action) const override;
    bool ActionChecked(TConsoleAction action) const override;
    void ExecuteAction(TConsoleAction) override {}
    bool MenuHasVisibleItem(TConsoleAction) const override { return false; }
    void SetActionShortCut(TConsoleAction, const QString&) override {}
    void SetFunctionKeyCaption(const TFKeyControl&, const QString&) override {}
    void SetComponentVisible(TConsoleComponent component, bool value) override {
        FComponents[component].Visible = value;
    }
    void SetComponentEnabled(TConsoleComponent component, bool value) override {
        FComponents[component].Enabled = value;
    }
    bool ComponentVisible(TConsoleComponent component) const override;
    void UpdateToolBarSeparators(TConsoleComponent) override {}
    void SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) override {
        FDockButtons[panel] = buttons;
    }
    TDockPanelButtons DockPanelButtons(TDockPanel panel) const override;
    void SetDockSiteEnabled(bool) override {}
    void CreateEmergencyShortcutActions() override {}
    void FreeEmergencyShortcutActions() override {}
    void SetEmergencyShortcutActionsEnabled(bool) override {}
    void ShowAllPanels(bool) override {}
    void SetMultiWindowMode(bool) override {}
    bool IsBeingCreated() const override { return false; }

    // Directory: no directory list views in text form.
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
    void ShowDirectoryRows(const QString&, int32_t) override {}
    void RepaintDirectoryRows(const QString&, const TDirectoryRowKey&, int32_t, int32_t, int32_t) override {}
    void FocusDirectoryResult(const QString&) override {}

    // Forms: no secondary forms in text form. A message posted to the main window is handed to it on the
    // main thread; one it does not act on is printed.
    void PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsShuttingDown() const override { return false; }
    void AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) override;
    // Answers with the dialog's default button: OK when offered, else Yes, else Cancel.
    int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) override;
    bool FormVisible(TConsoleForm) const override { return false; }
    QStringList VisibleForms() const override { return {}; }
    void CloseForm(const QString&) override {}
    IConsoleForm* Form(TConsoleForm, bool) override { return nullptr; }

    // Presence.
    void RepaintBLFCells(const TBLFRepaint&) override {}

private:
    void PrintProgress();
    // Ends the progress line a terminal shows, if one is open; under FOutLock.
    void EndProgressLine() const;

    // A new action or component is visible and enabled, not checked.
    struct TState {
        bool Visible = true;
        bool Enabled = true;
        bool Checked = false;
    };

    std::FILE* FOut;
    const bool FTerminal;
    mutable bool FProgressLineOpen = false; // a terminal's progress line waits for its end
    // Posted messages are delivered through it; with it go those not delivered yet.
    std::unique_ptr<QObject> FMainThread;
    ITextMainWindow* FMainWindow = nullptr;
    mutable std::mutex FOutLock; // PostToMainWindow may print from any thread
    QString FPanels[4];
    struct {
        int32_t Min = 0, Max = 100, Position = 0, Step = 1;
        bool Visible = false;
    } FProgress;
    // What the last progress line showed: done and total, -1 before the first.
    int64_t FShownDone = -1, FShownTotal = -1;
    TToastType FServerToast = ttServerNone;
    int32_t FErrors = 0;
    QString FLastError;
    std::map<TConsoleAction, TState> FActions;
    std::map<TConsoleComponent, TState> FComponents;
    std::map<TDockPanel, TDockPanelButtons> FDockButtons;
};
