// Call events at 1,000 a second through the call event hub into the call list models, once with the main
// window shown (offscreen) so that every row change is also laid out and painted, and once into the same
// models with no view, the two taking turns round by round. Each round plays one second of events (200
// calls queued, taken from the queue, ringing, answered and finished, 20 live at a time). In the window
// all the call lists are shown and its call timers run: the time thread counts the wait of 100 callers
// who wait in the queue all along and of every call that comes, and the rows show the times it reports.
// Prints both rates by processor time, their ratio (the window should keep at least half of the bare rate)
// and the 99th percentile of the time from an event to its row being updated on screen.

#include "call_handling/CallControlWindow.h"
#include "call_handling/CallEventHub.h"
#include "call_handling/CallStatus.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_lists/CallListModels.h"
#include "console_session/HeadlessWindowServices.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/RepaintPacer.h"
#include "console_window/WindowCallTimers.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/core/ConfirmationHandling.h"
#include "session/threads/TimeThread.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBUserPreferences.h"

#include "Turns.h"
#include "console_window/IdleWindowHandlers.h"
#include "support/FakeCallsServices.h"

#include <QAbstractItemView>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kEventsPerRound = 1000; // one second at 1,000 events a second
constexpr int kRounds = 10;           // ten seconds of events for each side
constexpr int kLive = 20;
constexpr int kStages = 5;    // queued, out of the queue, alerting, connected, finished
constexpr int kWaiting = 100; // callers waiting in the window's queue all along
constexpr int32_t kFirstWaiting = 900001;

TICDAgentCallRecord CallRecord(int32_t callID, int stage) {
    static const int32_t statuses[kStages] = {ICDAC_STATUS_QUEUED, ICDAC_STATUS_FINISH, ICDAC_STATUS_ALERTING,
                                              ICDAC_STATUS_CONNECTED, ICDAC_STATUS_FINISH};
    TICDAgentCallRecord r;
    r.CallCategory = 1;
    r.CallStatus = statuses[stage];
    r.CallCause = -1;
    r.CallData = stage == 1 ? QCIFINISH_KEY : stage == 4 ? NCIFINISH_KEY : -1;
    r.DeviceDDID = stage < 2 ? QString() : QStringLiteral("2001");
    r.CallIdentifier = callID;
    r.CallPriority = callID % 4;
    r.CallDestinationUnique = QStringLiteral("Q1");
    r.CallCLI = QStringLiteral("0201234") + QString::number(callID % 10000);
    r.CallDDI = QStringLiteral("5001");
    return r;
}

// One round's events in order: each window of live calls goes through its stages together.
std::vector<TICDAgentCallRecord> RoundEvents() {
    std::vector<TICDAgentCallRecord> events;
    for (int first = 1; int(events.size()) < kEventsPerRound; first += kLive)
        for (int stage = 0; stage < kStages; ++stage)
            for (int id = first; id < first + kLive; ++id)
                events.push_back(CallRecord(id, stage));
    return events;
}

