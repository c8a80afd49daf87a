#pragma once
// What the session asks of the main window, answered for the console run without one (--console-core).
// The session registers each of them at its start unless the front end registered its own first: the
// window registers its frame, its call lists and its dialogs' answers before it starts the session, so
// these stand only where there is no window. Main thread.

#include "call_handling/CallHandlingLink.h"
#include "session/calls/CallsServices.h"
#include "session/connection/ConnectionServices.h"
#include "session/core/ConfirmationHandling.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class ICallProgressRows;

// The frame of the window, which the headless console does not have: no cursor to change, no window to
// bring up or restore, no server actions, settings dialog, message-box dialog, park edits or menus of a
// selection, and none of the dialogs a lost connection closes is ever open. The connections' own steps
// (the server states, the failover, the logins) run as in the window; only their window steps are left.
class THeadlessConnectionWindow final : public IConnectionWindow {
public:
    void MaximizeApp(int32_t) override {}
    void MouseOn() override {}
    void MouseOff() override {}
    void SetupCorrectServerActions() override {}
    void RefreshSettingsServerPage() override {}
    void CloseExtensionOutOfServiceDialog() override {}
    void ClearLastParkEdits() override {}
    QString FormMessageText(const QString&) override { return {}; }
    // The console's main form is the one that runs; it shows no message box of its own.
    QString MainFormName() override { return ConsoleFormName(cfConsoleForm); }
    QString MessageBoxFormName() override { return {}; }
    void CloseConnectionDialogs() override {}
    void RefreshMenusForNoSelection() override {}
};

// The window's call lists: the headless console follows the calls through the calls feature's lists
// (printed as lines), so the rows, headers, captions, drag and queued-time counters of the window's lists
// have nothing to draw. Queues are not shown one by one, as in a window with its individual queues hidden.
// The calls in progress are the feature's own rows, which the held call display keeps (see
// THeadlessCallHandlingLink) and every clear-down empties; a service call's own removal of its row when
// it is freed, which the window passes on to those rows, is not passed on here.
class THeadlessCallsWindow final : public ICallsWindow {
public:
    void MouseOn() override {}
    void InvalidateCallProgressRow(int32_t) override {}
    void RemoveCallProgressRow(int32_t) override {}
    void CancelDrag() override {}
    QString CallText(TCustomCallObject*) override { return {}; }
    bool HasCurrentCallList() override { return false; }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>&) override {}
    void SetActiveCallsHeader(const QString&) override {}
    bool ShowIndividualQueues() override { return false; }
    void RemoveQueuedCallRow(TCustomQueueCall*) override {}
    void AddQueuedCallTime(int32_t, int32_t, const QString&) override {}
    void CancelQueuedCallTime(int32_t) override {}
    QString CallListHeaderText(int32_t) override { return {}; }
    void SetCallListHeaderText(int32_t, const QString&) override {}
    void SetCallsAreaCaption(const QString&) override {}
};

// The dialogs the server's answers reach: the headless console opens none of them (contact editing,
// passphrase change, personal groups, speed dials), and its status window, the lamp lines, has no
// forward or do-not-disturb to reset, so no answer is one of theirs and the confirmation handling's own
// steps are all that run.
class THeadlessReplyDialogs final : public IReplyDialogs {
public:
    bool AddContactHandleConfirmation(int32_t, const QString&) override { return false; }
    bool AddContactHandleFailure(int32_t, const QString&) override { return false; }
    void PassphraseChangeConfirmed() override {}
    void PassphraseChangeFailed() override {}
    bool ContactEditingTakeReference(const QString&) override { return false; }
    void PersonalDirGroupTakeReference(const QString&) override {}
    void CloseSpeedDialWindow() override {}
    void StatusWindowFWDFailure() override {}
};

// The call handling's link to the session: its own procedures (the role's permissions in the log, the
// park devices' calls, the data packets, the page message, the parked-by-me test), and the held calls'
// rows in the calls feature's calls in progress. The tool buttons and the park key belong to the window's
// tool bar: without one there is nothing to set up.
class THeadlessCallHandlingLink final : public ICallHandlingLink {
public:
    explicit THeadlessCallHandlingLink(ICallProgressRows& rows) : FRows(rows) {}
    void RefreshToolButtonsForSelection() override {}
    void SetupCallParkType(bool) override {}
    void LogRolePermissions() override { FLink.LogRolePermissions(); }
    void UpdateParkedCalls(TParkDevice* device) override { FLink.UpdateParkedCalls(device); }
    bool IsServiceDevice(const QString& key) override { return FLink.IsServiceDevice(key); }
    void PrepareBatchDataToCall(const QString& label, const QString& data, int32_t packetType,
                                bool add) override {
        FLink.PrepareBatchDataToCall(label, data, packetType, add);
    }
    void AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                       const QString& data) override {
        FLink.AddDataToCall(call, packetType, label, wait, data);
    }
    bool AreCallsParkedByMe() override { return FLink.AreCallsParkedByMe(); }
    void UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) override;
    void SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) override {
        FLink.SendPageMessage(call, serviceQueueRef);
    }

private:
    ICallProgressRows& FRows;
    TCallHandlingLink FLink;
};

// The four, each registered for the object's lifetime unless another was registered first.
class THeadlessWindowServices {
public:
    explicit THeadlessWindowServices(ICallProgressRows& heldRows);
    ~THeadlessWindowServices();
    THeadlessWindowServices(const THeadlessWindowServices&) = delete;
    THeadlessWindowServices& operator=(const THeadlessWindowServices&) = delete;

private:
    THeadlessConnectionWindow FConnection;
    THeadlessCallsWindow FCalls;
    THeadlessReplyDialogs FReplies;
    THeadlessCallHandlingLink FCallHandling;
};
