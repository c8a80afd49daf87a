// Lamp and presence changes at 1,000 a second over 2,000 monitored phones, from the simulated CT server
// (in this process) into the console logged in against it: once the window's session with the full
// directory shown and the status window open on the first colleague's phone, and once the headless core
// (the text port, no view), the two taking turns round by round, each round on a session of its own.
// Each round plays one second of changes: every other one a phone's lamp (ringing, talking, idle: device
// call snapshots of the CT server) and every other one a colleague's presence status (a contact status
// the CT server announces), both going round the 2,000 colleagues.
//
// The rates are changes per processor second of this process, less the processor time the simulated
// server spent making and sending the changes (it runs on the same thread). Prints both, their ratio
// (the window should keep at least half of the headless rate), the 99th percentile of the time from a
// change sent to the end of the first paint that shows it, over the changes of rows in view and of the
// status window's phone (at most 33 ms, two frames), and how many of those were painted late: beyond
// 100 ms, or not at all (none); a presence change that no view shows is counted apart.

#include "BuildFolders.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_app/TextConsoleUI.h"
#include "console_session/ConsoleSession.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/StatusActions.h"
#include "core/KeskarAPI.h"
#include "core/SecureString.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/StatusForm.h"
#include "platform/Messages.h"
#include "presence/BLFResource.h"
#include "presence/StaticBLFDeviceList.h"
#include "session/connection/LoginServices.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimServer.h"

#include "BenchLogin.h"
#include "BenchSupport.h"
#include "Turns.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kColleagues = 2'000;
constexpr int kChangesPerRound = 1'000; // one second at 1,000 changes a second
constexpr int kRounds = 8;
constexpr uint64_t kWaitMs = 120'000;
const QString kPassword = QStringLiteral("Lamps-Bench-7c21");

QString DNOf(int colleague) {
    return QString::number(3000 + colleague);
}
QString ContactOf(int colleague) {
    return QStringLiteral("CON%1").arg(colleague + 1, 5, 10, QLatin1Char('0'));
}
QString StatusKeyOf(int colleague) {
    return QStringLiteral("CST%1").arg(colleague + 1, 6, 10, QLatin1Char('0'));
}

