// Search as the operator types, with 100,000 contacts in the in-memory index: each keystroke of a typed
// last name, from the key event in the directory tab's search edit (offscreen window, filter mode: the
// list shows only the contacts that match) to the window drawn with the result, against the same search
// through the search state and the list model alone (no window), the two taking turns round by round.
// Prints both rates by wall time (the search runs on the search thread, the window waits for it), their
// ratio (the window should keep at least half of the bare rate) and the 99th percentile of one keystroke's
// time in the window (aim: within one display frame, 16 ms).

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DrawingStyle.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "console_window/DirectoryFrame.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "directory/ContactSortList.h"
#include "directory/DirectoryPreferences.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "session/ui/DirectoryUI.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"

#include "Turns.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kContacts = bench::Scaled(100'000);
constexpr int kNames = 12;  // typed names per round
constexpr int kLetters = 5; // keystrokes per name
// A round takes some 20 to 60 ms a side, and the ratio of one round to the other side's next to it ran
// from 0.26 to 0.95 within one run on a shared machine (other processes' turns, the caches they leave): the
// median of 6 rounds of either order moved by 0.1 from run to run, that of 24 by about 0.02.
constexpr int kRounds = 48;

const char* const kFirst[] = {"James", "Mary",  "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
                              "David", "Aoife", "Sean",   "Ingrid",   "Lars", "Chloe",    "Dev",     "Bram"};
const char* const kStem[] = {"Smith", "Brown", "Tayl",   "Wil",  "Dav",   "Ev",  "Thom", "John",
                             "Rob",   "Walk",  "Wright", "Whit", "Hugh",  "Edw", "Gre",  "Hall",
                             "Wood",  "Harr",  "Mart",   "Jack", "Clark", "Lew", "Morr", "Kell",
                             "Nguy",  "Quin",  "Young",  "Okaf", "Varg",  "Holm"};
const char* const kTail[] = {"", "son", "er", "s", "ington", "ley", "ford", "ton", "man", "ova"};

// The console UI port's directory calls, as the window routes them: to the tab that shows the list.
class TBenchDirectoryUI final : public IDirectoryUI {
public:
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
    void RepaintDirectoryRows(const QString&, const TDirectoryRowKey&, int32_t, int32_t, int32_t) override {}
    void FocusDirectoryResult(const QString&) override {}
    TDirectoryFrame* Frame = nullptr;
    TDirectoryListModel* Model = nullptr; // the bare side's model
    TSearchInfo* ModelInfo = nullptr;
    int Shown = 0;
    int Paints = 0; // paints of the tab's list so far
    void ShowDirectoryRows(const QString& listName, int32_t rowCount) override {
        if (Frame && listName == Frame->ListName()) Frame->ShowRows(rowCount);
        if (Model && ModelInfo && listName == ModelInfo->ListName)
            Model->ShowList(ModelInfo->ResultList(), rowCount, false);
        ++Shown;
    }
};

// Counts the paints of the tab's list: how many keystrokes had rows to draw again.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(int& paints) : FPaints(paints) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++FPaints;
        return QObject::eventFilter(watched, event);
    }

private:
    int& FPaints;
};

// Counts the marks posted to it: a mark posted at the priority of the window's update requests comes after
// those posted before it, so its arrival says the window drew what it had asked for then, in the turn of
// the event loop that would draw it.
class TMarks final : public QObject {
public:
    int Seen = 0;
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority); }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++Seen;
        return true;
    }
};

// The longest wait for one step; a step that takes longer stops the run with what it waited for.
constexpr double kStepBoundSeconds = 60;

