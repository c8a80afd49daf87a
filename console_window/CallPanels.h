#pragma once
// The main window's call lists and call-control actions: the four list views over their models, told row
// by row what the session's call event hub did with the CT server's records; the windows the call
// handling asks for (call rows, the selection, posted call messages); the action states and the queued
// calls' caption worked out after the changes (once a display frame while call events come); and the
// handlers of the basic call-control actions, which hand the work to the call-control procedures.

#include "call_handling/ActionStates.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallHandlingLink.h"
#include "call_handling/CallStatus.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_handling/QueuedCallSounds.h"
#include "call_lists/CallListModels.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallListMenus.h"
#include "console_window/CallParkKeySwap.h"
#include "console_window/MessageBoxes.h"
#include "console_window/ShownStatePacer.h"
#include "session/calls/CallsServices.h"
#include "session/core/ConfirmationHandling.h"
#include "session/ui/CallsUI.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QDropEvent;
class QAction;
class QLabel;
class QLineEdit;
class TConsoleCoreCalls;
class TConsoleWindow;
class TLocalCall;
class TServiceQCall;
class TWindowCallTimers;
class TWindowParkPage;
class TWindowPresenceWarning;
class TWindowQueueViews;
class TWindowSerialCalls;

class TCallPanels final : public QObject,
                          public ICallMessageTarget,
                          public ICallStatusWindow,
                          public ICallControlWindow,
                          public ICallsWindow,
                          public ICallProgressRows,
                          public ICodeEntry,
                          public IReplyWindow,
                          private ICallListObserver,
                          private TQueuesModel::IListener,
                          private TShownStatePacer::IShownStates {
public:
    // Takes over the window's four call lists; registers the window services until it goes.
    explicit TCallPanels(TConsoleWindow& window);
    ~TCallPanels() override;
    TCallPanels(const TCallPanels&) = delete;
    TCallPanels& operator=(const TCallPanels&) = delete;

    // The session's queues list fills the queues list from now on (nullptr: no longer).
    void AttachQueues(TConsoleCoreCalls* calls);
    // The calls feature whose announcements the call lists follow from now on; nullptr: the panels' own,
    // which nothing but a test announces on.
    void AttachCallEvents(TCallListFeed* calls);
    TCallListFeed& CallEvents() { return *FCallEvents; }

    TCallListModel& CurrentCalls() { return FCurrent; }
    TQueuedCallsModel& QueuedCalls() { return FQueued; }
    TCallProgressModel& CallProgress() { return FProgress; }
    TQueuesModel& Queues() { return FQueues; }
    TParkDevicesModel& ParkDevices() { return FParks; }
    TQueuedCallSounds& Sounds() { return FSounds; }
    // The elapsed times of the listed calls, the recalled-call sound and the record image (WindowCallTimers).
    TWindowCallTimers& Timers() { return *FTimers; }
    // Park and page (WindowParkPage.h).
    TWindowParkPage& ParkPage() { return *FParkPage; }
    // The queue views: which rows the queues list holds and whether its panel shows (WindowQueueViews).
    TWindowQueueViews& QueueViews() { return *FQueueViews; }
    // Serial calls: the action, the dialog and each step (WindowSerialCalls).
    TWindowSerialCalls& SerialCalls() { return *FSerialCalls; }

    // The tool buttons worked out again from the selection and applied to the window's actions.
    void SetupToolButtonState();
    // What the tool buttons follow changed with a call event: they are worked out by the end of the
    // display frame, or before anything looks at them (TShownStatePacer).
    void ToolButtonStatesDue() {
        if (FStatePacer) FStatePacer->Due(spActionStates);
    }
    // The states due worked out now.
    void SettleToolButtonStates() {
        if (FStatePacer) FStatePacer->Settle(spActionStates);
    }
    // A table of states onto the window's actions and the lists' menu items.
    void ApplyActionStates(const TActionStates& states);
    // The selected park device when its parked call may be taken back by this operator; else nullptr.
    TParkDevice* RetrievableParkDevice();

    // The call whose filter the directory's call-filter toggle shows: the selected call of the list the
    // operator works in (the queued calls or the calls in progress), else of the current calls; nullptr.
    const TCustomCallObject* FilterToggleCall() const;

    // A call message posted to the window that names its call by id.
    void HandleCallMessage(TCallWindowMessage message, TCallKey call);

    // The clipboard's number into the dial box at its caret.
    void PasteToDialEdit();
    // Enter in the dial box: its number dialled, or the selected call transferred to it.
    void DialBoxEnter(TDialKeyMode mode);

    // A call row dragged over or dropped on one of the lists (the list's viewport); true when the list
    // takes it. A queued call dropped on the current calls is answered (with Shift, the current call is
    // held first); a current call dropped on a queue row is transferred blind into that queue, and is
    // never taken by the "All Queues" row.
    bool HandleCallDrag(QWidget* viewport, QDropEvent& event);
    // A dialling key typed with Ctrl in the dial box: a tone on the talking outbound call.
    void DialBoxControlKey(int32_t key);

    // The call-control handlers.
    void AnswerAction();
    void QueuedCallAnswerAction();
    // Holds the current call, then answers the selected queued call once the held call has left.
    void QueuedCallHoldAnswerAction();
    void ClearAction();
    void HoldAction();
    void RetrieveAction();
    // Runs a number action with the number its sender hands over (a call history entry) in place of the
    // selection's.
    void WithSenderNumber(const QString& number, const std::function<void()>& run);

    // ICallMessageTarget
    void Post(std::unique_ptr<TCallWindowEvent> event) override;

    // ICallStatusWindow
    // The window comes up for a call (WindowCallForms.cpp).
    void MaximizeApp(int32_t mode) override;
    bool HasPriorityCall() const override;
    QString DialingBoxText() const override;
    // The number Consult and Blind Transfer send the selected call on to; empty: none.
    QString TransferNumber() const;
    // The dialling characters typed in the dial box, when it holds a digit; empty otherwise.
    QString TypedNumber() const;
    void SetDialingBoxText(const QString& text) override;
    void UpdateDialBoxText(QChar key) override;
    void CloseCallForms(int32_t callID) override;
    void CloseHoldForm() override;
    void CloseCodeEntry(int32_t callID) override;
    void StopQueuedCallSound() override { FSounds.Stop(); }

    // ICallControlWindow
    void PostCallMessage(std::unique_ptr<TCallWindowEvent> event) override { Post(std::move(event)); }
    // The cross-tab window closes (as its OK would) before a call goes to a contact chosen there.
    void CloseCrosstabForm() override;
    // Before the console calls or transfers to a contact: true when the contact's presence warning was
    // shown and the action stops for the operator's decision (WindowCallPresenceWarning.cpp).
    bool DisplayPresenceWarning(TCustomCallObject* call, TCustomContactRepository* contact) override;
    // The presence window is open: the next action that checks presence goes on from it.
    bool PresenceWindowOpen() const;
    // The operator already went on past the presence warning for this call in the act now running: the
    // act's further checks let the call through. -1 when the act ends, so that the next act warns again.
    void SetPresenceAnswered(int32_t callID) { FPresenceAnsweredCallID = callID; }
    int32_t SelectedCurrentCallID() const override;
    // The call selected in the list that has the focus: the held call while the calls in progress have it,
    // the active call while the active calls have it; -1 otherwise.
    int32_t FocusedListCallID() const;
    void RemoveCallFromScreen(TLocalCall* call) override;
    TParkDevice* SelectedParkDevice(QString& rowText) override;
    TCallParkDeviceList* ShownParkDeviceList() override { return FParks.Shown(); }
    void PopulateParkDeviceList(TCallParkDeviceList* list) override;
    // The bracket keeps the list from painting devices half changed; the view paints only when the event
    // loop runs, after the devices changed and the list was filled again: there is nothing to hold.
    void BeginParkDevicesUpdate() override {}
    void EndParkDevicesUpdate() override {}
    // Also the CT server's replies' (IReplyWindow): "Parked For:" of the call parked last.
    void SetLastCallParkedForEdit(const QString& text) override;

    // IReplyWindow: what the CT server's confirmations and failures show in the window.
    void CurrentCallListClick() override;
    // "Last call parked at:".
    void SetLastParkLocation(const QString& text) override;
    void PostMakeCall(const QString& number) override;

    // ICallsWindow
    void MouseOn() override { GP_MouseOn(); }
    void InvalidateCallProgressRow(int32_t callID) override {
        FCallEvents->Announce(crlCallProgress, callID, crmRefresh);
    }
    void RemoveCallProgressRow(int32_t callID) override {
        FCallEvents->Announce(crlCallProgress, callID, crmRemove);
    }
    void CancelDrag() override;
    QString CallText(TCustomCallObject* call) override;
    // The active calls' list is part of the window from its creation.
    bool HasCurrentCallList() override { return true; }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) override;
    // The active calls' caption names the line they show when the operator has several lines.
    void SetActiveCallsHeader(const QString& text) override;
    bool ShowIndividualQueues() override;
    void RemoveQueuedCallRow(TCustomQueueCall* call) override;
    void AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) override;
    void CancelQueuedCallTime(int32_t callID) override;
    // Section 0 names the key bound to the queued calls ("[F8]"), section 1 the queue shown and its count
    // ("All Queues (3)").
    QString CallListHeaderText(int32_t section) override;
    // The queued calls' caption is written from the window's own list (RefreshHeaders) as section 0, a
    // blank and section 1: the key as bound now and the queue the window shows, the texts the session
    // would write.
    void SetCallListHeaderText(int32_t, const QString&) override {}
    void SetCallsAreaCaption(const QString&) override {}
    // The queues' counts and the queued calls' caption, after a change of the lists or of the key bound to
    // the queued calls.
    void RefreshHeaders();

    // ICallProgressRows: the held call display's rows, announced by the calls feature.
    void UpdateHeldCallRow(int32_t callID, TCallRowMode mode) override {
        FCallEvents->Announce(crlCallProgress, callID, mode);
    }

    // ICodeEntry: the code the network wants, asked in a small modal box.
    TCodeEntryResult Ask(const QString& caption, TLocalCall* call, QString& code) override;

