// The directory part of a logon download: 20,000 contact headers, each contact with one or two numbers and
// its notes, one directory group holding them all and the operator's allocation of it, decoded by the
// agent's receive walk, collected into holders and processed into the session's contact lists and the
// operator's own directory index, with the list its first tab shows (by last name). Against it, taking
// turns, the same records through the same walk into a handler that only counts them. Prints contacts per
// second of each (median round), their ratio (the goal is at least 0.25) and the process's peak memory per
// contact.

#include "ct_client/ConfigurationForms.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"
#include "directory/DirectoryIndexes.h"
#include "session/download/ConfigurationCollection.h"
#include "session/processing/DownloadProcessing.h"

#include "BenchSupport.h"
#include "Turns.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

const int kContacts = bench::Scaled(20000, 1000);
constexpr int kPerRecord = 1000;
constexpr int kRounds = 12; // a first argument may give fewer or more

QString Ref(const char* prefix, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 6, 10, QLatin1Char('0'));
}

template <class T> void AppendLists(QByteArray& message, uint16_t recordType, const std::vector<T>& entries) {
    for (size_t at = 0; at < entries.size(); at += kPerRecord) {
        const std::vector<T> part(entries.begin() + qsizetype(at),
                                  entries.begin() + qsizetype(std::min(entries.size(), at + kPerRecord)));
        message += WriteConfigurationList<T, cfListA>({recordType, 2, uint32_t(0x70000000 + at)}, part);
    }
}

template <class T> void AppendRecord(QByteArray& message, uint16_t recordType, T record) {
    record.Header = {recordType, 2, 0x71000000};
    message += WriteRecord(record);
}

// The download's records, in the chain's order: headers, numbers, notes, the group, its numbers and its
// allocation.
QByteArray Message(int& numbers) {
    std::vector<TICDContactDetails> headers;
    std::vector<TICDContactNumber> phones;
    std::vector<TICDContactInformation> notes;
    for (int n = 0; n < kContacts; ++n) {
        TICDContactDetails c;
        c.ContactRef = Ref("CON", n);
        c.ContactType = n % 3 == 0 ? 2 : 1;
        c.Field3 = QString::fromUtf8(bench::kSurnames[n % 12]);
        c.Field4 = QString::fromUtf8(bench::kFirstNames[(n / 12) % 12]);
        c.Field5 = QStringLiteral("Reception");
        headers.push_back(c);
        TICDContactNumber number;
        number.NumberRef = Ref("NUM", 2 * n);
        number.ContactRef = c.ContactRef;
        number.NumberType = c.ContactType == 1 ? 1 : 4;
        number.Number = QString::number(c.ContactType == 1 ? 200000 + n : 1632000000 + n);
        phones.push_back(number);
        if (n % 2 == 0) {
            number.NumberRef = Ref("NUM", 2 * n + 1);
            number.NumberType = 3;
            number.Number = QStringLiteral("07700 %1").arg(n, 6, 10, QLatin1Char('0'));
            phones.push_back(number);
        }
        TICDContactInformation info;
        info.InfoRef = Ref("INF", n);
        info.ContactRef = c.ContactRef;
        info.Notes = n % 5 == 0 ? QStringLiteral("{r} Call mobile first") : QStringLiteral("In on Tuesdays");
        notes.push_back(info);
    }
    numbers = int(phones.size());
    QByteArray message;
    AppendLists(message, 76, headers);
    AppendLists(message, 77, phones);
    AppendLists(message, 78, notes);
    TICDDirectoryGroupDetails group;
    group.GroupRef = QStringLiteral("GRP000001");
    group.Name = QStringLiteral("Default");
    AppendRecord(message, 116, group);
    for (int n = 0; n < kContacts; ++n) {
        TICDDirectoryGroupNumber member;
        member.GroupNumberRef = Ref("DGN", n);
        member.ContactRef = Ref("CON", n);
        member.GroupRef = group.GroupRef;
        member.BLF = n % 4 == 0 ? QStringLiteral("Y") : QStringLiteral("N");
        AppendRecord(message, 117, member);
    }
    TICDDirectoryGroupAllocation alloc;
    alloc.AllocationRef = QStringLiteral("ALC000001");
    alloc.GroupRef = group.GroupRef;
    alloc.AllocationType = QStringLiteral("TRENV");
    alloc.AllocatedRef = QStringLiteral("AG0001");
    AppendRecord(message, 108, alloc);
    return message;
}

class TBenchHost final : public IDownloadProcessingHost {
public:
    QString ClientReference() override { return QStringLiteral("AG0001"); }
    const TICDDefaultDetails* DefaultDetails() override { return nullptr; }
    bool IsPagingAvailable() override { return false; }
    bool CallParkAvailable() override { return false; }
    bool DecryptWithSessionKey(const QString&, const ISecureStringPtr&, QString&) override { return false; }
    void MakeAgentReadyAfterLogin() override {}
    bool HasRole() override { return true; }
    void AssignDefaultRole() override {}
    bool NativeContacts() override { return true; }
    bool LoggedIn() override { return true; }
    QString AdministratorMessage() override { return {}; }
    void SetupPermissions() override {}
    bool DeletePermissionGroup(const QString&, QString&) override { return false; }
    void DeleteAgentDetails(const QString&) override {}
    void DownloadUseDeviceNameSetting() override {}
};