// The call lists with no view: the hub's row changes reach bare models, subscribed to its calls feature, and
// the window services that the call handling reaches while it handles an event answer as the window's do
// for the lists, less what only a view needs (selections, focus, captions, the tool buttons, the dial box
// and the call timers' counting). What the window's services announce on the window's calls feature is
// announced here on the bare lists' own, and the session's queues list keeps the bare queues' rows.
class TBareLists final : public ICallStatusWindow,
                         public ICallsWindow,
                         public ICallControlWindow,
                         public IReplyWindow {
public:
    explicit TBareLists(TCallListFeed& calls) : Link(calls), FCalls(calls) {
        Current.Follow(&calls);
        Queued.Follow(&calls);
        Progress.Follow(&calls);
    }
    ~TBareLists() override {
        Current.Follow(nullptr);
        Queued.Follow(nullptr);
        Progress.Follow(nullptr);
    }
    TBareLists(const TBareLists&) = delete;
    TBareLists& operator=(const TBareLists&) = delete;

    // ICallStatusWindow
    void MaximizeApp(int32_t) override {}
    bool HasPriorityCall() const override { return false; }
    QString DialingBoxText() const override { return {}; }
    void SetDialingBoxText(const QString&) override {}
    void CloseCallForms(int32_t) override {}
    void CloseHoldForm() override {}
    void CloseCodeEntry(int32_t) override {}
    void StopQueuedCallSound() override {}

    // ICallsWindow
    void MouseOn() override {}
    void InvalidateCallProgressRow(int32_t callID) override {
        FCalls.Announce(crlCallProgress, callID, crmRefresh);
    }
    void RemoveCallProgressRow(int32_t callID) override {
        FCalls.Announce(crlCallProgress, callID, crmRemove);
    }
    void CancelDrag() override {}
    QString CallText(TCustomCallObject* call) override {
        return call ? GP_CallRowText(clkCurrentCalls, *call) : QString();
    }
    bool HasCurrentCallList() override { return true; }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) override {
        std::vector<int32_t> callIDs;
        for (const auto& row : rows)
            if (row.second) callIDs.push_back(row.second->CallID);
        FCalls.Replace(crlCurrentCalls, callIDs);
    }
    void SetActiveCallsHeader(const QString&) override {}
    bool ShowIndividualQueues() override {
        return !G_DBUserPreferences || G_DBUserPreferences->ViewIndividualQueues;
    }
    void RemoveQueuedCallRow(TCustomQueueCall* call) override {
        if (call) FCalls.Announce(crlQueuedCalls, call->CallID, crmRemove);
    }
    void AddQueuedCallTime(int32_t, int32_t, const QString&) override {}
    void CancelQueuedCallTime(int32_t) override {}
    QString CallListHeaderText(int32_t section) override {
        return section == 1 ? Queued.HeaderText() : QStringLiteral("Queued Calls");
    }
    void SetCallListHeaderText(int32_t, const QString&) override {}
    void SetCallsAreaCaption(const QString&) override {}

    // ICallControlWindow
    void PostCallMessage(std::unique_ptr<TCallWindowEvent>) override {}
    void CloseCrosstabForm() override {}
    bool DisplayPresenceWarning(TCustomCallObject*, TCustomContactRepository*) override { return false; }
    int32_t SelectedCurrentCallID() const override { return -1; }
    void RemoveCallFromScreen(TLocalCall* call) override {
        if (call) FCalls.Announce(crlCurrentCalls, call->CallID, crmRemove);
    }
    TParkDevice* SelectedParkDevice(QString&) override { return nullptr; }
    TCallParkDeviceList* ShownParkDeviceList() override { return nullptr; }
    void PopulateParkDeviceList(TCallParkDeviceList*) override {}
    void BeginParkDevicesUpdate() override {}
    void EndParkDevicesUpdate() override {}
    void SetLastCallParkedForEdit(const QString&) override {}

    // IReplyWindow
    void CurrentCallListClick() override {}
    void SetLastParkLocation(const QString&) override {}
    void PostMakeCall(const QString&) override {}

    TSessionCallListSource Source;
    TCallListModel Current{clkCurrentCalls, Source};
    TQueuedCallsModel Queued{Source};
    TCallProgressModel Progress{Source};
    TQueuesModel Queues{Source};
    // The call handling's link as the console without a window has it: no tool bar to set up.
    THeadlessCallHandlingLink Link;

private:
    TCallListFeed& FCalls;
};

// The bare lists stand in for the window's services, and their queues model for its queues list, while they
// live.
class TBareServices {
public:
    TBareServices(TBareLists& bare, TQueuesList& queues)
        : FCalls(&bare), FControl(&bare), FLink(&bare.Link), FReplies(&bare), FQueues(queues),
          FShownQueues(queues.ListBox) {
        queues.ListBox = &bare.Queues;
    }
    ~TBareServices() { FQueues.ListBox = FShownQueues; }
    TBareServices(const TBareServices&) = delete;
    TBareServices& operator=(const TBareServices&) = delete;

private:
    TScopedService<ICallsWindow> FCalls;
    TScopedService<ICallControlWindow> FControl;
    TScopedService<ICallHandlingLink> FLink;
    TScopedService<IReplyWindow> FReplies;
    TQueuesList& FQueues;
    IQueueListBox* FShownQueues;
};

