#pragma once
// The call event hub in the console core, fed by the simulated CT server: each call record is pushed on
// the live connection, the agent hands it to the hub, and its effect is awaited in the call model.

#include "ConsoleCoreTestSupport.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallEventHub.h"
#include "call_handling/CallHandlingLink.h"
#include "call_handling/ReplyWait.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/UtilityThreads.h"

#include <QJsonArray>

#include <thread>

namespace sessiontest {

inline constexpr char kOwnReference[] = "AG0001";

class RecordedCallMessages final : public ICallMessageTarget {
public:
    void Post(std::unique_ptr<TCallWindowEvent> event) override { Events.push_back(std::move(event)); }
    // The completion records posted so far.
    std::vector<const TCompleteCallInfo*> Completions() const {
        std::vector<const TCompleteCallInfo*> infos;
        for (const auto& event : Events) {
            if (event->Message != TCallWindowMessage::CompleteCall) continue;
            if (const auto* info = std::get_if<std::unique_ptr<TCompleteCallInfo>>(&event->Payload))
                infos.push_back(info->get());
        }
        return infos;
    }
    // The calls (and second parameters) of the keyed messages of that kind posted so far.
    std::vector<TCallKey> Keys(TCallWindowMessage message) const {
        std::vector<TCallKey> keys;
        for (const auto& event : Events)
            if (const auto* key = std::get_if<TCallKey>(&event->Payload); key && event->Message == message)
                keys.push_back(*key);
        return keys;
    }
    std::vector<std::unique_ptr<TCallWindowEvent>> Events;
};

// The main window's lists (a subscriber of the calls feature), dialling box and call windows as the status
// handling drives them.
class RecordedStatusWindow final : public ICallStatusWindow, public ICallListObserver {
public:
    void CallAdded(TCallRowList list, int32_t callID) override { Row(list, callID, "add"); }
    void CallChanged(TCallRowList list, int32_t callID) override { Row(list, callID, "refresh"); }
    void CallRemoved(TCallRowList list, int32_t callID) override { Row(list, callID, "remove"); }
    void CallsReplaced(TCallRowList, const std::vector<int32_t>&) override { Lines << "replaced"; }
    bool ShowsQueue(const QString& queueRef) const override {
        return SelectedQueue == "*" || SelectedQueue == queueRef;
    }
    void Row(TCallRowList list, int32_t callID, const char* mode) {
        static const char* const lists[] = {"current", "queued", "progress"};
        (list == crlCallProgress ? HeldLines : Lines)
            << QStringLiteral("%1 %2 %3").arg(lists[list]).arg(callID).arg(mode);
    }
    void MaximizeApp(int32_t mode) override { Lines << QStringLiteral("maximize %1").arg(mode); }
    bool HasPriorityCall() const override { return PriorityListed; }
    QString DialingBoxText() const override { return DialingBox; }
    void SetDialingBoxText(const QString& text) override { DialingBox = text; }
    void CloseCallForms(int32_t callID) override { Lines << QStringLiteral("close forms %1").arg(callID); }
    void CloseHoldForm() override { Lines << QStringLiteral("close hold"); }
    void CloseCodeEntry(int32_t callID) override { CodeEntryClosedFor << callID; }
    void StopQueuedCallSound() override { Lines << QStringLiteral("stop sound"); }

    QStringList Lines;
    QStringList HeldLines;             // the calls-in-progress rows
    QList<int32_t> CodeEntryClosedFor; // the calls whose events closed a code window, one per event
    QString DialingBox;
    QString SelectedQueue; // a queue reference, "*" for the all-queues entry, empty for none
    bool PriorityListed = false;
};

// The main window as the procedures see it: what they asked of it, and the answers the test sets.
class RecordingControlWindow final : public ICallControlWindow {
public:
    void PostCallMessage(std::unique_ptr<TCallWindowEvent> event) override {
        Posted.push_back(std::move(event));
    }
    void CloseCrosstabForm() override { Asked << "CloseCrosstabForm"; }
    bool DisplayPresenceWarning(TCustomCallObject*, TCustomContactRepository*) override {
        Asked << "DisplayPresenceWarning";
        return WarningShown;
    }
    int32_t SelectedCurrentCallID() const override { return SelectedCall; }
    void RemoveCallFromScreen(TLocalCall* call) override {
        Asked << QString("RemoveCallFromScreen(%1)").arg(call->CallID);
    }
    TParkDevice* SelectedParkDevice(QString& rowText) override {
        rowText = "row";
        return SelectedPark;
    }
    TCallParkDeviceList* ShownParkDeviceList() override { return Shown; }
    void PopulateParkDeviceList(TCallParkDeviceList* list) override {
        Asked << "PopulateParkDeviceList";
        Shown = list;
    }
    void BeginParkDevicesUpdate() override { Asked << "BeginParkDevicesUpdate"; }
    void EndParkDevicesUpdate() override { Asked << "EndParkDevicesUpdate"; }
    void SetLastCallParkedForEdit(const QString& text) override {
        Asked << "LastCallParkedFor(" + text + ")";
    }