// The demo's exchange with 2,000 colleagues of its own, each a monitored phone and a directory contact
// with a lamp and a presence status of the console's own source; no callers.
QJsonObject LampsScenario() {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/demo.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray users = scenario["users"].toArray();
    QJsonObject user = users.at(0).toObject();
    user["password"] = kPassword;
    users[0] = user;
    scenario["users"] = users;
    scenario.remove("include");

    QJsonObject exchange = scenario["exchange"].toObject();
    exchange.remove("traffic");
    exchange["timings"] =
        QJsonObject{{"answerMs", 30}, {"noAnswerMs", 5000}, {"busyMs", 10}, {"talkMs", 600000}};
    QJsonArray queues = exchange["queues"].toArray();
    for (qsizetype i = 0; i < queues.size(); ++i) {
        QJsonObject queue = queues.at(i).toObject();
        queue.remove("emergency");
        queues[i] = queue;
    }
    exchange["queues"] = queues;

    // The operator may see colleagues' calls and device features (the status window's Calls page).
    QJsonArray events = scenario["events"].toArray();
    QJsonObject rights = events[0].toObject();
    QJsonArray send = rights["send"].toArray();
    int item = 10;
    for (const char* code : {"TRENV.Keldry.Option.DeviceFeature", "TRENV.Keldry.Option.DisplayCallStatus"})
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", QStringLiteral("PGI0000%1").arg(item++)},
                                {"groupRef", "PGR000001"},
                                {"code", code},
                                {"read", "Y"}});
    rights["send"] = send;
    events[0] = rights;
    scenario["events"] = events;

    static const char* const kLast[] = {"Anderson",  "Clarke",  "Dubois",    "Eriksson",
                                        "Hughes",    "Ivanova", "Johansson", "Kowalczyk",
                                        "Lindqvist", "Moreau",  "Nakamura",  "Okafor"};
    QJsonArray phones, details, items, numbers, groupNumbers, statuses;
    QJsonObject config = scenario["configuration"].toObject();
    const QString group = config["dirGroupDetails"].toArray().at(0).toObject()["groupRef"].toString();
    for (int c = 0; c < kColleagues; ++c) {
        const QString contact = ContactOf(c);
        // Sorted as numbered: the rows in view are the first colleagues.
        const QString last =
            QStringLiteral("%1 %2").arg(c, 4, 10, QLatin1Char('0')).arg(QLatin1String(kLast[c % 12]));
        const QString first = QStringLiteral("Colleague");
        phones.append(QJsonObject{
            {"dn", DNOf(c)}, {"rid", "R" + DNOf(c)}, {"name", first + ' ' + last}, {"answers", "yes"}});
        details.append(QJsonObject{{"contactRef", contact},
                                   {"contactType", 1},
                                   {"field3", last},
                                   {"field4", first},
                                   {"field5", "Staff"}});
        items.append(QJsonObject{{"itemRef", QStringLiteral("ITM%1").arg(c + 1, 6, 10, QLatin1Char('0'))},
                                 {"contactRef", contact},
                                 {"propertyRef", "PRP000001"},
                                 {"value", "Staff"}});
        numbers.append(QJsonObject{{"numberRef", QStringLiteral("NUM%1").arg(c + 1, 6, 10, QLatin1Char('0'))},
                                   {"contactRef", contact},
                                   {"numberType", 1},
                                   {"number", DNOf(c)}});
        groupNumbers.append(
            QJsonObject{{"groupNumberRef", QStringLiteral("DGN%1").arg(c + 1, 6, 10, QLatin1Char('0'))},
                        {"contactRef", contact},
                        {"groupRef", group},
                        {"blf", "Y"}});
        statuses.append(QJsonObject{{"statusKey", StatusKeyOf(c)},
                                    {"contactRef", contact},
                                    {"statusRef", "PST000001"},
                                    {"ownerType", "USER"},
                                    {"note", ""},
                                    {"doNotDisturb", "N"}});
    }
    exchange["phones"] = phones;
    scenario["exchange"] = exchange;
    config["contactDetails"] = details;
    config["contactItem"] = items;
    config["contactNumber"] = numbers;
    config["dirGroupNumber"] = groupNumbers;
    config["contactStatus"] = statuses;
    config["presenceStatus"] = QJsonArray{QJsonObject{{"statusRef", "PST000001"},
                                                      {"ownerType", "USER"},
                                                      {"displayOrder", 1},
                                                      {"description", "In a meeting"}},
                                          QJsonObject{{"statusRef", "PST000002"},
                                                      {"ownerType", "USER"},
                                                      {"displayOrder", 2},
                                                      {"description", "On leave"}}};
    scenario["configuration"] = config;
    return scenario;
}

// One change of a round: a phone's lamp, or a colleague's presence status.
struct TChange {
    int Colleague = 0;
    bool Lamp = false;
    QString State; // the lamp's state, or the presence status's definition
};

// The changes of the round: lamps and presence statuses in turn, on every fourth colleague from where
// the round before left off, so that four rounds in a row change every colleague once; lamps go through
// ringing and talking, statuses through the two definitions. Each round logs in afresh, and the simulated
// server reports no phone's call at login: the session starts with every lamp idle, so a lamp going idle
// would show nothing new; ringing and talking always do.
std::vector<TChange> RoundChanges(int round) {
    static const char* const kLamps[] = {"ringing", "busy"};
    std::vector<TChange> changes;
    const int pass = round / 4;
    for (int i = 0; i < kChangesPerRound; ++i) {
        const int colleague = (i / 2) * 4 + round % 4;
        if (i % 2 == 0)
            changes.push_back({colleague, true, QLatin1String(kLamps[pass % 2])});
        else
            changes.push_back({colleague, false,
                               pass % 2 == 0 ? QStringLiteral("PST000002") : QStringLiteral("PST000001")});
    }
    return changes;
}

// The simulated server and what making and sending the changes cost its thread.
struct TServerSide {
    ctsim::TCtSimServer& Server;
    ctsim::TCtSimControl& Control;
    double Seconds = 0;

