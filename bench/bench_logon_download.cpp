// The logon download end to end: 10,000 configuration records (contact headers, contact numbers, hunt
// devices, filter items and directory group allocations) served by the simulated CT server over loopback,
// asked for by the chain 1,000 at a time, collected, handed to the runtime events thread and freed there.
// Against it, taking turns, a bare socket pair carries the very framed messages the server sent, read and
// cut into frames only. Prints records per second of each (median round) and their ratio; the goal is at
// least 0.33.

#include "core/IPFraming.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/download/LogonDownloadStubs.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/RuntimeEventsThread.h"
#include "tools/ctsim/CtSimServer.h"

#include "BenchSupport.h"
#include "Turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 20;
constexpr uint64_t kWaitMs = 120000;

struct TShare {
    const char* Kind;
    const char* KeyField;
    const char* Prefix;
    int Count;
};
// 10,000 records in all.
const TShare kShares[] = {
    {"contactDetails", "contactRef", "{C%1-4F2A-4C1B-9E3D-5E6F00001234}", 4000},
    {"contactNumber", "numberRef", "{N%1-4F2A-4C1B-9E3D-5E6F00001234}", 3000},
    {"huntDevice", "deviceRef", "DEV%1", 1000},
    {"filterItem", "filterRef", "FLT%1", 1000},
    // An allocation's key travels in 36 characters: a longer one is cut short, and the batch after a
    // full one, asked for after the cut key, brings the last allocation again.
    {"dirGroupAllocation", "allocationRef", "A%1-4F2A-4C1B-9E3D-5E6F00001234", 1000},
};
constexpr int kRecords = 10000;

ctsim::TCtSimScenario Scenario() {
    QJsonObject configuration;
    for (const TShare& share : kShares) {
        QJsonArray items;
        for (int i = 1; i <= share.Count; ++i) {
            QJsonObject item{
                {share.KeyField, QString::fromLatin1(share.Prefix).arg(i, 7, 10, QLatin1Char('0'))}};
            if (QLatin1String(share.Kind) == QLatin1String("contactDetails")) {
                item["contactType"] = 1;
                item["field3"] = "Johansson";
                item["field4"] = "Katarzyna";
                item["field5"] = "Reception";
            }
            items.append(item);
        }
        configuration[QLatin1String(share.Kind)] = items;
    }
    ctsim::TCtSimScenario scenario;
    scenario.Name = QStringLiteral("bench");
    scenario.Listeners.push_back({QStringLiteral("publisher"), 0});
    scenario.Configuration = configuration;
    return scenario;
}

class TBenchAgent : public TICDAgent {
public:
    TBenchAgent(TICDAgentEvent onEvent) : TICDAgent(nullptr, false, false, std::move(onEvent)) {}
    void SetLoggedIn() { FLoggedIn = true; }
};

std::atomic<int> GRecordsProcessed{0};

// The preference store has its preferences, so the chain does not wait for them.
class TPreferencesHere final : public IDownloadHost {
public:
    void MakeAgentReadyAfterLogin() override {}
    bool PreferencesLoaded() override { return true; }
    bool HasUserPreferencesRecord() override { return false; }
    std::unique_ptr<TObject> TakeReceivedPreferences() override { return nullptr; }
    bool IsAutoGreetAvailable() override { return false; }
    void RequestMediaPhrases() override {}
    bool PresenceAllowedAndEnabled() override { return false; }
    bool IsFailoverInProgress() override { return false; }
    void DownloadDBDetails() override {}
};

// Counts the records of every holder the stand-ins free.
class TRecordCounter final : public IHolderObserver {
public:
    void OnHolder(TRuntimeEventType, size_t records, bool) override { GRecordsProcessed += int(records); }
};

// One download: returns the seconds from its start until every record was processed, or a negative value.
double DownloadOnce(QByteArray& frames) {
    G_InvokeIDs = std::make_unique<TInvokeIDs>();
    G_BatchProcessing->ResetAll();
    GRecordsProcessed = 0;
    TLogonDownload::ResetRetryState();

    ctsim::TCtSimServer server(Scenario());
    QString error;
    if (!server.Start(error)) return -1;
    // Kept as sent (shared, not copied) and joined after the timed part.
    std::vector<QByteArray> sent;
    server.OnFrame = [&sent](const QByteArray& frame) { sent.push_back(frame); };

    std::unique_ptr<TConfigurationCollection> collection;
    TBenchAgent agent([&collection](TICDAgent* a, int32_t event) {
        if (event == aeConfiguration && collection) collection->ProcessEvent(a);
    });
    TPreferencesHere host;
    TLogonDownload download(&agent, &host);
    download.ResetChain();
    collection = std::make_unique<TConfigurationCollection>(&agent, download);

    if (agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), server.Port(size_t(0))) != 0) return -1;
    if (!platform::pumpUntil([&] { return agent.Connected() && server.LastSession(); }, kWaitMs)) return -1;
    server.LastSession()->LoggedIn = true;
    agent.SetLoggedIn();
    G_ContactSourceReady = true;

    QElapsedTimer timer;
    timer.start();
    download.StartLogonDownload();
    if (!platform::pumpUntil([] { return GRecordsProcessed.load() >= kRecords; }, kWaitMs)) return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    server.OnFrame = nullptr;
    frames.clear();
    frames.reserve(4 << 20);
    for (const QByteArray& frame : sent)
        frames += frame;
    agent.ICDDisconnect();
    return GRecordsProcessed == kRecords ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    bench::KeepFreedHeap();
    QCoreApplication app(argc, argv);
    TStringConstantsForm texts(nullptr);
    TBatchProcessing batches;
    G_BatchProcessing = &batches;
    TLocalEnvironment environment;
    GP_CreateRuntimeEventsThread(true);
    TRecordCounter counter;
    TScopedService<IHolderObserver> counting(&counter);
    GP_RegisterLogonDownloadStubHandlers(nullptr);

    // The download goes first in the first round, so the bare socket always has the frames it sent.
    QByteArray frames;
    const auto rate = [](double seconds) { return seconds > 0 ? kRecords / seconds : 0; };
    const bench::TComparison best = bench::Compare(
        kRounds, bench::plScheduler, [&] { return rate(DownloadOnce(frames)); },
        [&] { return rate(bench::BareTransferSeconds(frames, kWaitMs)); });
    GP_FreeRuntimeEventsThread();
    G_BatchProcessing = nullptr;
    G_InvokeIDs.reset();
    if (best.Ratio() <= 0) return 1;

    std::printf("Logon download: %d records in %zu bytes of frames\n", kRecords, size_t(frames.size()));
    std::printf("Records per second: logon download %.0f, bare socket %.0f\n", best.Measured, best.Baseline);
    bench::PrintRatio("logon download/bare socket", best.Ratio(), 0.33);
    return 0;
}