    QStringList Asked;
    std::vector<std::unique_ptr<TCallWindowEvent>> Posted;
    bool WarningShown = false;
    int32_t SelectedCall = -1;
    TParkDevice* SelectedPark = nullptr;
    TCallParkDeviceList* Shown = nullptr;
};

// A call information record as the server sends it.
inline QJsonObject HubCallRecord(int32_t callID, int32_t status, QJsonObject information = {},
                                 QJsonArray packets = {}, QJsonObject fixed = {}) {
    information["CallIdentifier"] = callID;
    if (!information.contains("CallInbound")) information["CallInbound"] = true;
    fixed["kind"] = "callInfo";
    fixed["callStatus"] = status;
    fixed["callInformation"] = information;
    if (!packets.isEmpty()) fixed["packets"] = packets;
    return fixed;
}

inline QJsonArray HubPackets(std::initializer_list<std::pair<const char*, const char*>> labels) {
    QJsonArray packets;
    for (const auto& [label, data] : labels)
        packets.append(QJsonObject{{"type", 0}, {"label", label}, {"data", data}});
    return packets;
}

class CallEventHubFlow : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        // Only the queues and the operator's line of the scenario: the test pushes its own calls.
        Steps = TakeCallFlowScenario();
        ASSERT_FALSE(HasFailure());
        Setup = Steps.at(0).toObject().value("send").toArray();
        ShapeScenario();
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        MakeCore();
        OverrideStartDownload([] {});
        Park = new TParkDevice;
        Park->UniqueRef = "P1";
        Park->DN = Park->DDID = "7001";
        Calls().ParkDevices().Add(Park);
        // The shared locks, as the program's start-up makes them.
        G_CriticalSections = std::make_unique<TCriticalSections>();
        // The application timer only keeps its events: nothing answers on its own.
        G_AppTimer = std::make_unique<TAppTimer>(false);
        Hub = std::make_unique<TCallEventHub>(Messages);
        Hub->Calls().Subscribe(&Window);
        Core->SetCallsFeature(Hub.get(), &Hub->Calls());

        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(WaitFor([&] { return Core->Agent()->LoggedIn(); })) << Log();
        Push(Setup);
        ASSERT_TRUE(WaitFor([&] { return Extension().LoggedInLine != nullptr; })) << Log();
        ASSERT_NE(Calls().ServiceQueues().Find("SQ"), nullptr);
    }
    void TearDown() override {
        Core->SetCallsFeature(nullptr, nullptr);
        Hub.reset();
        DownloadOverride.reset();
        Core.reset();
        G_AppTimer.reset();
        G_CriticalSections.reset();
        CoreSimTest::TearDown();
    }

    // A fixture that needs more of the server (its CTI listener, say) adds it to the scenario here.
    virtual void ShapeScenario() {}
    // The core against the server started; a fixture whose agent misbehaves on purpose makes its own.
    virtual void MakeCore() { NewCore("127.0.0.1", Server->Port()); }

    TConsoleCoreCalls& Calls() { return Core->Calls(); }
    TExtensionDetails& Extension() { return *Env->Extension; }
    TQueuesList& Queues() { return Calls().Queues(); }
    TQCallPriorityList& ServiceCalls() { return Calls().ServiceQueues().ServiceCalls; }

    void Push(const QJsonArray& records) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds(records, 0);
    }
    // Pushes the records and then a queued marker call, and waits for the marker: the records before it have
    // all been handled, whatever they left behind.
    void PushAndSettle(QJsonArray records) {
        const int32_t marker = FNextMarker++;
        records.append(HubCallRecord(marker, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {},
                                     {{"callCategory", ICDAC_CATEGORY_ICD}}));
        Push(records);
        ASSERT_TRUE(WaitFor([&] { return Queues().GetQueuedCall(marker) != nullptr; })) << Log();
        Queues().DeleteCall("Q1", nullptr, marker);
    }
    bool Traced(const QString& text) const { return TraceText().contains(text); }
    // The calls feature lists that many calls of the operator's (the session's rules read its lists).
    void SetCurrentCalls(int32_t count) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < count; ++i)
            ids.push_back(9900 + i);
        Hub->Calls().Replace(crlCurrentCalls, ids);
    }
    // The call with that id, looked for where the hub looks: service queue, queues, the operator's lines.
    TCustomCallObject* FindAnyCall(int32_t callID) {
        if (TCustomCallObject* call = ServiceCalls().FindCall(callID)) return call;
        if (TCustomCallObject* call = Queues().GetQueuedCall(callID)) return call;
        return Extension().FindCall(callID);
    }
    // The marks of a live call; nullptr once the call is gone.
    TCallHandlingMarks* MarksOf(int32_t callID) {
        TCustomCallObject* call = FindAnyCall(callID);
        return call ? &call->Marks : nullptr;
    }
    // Where the call lives now.
    QString HomeOf(int32_t callID) {
        if (TCustomQueueCall* call = ServiceCalls().FindCall(callID))
            return dynamic_cast<TServiceQCall*>(call) ? "service queue" : "service queue (wrong class)";
        if (TCustomQueueCall* call = Queues().GetQueuedCall(callID))
            return dynamic_cast<TQueueCall*>(call) ? "queue" : "queue (wrong class)";
        if (Extension().FindCall(callID)) return "extension";
        return "none";
    }

    QJsonArray Steps; // the scenario's steps; the first (queues and line) is pushed by SetUp
    QJsonArray Setup;
    RecordedCallMessages Messages;
    RecordedStatusWindow Window;
    TScopedService<ICallStatusWindow> WindowService{&Window};
    RecordingControlWindow ControlWindow;
    TScopedService<ICallControlWindow> ControlWindowService{&ControlWindow};
    std::unique_ptr<TCallEventHub> Hub;
    TParkDevice* Park = nullptr; // 7001, owned by the park device list

private:
    int32_t FNextMarker = 9000;
};

} // namespace sessiontest