    bool Send(const TChange& change) {
        bool sent = false;
        Seconds += bench::CpuSeconds([&] {
            if (change.Lamp) {
                sent = Control.Execute(QStringLiteral("lamp %1 %2").arg(DNOf(change.Colleague), change.State))
                           .startsWith(QLatin1String("ok"));
                return;
            }
            ctsim::TCtSimSession* session = Server.LastSession();
            if (!session) return;
            const QJsonObject record{{"statusKey", StatusKeyOf(change.Colleague)},
                                     {"contactRef", ContactOf(change.Colleague)},
                                     {"statusRef", change.State},
                                     {"ownerType", "USER"},
                                     {"note", ""},
                                     {"doNotDisturb", "N"}};
            session->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                                      {"state", "amend"},
                                                      {"recordKind", "contactStatus"},
                                                      {"record", record}}},
                               0);
            sent = true;
        });
        return sent;
    }
    // The server's presence service comes up: the console reads the definitions and the statuses.
    bool StartPresence() {
        ctsim::TCtSimSession* session = Server.LastSession();
        if (!session) return false;
        session->SendKinds(
            QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
        return true;
    }
};

// Whether the lamp of the colleague's phone shows the change's state.
bool LampArrived(const TChange& change) {
    if (!G_StaticDeviceBLFList) return false;
    const TBLFDevice* device = G_StaticDeviceBLFList->FindByDN(DNOf(change.Colleague));
    if (!device) return false;
    const TCallDeviceSnapShot* call = device->CurrentCall();
    if (change.State == QLatin1String("idle")) return !device->HasCalls();
    return call && call->State == (change.State == QLatin1String("ringing") ? dcsRingingIn : dcsConnected);
}

// The time from each change sent to the end of the first paint after it that shows it, for the changes
// of rows in view and of the status window's phone. A change counts as shown by a paint when what the
// view shows of its row (every cell's text, hint and picture; the status window's call rows) differed
// from before the change when the paint began. A lamp change always shows something new; a presence
// status shows only where a view has its picture (the rows show the contact's default source, which may
// be another), so one that changed nothing a view shows by the end of the round is not counted there.
class TShownWatch final : public QObject {
public:
    using TClock = std::chrono::steady_clock;
    using TRowText = std::function<QString(int colleague)>;

    struct TTarget {
        QWidget* Viewport = nullptr;
        TRowText Text; // empty text: the colleague's row is not in this view
    };

    explicit TShownWatch(std::vector<TTarget> targets) : FTargets(std::move(targets)) {
        for (const TTarget& target : FTargets)
            target.Viewport->installEventFilter(this);
    }
    ~TShownWatch() override {
        for (const TTarget& target : FTargets)
            target.Viewport->removeEventFilter(this);
    }
    // Before the change is sent.
    void Sending(const TChange& change) {
        for (size_t t = 0; t < FTargets.size(); ++t) {
            const QString text = FTargets[t].Text(change.Colleague);
            if (!text.isEmpty())
                FPending.push_back({t, change.Colleague, change.Lamp, text, TClock::now(), false});
        }
    }
    // Called once the event loop has returned: the paints made in it have ended.
    void Settle() {
        if (!FPainted) return;
        FPainted = false;
        const auto now = TClock::now();
        std::erase_if(FPending, [&](const TPending& pending) {
            if (!pending.Shown) return false;
            Latencies.push_back(std::chrono::duration<double, std::milli>(now - pending.Sent).count());
            return true;
        });
    }
    size_t Pending() const { return FPending.size(); }
    void Drop() {
        for (const TPending& pending : FPending)
            if (!pending.Lamp && FTargets[pending.Target].Text(pending.Colleague) == pending.Before)
                ++ShowedNothing;
            else
                ++Unshown;
        FPending.clear();
    }

    std::vector<double> Latencies;
    size_t Unshown = 0;
    size_t ShowedNothing = 0; // presence changes that no view shows

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        for (TPending& pending : FPending)
            if (!pending.Shown && FTargets[pending.Target].Viewport == watched &&
                FTargets[pending.Target].Text(pending.Colleague) != pending.Before)
                pending.Shown = true;
        FPainted = true;
        return false;
    }

private:
    struct TPending {
        size_t Target;
        int Colleague;
        bool Lamp;
        QString Before;
        TClock::time_point Sent;
        bool Shown;
    };
    std::vector<TTarget> FTargets;
    std::vector<TPending> FPending;
    bool FPainted = false;
};

