// Directory database searches through the search thread against the same statements run directly on a
// connection, the two taking turns. The program writes a SQLite directory of 100,000 generated contacts
// (names from name parts, four directory groups, extension and mobile numbers, the last names a search
// finds contacts by, the indexes a directory database carries) into a temporary folder. Either run makes
// 96 searches: last names beginning with one to three letters, and companies containing a word, over
// the operator's groups, at most 300 rows. The search thread gets each request from this thread and hands
// back a result list of contacts made from the rows; the baseline builds the same statement and makes the
// same contacts itself. Prints the ratio of the rates (target >= 0.8).
//
// The rates are taken on the processor time of the process, not on the wall clock: on a machine that
// others share (builds, tests) the wall time of a round follows how long the process waited for a
// processor, which differs from round to round by more than the two runs differ. The search thread does
// the work of one side on a thread of its own while this thread waits, so the processor time of the whole
// process is what each side cost. Every round prints both ratios, the wall clock's beside it.

#include "directory/db/DBContactReader.h"
#include "directory/db/DBSearchInfo.h"
#include "directory/db/DBSearchThread.h"
#include "platform/Messages.h"

#include "DBSearchTestHost.h"
#include "SqliteDialect.h"
#include "Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kContacts = bench::Scaled(100'000);
constexpr int kSearches = 96;
// A search takes a fifth of a second or so (SQLite materialises the statement's grouped sub-queries for
// every search), and nearly all of the program's time goes to the searches (writing the directory takes
// a few seconds). The searches of either run are split over eight rounds of twelve, half in each order:
// even on the processor clock a round's cost follows the machine's load (other processes share the
// processors' caches and cores), and the median of many short rounds leaves the busy moments out where
// one long round in each order took them in. Four rounds in each order give the ratio within a few
// hundredths of what ten and twenty gave on the same machine, and keep the run within two minutes on a
// loaded machine (a load of 7 to 9 on eight processors).
constexpr int kRounds = 8;

const char* const kFirst[] = {"James",   "Mary",  "Robert", "Patricia",  "John",    "Jennifer",
                              "Michael", "Linda", "David",  "Elizabeth", "William", "Barbara",
                              "Aoife",   "Sean",  "Ingrid", "Lars"};
const char* const kStem[] = {"Smith", "Brown", "Tayl", "Wil",    "Dav",  "Ev",   "Thom",
                             "John",  "Rob",   "Walk", "Wright", "Whit", "Hugh", "Edw",
                             "Gre",   "Hall",  "Wood", "Harr",   "Mart", "Jack", "Clark",
                             "Lew",   "Morr",  "Kell", "Nguy",   "Pat",  "Quin", "Young"};
const char* const kTail[] = {"", "son", "er", "s", "ington", "ley", "ford", "ton", "man"};
const char* const kCompany[] = {"Acme", "Borealis", "Cobalt", "Delta", "Ember", "Fjord", "Granite", "Harbor"};

