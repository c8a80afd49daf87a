// The logon download of a directory of 20,000 contacts, each with one or two numbers and a presence
// status and all in the operator's directory group, end to end: the headless console core logs in to the
// simulated CT server over loopback; once the login is accepted it asks for every kind of record batch by
// batch, decodes and collects them, and the runtime events thread processes them into the session's contact
// lists and the directory's indexes. Timed from the download's start until the last holder is processed.
// Against it, taking turns, a bare socket pair carries the very frames the server sent in that time, read
// and cut into frames only. Prints
// contacts per second of each (median round), their ratio (the goal is at least 0.25) and the process's
// peak memory per contact. Then the same download with the trace log open against it with the log closed,
// taking turns: the open log should make it take at most 1.5 times as long.

#include "BuildFolders.h"
#include "console_app/TextConsoleUI.h"
#include "core/KeskarAPI.h"
#include "core/LoggingFrontEnd.h"
#include "core/SecureString.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "directory/DirectoryIndexes.h"
#include "platform/Messages.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/LoginServices.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/DownloadServices.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "session/processing/DownloadedLists.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimServer.h"

#include "BenchLogin.h"
#include "BenchSupport.h"
#include "Turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kContacts = bench::Scaled(20000);
constexpr int kRounds = 10; // a first argument may give fewer or more
constexpr uint64_t kWaitMs = 300000;

QString Ref(const char* prefix, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 6, 10, QLatin1Char('0'));
}