// One round's changes paced at one a millisecond, each followed by a turn of the event loop; with a watch
// the round then waits (at most a second) for the paints of the changes in view. Changes per processor
// second of this process less the server's, or 0 when a change was refused or did not arrive.
double PlayRound(TServerSide& server, const std::vector<TChange>& changes, TShownWatch* watch) {
    server.Seconds = 0;
    bool sent = true;
    const auto start = std::chrono::steady_clock::now();
    const double seconds = bench::ProcessCpuSeconds([&] {
        for (size_t i = 0; i < changes.size() && sent; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            if (watch) watch->Sending(changes[i]);
            sent = server.Send(changes[i]);
            QCoreApplication::processEvents();
            if (watch) watch->Settle();
        }
        // Records arrive in order on the one connection: the last lamp arrived, everything did.
        const TChange& last = changes[changes.size() - 2];
        sent = sent && platform::pumpUntil([&] { return LampArrived(last); }, kWaitMs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (watch && watch->Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
            watch->Settle();
        }
        if (watch) watch->Drop();
    });
    const double console = seconds - server.Seconds;
    return sent && console > 0 ? double(changes.size()) / console : 0;
}

// The colleague's index from a contact reference; -1 for another contact.
int ColleagueOf(const QString& contactRef) {
    if (!contactRef.startsWith(QLatin1String("CON"))) return -1;
    bool ok = false;
    const int number = contactRef.mid(3).toInt(&ok);
    return ok && number >= 1 && number <= kColleagues ? number - 1 : -1;
}

// What the row of the colleague shows, when the list shows it in view.
QString ShownRowText(const TDirectoryListView& list, const std::vector<int>& rowOf, int colleague) {
    const int row = rowOf[size_t(colleague)];
    if (row < 0) return {};
    const TDirectoryListModel& model = list.Model();
    QString text;
    for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex index = model.index(row, column);
        text += model.data(index, Qt::DisplayRole).toString() + '|' +
                model.data(index, Qt::ToolTipRole).toString() + '|' +
                model.data(index, dlrImageIndex).toString() + ';';
    }
    return text;
}

QString ShownCallsText(const QTreeWidget& calls) {
    QString text = QString::number(calls.topLevelItemCount());
    for (int row = 0; row < calls.topLevelItemCount(); ++row)
        for (int column = 0; column < calls.columnCount(); ++column)
            text += '|' + calls.topLevelItem(row)->text(column);
    return text;
}

// The dialogs' answers, read when the core builds its environment.
struct TDialogServices {
    TCMAMessageFactory Messages;
    TDialogReplies Replies;
    TScopedService<IAdministratorMessageFactory> MessagesService{&Messages};
    TScopedService<IReplyDialogs> RepliesService{&Replies};
};

// Whether the session has every colleague's phone and the presence status definitions.
bool Downloaded(TConsoleCore& core) {
    return core.Agent()->LoggedIn() && core.LoginDownloadComplete() && G_StaticDeviceBLFList &&
           G_StaticDeviceBLFList->Count() >= kColleagues &&
           core.DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0;
}

// Waits for the download; says what was missing when it did not come.
bool WaitForDownload(TConsoleCore& core, const std::function<bool()>& more = {}) {
    if (platform::pumpUntil([&] { return Downloaded(core) && (!more || more()); }, kWaitMs)) return true;
    std::printf("no download: logged in %d, download complete %d, %d phones, %d presence definitions\n",
                core.Agent()->LoggedIn(), core.LoginDownloadComplete(),
                G_StaticDeviceBLFList ? G_StaticDeviceBLFList->Count() : -1,
                int(core.DownloadWiring().DownloadedLists().PresenceStatuses.GetCount()));
    return false;
}