// Pumps the main thread's events until done; false (and a line saying what was awaited) when the bound
// passed first.
template <class Done> bool PumpUntilDone(const char* what, Done&& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
            kStepBoundSeconds) {
            std::printf("gave up after %.0f s waiting for %s\n", kStepBoundSeconds, what);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TStringConstantsForm messages(nullptr);
    TDisplayColumnCatalogue catalogue;
    TCustomDisplayColumnList columns;
    for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
        for (int i = 0; i < list->Count(); ++i)
            columns.Add(list->Columns(i));
    G_AppDrawingStyle = std::make_unique<TAppDrawingStyle>(&TKeldryDrawingStyle::Create, app.font(), 16);

    QRandomGenerator random(20261215);
    const auto pick = [&](const auto& table) {
        return QString::fromUtf8(table[random.bounded(int(std::size(table)))]);
    };
    std::vector<std::unique_ptr<TContactRepository>> rows;
    std::vector<TCustomContactRepository*> filing;
    rows.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        auto row =
            std::make_unique<TContactRepository>(QStringLiteral("CREF-%1").arg(i, 8, 10, QLatin1Char('0')));
        row->SetContactType(1);
        row->SetField(cfFirstName, pick(kFirst));
        row->SetField(cfLastName, pick(kStem) + pick(kTail));
        row->SetField(cfDepartment, pick(kStem) + QStringLiteral(" Department"));
        auto phone = std::make_unique<TPhoneDisplayObject>(row.get(), 1);
        phone->SetNumber(QString::number(200000 + i));
        row->Phones().AddNumber(phone);
        filing.push_back(row.get());
        rows.push_back(std::move(row));
    }
    TContactSortList index(QStringLiteral("Default Search"));
    index.AddContacts(filing);
    // The last names' list is made on its first use, as the session's first search of the full directory
    // makes it; the search thread looks only at lists already made.
    (void)index.FieldList(1);

    TBenchDirectoryUI ui;
    TScopedService<IDirectoryUI> uiService(&ui);
    TSearchThread thread(TSearchSettings{QStringLiteral("Default Search"), {}, false, {}});
    thread.start();

    // The window side: a directory tab in a shown window, in filter mode.
    TDirectoryFrameHost host;
    host.Catalogue = &columns;
    host.Thread = &thread;
    host.FilterMode = [] { return true; };
    QWidget window;
    window.resize(1200, 700);
    auto* frame =
        new TDirectoryFrame(host, QStringLiteral("ALL"), QStringLiteral("DirectoryListView"), &window);
    frame->resize(window.size());
    // The operator's stored record of the tab: searched and sorted by last name.
    TXMLDirGroupPreferences record;
    record.Data_Value =
        QStringLiteral("<Directory><SearchFields DefaultSortOrder=\"Last Name\"><Field>Last "
                       "Name</Field><Field>First Name</Field>"
                       "</SearchFields><Columns><Column Name=\"Last Name\" Size=\"120\" Line2Column=\"\"/>"
                       "<Column Name=\"First Name\" Size=\"110\" Line2Column=\"\"/>"
                       "<Column Name=\"Department\" Size=\"160\" Line2Column=\"\"/></Columns></Directory>");
    record.InitialiseXML();
    frame->SetEnvironment(&record, &index, QStringLiteral("Full Directory"), QString(), nullptr, true);
    ui.Frame = frame;
    TPaintCounter paintCounter(ui.Paints);
    frame->ListView().viewport()->installEventFilter(&paintCounter);
    window.show();
    QLineEdit* edit = frame->SearchEdit(1);
    // As the directory area sets its tabs up once the operator is logged in: the search edits enabled.
    frame->SetupControls(true);
    frame->StartSearch(true);
    TDisplayColumn* lastName = columns.FindColumn(strLAST_NAME_TEXT);
    if (!PumpUntilDone("the whole directory in the tab",
                       [&] { return frame->ListView().Model().rowCount() > 0; })) {
        std::printf("lists shown %d, search state %d, list name '%s'\n", ui.Shown,
                    frame->SearchInfo() != nullptr, qPrintable(frame->ListName()));
        return 1;
    }
    std::printf("%d contacts filed and shown\n", frame->ListView().Model().rowCount());

    // The bare side: the same search state and model, no view.
    TDirectoryListModel model;
    TSearchInfo info(0);
    info.ListName = QStringLiteral("BareList");
    info.Thread = &thread;
    info.SubsetOnly = true;
    info.SetContactSortList(&index);
    info.DefaultSortColumn = lastName;
    info.SetCurSortCol(lastName);
    ui.Model = &model;
    ui.ModelInfo = &info;

    std::vector<QString> names;
    for (int n = 0; n < kNames; ++n)
        names.push_back(rows[size_t(random.bounded(kContacts))]->Field(cfLastName).left(kLetters));

    std::vector<double> keystrokes;
    int64_t windowRows = 0;
    int drawingKeystrokes = 0; // keystrokes after which the list drew rows again
    TMarks drawn;
    int64_t modelRows = 0;
    int windowRound = 0;
    int bareRound = 0;
    // A round that could not finish reports 0, which ends the comparison.
    const auto typed = [&] {
        int strokes = 0;
        bool finished = true;
        // Only the keystrokes count: emptying the edit between names searches the whole directory, which
        // the model's side never does.
        const size_t first = keystrokes.size();
        bench::Seconds([&] {
            for (const QString& name : names) {
                // The whole directory shown and drawn before the first letter: its rows are not the
                // keystroke's.
                const int shownBefore = ui.Shown;
                const bool emptied = !edit->text().isEmpty();
                edit->clear();
                if (!PumpUntilDone("the rows of the emptied edit", [&] {
                        return (!emptied || ui.Shown > shownBefore) && !thread.HasWaitingRequest();
                    })) {
                    finished = false;
                    return;
                }
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                for (int i = 0; i < name.size() && finished; ++i) {
                    const int before = ui.Shown;
                    const int paintsBefore = ui.Paints;
                    keystrokes.push_back(bench::Seconds([&] {
                        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, name.mid(i, 1));
                        QApplication::sendEvent(edit, &press);
                        finished = PumpUntilDone("a keystroke's rows in the tab", [&] {
                            return ui.Shown > before && !thread.HasWaitingRequest();
                        });
                        // The window's drawing asked for by then (the rows whose look changed, the edit)
                        // is done before the keystroke counts: the operator sees the result. A row that
                        // looks as it did asks for none, so no paint of the list need come.
                        const int marks = drawn.Seen;
                        drawn.Post();
                        finished = finished && PumpUntilDone("the window drawn with a keystroke's rows",
                                                             [&] { return drawn.Seen > marks; });
                    }));
                    if (ui.Paints > paintsBefore) ++drawingKeystrokes;
                    windowRows += frame->ListView().Model().rowCount();
                    ++strokes;
                }
                if (!finished) return;
            }
        });
        double seconds = 0;
        for (size_t i = first; i < keystrokes.size(); ++i)
            seconds += keystrokes[i];
        std::printf("round %d in the window: %d keystrokes in %.2f s\n", ++windowRound, strokes, seconds);
        return finished ? strokes / seconds : 0.0;
    };
    const auto bare = [&] {
        int strokes = 0;
        bool finished = true;
        const double seconds = bench::Seconds([&] {
            for (const QString& name : names)
                for (int i = 0; i < name.size() && finished; ++i) {
                    const int before = ui.Shown;
                    info.SearchTerms = {{lastName, name.left(i + 1)}};
                    info.Search(false);
                    finished = PumpUntilDone("a search's rows in the model", [&] {
                        return ui.Shown > before && !thread.HasWaitingRequest();
                    });
                    modelRows += model.rowCount();
                    ++strokes;
                }
        });
        std::printf("round %d of the model alone: %d searches in %.2f s\n", ++bareRound, strokes, seconds);
        return finished ? strokes / seconds : 0.0;
    };
    const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, typed, bare);
    if (keystrokes.empty() || result.Baseline <= 0) {
        std::printf("no figures: a round did not finish\n");
        return 1;
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("keystrokes in the window: %.0f a second; search and model alone: %.0f a second\n",
                result.Measured, result.Baseline);
    std::printf("rows shown per keystroke: %.1f in the window, %.1f in the model\n",
                double(windowRows) / double(keystrokes.size()),
                double(modelRows) / double(std::max<size_t>(1, keystrokes.size())));
    std::printf("keystrokes that drew rows of the list again: %d of %zu\n", drawingKeystrokes,
                keystrokes.size());
    bench::PrintRatio("window/model", result.Ratio(), 0.5);
    std::printf("p50 keystroke in the window: %.2f ms\n", keystrokes[keystrokes.size() / 2] * 1000);
    std::printf("p99 keystroke in the window: %.2f ms (aim: 16 ms)\n",
                keystrokes[size_t(double(keystrokes.size() - 1) * 0.99)] * 1000);
    frame->ListView().viewport()->removeEventFilter(&paintCounter);
    ui.Frame = nullptr;
    ui.Model = nullptr;
    delete frame;
    G_AppDrawingStyle.reset();
    return 0;
}