// The holders the record collection would hand to the runtime events thread.
struct THolders {
    THolderList<TICDContactDetails> Headers;
    THolderList<TICDContactNumber> Numbers;
    THolderList<TICDContactInformation> Notes;
    THolderList<TICDDirectoryGroupDetails> Groups;
    THolderList<TICDDirectoryGroupNumber> Members;
    THolderList<TICDDirectoryGroupAllocation> Allocations;

    template <class T> static void Keep(THolderList<T>& holder, TObject* object) {
        if (auto* record = dynamic_cast<T*>(object)) holder.Items.push_back(std::make_unique<T>(*record));
    }
    void Collect(TICDAgent& agent) {
        TObject* object = agent.EventObject();
        switch (agent.EventType()) {
        case ICDCTE_CONTACTDETAILS:
            Keep(Headers, object);
            break;
        case ICDCTE_CONTACTNUMBERS:
            Keep(Numbers, object);
            break;
        case ICDCTE_CONTACTINFO:
            Keep(Notes, object);
            break;
        case ICDCTE_DIRECTORYGROUP_DETAILS:
            Keep(Groups, object);
            break;
        case ICDCTE_DIRECTORYGROUP_NUMBER:
            Keep(Members, object);
            break;
        case ICDCTE_DIRECTORYGROUP_ALLOCATION:
            Keep(Allocations, object);
            break;
        default:
            break;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::KeepFreedHeap();
    QCoreApplication app(argc, argv);
    int numberCount = 0;
    const QByteArray message = Message(numberCount);
    const long before = bench::PeakResidentKB();

    TBenchHost host;
    // The keys made as the console makes them with the site's default settings: both parts padded.
    TSortKeyOptions sortKeys;
    sortKeys.PadPrimary = true;
    sortKeys.PadSecondary = true;
    TDirectoryIndexes indexes(QStringLiteral("Default Search"), sortKeys);
    TDownloadedLists lists;
    TDownloadProcessing processing(&host, lists);

    // The walk raises every record to whichever handler the round sets.
    std::function<void(TICDAgent&)> onRecord;
    bool failed = false;
    TICDAgent agent(
        nullptr, false, false,
        [&](TICDAgent* a, int32_t event) {
            if (event == aeConfiguration && onRecord) onRecord(*a);
        },
        [](QObject*, const QString&) {}, [&](QObject*, const QString&) { failed = true; });

    bool wrong = false;
    const auto processed = [&] {
        THolders holders;
        onRecord = [&holders](TICDAgent& a) { holders.Collect(a); };
        const double seconds = bench::CpuSeconds([&] {
            agent.ClientReceiveEvent(nullptr, message.constData(), uint32_t(message.size()));
            processing.ProcessContactDetails(nullptr, &holders.Headers);
            processing.ProcessContactNumbers(nullptr, &holders.Numbers);
            processing.ProcessContactInfo(nullptr, &holders.Notes);
            processing.ProcessDirGroup(nullptr, &holders.Groups);
            processing.ProcessDirGroupNo(nullptr, &holders.Members);
            processing.ProcessDirGroupAlloc(nullptr, &holders.Allocations);
            // The first directory tab shows the contacts sorted by last name.
            (void)indexes.Own().FieldList(1);
        });
        // Every contact filed in the own directory, each number in the number index.
        if (indexes.Own().GetCount() != kContacts || lists.ContactNumbers.GetCount() != numberCount)
            wrong = true;
        lists.Clear();
        return failed || wrong ? 0 : kContacts / seconds;
    };
    const auto decoded = [&] {
        int records = 0;
        onRecord = [&records](TICDAgent&) { ++records; };
        const double seconds = bench::CpuSeconds(
            [&] { agent.ClientReceiveEvent(nullptr, message.constData(), uint32_t(message.size())); });
        const int expected = kContacts * 3 + numberCount + 2;
        return failed || records != expected ? 0 : kContacts / seconds;
    };

    const int rounds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : kRounds;
    const bench::TComparison best = bench::Compare(rounds, bench::plScheduler, processed, decoded);
    const long peak = bench::PeakResidentKB();
    if (best.Ratio() <= 0) {
        std::fprintf(stderr, "a run went wrong: %s\n",
                     wrong ? "the lists do not hold the download" : "decoding");
        return 1;
    }
    std::printf("Directory download: %d contacts, %d numbers, %zu bytes of records\n", kContacts, numberCount,
                size_t(message.size()));
    std::printf("Contacts per second: processed into the directory %.0f, decoded only %.0f\n", best.Measured,
                best.Baseline);
    bench::PrintRatio("processed/decoded", best.Ratio(), 0.25);
    std::printf("Peak memory: %.1f MB for the process, %.0f bytes per contact above the records themselves\n",
                double(peak) / 1024, double(peak - before) * 1024 / kContacts);
    return 0;
}