// The window's round: the session made and logged in, the directory shown with the first colleague
// selected and his status window open on its Calls page, the round played inside it.
double WindowRound(TServerSide& server, const std::vector<TChange>& changes, std::vector<double>& latencies,
                   size_t& unshown, size_t& showedNothing) {
    bench::TBenchLogin login;
    auto session = std::make_unique<TConsoleWindowSession>();
    if (session->Initialize_App() != irStarted) return 0;
    TConsoleWindow& window = session->Window();
    window.resize(1280, 1024);
    window.show();
    TConsoleCore& core = *session->Core();
    if (!platform::pumpUntil([&] { return core.ServerConnections().ServerStates.Has(ssAllowLogin); },
                             kWaitMs))
        return 0;
    core.ServerConnections().LoginWindow = &login;
    QString typed = kPassword;
    core.ServerConnections().Login(login.LoginName(), CreateSecureString(typed), login.Extension(),
                                   QStringLiteral("SEP001122334455"), 1);
    double rate = 0;
    const auto frameOf = [&]() { return window.DirectoryArea().MainFrame(); };
    const bool ready =
        platform::pumpUntil([&] { return login.Closed && core.Agent()->LoggedIn(); }, kWaitMs) &&
        server.StartPresence() && WaitForDownload(core, [&] {
            return frameOf() && frameOf()->ListView().Model().rowCount() >= kColleagues;
        });
    if (ready) {
        TDirectoryListView& list = frameOf()->ListView();
        list.setCurrentIndex(list.Model().index(0, 0));
        // The rows in view; the list does not scroll while the round plays.
        std::vector<int> rowOf(kColleagues, -1);
        QCoreApplication::processEvents();
        const QModelIndex top = list.indexAt(QPoint(1, 1));
        const QModelIndex bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2));
        for (int row = top.isValid() ? top.row() : 0;
             row <= (bottom.isValid() ? bottom.row() : list.Model().rowCount() - 1); ++row)
            if (TCustomContactRepository* contact = list.Model().ContactAt(row))
                if (const int colleague = ColleagueOf(contact->ContactRef); colleague >= 0)
                    rowOf[size_t(colleague)] = row;
        const int selected =
            ColleagueOf(list.Model().ContactAt(0) ? list.Model().ContactAt(0)->ContactRef : QString());
        // The rows in view have taken their phones' lamps (the status update thread's pass attaches them),
        // so that what a paint shows afterwards is a change's, not the lamp's arrival.
        const bool lampsShown = platform::pumpUntil(
            [&] {
                for (const int row : rowOf)
                    if (row >= 0) {
                        const TPhoneDisplayObject* phone = list.Model().NumberAt(row);
                        if (!phone || !phone->BLFResource()) return false;
                    }
                return true;
            },
            kWaitMs);
        if (!lampsShown) std::printf("the rows in view did not take their lamps\n");
        G_OnStatusFormFilled = [&](TStatusForm& form) {
            QTimer::singleShot(0, &form, [&] {
                // The status window's calls are those of the selected colleague's phone.
                TShownWatch watch(
                    {{list.viewport(), [&](int colleague) { return ShownRowText(list, rowOf, colleague); }},
                     {form.CallsListView->viewport(), [&](int colleague) {
                          return colleague == selected ? ShownCallsText(*form.CallsListView) : QString();
                      }}});
                rate = PlayRound(server, changes, &watch);
                latencies.insert(latencies.end(), watch.Latencies.begin(), watch.Latencies.end());
                unshown += watch.Unshown;
                showedNothing += watch.ShowedNothing;
                form.accept();
            });
        };
        GP_StatusActionExecute(window, &core, spCalls);
        G_OnStatusFormFilled = nullptr;
        if (rate <= 0) std::printf("the round in the window did not finish\n");
    }
    // The operator logs out and closes the window, saying yes to what the window asks on the way.
    QTimer yes;
    yes.setInterval(0);
    QObject::connect(&yes, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (QAbstractButton* button = box ? box->button(QMessageBox::Yes) : nullptr) button->click();
    });
    yes.start();
    session->Logout();
    platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kWaitMs);
    window.close();
    yes.stop();
    core.ServerConnections().LoginWindow = nullptr;
    session.reset();
    return rate;
}

