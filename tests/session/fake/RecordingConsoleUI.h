#pragma once
// The console UI port as tests see it: every call recorded in order with its arguments (and whether it
// came on the main thread), and the answers the test sets.

#include "session/ConsoleUI.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace sessiontest {

class RecordingConsoleUI : public IConsoleUI {
public:
    RecordingConsoleUI() { GP_SetConsoleUI(this); }
    ~RecordingConsoleUI() override { GP_SetConsoleUI(nullptr); }

    // "Name(arg,arg)" per call, in order.
    QStringList Calls() const;
    // Calls made off the main thread, by name.
    QStringList OffMainThread() const;
    void ClearCalls();
    int32_t Count(const QString& prefix) const;

    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsShuttingDown() const override;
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
                        bool blindTransfer, const QString& destination) override;
    QString RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) override;
    int32_t ActiveCallCount() const override;
    std::vector<TCallProgressRow> CallProgressRows() const override;
    int32_t QueuedCallCount() const override;
    void SelectCallProgressRow(int32_t index) override;
    bool RetrieveActionEnabled() const override;
    void ExecuteRetrieveAction() override { Record("ExecuteRetrieveAction"); }
    bool ResetAnswerRequested(int32_t callID) override;
    void SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) override;
    void SetActionShortCut(const QString& actionName, const QString& shortCut) override;

    // Answers.
    std::atomic<bool> ShuttingDown{false};
    std::atomic<bool> DialKeyBusy{false};
    std::atomic<bool> BlindXFer{false};
    std::atomic<int32_t> ActiveCalls{0};
    std::atomic<int32_t> QueuedCalls{0};
    std::atomic<bool> RetrieveEnabled{true};
    std::atomic<bool> AnswerRequestedFound{true};
    bool RoutingGroupFails = false;
    std::vector<TCallProgressRow> Rows;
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
