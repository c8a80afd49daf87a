// 100,000 call-state changes of 2,000 monitored devices (each shown by two directory rows): device call
// snapshot records through the agent's receive walk into call snapshots, once applied to the static busy
// lamp field devices (each change merged into the device's calls and its two rows repainted through the
// UI port) and once only decoded, taking turns in the same run. Prints both rates and their ratio; applying
// should keep at least half the rate of the bare decoding.

#include "console_app/TextConsoleUI.h"
#include "core/StringConstants.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/RecordWalk.h"
#include "presence/BLFLists.h"
#include "tests/presence/fake/PresenceFakes.h"

#include <QCoreApplication>

#include "Turns.h"
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <memory>
#include <vector>

namespace {

constexpr int kDevices = 2'000;
constexpr int kPerMessage = 500;
constexpr int kRounds = 21;
// Each call rings, is answered, held, taken back and ends; every device sees ten calls.
constexpr uint16_t kStates[] = {3, 5, 10, 5, 1};
constexpr int kStages = int(std::size(kStates));
// The short mode keeps whole calls: every device sees one.
const int kChanges = bench::Short() ? kDevices * kStages : 100'000;

QString DDIDOf(int device) {
    return QStringLiteral("D%1").arg(device);
}

QByteArray SnapshotRecord(int change) {
    const int device = change % kDevices;
    const int turn = change / kDevices;
    const uint16_t state = kStates[turn % kStages];
    TDeviceCallSnapshotRecord r;
    r.Header = {92, 2, uint32_t(change)};
    r.Device = DDIDOf(device);
    r.ElementType = 3;
    r.InstanceReference = QStringLiteral("I1");
    TSnapshotCall call;
    call.CallIdentifier = device * 100 + turn / kStages;
    call.Kind = state == 1 ? 1 : 2;
    call.Values = {state, 1, 2};
    call.Texts = {"0201234", "Caller", "0201234", "Caller", "5001", "Sales", "5001", "Sales"};
    r.Calls.push_back(call);
    r.CallCount = 1;
    return WriteRecord(r);
}

std::vector<QByteArray> Messages() {
    std::vector<QByteArray> messages;
    for (int first = 0; first < kChanges; first += kPerMessage) {
        QByteArray message;
        for (int change = first; change < first + kPerMessage && change < kChanges; ++change)
            message += SnapshotRecord(change);
        messages.push_back(message);
    }
    return messages;
}

// One pass of every message through a fresh agent; changes per second.
template <class Handler>
double Round(const std::vector<QByteArray>& messages, Handler&& handler, int64_t& events) {
    events = 0;
    TICDAgent agent(
        nullptr, false, false,
        [&](TICDAgent* a, int32_t event) {
            if (event != aeDeviceCallSnapshot) return;
            ++events;
            handler(*static_cast<const TICDDeviceCallSnapshot*>(a->EventObject()));
        },
        [](QObject*, const QString&) {}, [](QObject*, const QString&) {});
    // On the processor clock: the walk runs on this thread and never waits.
    const double seconds = bench::CpuSeconds([&] {
        for (const QByteArray& message : messages)
            agent.ClientReceiveEvent(nullptr, message.constData(), uint32_t(message.size()));
    });
    return double(kChanges) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the agent is a Qt object with timers
    TStringConstantsForm messageTable(nullptr);
    TTextConsoleUI ui(stdout);
    const std::vector<QByteArray> messages = Messages();

    TBLFLists lists;
    std::vector<std::unique_ptr<presencetest::RecordingPhoneRow>> rows;
    for (int index = 0; index < kDevices; ++index) {
        auto* device = new TBLFDevice;
        device->SetDDID(DDIDOf(index));
        device->SetDN(QString::number(20000 + index));
        lists.StaticDevices().AddStaticBLF(device);
        device->SetSubscriptionState("Active", "Control");
        device->SetInService(true);
        for (int row = 0; row < 2; ++row) {
            rows.push_back(std::make_unique<presencetest::RecordingPhoneRow>(
                device->DN(), QStringLiteral("N%1-%2").arg(index).arg(row), nullptr, "Contact"));
            rows.back()->SetBLFResource(device);
        }
    }

    // The snapshot as the session's handler makes it from the record: both runs decode that far.
    const auto decode = [](const TICDDeviceCallSnapshot& record, TCallDeviceSnapShot& snapshot) {
        snapshot.DDID = record.Device;
        snapshot.CallID = record.CallIdentifier;
        snapshot.ElementType = record.ElementType;
        snapshot.InstanceReference = record.InstanceReference;
        snapshot.Kind = record.Kind;
        snapshot.Values = record.Values;
        snapshot.Texts = record.Texts;
        snapshot.ReadRecordFields();
    };
    int64_t decodedStates = 0;
    const auto decodeOnly = [&](const TICDDeviceCallSnapshot& record) {
        TCallDeviceSnapShot snapshot;
        decode(record, snapshot);
        decodedStates += snapshot.State;
    };
    int64_t unknown = 0;
    const auto apply = [&](const TICDDeviceCallSnapshot& record) {
        TCallDeviceSnapShot snapshot;
        decode(record, snapshot);
        if (!TBLFLists::ApplySnapShot(snapshot)) ++unknown;
    };
    bool complete = true;
    const auto bareRun = [&] {
        int64_t decoded = 0;
        const double rate = Round(messages, decodeOnly, decoded);
        complete = complete && decoded == kChanges && decodedStates > 0;
        return rate;
    };
    const auto applyRun = [&] {
        int64_t applied = 0;
        const double rate = Round(messages, apply, applied);
        // Every call ended: each device is back on hook.
        bool idle = true;
        for (int index = 0; index < kDevices; ++index)
            idle = idle && !lists.StaticDevices().FindByDDID(DDIDOf(index))->HasCalls();
        complete = complete && applied == kChanges && unknown == 0 && idle;
        return rate;
    };
    const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, applyRun, bareRun);
    rows.clear();

    std::printf("agent walk, snapshots decoded: %.0f changes/s\n", result.Baseline);
    std::printf("agent walk into the lamp field: %.0f changes/s%s\n", result.Measured,
                complete ? "" : " - CHANGES LOST OR CALLS LEFT");
    bench::PrintRatio("", result.Ratio(), 0.5);
    return complete && bench::Meets(result.Ratio(), 0.5) ? 0 : 1;
}
