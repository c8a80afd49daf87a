#pragma once
// The console UI port in text form, for running the console core without its window: what the session
// shows (status bar texts, the download's progress bar, toasts, message boxes and dialogs) becomes lines
// on an output stream; questions get their default answer; actions, components and panels only keep
// their state. Its login window holds the login name and extension the core asks for. Every method runs
// on the main thread except PostToMainWindow.

#include "session/base/ui/ConsoleUI.h"
#include "session/connection/LoginServices.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <mutex>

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

class TTextConsoleUI : public IConsoleUI {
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
    void Print(const QString& line) const;

    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsShuttingDown() const override { return false; }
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
    void ProcessDialKey(TCustomContactRepository*, TPhoneDisplayObject*, int32_t, bool,
                        const QString&) override {}
    QString RoutingGroupOf(TCustomContactRepository*, TPhoneDisplayObject*) override { return {}; }
    // No call lists in text form.
    int32_t ActiveCallCount() const override { return 0; }
    std::vector<TCallProgressRow> CallProgressRows() const override { return {}; }
    int32_t QueuedCallCount() const override { return 0; }
    void SelectCallProgressRow(int32_t) override {}
    bool RetrieveActionEnabled() const override { return false; }
    void ExecuteRetrieveAction() override {}
    bool ResetAnswerRequested(int32_t) override { return false; }
    void SetFunctionKeyCaption(const TFKeyControl&, const QString&) override {}
    void SetActionShortCut(const QString&, const QString&) override {}

    void SetStatusPanelText(int32_t panel, const QString& text) override;
    QString StatusPanelText(int32_t panel) const override;
    void SetStatusPanelBevel(int32_t, bool) override {}
    void RepaintStatusBar() override {}
    void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) override;
    void SetProgressBarVisible(bool visible) override;
    void StepProgressBar() override;

    void ShowToastMessage(TToastType type, const QString& text) override;
    TToastType ServerToastType() const override { return FServerToast; }
    void AutoMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& text2) override;
    // Answers with the dialog's default button: OK when offered, else Yes, else Cancel.
    int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) override;

    void SetActionVisible(const QString& actionName, bool value) override {
        FActions[actionName].Visible = value;
    }
    void SetActionEnabled(const QString& actionName, bool value) override {
        FActions[actionName].Enabled = value;
    }
    void SetActionChecked(const QString& actionName, bool value) override {
        FActions[actionName].Checked = value;
    }
    bool ActionVisible(const QString& actionName) const override;
    bool ActionEnabled(const QString& actionName) const override;
    bool ActionChecked(const QString& actionName) const override;
    void ExecuteAction(const QString&) override {}
    bool MenuHasVisibleItem(const QString&) const override { return false; }
    void SetComponentVisible(const QString& componentName, bool value) override {
        FComponents[componentName].Visible = value;
    }
    void SetComponentEnabled(const QString& componentName, bool value) override {
        FComponents[componentName].Enabled = value;
    }
    bool ComponentVisible(const QString& componentName) const override;
    bool FormVisible(const QString&) const override { return false; }

    void SetupDirectoryPanes() override {}
    void SetMultiWindowMode(bool) override {}
    void CreateEmergencyShortcutActions() override {}
    void FreeEmergencyShortcutActions() override {}
    void SetEmergencyShortcutActionsEnabled(bool) override {}
    void ShowAllPanels(bool) override {}
    void SetQueuePanelState() override {}
    void SetupSpeedDialVisibility() override {}
    void UpdateToolBarSeparators(const QString&) override {}
    void SetupApplicationCaption() override {}
    void UpdateUnavailableBkGndColour() override {}
    bool IsBeingCreated() const override { return false; }
    void RefreshList(const QString&) override {}
    void SetTabs(const QStringList& captions, int32_t activeIndex) override;
    void RepaintBLFCells(const TBLFRepaint&) override {}
    void SetDockPanelButtons(const QString& panelName, TDockPanelButtons buttons) override {
        FDockButtons[panelName] = buttons;
    }
    TDockPanelButtons DockPanelButtons(const QString& panelName) const override;
    void SetDockSiteEnabled(bool) override {}
    QStringList VisibleForms() const override { return {}; }
    void CloseForm(const QString&) override {}

private:
    void PrintProgress();

    // A new action or component is visible and enabled, not checked.
    struct TState {
        bool Visible = true;
        bool Enabled = true;
        bool Checked = false;
    };

    std::FILE* FOut;
    mutable std::mutex FOutLock; // PostToMainWindow may print from any thread
    QString FPanels[4];
    struct {
        int32_t Min = 0, Max = 100, Position = 0, Step = 1;
        bool Visible = false;
    } FProgress;
    QString FLastProgress;
    TToastType FServerToast = ttServerNone;
    int32_t FErrors = 0;
    QString FLastError;
    std::map<QString, TState> FActions;
    std::map<QString, TState> FComponents;
    std::map<QString, TDockPanelButtons> FDockButtons;
};