// The directory scenario's operator, role, properties and statuses, with a directory of kContacts contacts
// in place of its few hundred.
bool Scenario(ctsim::TCtSimScenario& scenario, int& numbers, QString& error) {
    if (!ctsim::TCtSimScenario::Load(
            testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/directory.json")), scenario, error))
        return false;
    scenario.Checksum = false;
    QJsonArray headers, phones, statuses, members;
    for (int n = 0; n < kContacts; ++n) {
        const QString contact = Ref("CON", n);
        const int type = n % 3 == 0 ? 2 : 1;
        headers.append(QJsonObject{{"contactRef", contact},
                                   {"contactType", type},
                                   {"field3", QString::fromUtf8(bench::kSurnames[n % 12])},
                                   {"field4", QString::fromUtf8(bench::kFirstNames[(n / 12) % 12])},
                                   {"field5", "Reception"}});
        phones.append(QJsonObject{{"numberRef", Ref("NUM", 2 * n)},
                                  {"contactRef", contact},
                                  {"numberType", type == 1 ? 1 : 4},
                                  {"number", QString::number(type == 1 ? 200000 + n : 1632000000 + n)}});
        if (n % 2 == 0)
            phones.append(
                QJsonObject{{"numberRef", Ref("NUM", 2 * n + 1)},
                            {"contactRef", contact},
                            {"numberType", 3},
                            {"number", QStringLiteral("07700 %1").arg(n, 6, 10, QLatin1Char('0'))}});
        statuses.append(QJsonObject{{"statusKey", Ref("CST", n)},
                                    {"contactRef", contact},
                                    {"statusRef", n % 2 ? "PST000001" : "PST000002"},
                                    {"ownerType", "USER"},
                                    {"note", n % 5 ? "" : "Back at three"}});
        members.append(QJsonObject{{"groupNumberRef", Ref("DGN", n)},
                                   {"contactRef", contact},
                                   {"groupRef", "GRP000001"},
                                   {"blf", n % 4 == 0 ? "Y" : "N"}});
    }
    numbers = int(phones.size());
    QJsonObject& configuration = scenario.Configuration;
    configuration["contactDetails"] = headers;
    configuration["contactNumber"] = phones;
    configuration["contactStatus"] = statuses;
    configuration["dirGroupNumber"] = members;
    configuration["dirGroupDetails"] =
        QJsonArray{QJsonObject{{"groupRef", "GRP000001"}, {"name", "Default"}, {"field3", "Everyone"}}};
    configuration["dirGroupAllocation"] = QJsonArray{QJsonObject{{"allocationRef", "ALC000001"},
                                                                 {"groupRef", "GRP000001"},
                                                                 {"allocationType", "TRENV"},
                                                                 {"allocatedRef", "AG0001"}}};
    for (const char* none : {"contactItem", "contactInfo"})
        configuration.remove(QLatin1String(none));
    return true;
}

// Counts the contact statuses the processing is handed.
class TStatusCounter final : public IHolderObserver {
public:
    void OnHolder(TRuntimeEventType kind, size_t records, bool) override {
        if (kind == retContactStatus) Statuses += int(records);
    }
    std::atomic<int> Statuses{0};
};

// Nothing but timed work waits on the runtime events thread.
bool RuntimeThreadIdle() {
    std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
    if (!thread || thread->CurrentItem()) return false;
    const int64_t now = LocalNowMs();
    auto guard = thread->Events().Guard();
    for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
        if (item->RunAt() <= now) return false;
    return true;
}

// Starts the clock and the recording of the server's frames when the accepted login starts the download,
// then starts it.
class TDownloadStart final : public IConnectionDownload {
public:
    explicit TDownloadStart(ctsim::TCtSimServer& server)
        : FServer(server), FInner(GP_Service<IConnectionDownload>()) {
        GP_RegisterService<IConnectionDownload>(this);
    }
    ~TDownloadStart() override {
        FServer.OnFrame = nullptr;
        GP_UnregisterService<IConnectionDownload>(this);
    }
    TDownloadStart(const TDownloadStart&) = delete;
    TDownloadStart& operator=(const TDownloadStart&) = delete;

    void StartDownload() override {
        if (!Timer.isValid()) {
            Timer.start();
            // Kept as sent (shared, not copied) and joined after the timed part.
            FServer.OnFrame = [this](const QByteArray& frame) { Sent.push_back(frame); };
        }
        FInner.StartDownload();
    }
    void DownloadPresenceDetails() override { FInner.DownloadPresenceDetails(); }
    void MakeAgentReadyAfterLogin() override { FInner.MakeAgentReadyAfterLogin(); }
    void ResetBatchProcessing() override { FInner.ResetBatchProcessing(); }

    QElapsedTimer Timer;
    std::vector<QByteArray> Sent;

private:
    ctsim::TCtSimServer& FServer;
    IConnectionDownload& FInner;
};

// One login with its download: the seconds from the download's start, once the login is accepted, until
// every contact is in the directory with its numbers and status, or a negative value.
double DownloadOnce(ctsim::TCtSimServer& server, TDirectoryIndexes& indexes, TStatusCounter& statuses,
                    int numbers, QByteArray& frames, std::FILE* out, bool traceLog = false) {
    // The log is started and stopped outside the timed part, as the console keeps it open across logins.
    if (traceLog) GP_StartTraceLog(false);
    // The operator's preferences are loaded already: the download does not wait for them.
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    G_DBUserPreferences->PrefsLoaded = true;
    statuses.Statuses = 0;
    double seconds = -1;
    {
        TTextConsoleUI ui(out);
        auto core = std::make_unique<TConsoleCore>();
        TAgentEnvironmentBinding binding([&core] { return core->Agent(); });
        bench::TBenchLogin login;
        if (core->Initialize_App() &&
            platform::pumpUntil([&] { return core->ServerConnections().ServerStates.Has(ssAllowLogin); },
                                kWaitMs)) {
            TDownloadStart start(server);
            TDownloadedLists& lists = core->DownloadWiring().DownloadedLists();
            core->ServerConnections().LoginWindow = &login;
            QString password = QStringLiteral("Secret-1");
            core->ServerConnections().Login(login.LoginName(), CreateSecureString(password),
                                            login.Extension(), QStringLiteral("SEP001122334455"), 1);
            // The last records are processed on the runtime events thread, which tells the main thread
            // nothing when it goes idle, and the console's wait looks again at what changed without an
            // event ever more rarely (a tenth of a second and more after a while). A tick every
            // millisecond sees the end when it comes, as the bare socket's reads see theirs.
            QTimer endWatch;
            endWatch.start(1);
            const bool done = platform::pumpUntil(
                [&] {
                    return core->LoginDownloadComplete() && G_ContactSourceReady &&
                           statuses.Statuses.load() >= kContacts && RuntimeThreadIdle();
                },
                kWaitMs);
            const double elapsed = start.Timer.isValid() ? double(start.Timer.nsecsElapsed()) / 1e9 : -1;
            server.OnFrame = nullptr;
            frames.clear();
            for (const QByteArray& frame : start.Sent)
                frames += frame;
            if (done && elapsed > 0 && lists.Contacts.GetCount() == kContacts &&
                indexes.Own().GetCount() == kContacts && lists.ContactNumbers.GetCount() == numbers)
                seconds = elapsed;
        }
        core->ServerConnections().LoginWindow = nullptr;
        core->UnInitialize_App();
    }
    G_DBUserPreferences.reset();
    if (traceLog) {
        const bool open = G_TraceLogOpen;
        GP_StopTraceLog();
        if (!open) return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    bench::KeepFreedHeap();
    QCoreApplication app(argc, argv);
    TStringConstantsForm texts(nullptr);
#ifdef KESKAR_LIBRARY_PATH
    TKeskarAPI::SetLibraryFileName(testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
#endif
    ctsim::TCtSimScenario scenario;
    int numbers = 0;
    QString error;
    if (!Scenario(scenario, numbers, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ctsim::TCtSimServer server(std::move(scenario));
    QTemporaryDir profile;
    if (!profile.isValid() || !server.Start(error) ||
        !bench::WriteConsoleProfile(profile.path(), server.Port(size_t(0))) ||
        GP_LoadSettings({QStringLiteral("tesmara")}) != 1) {
        std::fprintf(stderr, "no server or profile: %s\n", qPrintable(error));
        return 1;
    }
    const long before = bench::PeakResidentKB();
    // The keys made as the console makes them with the site's settings.
    TSortKeyOptions sortKeys;
    sortKeys.PadPrimary = Qelcfg->PadPrimarySort;
    sortKeys.PadSecondary = Qelcfg->PadSecondarySort;
    TDirectoryIndexes indexes(Qelcfg->SearchType, sortKeys);
    TStatusCounter statuses;
    const TScopedService<IHolderObserver> counting(&statuses);

    std::FILE* out = std::tmpfile();
    if (!out) return 1;
    // The download goes first in the first round, so the bare socket always has the frames it sent.
    QByteArray frames;
    const auto rate = [](double seconds) { return seconds > 0 ? kContacts / seconds : 0; };
    const int rounds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : kRounds;
    const bench::TComparison best = bench::Compare(
        rounds, bench::plScheduler,
        [&] { return rate(DownloadOnce(server, indexes, statuses, numbers, frames, out)); },
        [&] { return rate(bench::BareTransferSeconds(frames, kWaitMs)); });
    const long peak = bench::PeakResidentKB();
    // Logging is on in the settings; the log is opened only for the rounds that time it.
    const bench::TComparison logged = bench::Compare(
        rounds, bench::plScheduler,
        [&] { return rate(DownloadOnce(server, indexes, statuses, numbers, frames, out, true)); },
        [&] { return rate(DownloadOnce(server, indexes, statuses, numbers, frames, out)); });
    std::fclose(out);
    Qelcfg.reset();
    QelStartupCfg.reset();
    GP_StopTraceLog();
    if (best.Ratio() <= 0 || logged.Ratio() <= 0) {
        std::fprintf(stderr, "a round went wrong: the directory does not hold the download\n");
        return 1;
    }
    std::printf("Logon download: %d contacts, %d numbers, %d statuses in %zu bytes of frames\n", kContacts,
                numbers, kContacts, size_t(frames.size()));
    std::printf("Contacts per second: downloaded and processed into the directory %.0f, bare socket %.0f\n",
                best.Measured, best.Baseline);
    bench::PrintRatio("logon download/bare socket", best.Ratio(), 0.25);
    std::printf(
        "With the trace log open: %.0f contacts per second, closed %.0f; the download takes %.2f times "
        "as long (target <= 1.50)\n",
        logged.Measured, logged.Baseline, 1 / logged.Ratio());
    std::printf("Peak memory: %.1f MB for the process, %.0f bytes per contact above the server's records\n",
                double(peak) / 1024, double(peak - before) * 1024 / kContacts);
    return 0;
}