class TNoWindow final : public ICallMessageTarget {
    void Post(std::unique_ptr<TCallWindowEvent>) override {}
};

// The time from each event to the end of the first paint of the lists after it. The window paints about
// once a display frame, so an event's row may reach the screen some events later. An event that left
// nothing to paint (a row refreshed or added out of view) is on screen once the window has no paint
// waiting; its time does not run on until a later event's row is painted.
class TPaintWatch final : public QObject {
public:
    using TClock = std::chrono::steady_clock;

    TPaintWatch(const std::vector<QWidget*>& viewports, const TRepaintPacer* pacer,
                std::vector<double>& latencies)
        : FLatencies(latencies), FPacer(pacer), FUnpainted(viewports.begin(), viewports.end()) {
        for (QWidget* viewport : viewports)
            viewport->installEventFilter(this);
    }
    // Every list has painted since the watch began.
    bool AllPainted() const { return FUnpainted.empty(); }
    void Handled(TClock::time_point before) { FPending.push_back(before); }
    bool Pending() const { return !FPending.empty(); }
    // Called once the event loop has returned: a paint made in it has ended.
    void Settle(bool evenUnpainted = false) {
        if (!FPainted && !evenUnpainted && FPacer && FPacer->PaintWaiting()) return;
        const auto now = TClock::now();
        for (const TClock::time_point before : FPending)
            FLatencies.push_back(std::chrono::duration<double, std::milli>(now - before).count());
        FPending.clear();
        FPainted = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            FPainted = true;
            std::erase(FUnpainted, watched);
        }
        return false;
    }

private:
    std::vector<double>& FLatencies;
    const TRepaintPacer* FPacer;
    std::vector<QObject*> FUnpainted;
    std::vector<TClock::time_point> FPending;
    bool FPainted = false;
};