protected:
    // The dial box's paste keeps only what dials.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The call handling's link with the held rows of this window; the rest as the call handling answers.
    class THeldRowsLink final : public ICallHandlingLink {
    public:
        explicit THeldRowsLink(TCallPanels& panels) : FPanels(panels) {}
        void RefreshToolButtonsForSelection() override { FPanels.ToolButtonStatesDue(); }
        void SetupCallParkType(bool oneKey) override { GP_SetupCallParkType(FPanels.FWindow, oneKey, false); }
        void LogRolePermissions() override { FLink.LogRolePermissions(); }
        void UpdateParkedCalls(TParkDevice* device) override {
            FLink.UpdateParkedCalls(device);
            FPanels.PopulateParkDeviceList(FPanels.ShownParkDeviceList());
        }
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
        void UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) override {
            GP_UpdateHeldCallDisplay(call, mode, FPanels.CallEvents());
        }
        void SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) override {
            FLink.SendPageMessage(call, serviceQueueRef);
        }

    private:
        TCallPanels& FPanels;
        TCallHandlingLink FLink;
    };

    // ICallListObserver, told after the lists: what the window does when a call's row changed.
    void CallAdded(TCallRowList list, int32_t callID) override { CallRowChanged(list, callID, crmAdd); }
    void CallChanged(TCallRowList list, int32_t callID) override { CallRowChanged(list, callID, crmRefresh); }
    void CallRemoved(TCallRowList list, int32_t callID) override { CallRowChanged(list, callID, crmRemove); }
    // The active calls now show another line's calls: its last call is selected, as a click on it would.
    void CallsReplaced(TCallRowList list, const std::vector<int32_t>& callIDs) override;
    void FeedGone() override;
    void CallRowChanged(TCallRowList list, int32_t callID, TCallRowMode mode);
    // A call of the operator's own that the keys work on next (the only one, one with a consultation, or
    // the talking one of two) takes the selection, and the list the focus.
    void FocusOwnCall(int32_t callID);
    // With AutoMinimize on, the window goes down once the last call the operator sent on has left every
    // list.
    void MinimiseWhenLastCallLeft(TCallListKind kind, int32_t callID);
    // Told before the lists: a row change of the own calls or the calls in progress selects rows itself,
    // and the states are worked out once when it is done.
    class TRowUpdateGuard final : public ICallListObserver {
    public:
        explicit TRowUpdateGuard(bool& inRowUpdate) : FInRowUpdate(inRowUpdate) {}
        void CallAdded(TCallRowList list, int32_t) override { Enter(list); }
        void CallChanged(TCallRowList list, int32_t) override { Enter(list); }
        void CallRemoved(TCallRowList list, int32_t) override { Enter(list); }
        // A replacement selects under the panels' own guard (CallsReplaced) and works the states out once.
        void CallsReplaced(TCallRowList, const std::vector<int32_t>&) override {}

    private:
        void Enter(TCallRowList list) {
            if (list != crlQueuedCalls) FInRowUpdate = true;
        }
        bool& FInRowUpdate;
    };

    // TQueuesModel::IListener
    void QueueChosen(const QString& queueRef) override;
    // TShownStatePacer::IShownStates
    void WorkOutDue(uint8_t parts) override;

    void BindViews();
    // applied: the table applied last, whose states the actions still have (nullptr: unknown); only what
    // differs from it is applied.
    void ApplyStates(const TActionStates& states, const TActionStates* applied = nullptr);
    void BindActions();
    // The park list follows the call the operator works on (WindowCallParkDisplay.cpp): the selected call
    // of a call list; a click on one of the three call lists; a row added or removed.
    TCustomCallObject* SelectedCallOf(const QAbstractItemView* view) const;
    void CallListClicked(QAbstractItemView* view);
    void CallParkDisplayAfterRowChange(TCallRowList list, int32_t callID, TCallRowMode mode);
    TLocalCall* SelectedCurrentCall() const;
    TCustomQueueCall* SelectedQueuedCall() const;
    TServiceQCall* SelectedHeldCall() const;
    // The retrieve of the park panel: the call parked on the selected device.
    void RetrieveFromPark();
    bool QueuedCallDropAllowed(int32_t callID, Qt::KeyboardModifiers modifiers) const;
    bool CurrentCallDropOnQueueAllowed(int32_t callID, int32_t queueRow) const;
    // Enter on the queued calls, as a drop of one of them on the current calls does it.
    void QueuedCallDropped(Qt::KeyboardModifiers modifiers);
    void CurrentCallDroppedOnQueue(int32_t callID, int32_t queueRow);

    TConsoleWindow& FWindow;
    const ICallListSource& FSource;
    TCallListModel FCurrent;
    TQueuedCallsModel FQueued;
    TCallProgressModel FProgress;
    TQueuesModel FQueues;
    TParkDevicesModel FParks;
    TQueuedCallSounds FSounds;
    std::unique_ptr<TWindowCallTimers> FTimers;
    TWindowQueueViews* FQueueViews = nullptr;
    TWindowSerialCalls* FSerialCalls = nullptr;
    QPointer<QAbstractItemView> FCurrentView, FQueuedView, FProgressView, FQueuesView, FParkView;
    QPointer<QLabel> FQueuedCaption;
    bool FOwnLocks;
    std::unique_ptr<TShownStatePacer> FStatePacer;
    THeldRowsLink FLink{*this};
    TConsoleCoreCalls* FCalls = nullptr;
    TWindowParkPage* FParkPage = nullptr;
    // A row change selects rows itself and works the states out once when done.
    bool FInRowUpdate = false;
    QString FSenderNumber;
    TRowUpdateGuard FRowUpdateGuard{FInRowUpdate};
    // The calls feature followed, and the panels' own while none is attached.
    TCallListFeed FOwnCallEvents;
    TCallListFeed* FCallEvents = &FOwnCallEvents;
    // The window's actions and the lists' menu items by name, looked up once (a name with no action is
    // kept too, so that the window's children are searched only the first time).
    QHash<QString, QPointer<QAction>> FActionsByName;
    // The states last worked out and what they were worked out from, the table applied last first: the
    // rules are plain functions of the facts, so facts as they were give the same table. A call event
    // changes the facts back and forth, among a few dozen of them while calls come and go (with four
    // tables kept, three in four were worked out anew), so 32 tables are kept; looking through them costs
    // far less than working one out. The last table is applied again only when an action was changed by
    // other code since.
    struct TWorkedOutStates {
        TToolButtonFacts Facts;
        TCallListMenuFacts MenuFacts;
        TActionStates States;
        // FactsDigest of the two: kept tables with another digest were worked out from other facts.
        size_t Digest = 0;
    };
    static constexpr size_t kKeptStates = 32;
    std::vector<TWorkedOutStates> FRecentStates;
    // An action the states decide was changed other than by the worked-out table since it was applied.
    bool FActionsChangedElsewhere = true;
    bool FApplyingStates = false;
    // The window's presence window handler; nullptr before the window has one.
    TWindowPresenceWarning* PresenceWindow() const;
    int32_t FPresenceAnsweredCallID = -1;
};
