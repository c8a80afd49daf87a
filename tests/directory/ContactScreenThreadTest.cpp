// The contact rows reach the screen on the main thread only: a repaint asked for on another thread is
// handed to the main thread by key, logged, and done there once its events run, also when the contact
// has gone meanwhile. The lamp time of a contact is set and read on different threads.

#include "TestSupport.h"
#include "call_handling/PresenceForms.h"
#include "support/TraceLogCapture.h"
#include "tests/directory/ContactDisplaySupport.h"

#include <QCoreApplication>

#include <thread>

namespace {

using namespace displaytest;

class ContactScreenThreads : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(FTrace.Open(FProfile.Root()));
    }
    void TearDown() override {
        FTrace.Close();
        DisplayTest::TearDown();
    }
    // Runs fn on a thread of its own and waits for it to end.
    static void OnWorker(const std::function<void()>& fn) { std::thread(fn).join(); }
    // Runs the main thread's events until the log has a line (none comes without them), for at most five
    // seconds of real time: the test's own clock stands still.
    QStringList PumpForCalls() {
        QStringList calls;
        const platform::TSystemClock realTime;
        platform::pumpUntil(
            [&] {
                calls << Log.Take();
                return !calls.isEmpty();
            },
            5000, &realTime);
        return calls;
    }
    QString Trace() const { return FTrace.Text(); }

private:
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FTrace;
};

TEST_F(ContactScreenThreads, OnTheMainThreadTheRowsRepaintAtOnce) {
    TContactRepository* contact = AddContact("C1");
    ASSERT_EQ(G_ContactRepositoryView, &Screen);
    contact->RefreshScreen(strICON_ALTERNATES_TEXT);
    EXPECT_EQ(Log.Take(), QStringList{"Repaint(C1;" + strICON_ALTERNATES_TEXT + ")"});
    // Nothing is repainted before the logged-in panels are shown.
    UI.PanelsShown = false;
    contact->RefreshScreen(QString());
    EXPECT_EQ(Log.Take(), QStringList());
    EXPECT_FALSE(Trace().contains("Wrong thread"));
}

TEST_F(ContactScreenThreads, FromAnotherThreadTheRepaintIsResubmittedToTheMainThread) {
    TContactRepository* contact = AddContact("C1");
    OnWorker([&] { contact->RefreshScreen(strICON_PHONE_STATUS_TEXT); });
    EXPECT_EQ(Log.Take(), QStringList()); // not painted on the worker
    EXPECT_TRUE(Trace().contains(
        "\"TCustomContactRepository.RefreshScreen\",\"Wrong thread - resubmit on main thread!!\""));
    EXPECT_EQ(PumpForCalls(), QStringList{"Repaint(C1;" + strICON_PHONE_STATUS_TEXT + ")"});

    // The contact may go before the main thread gets to it: only its key travels.
    OnWorker([&] { contact->RefreshScreen(QString()); });
    Rows.clear();
    EXPECT_EQ(PumpForCalls(), QStringList{"Repaint(C1;)"});
}

// The open presence windows, as they are told of a changed status.
class RecordingPresenceForms final : public IPresenceForms {
public:
    explicit RecordingPresenceForms(displaytest::CallLog& log) : FLog(log) {}
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override {
        FLog.Add(QStringLiteral("Forms(%1;%2)").arg(contactRef).arg(driverType));
    }

private:
    displaytest::CallLog& FLog;
};