// One round: the events paced at one a millisecond into the hub with that window registered. Events per
// processor second, or 0 when calls were left; with a watch, the events' times to the screen are taken,
// the round waiting (at most a second) for the paint of its last events.
double Round(TCallEventHub& hub, ICallStatusWindow& window, const std::vector<TICDAgentCallRecord>& events,
             const std::function<bool()>& empty, TPaintWatch* watch) {
    const TScopedService<ICallStatusWindow> scope(&window);
    const auto start = std::chrono::steady_clock::now();
    const double seconds = bench::CpuSeconds([&] {
        for (size_t i = 0; i < events.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            const auto before = std::chrono::steady_clock::now();
            hub.ProcessIPCallEvent(events[i], 30);
            // The views lay out and paint what changed, or the window's next frame will.
            QCoreApplication::processEvents();
            if (watch) {
                watch->Handled(before);
                watch->Settle();
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (watch && watch->Pending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
            watch->Settle();
        }
        if (watch) watch->Settle(true);
    });
    return empty() ? double(events.size()) / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TStringConstantsForm messageTable(nullptr);
    const std::vector<TICDAgentCallRecord> events = RoundEvents();

    GP_AttachCallModelToSessionLists();
    sessiontest::FakeCallsHost host;
    host.AgentDDIDFn = [] { return QStringLiteral("2001"); };
    const TScopedService<ICallsHost> hostScope(&host);
    TQueuesList queues(nullptr);
    G_QueuesList = &queues;
    TExtensionDetails extension;
    extension.LoggedInDDID = QStringLiteral("2001");
    host.ExtensionFn = [&] { return &extension; };
    G_CriticalSections = std::make_unique<TCriticalSections>();

    TIdleWindowHandlers handlers;
    std::vector<double> latencies;
    double ratio = 0;
    {
        TConsoleWindow window(handlers);
        window.resize(1024, 700);
        window.show();
        // The operator's panels, as a login shows them; the window starts with the logged-out panel.
        window.ShowAllPanels(true);
        window.CallPanels().AttachQueues(nullptr);
        queues.ListBox = &window.CallPanels().Queues();
        queues.AddQueue("Q1", "Sales", 6, "", "", "Logged In");
        TNoWindow noWindow;
        TCallEventHub bareHub(noWindow);
        TBareLists bare(bareHub.Calls());
        // The bare queues list holds the same rows, the same one chosen.
        bare.Queues.Reset();
        for (int32_t row = 0; row < window.CallPanels().Queues().Count(); ++row)
            if (TQueueObject* queue = window.CallPanels().Queues().ObjectAt(row);
                queue && queue != queues.AllQueues.get())
                bare.Queues.AddItem(queue->Name, queue);
        bare.Queues.SetItemIndex(window.CallPanels().Queues().ItemIndex());
        bare.Queued.ShowQueue(window.CallPanels().QueuedCalls().ShownQueue());
        // The session's hub, its messages and announcements going to the window's call lists.
        TCallEventHub windowHub(window.CallPanels());
        window.CallPanels().AttachCallEvents(&windowHub.Calls());
        // The window's call timers run: the time thread reports each counted call every few seconds.
        G_TimeThread = std::make_unique<TTimeThread>(true);
        for (int32_t id = kFirstWaiting; id < kFirstWaiting + kWaiting; ++id)
            windowHub.ProcessIPCallEvent(CallRecord(id, 0), 30);
        const auto empty = [&] {
            return queues.AllQueues->QueueCalls.Count() == kWaiting && extension.Calls.Count() == 0;
        };
        std::vector<QWidget*> viewports;
        for (const char* list : {"CurrentCallList", "CallList", "QueuesListBox", "CallProgressListView"}) {
            auto* view = qobject_cast<QAbstractItemView*>(window.Part(QString::fromLatin1(list)));
            // Every call list is on screen: a hidden one would never paint, and cost nothing.
            if (!view || !view->isVisible() || view->viewport()->height() < 20) {
                std::printf("the call list %s is not shown\n", list);
                G_TimeThread.reset();
                return 1;
            }
            viewports.push_back(view->viewport());
        }
        // The window's pacer holds its paints back for the frame.
        const TRepaintPacer* pacer = nullptr;
        for (const QObject* child : window.findChildren<QObject*>(Qt::FindDirectChildrenOnly))
            if (const auto* found = dynamic_cast<const TRepaintPacer*>(child)) pacer = found;
        if (!pacer) {
            std::printf("the window paints unpaced\n");
            G_TimeThread.reset();
            return 1;
        }
        TPaintWatch watch(viewports, pacer, latencies);
        // The window's first paint after it was shown lays out and paints the whole window once; it is no
        // call event's, and it is made before the first round, where it would hold the first events back.
        const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!watch.AllPainted() && std::chrono::steady_clock::now() < shown) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        watch.Settle(true);
        const bench::TComparison best = bench::Compare(
            kRounds, bench::plScheduler,
            [&] {
                // The timers report to the window only in its own rounds.
                window.CallPanels().Timers().Attach(true);
                const double rate = Round(windowHub, window.CallPanels(), events, empty, &watch);
                window.CallPanels().Timers().Attach(false);
                return rate;
            },
            [&] {
                const TBareServices services(bare, queues);
                return Round(bareHub, bare, events, empty, nullptr);
            });
        for (int32_t id = kFirstWaiting; id < kFirstWaiting + kWaiting; ++id)
            windowHub.ProcessIPCallEvent(CallRecord(id, 1), 30);
        G_TimeThread.reset();
        queues.ListBox = nullptr;
        window.CallPanels().AttachCallEvents(nullptr);
        ratio = best.Ratio();
        std::printf("models alone: %.0f events per processor second\n", best.Baseline);
        std::printf("models with the window shown: %.0f events per processor second\n", best.Measured);
    }
    G_QueuesList = nullptr;
    G_CriticalSections.reset();
    if (ratio <= 0 || latencies.empty()) {
        std::printf("CALLS LEFT IN THE MODEL\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.99))];
    std::printf("event to row on screen, 99th percentile: %.3f ms over %zu events\n", p99, latencies.size());
    bench::PrintRatio("", ratio, 0.5);
    return bench::Meets(ratio, 0.5) ? 0 : 1;
}
