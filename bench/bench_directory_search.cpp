// Single-keystroke searches of the in-memory directory against a plain linear scan over the same
// contacts, the two taking turns. 100,000 generated contacts (first and last names from name parts, some
// with an apostrophe or a hyphen, seven numbers, notes) are filed in one index; each search collects the
// contacts whose last name begins with one to four typed letters, with the default match and with
// "Remove Characters" (subset), and the incremental search's positioning in the sorted list. The scan
// matches as the index does: the last name's key runs the last name into the first name. Prints per
// prefix length the ratio of the rates (target >= 10) and the 99th
// percentile time of one indexed search, then the index's memory per contact beyond the contacts' own
// text.

#include "core/CommonGenproc.h"
#include "directory/SearchThread.h"

#include "Turns.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kContacts = bench::Scaled(100'000);
constexpr int kQueries = 10; // typed prefixes per length
constexpr int kRounds = 6;

const char* const kFirst[] = {"James",   "Mary",  "Robert", "Patricia",  "John",    "Jennifer",
                              "Michael", "Linda", "David",  "Elizabeth", "William", "Barbara",
                              "Richard", "Susan", "Joseph", "Jessica",   "Thomas",  "Sarah",
                              "Charles", "Karen", "Aoife",  "Sean",      "Ingrid",  "Lars"};
const char* const kHead[] = {"Mac", "O'", "Fitz", "Van ", "De", "", "", "", "", "", "", ""};
const char* const kStem[] = {"Smith", "Brown", "Tayl",   "Wil",    "Dav",  "Ev",    "Thom", "John",
                             "Rob",   "Walk",  "Wright", "Thomps", "Whit", "Hugh",  "Edw",  "Gre",
                             "Hall",  "Wood",  "Harr",   "Mart",   "Jack", "Clark", "Lew",  "Morr",
                             "Brien", "Kell",  "Nguy",   "Pat",    "Quin", "Young"};