// A changed presence status: the hint and actions follow, a calendar status repaints the calendar column,
// every status the default presence column, and the open presence windows are told last, also before the
// panels show. From another thread it goes to the main thread.
TEST_F(ContactScreenThreads, APresenceChangeRepaintsItsColumnsAndTellsThePresenceWindows) {
    RecordingPresenceForms forms(Log);
    TScopedService<IPresenceForms> formsScope(&forms);
    Screen.RefreshFromPresence("C1", dtCalendar);
    EXPECT_EQ(Log.Take(), (QStringList{"PresenceChanged(C1;0)", "Repaint(C1;" + strICON_CALENDAR_TEXT + ")",
                                       "Repaint(C1;" + strICON_DEFAULT_PRESENCE_TEXT + ")", "Forms(C1;0)"}));
    UI.PanelsShown = false;
    Screen.RefreshFromPresence("C1", dtXMPPonSite);
    EXPECT_EQ(Log.Take(), (QStringList{"PresenceChanged(C1;2)", "Forms(C1;2)"}));
    UI.PanelsShown = true;

    OnWorker([&] { Screen.RefreshFromPresence("C1", dtUCMA); });
    EXPECT_EQ(Log.Take(), QStringList());
    EXPECT_TRUE(Trace().contains("\"TCustomContactRepository.RefreshScreenFromPresence\",\"Wrong thread - "
                                 "resubmit on main thread!!\""));
    QStringList calls = PumpForCalls();
    while (calls.size() < 3) {
        const QStringList more = PumpForCalls();
        if (more.isEmpty()) break;
        calls << more;
    }
    EXPECT_EQ(calls, (QStringList{"PresenceChanged(C1;4)",
                                  "Repaint(C1;" + strICON_DEFAULT_PRESENCE_TEXT + ")", "Forms(C1;4)"}));
}

TEST_F(ContactScreenThreads, AlternateRowsFromAnotherThreadGoByKey) {
    TContactRepository* ann = AddContact("C1");
    TContactRepository* bob = AddContact("C2");
    TAlternateDisplayObject alternate(bob, ann);
    alternate.Details.ItemRef = "A7";
    OnWorker([&] {
        Screen.RemoveAlternateFromScreen(&alternate);
        Screen.AddAlternatesToScreen(ann);
    });
    QStringList calls = PumpForCalls();
    if (calls.size() < 2) calls << PumpForCalls();
    EXPECT_EQ(calls, (QStringList{"RemoveAlternateRow(C1;A7)", "ShowAlternates(C1)"}));
}

// A lamp detached on the runtime thread repaints its cell on the main thread.
TEST_F(ContactScreenThreads, ALampCellIsRepaintedOnTheMainThread) {
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001");
    GP_SetBLFResourceQuiet(*phone, BLF.Make("R1", brkStaticDevice));
    Log.Take();
    OnWorker([&] { GP_SetBLFResource(*phone, nullptr); });
    EXPECT_EQ(Log.Take(), QStringList{"Unregister(R1;N2001)"});
    EXPECT_EQ(PumpForCalls(), QStringList{"RepaintCells(Phone Status Icon;N2001)"});
}

// A contact that goes lets go of its numbers' lamps.
TEST_F(ContactScreenThreads, AFreedContactLetsGoOfItsLamps) {
    TContactRepository* contact = AddContact("C1", 1);
    GP_SetBLFResourceQuiet(*AddPhone(contact, ntINTNL, "2001"), BLF.Make("R1", brkStaticDevice));
    GP_SetBLFResourceQuiet(*AddPhone(contact, ntMOBLE, "07700"), BLF.Make("R2", brkOnDemand));
    Log.Take();
    Rows.clear();
    const QStringList calls = Log.Take();
    EXPECT_TRUE(calls.contains("Unregister(R1;N2001)")) << calls.join(" ").toStdString();
    EXPECT_TRUE(calls.contains("Unregister(R2;N07700)")) << calls.join(" ").toStdString();
}

// The status update thread reads the schedule while the runtime thread moves the lamp time.
TEST_F(ContactScreenThreads, LampTimeIsSetAndReadOnDifferentThreads) {
    TContactRepository* contact = AddContact("C1");
    const QDateTime start = Now();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 2000; ++i)
            GP_SetNextPhoneRefreshTime(*contact, start.addSecs(i));
        done = true;
    });
    QDateTime last = start;
    while (!done) {
        const QDateTime seen = GP_GetNextRefreshTime(*contact);
        if (seen.isNull()) continue;
        EXPECT_GE(seen, last); // never torn, never going back
        last = seen;
    }
    writer.join();
    EXPECT_EQ(GP_GetNextRefreshTime(*contact), start.addSecs(2000));
}

} // namespace