// The folder of the fixture directory, removed on every way out: the end of the run (which leaves through
// _Exit, past every destructor), a failure, and a signal that stops the run (a killed run must not leave a
// directory of 100,000 contacts behind). Paths are kept in fixed buffers so that the signal handler only
// calls unlink and rmdir.
namespace scratch {
char Folder[4096];
char Files[4][4200];

void Remove() noexcept {
    if (Folder[0] == 0) return;
    for (const char* file : Files)
        unlink(file);
    rmdir(Folder);
}

void OnSignal(int sig) {
    Remove();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Makes the folder; the database file's path, or an empty text when the folder cannot be made.
QString Make() {
    const QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/bench_directory_db-XXXXXX"));
    if (size_t(pattern.size()) >= sizeof(Folder)) return {};
    std::memcpy(Folder, pattern.constData(), size_t(pattern.size()) + 1);
    if (!mkdtemp(Folder)) {
        Folder[0] = 0;
        return {};
    }
    // SQLite's database file and the journals it may leave beside it.
    const char* const suffixes[] = {"", "-journal", "-wal", "-shm"};
    for (size_t i = 0; i < std::size(suffixes); ++i)
        std::snprintf(Files[i], sizeof(Files[i]), "%s/directory.db%s", Folder, suffixes[i]);
    std::atexit(Remove);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(sig, OnSignal);
    return QFile::decodeName(Files[0]);
}
} // namespace scratch

bool Exec(QSqlQuery& query, const QString& text) {
    if (query.exec(text)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(query.lastError().text()));
    return false;
}

bool WriteDirectory(const QString& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(path);
    if (!db.open()) return false;
    {
        QSqlQuery query(db);
        const char* const schema[] = {
            "create table Contact_Summary_Details (Contact_Unique_Ref text primary key, First_Name text, "
            "Last_Name text, Company_Name text, Department text, Full_Job_Title text, Email text, "
            "User_Field_1 "
            "text, User_Field_2 text, User_Field_3 text, Extension text, Business_1 text, Business_2 text, "
            "Home "
            "text, Mobile text, FAX text, Pager text, Extension_Unique_Ref text, Assistant_Contact_Ref text, "
            "Source_Unique_Ref text, Contact_Type text, Location text, Company_Section text, Title text, "
            "Initials text, Middle_Name text, Room_Name text, Cost_Center text, EMail_2 text, Email_3 text, "
            "User_Profile text, Extension_RID text, Region_Ref text, RRG_PKid text, Technical_Number text)",
            "create table Directory_Group_Numbers (Directory_Group_Number_Ref text, Contact_Unique_Ref text, "
            "Directory_Group_Unique_Ref text, BLF integer)",
            "create table Contact_Summary_Alternate (Contact_Item_Ref text, Contact_Unique_Ref text, "
            "Contact_Property_Ref text, Property_Data text, Property_Seq integer)",
            "create table Contact_Summary_Phonetic (Contact_Unique_Ref text, Property_Type text, "
            "Property_Data "
            "text, DM_Primary_Key integer, DM_Alternate_Key integer)",
            "create index Summary_Last_Name on Contact_Summary_Details (Last_Name)",
            "create index Phonetic_Data on Contact_Summary_Phonetic (Property_Type, Property_Data)",
            "create index Summary_Company on Contact_Summary_Details (Company_Name)",
            "create index Numbers_Contact on Directory_Group_Numbers (Contact_Unique_Ref, "
            "Directory_Group_Unique_Ref)",
            "create index Numbers_BLF on Directory_Group_Numbers (Contact_Unique_Ref, BLF)",
            "create index Numbers_Group on Directory_Group_Numbers (Directory_Group_Unique_Ref, "
            "Contact_Unique_Ref)",
            "create index Alternate_Contact on Contact_Summary_Alternate (Contact_Property_Ref, "
            "Contact_Unique_Ref)"};
        for (const char* statement : schema)
            if (!Exec(query, QString::fromLatin1(statement))) return false;
        db.transaction();
        QSqlQuery contact(db);
        contact.prepare(
            QStringLiteral("insert into Contact_Summary_Details (Contact_Unique_Ref, First_Name, "
                           "Last_Name, Company_Name, Extension, Mobile, Contact_Type) values (?, ?, "
                           "?, ?, ?, ?, ?)"));
        QSqlQuery group(db);
        group.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
        // The names a search finds a contact by, its own among them.
        QSqlQuery name(db);
        name.prepare(QStringLiteral("insert into Contact_Summary_Phonetic values (?, 'L', ?, null, null)"));
        for (int i = 0; i < kContacts; ++i) {
            const QString ref = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
            const QString last = QString::fromLatin1(kStem[(i / 7) % std::size(kStem)]) +
                                 QString::fromLatin1(kTail[(i / 3) % std::size(kTail)]);
            contact.addBindValue(ref);
            contact.addBindValue(QString::fromLatin1(kFirst[i % std::size(kFirst)]));
            contact.addBindValue(last);
            contact.addBindValue(QString::fromLatin1(kCompany[(i / 11) % std::size(kCompany)]) +
                                 QStringLiteral(" Ltd"));
            contact.addBindValue(QString::number(20000 + i));
            contact.addBindValue(i % 3 == 0 ? QStringLiteral("07700%1").arg(i) : QString());
            contact.addBindValue(i % 2 == 0 ? QStringLiteral("I") : QStringLiteral("E"));
            group.addBindValue(QStringLiteral("N") + ref);
            group.addBindValue(ref);
            group.addBindValue(QStringLiteral("DG%1").arg(i % 4 + 1));
            name.addBindValue(ref);
            name.addBindValue(last);
            if (!contact.exec() || !group.exec() || !name.exec()) return false;
        }
        db.commit();
        if (!Exec(query, QStringLiteral("analyze"))) return false;
    }
    db.close();
    return true;
}

using Columns = dbtest::Catalogue;

// Counts what the search thread shows.
class CountingView : public IDBSearchView {
public:
    // Called empty when a search is queued, then with its result.
    void PopulateDirectory(TDBSearchInfo& info) override {
        if (!info.ResultList()) return;
        Rows = size_t(info.ResultList()->GetCount());
        ++Shown;
    }
    std::vector<TDBAllocation> CurrentGroupList() override { return {}; }
    int Shown = 0;
    size_t Rows = 0;
};

std::vector<TDBSearchRequest> Requests(const Columns& columns, int count) {
    const char* const prefixes[] = {"S", "Wi", "Tho", "Ha", "Mar", "Y", "Jo", "Cla", "Ng", "Wr"};
    const char* const words[] = {"Acme", "Fjord", "Ltd", "Harb"};
    std::vector<TDBSearchRequest> requests;
    for (int i = 0; i < count; ++i) {
        TDBSearchRequest request;
        request.Allocations = {{QStringLiteral("DG1"), QStringLiteral("SYSTEM")},
                               {QStringLiteral("DG3"), QStringLiteral("SYSTEM")}};
        request.SortColumn = &columns.LastName;
        if (i % 5 == 4)
            request.SearchTerms = {
                {&columns.Company, dbcContains, QString::fromLatin1(words[i % std::size(words)])}};
        else
            request.SearchTerms = {
                {&columns.LastName, dbcBeginsWith, QString::fromLatin1(prefixes[i % std::size(prefixes)])}};
        requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString path = scratch::Make();
    if (path.isEmpty()) return 1;
    const double writeSeconds = bench::Seconds([&] {
        if (!WriteDirectory(path)) std::exit(1);
    });
    std::printf("directory of %d contacts written in %.2f s\n", kContacts, writeSeconds);

    // The rows become the session's database contacts, as in the console.
    TContactRepositoryList rows;
    rows.DatabaseRows = true;
    G_ContactRepositoryList = &rows;
    dbtest::SearchHost host;
    host.Path = path;
    const Columns& columns = host.Catalogue;
    // An argument gives fewer searches, for a quick look.
    const int searches = std::max(1, (argc > 1 ? std::atoi(argv[1]) : kSearches) / kRounds);
    const std::vector<TDBSearchRequest> all = Requests(columns, searches);
    // The requests repeat after twenty; the untimed first pass runs those.
    const std::vector<TDBSearchRequest> first(all.begin(), all.begin() + std::min<ptrdiff_t>(20, searches));
    const std::vector<TDBSearchRequest>* requests = &first;
    TDBSearchThread thread(host, dbtest::SqliteDialectDriver());
    thread.start();
    if (!platform::pumpUntil([&] { return thread.IsDBConnected(); }, 60000)) return 1;
    TDBContactReader reader(thread.Database());

    CountingView view;
    TDBSearchInfo info(thread, view, 0);
    size_t threadRows = 0;
    // The wall seconds of each round of either run, beside the processor seconds its rate comes from.
    std::vector<double> threadWall, threadCpu;
    std::vector<double> directWall, directCpu;
    const bench::TRun throughThread = [&] {
        threadRows = 0;
        double seconds = 0;
        threadWall.push_back(bench::Seconds([&] {
            seconds = bench::ProcessCpuSeconds([&] {
                for (const TDBSearchRequest& request : *requests) {
                    info.SearchTerms = request.SearchTerms;
                    info.Allocations = request.Allocations;
                    info.SortColumn = request.SortColumn;
                    const int shown = view.Shown;
                    info.Search(false);
                    if (!platform::pumpUntil([&] { return view.Shown > shown; }, 600000)) {
                        std::fprintf(stderr, "no result; status: %s\n",
                                     qPrintable(host.Statuses.join(QLatin1Char('|'))));
                        std::exit(1);
                    }
                    threadRows += view.Rows;
                }
            });
        }));
        threadCpu.push_back(seconds);
        return double(requests->size()) / seconds;
    };

    std::unique_ptr<TDBConnection> direct =
        thread.Database().OpenThreadConnection(QStringLiteral("Baseline"));
    std::vector<std::unique_ptr<TDBCustomSearchList>> directLists;
    size_t directRows = 0;
    const bench::TRun directly = [&] {
        directRows = 0;
        double seconds = 0;
        directWall.push_back(bench::Seconds([&] {
            seconds = bench::ProcessCpuSeconds([&] {
                for (const TDBSearchRequest& original : *requests) {
                    TDBSearchRequest request = original;
                    const TSQLClause clause =
                        TDBStatementBuilder(columns.Settings, columns.Schema, nullptr).Build(request);
                    QSqlQuery query(direct->Database());
                    query.setForwardOnly(true);
                    bool ran = query.prepare(clause.Text());
                    for (const TSQLParam& param : clause.Params)
                        query.bindValue(QLatin1Char(':') + param.Name, param.Value);
                    if (!ran || !query.exec()) {
                        std::fprintf(stderr, "%s\n%s\n", qPrintable(query.lastError().text()),
                                     qPrintable(clause.Text()));
                        std::exit(1);
                    }
                    auto list = std::make_unique<TDBCustomSearchList>();
                    while (query.next())
                        if (TCustomContactRepository* contact = reader.CreateDBDisplayObject(query, *list))
                            list->Add(QString(), contact);
                    directRows += size_t(list->GetCount());
                    directLists.push_back(std::move(list));
                }
            });
        }));
        directCpu.push_back(seconds);
        return double(requests->size()) / seconds;
    };

    // Once each, untimed: every statement's pages are read and its contacts made before the first round,
    // so that neither run pays for them alone.
    if (!(throughThread() > 0) || !(directly() > 0)) return 1;
    for (std::vector<double>* times : {&threadWall, &threadCpu, &directWall, &directCpu})
        times->clear();
    requests = &all;
    const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, throughThread, directly);
    for (size_t round = 0; round < threadWall.size() && round < directWall.size(); ++round)
        std::printf("round %zu (%s first): ratio %.2f on processor time, %.2f on the wall clock\n", round + 1,
                    round % 2 == 0 ? "search thread" : "direct", directCpu[round] / threadCpu[round],
                    directWall[round] / threadWall[round]);
    std::printf("%d searches per round, processor time: %.1f per second through the search thread, %.1f "
                "directly\n",
                searches, result.Measured, result.Baseline);
    std::printf("rows per round: %zu through the search thread, %zu directly\n", threadRows, directRows);
    bench::PrintRatio("", result.Ratio(), 0.8);
    scratch::Remove();
    // _Exit skips the standard streams' flush: a pipe must still get every line.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(threadRows == directRows ? 0 : 1);
}
