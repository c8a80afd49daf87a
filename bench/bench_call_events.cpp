// 125,000 call information records (25,000 calls, each queued, taken from its queue, ringing, answered and
// finished, about 500 of them live at a time) through the agent's receive walk, once into the call model
// through the call event hub (queues, all queues, the extension's line, the status handling, freeing) and
// once to a handler that only reads the packets, the two taking turns. Prints both rates (median round) and
// their ratio; the model should keep at least half the rate of the bare decoding.

#include "call_handling/CallEventHub.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/RecordWalk.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/QueuesList.h"
#include "session/threads/UtilityThreads.h"

#include "Turns.h"
#include "support/FakeCallsServices.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

namespace {

const int kCalls = bench::Scaled(25'000, 2 * 500);
constexpr int kLive = 500;
constexpr int kStages = 5; // queued, out of the queue, alerting, connected, finished
const int kRecords = kCalls * kStages;
constexpr int kRounds = 15;

QByteArray CallRecord(int32_t callID, int stage) {
    static const uint16_t statuses[kStages] = {ICDAC_STATUS_QUEUED, ICDAC_STATUS_FINISH,
                                               ICDAC_STATUS_ALERTING, ICDAC_STATUS_CONNECTED,
                                               ICDAC_STATUS_FINISH};
    TAgentCallInfoRecord r;
    r.Header = {17, 2, uint32_t(callID)};
    r.CallCategory = 1;
    r.CallStatus = statuses[stage];
    r.CallCause = -1;
    // The queue's part of the call ends with the queued-call finish; the line's with an ordinary one.
    r.CallData = stage == 1 ? QCIFINISH_KEY : stage == 4 ? NCIFINISH_KEY : -1;
    r.CallQueuedTime = stage == 0 ? callID % 90 : 0;
    r.DeviceDDID = stage < 2 ? QString() : QStringLiteral("2001");
    TICDAgentCallData& d = r.CallInformation;
    d.CallIdentifier = callID;
    d.CallInbound = true;
    d.CallPriority = callID % 4;
    d.CallDestinationUnique = QStringLiteral("Q1");
    d.CallCLI = QStringLiteral("0201234") + QString::number(callID % 10000);
    d.CallCLIName = QStringLiteral("Caller");
    d.CallDDI = QStringLiteral("5001");
    d.CallRoutingTag = callID % 7 == 0 ? QStringLiteral("{r+}VIP") : QStringLiteral("General");
    d.CallInstanceData = -1;
    r.Packets = {{0, "Console_CallForName", "Reception"}, {0, "Console_CallReason", "Transfer"}};
    r.PacketCount = uint16_t(r.Packets.size());
    return WriteRecord(r);
}

// One message per stage of each window of live calls.
std::vector<QByteArray> Messages() {
    std::vector<QByteArray> messages;
    for (int first = 1; first <= kCalls; first += kLive) {
        for (int stage = 0; stage < kStages; ++stage) {
            QByteArray message;
            for (int id = first; id < first + kLive && id <= kCalls; ++id)
                message += CallRecord(id, stage);
            messages.push_back(message);
        }
    }
    return messages;
}

// One pass of every message through a fresh agent; records per second, or 0 when records were lost or
// done returned false.
template <class Handler, class Done>
double Round(const std::vector<QByteArray>& messages, Handler&& handler, Done&& done) {
    int64_t events = 0;
    TICDAgent agent(
        nullptr, false, false,
        [&](TICDAgent* a, int32_t event) {
            if (event != aeCallInformation) return;
            ++events;
            handler(*a);
        },
        [](QObject*, const QString&) {}, [](QObject*, const QString&) {});
    const double seconds = bench::CpuSeconds([&] {
        for (const QByteArray& message : messages)
            agent.ClientReceiveEvent(nullptr, message.constData(), uint32_t(message.size()));
    });
    return events == kRecords && done() ? kRecords / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the agent is a Qt object with timers
    TStringConstantsForm messageTable(nullptr);
    const std::vector<QByteArray> messages = Messages();

    GP_AttachCallModelToSessionLists();
    sessiontest::FakeCallsHost host;
    host.AgentDDIDFn = [] { return QStringLiteral("2001"); };
    const TScopedService<ICallsHost> hostScope(&host);
    TQueuesList queues(nullptr);
    G_QueuesList = &queues;
    queues.AddQueue("Q1", "Sales", 6, "", "", "Logged In");
    TExtensionDetails extension;
    extension.LoggedInDDID = QStringLiteral("2001");
    host.ExtensionFn = [&] { return &extension; };
    G_CriticalSections = std::make_unique<TCriticalSections>();
    // No main window: the hub's messages are dropped.
    class TNoWindow final : public ICallMessageTarget {
        void Post(std::unique_ptr<TCallWindowEvent>) override {}
    } noWindow;
    TCallEventHub hub(noWindow);

    const auto readPackets = [](TICDAgent& agent) {
        int32_t type = 0;
        QString label, data;
        while (agent.GetDataPacket(type, label, data) == 0) {
        }
    };
    const auto fileCall = [&](TICDAgent& agent) {
        hub.ProcessIPCallEvent(agent.CallRecord(), agent.EventType());
    };
    // Every call finished, so the model is left empty.
    const auto empty = [&] {
        return queues.AllQueues->QueueCalls.Count() == 0 && extension.Calls.Count() == 0;
    };
    const bench::TComparison best = bench::Compare(
        kRounds, bench::plScheduler, [&] { return Round(messages, fileCall, empty); },
        [&] { return Round(messages, readPackets, [] { return true; }); });
    G_QueuesList = nullptr;
    G_CriticalSections.reset();
    if (best.Ratio() <= 0) {
        std::printf("RECORDS LOST OR CALLS LEFT\n");
        return 1;
    }

    std::printf("agent walk, packets read: %.0f records/s\n", best.Baseline);
    std::printf("agent walk into the model: %.0f records/s\n", best.Measured);
    bench::PrintRatio("", best.Ratio(), 0.5);
    return bench::Meets(best.Ratio(), 0.5) ? 0 : 1;
}