const char* const kTail[] = {"", "son", "er", "s", "ington", "ley", "ford", "-Jones", "ton", "man"};

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// The scan's match, the index's rule: the last-name key (last name, first name, last name again, run
// together) begins with the text, ignoring case and, when given, the ignored characters.
bool KeyBeginsWith(const TCustomContactRepository& row, const QString& text, const QString* ignored) {
    const auto kept = [ignored](const QString& field) {
        return ignored ? GP_RemoveChars(field, *ignored) : field;
    };
    const QString last = kept(row.Field(cfLastName));
    if (last.size() >= text.size()) return last.startsWith(text, Qt::CaseInsensitive);
    return (last + kept(row.Field(cfFirstName)) + last).startsWith(text, Qt::CaseInsensitive);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QRandomGenerator random(20261214);
    std::vector<std::unique_ptr<TContactRepository>> rows;
    rows.reserve(kContacts);
    const auto pick = [&](const auto& table) {
        return QString::fromUtf8(table[random.bounded(int(std::size(table)))]);
    };
    long textBytes = 0;
    for (int i = 0; i < kContacts; ++i) {
        auto row =
            std::make_unique<TContactRepository>(QStringLiteral("CREF-%1").arg(i, 8, 10, QLatin1Char('0')));
        row->SetContactType(1 + i % 2);
        row->SetField(cfFirstName, pick(kFirst));
        row->SetField(cfLastName, pick(kHead) + pick(kStem) + pick(kTail));
        row->SetField(cfCompany, QStringLiteral("Company %1").arg(i % 500));
        row->SetField(cfDepartment, pick(kStem) + QStringLiteral(" Department"));
        row->Notes = QStringLiteral("Call back after %1; prefers e-mail.").arg(i % 24);
        for (int type = 1; type <= kNumberTypeCount; ++type) {
            auto phone = std::make_unique<TPhoneDisplayObject>(row.get(), type);
            phone->SetNumber(QStringLiteral("+44 20 %1 %2").arg(type).arg(1000000 + i));
            textBytes += phone->Number().size() * 2;
            row->Phones().AddNumber(phone);
        }
        textBytes += (row->ContactRef.size() + row->Notes.size()) * 2;
        for (int f = 0; f < cfFieldCount; ++f)
            textBytes += row->Field(TContactField(f)).size() * 2;
        rows.push_back(std::move(row));
    }

    std::vector<TCustomContactRepository*> filing;
    filing.reserve(rows.size());
    for (auto& row : rows)
        filing.push_back(row.get());
    const long before = ResidentBytes();
    auto index = std::make_unique<TContactSortList>(QStringLiteral("Default Search"));
    // The list the searches walk is made with the index, as a tab sorted by last name asks for it.
    const double buildSeconds = bench::Seconds([&] {
        index->AddContacts(filing);
        (void)index->FieldList(1);
    });
    const long indexBytes = ResidentBytes() - before;
    std::printf("index of %d contacts built in %.2f s\n", kContacts, buildSeconds);

    // Prefixes as operators type them: the first letters of existing last names.
    std::vector<std::vector<QString>> prefixes(4);
    for (int length = 1; length <= 4; ++length)
        for (int q = 0; q < kQueries; ++q)
            prefixes[length - 1].push_back(rows[random.bounded(kContacts)]->Field(cfLastName).left(length));

    // Incremental search: the view shows the sorted last-name list from the first key not less than the
    // text (no copy); without the index the first match in that order takes a scan of every contact.
    for (int length = 1; length <= 4; ++length) {
        const std::vector<QString>& texts = prefixes[length - 1];
        std::vector<double> times;
        TIndexList& names = *index->FieldList(1);
        const auto indexed = [&] {
            const double seconds = bench::Seconds([&] {
                for (const QString& text : texts)
                    times.push_back(bench::Seconds([&] { (void)names.FindNearest(text); }));
            });
            return texts.size() / seconds;
        };
        const auto scan = [&] {
            const double seconds = bench::Seconds([&] {
                for (const QString& text : texts) {
                    const TCustomContactRepository* first = nullptr;
                    for (const auto& row : rows)
                        if (row->Field(cfLastName).startsWith(text, Qt::CaseInsensitive) &&
                            (!first ||
                             row->Field(cfLastName).compare(first->Field(cfLastName), Qt::CaseInsensitive) <
                                 0))
                            first = row.get();
                    if (!first) return;
                }
            });
            return texts.size() / seconds;
        };
        const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, indexed, scan);
        std::sort(times.begin(), times.end());
        char label[64];
        std::snprintf(label, sizeof label, "incremental length %d", length);
        bench::PrintRatio(label, result.Ratio(), 10);
        std::printf("p99 %s: %.4f ms per search\n", label,
                    times[size_t(double(times.size() - 1) * 0.99)] * 1000);
    }

    for (const bool removeCharacters : {false, true}) {
        const QString searchType =
            removeCharacters ? QStringLiteral("Remove Characters") : QStringLiteral("Default Search");
        const QString ignored = QStringLiteral("'- ");
        TSearchThread thread(TSearchSettings{searchType, ignored, false, {}});
        for (int length = 1; length <= 4; ++length) {
            const std::vector<QString>& texts = prefixes[length - 1];
            std::vector<double> times;
            size_t indexedHits = 0;
            size_t scannedHits = 0;
            const auto indexed = [&] {
                indexedHits = 0;
                const double seconds = bench::Seconds([&] {
                    for (const QString& text : texts) {
                        TSearchThread::TRequest request;
                        request.SortList = index.get();
                        request.Source = index->FieldList(1);
                        request.ColumnType = 1;
                        request.Text = text;
                        request.HasTerms = true;
                        std::unique_ptr<TFilterSearchList> results;
                        times.push_back(bench::Seconds([&] { results = thread.Match(request); }));
                        indexedHits += size_t(results->GetCount());
                    }
                });
                return texts.size() / seconds;
            };
            const auto scan = [&] {
                scannedHits = 0;
                const double seconds = bench::Seconds([&] {
                    for (const QString& text : texts) {
                        const QString wanted = removeCharacters ? GP_RemoveChars(text, ignored) : text;
                        std::vector<TCustomContactRepository*> found;
                        for (const auto& row : rows)
                            if (KeyBeginsWith(*row, wanted, removeCharacters ? &ignored : nullptr))
                                found.push_back(row.get());
                        scannedHits += found.size();
                    }
                });
                return texts.size() / seconds;
            };
            const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, indexed, scan);
            std::sort(times.begin(), times.end());
            const double p99 = times.empty() ? 0 : times[size_t(double(times.size() - 1) * 0.99)];
            char label[64];
            std::snprintf(label, sizeof label, "subset %s length %d",
                          removeCharacters ? "remove-characters" : "default", length);
            bench::PrintRatio(label, result.Ratio(), 10);
            std::printf("p99 %s: %.3f ms per search (%.1f hits indexed, %.1f scanned per search)\n", label,
                        p99 * 1000, double(indexedHits) / double(texts.size()),
                        double(scannedHits) / double(texts.size()));
        }
    }
    std::printf("memory per contact: %.0f bytes of index beyond %.0f bytes of the contact's own text\n",
                double(indexBytes) / kContacts, double(textBytes) / kContacts);
    return 0;
}