// The headless core's round: the session with the text port, as the console's text front end runs it,
// logged in, the round played, logged out.
double HeadlessRound(TServerSide& server, const std::vector<TChange>& changes, std::FILE* out) {
    TTextConsoleUI ui(out);
    bench::TBenchLogin login;
    TConsoleFrontEnd frontEnd;
    frontEnd.Lines = &ui;
    frontEnd.LoginWindow = &login;
    TConsoleSession session(std::move(frontEnd));
    session.AttachUI(&ui);
    double rate = 0;
    if (session.Start() == irStarted) {
        TConsoleCore& core = session.Core();
        QString typed = kPassword;
        core.ServerConnections().Login(login.LoginName(), CreateSecureString(typed), login.Extension(),
                                       QStringLiteral("SEP001122334455"), 1);
        if (platform::pumpUntil([&] { return login.Closed && core.Agent()->LoggedIn(); }, kWaitMs)) {
            session.LoginCompleted();
            if (server.StartPresence() && WaitForDownload(core)) rate = PlayRound(server, changes, nullptr);
            if (core.Logout() == ICDRC_SUCCESS)
                platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kWaitMs);
            session.LoginEnded();
        }
    }
    session.Stop();
    session.AttachUI(nullptr);
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef KESKAR_LIBRARY_PATH
    TKeskarAPI::SetLibraryFileName(testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
#endif
    const QJsonObject json = LampsScenario();
    ctsim::TCtSimScenario scenario;
    QString error;
    if (json.isEmpty() ||
        !ctsim::TCtSimScenario::Parse(QJsonDocument(json).toJson(),
                                      testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios")),
                                      scenario, error)) {
        std::fprintf(stderr, "no scenario: %s\n", qPrintable(error));
        return 1;
    }
    ctsim::TCtSimServer server(std::move(scenario));
    ctsim::TCtSimControl control(server);
    QTemporaryDir profile;
    if (!profile.isValid() || !server.Start(error) ||
        !bench::WriteConsoleProfile(profile.path(), server.Port(size_t(0))) ||
        GP_LoadSettings({QStringLiteral("tesmara")}) != 1) {
        std::fprintf(stderr, "no server or profile: %s\n", qPrintable(error));
        return 1;
    }
    std::optional<TDialogServices> dialogs(std::in_place);
    std::FILE* out = std::tmpfile();
    if (!out) return 1;

    TServerSide side{server, control};
    std::vector<double> latencies;
    size_t unshown = 0;
    size_t showedNothing = 0;
    int windowRounds = 0;
    int headlessRounds = 0;
    int played = 0; // rounds of either side: each plays the changes that follow the round before
    const bench::TComparison result = bench::Compare(
        kRounds, bench::plScheduler,
        [&] {
            const double rate = WindowRound(side, RoundChanges(played++), latencies, unshown, showedNothing);
            std::printf("round %d in the window: %.0f changes per processor second\n", ++windowRounds, rate);
            return rate;
        },
        [&] {
            const double rate = HeadlessRound(side, RoundChanges(played++), out);
            std::printf("round %d headless: %.0f changes per processor second\n", ++headlessRounds, rate);
            return rate;
        });
    std::fclose(out);
    dialogs.reset();
    Qelcfg.reset();
    QelStartupCfg.reset();
    GP_StopTraceLog();
    if (result.Baseline <= 0 || latencies.empty()) {
        std::printf("no figures: a round did not finish or nothing in view was painted\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    // Painted late: beyond 100 ms from the change sent, or not within the second the round waits.
    const size_t late = unshown + size_t(std::count_if(latencies.begin(), latencies.end(),
                                                       [](double ms) { return ms > 100; }));
    const double p99 = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.99))];
    std::printf("headless core (no view): %.0f changes per processor second\n", result.Baseline);
    std::printf("window with the directory and the status window shown: %.0f changes per processor second\n",
                result.Measured);
    std::printf("change to painted, over %zu changes in view (%zu not shown within a second): p50 %.2f ms, "
                "p99 %.2f ms (target 33 ms); painted late (beyond 100 ms or never): %zu (target 0)\n",
                latencies.size() + unshown, unshown, latencies[latencies.size() / 2], p99, late);
    std::printf("presence changes of rows in view that no view shows (not counted above): %zu\n",
                showedNothing);
    bench::PrintRatio("window/headless", result.Ratio(), 0.5);
    const bool painted = bench::Short() || (late == 0 && p99 <= 33);
    return bench::Meets(result.Ratio(), 0.5) && painted ? 0 : 1;
}
