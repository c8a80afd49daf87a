// The routing of the main window's messages: each message to its handler with its numbers, the records a
// message owns handed over once, and those of messages never handled freed with them.

#include "call_handling/WindowMessages.h"

#include "IdleWindowHandlers.h"
#include "TestSupport.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records each handler call as text, and keeps the records it was given.
class TRecordingHandlers final : public IWindowMessageHandlers {
public:
    QStringList Calls;
    std::vector<std::unique_ptr<TCompleteCallInfo>> Records;

    // The flag is formatted as a number, so true reads "AnswerNextCall(1)" and false
    // "AnswerNextCall(0)", which is how the expected texts in kRoutes spell it.
    void AnswerNextCall(bool fromAutoAnswer) override {
        Calls << QStringLiteral("AnswerNextCall(%1)").arg(fromAutoAnswer);
    }
    void AnswerCall(int32_t callID) override { Calls << QStringLiteral("AnswerCall(%1)").arg(callID); }
    void LoginUser() override { Calls << QStringLiteral("LoginUser"); }
    void RecordCall(int32_t callID) override { Calls << QStringLiteral("RecordCall(%1)").arg(callID); }
    void ConnectCTIServer() override { Calls << QStringLiteral("ConnectCTIServer"); }
    void SSOLogin(uintptr_t step) override { Calls << QStringLiteral("SSOLogin(%1)").arg(step); }
    void PassphraseChange(bool forced, bool secondOption) override {
        Calls << QStringLiteral("PassphraseChange(%1,%2)").arg(forced).arg(secondOption);
    }
    void CompleteCall(std::unique_ptr<TCompleteCallInfo> info) override {
        // The ID is read before the record is moved into Records on the next line; after the move
        // info is null and reading it would crash.
        Calls << QStringLiteral("CompleteCall(%1)").arg(info->CallID);
        Records.push_back(std::move(info));
    }
    void BlindXferCall(std::unique_ptr<TCompleteCallInfo> info) override {
        Calls << QStringLiteral("BlindXferCall(%1)").arg(info->CallID);
        Records.push_back(std::move(info));
    }
    // A key carries no record, so this call adds to Calls but leaves Records as it was.
    void BlindXferCallKey(TCallKey call) override {
        Calls << QStringLiteral("BlindXferCallKey(%1)").arg(call.CallID);
    }
    void ForceUserLogout() override { Calls << QStringLiteral("ForceUserLogout"); }
    void ConnectPresenceServer() override { Calls << QStringLiteral("ConnectPresenceServer"); }
    void DisplayLoginWindow() override { Calls << QStringLiteral("DisplayLoginWindow"); }
    void ClickToCall() override { Calls << QStringLiteral("ClickToCall"); }
};

// A window that routes what is posted to it, as the main window does.
class TRoutingWindow final : public QObject {
public:
    explicit TRoutingWindow(IWindowMessageHandlers& handlers) : FHandlers(handlers) {}
    // A message the dispatcher takes ends here; everything else falls through to QObject, which
    // still needs its own events, such as deferred deletion.
    bool event(QEvent* e) override { return GP_DispatchWindowMessage(e, FHandlers) || QObject::event(e); }

private:
    // Held by reference and not owned, so the handlers must outlive the window. The tests declare
    // them first, which destroys them last.
    IWindowMessageHandlers& FHandlers;
};

// Builds a record owned by the caller. The tests tell records apart by callID alone; the
// destination is the same for all.
std::unique_ptr<TCompleteCallInfo> Record(int32_t callID) {
    auto info = std::make_unique<TCompleteCallInfo>();
    info->CallID = callID;
    info->Destination = QStringLiteral("2001");
    return info;
}

// One message as posted, with the text TRecordingHandlers must write for it, character for
// character.
struct TRouteCase {
    TMainWindowEvent::TMessage Message;
    uintptr_t WParam;
    intptr_t LParam;
    const char* Call;
};

// Messages that need only numbers; those that carry a record or a call key travel as
// TCallWindowEvent and are tested separately. Where a parameter matters, the row uses a value that
// shows it: {AnswerCall, 42, 0} must come out as "AnswerCall(42)". The two PassphraseChange rows
// set one parameter each, so swapped parameters would give (0,1) where (1,0) is expected.
const TRouteCase kRoutes[] = {
    {TMainWindowMessage::AnswerNextCall, 0, 0, "AnswerNextCall(0)"},
    {TMainWindowMessage::AnswerNextCall, 1, 0, "AnswerNextCall(1)"},
    {TMainWindowMessage::AnswerCall, 42, 0, "AnswerCall(42)"},
    {TMainWindowMessage::LoginUser, 0, 0, "LoginUser"},
    {TMainWindowMessage::RecordCall, 7, 0, "RecordCall(7)"},
    {TMainWindowMessage::ConnectCTIServer, 0, 0, "ConnectCTIServer"},
    {TMainWindowMessage::SSOLogin, 1, 0, "SSOLogin(1)"},
    {TMainWindowMessage::PassphraseChange, 1, 0, "PassphraseChange(1,0)"},
    {TMainWindowMessage::PassphraseChange, 0, 1, "PassphraseChange(0,1)"},
    {TConsoleWindowMessage::ForceUserLogout, 0, 0, "ForceUserLogout"},
    {TConsoleWindowMessage::ConnectPresenceServer, 0, 0, "ConnectPresenceServer"},
    {TConsoleWindowMessage::DisplayLoginWindow, 0, 0, "DisplayLoginWindow"},
    {TConsoleWindowMessage::ClickToCall, 0, 0, "ClickToCall"},
};

TEST(WindowMessages, EachMessageReachesItsHandlerInPostingOrder) {
    TRecordingHandlers handlers;
    TRoutingWindow window(handlers);
    QStringList expected;
    for (const TRouteCase& route : kRoutes) {
        GP_PostWindowMessage(&window, route.Message, route.WParam, route.LParam);
        expected << QString::fromLatin1(route.Call);
    }
    EXPECT_TRUE(handlers.Calls.isEmpty()) << "posted messages run later, never inside the post";
    // Delivers the window's queued events at once on this thread, so the test needs no running
    // event loop.
    QCoreApplication::sendPostedEvents(&window);
    // Comparing the whole list checks the order as well, and that no message was lost or handled
    // twice.
    EXPECT_EQ(handlers.Calls, expected);
}

TEST(WindowMessages, NumbersAreTheLoggedOnes) {
    // 1052 is 0x41C, so it lies between the two console window numbers below: both enumerations
    // share one range and must not overlap.
    EXPECT_EQ(TMainWindowEvent(TMainWindowMessage::PassphraseChange).Number(), 1052u);
    EXPECT_EQ(TMainWindowEvent(TConsoleWindowMessage::ForceUserLogout).Number(), 0x41Au);
    EXPECT_EQ(TMainWindowEvent(TConsoleWindowMessage::DisplayLoginWindow).Number(), 0x41Du);
}

TEST(WindowMessages, OwnedRecordIsHandedToItsHandlerOnce) {
    TRecordingHandlers handlers;
    TRoutingWindow window(handlers);
    auto complete = Record(11);
    auto transfer = Record(12);
    // The addresses are taken now because the moves below leave both pointers null. They are only
    // compared, never followed.
    const TCompleteCallInfo* completeAddress = complete.get();
    const TCompleteCallInfo* transferAddress = transfer.get();
    // The event must come from the heap: postEvent takes ownership and Qt deletes it after
    // delivery.
    QCoreApplication::postEvent(&window,
                                new TCallWindowEvent(TCallWindowMessage::CompleteCall, std::move(complete)));
    QCoreApplication::postEvent(&window,
                                new TCallWindowEvent(TCallWindowMessage::BlindXferCall, std::move(transfer)));
    // The same message as the one above, but with a key instead of a record; the payload decides
    // that it goes to BlindXferCallKey.
    QCoreApplication::postEvent(&window,
                                new TCallWindowEvent(TCallWindowMessage::BlindXferCall, TCallKey{13}));
    QCoreApplication::sendPostedEvents(&window);

    EXPECT_EQ(handlers.Calls, QStringList({"CompleteCall(11)", "BlindXferCall(12)", "BlindXferCallKey(13)"}));
    // Stops the test here on a wrong count, since the lines below index both entries. Three events
    // leave two records because the key adds none.
    ASSERT_EQ(handlers.Records.size(), 2u);
    // Equal addresses show that the very object posted arrived, not a copy of it.
    EXPECT_EQ(handlers.Records[0].get(), completeAddress);
    EXPECT_EQ(handlers.Records[1].get(), transferAddress);
}

TEST(WindowMessages, CompletionWithoutItsRecordIsDropped) {
    TRecordingHandlers handlers;
    TRoutingWindow window(handlers);
    // A key is enough for a blind transfer but not for a completion, which has no handler that
    // takes one.
    QCoreApplication::postEvent(&window, new TCallWindowEvent(TCallWindowMessage::CompleteCall, TCallKey{5}));
    QCoreApplication::postEvent(&window, new TCallWindowEvent(TCallWindowMessage::BlindXferCall, {}));
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_TRUE(handlers.Calls.isEmpty());
}

// A handler that fails leaves its record freed and the next message handled.
class TThrowingHandlers final : public TIdleWindowHandlers {
public:
    int Answered = 0;
    void AnswerCall(int32_t) override { ++Answered; }
    void ConnectCTIServer() override { throw std::runtime_error("link gone"); }
    // The unnamed parameter owns the record, so it is freed as the exception unwinds.
    void CompleteCall(std::unique_ptr<TCompleteCallInfo>) override { throw std::runtime_error("no call"); }
};

TEST(WindowMessages, FailingHandlerDoesNotStopTheNextMessage) {
    TThrowingHandlers handlers;
    TRoutingWindow window(handlers);
    GP_PostWindowMessage(&window, TMainWindowMessage::ConnectCTIServer);
    QCoreApplication::postEvent(&window, new TCallWindowEvent(TCallWindowMessage::CompleteCall, Record(3)));
    GP_PostWindowMessage(&window, TMainWindowMessage::AnswerCall, 9);
    // Both exceptions have to be stopped during dispatch: one that escaped this call would end the
    // test before AnswerCall was reached.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(handlers.Answered, 1);
}

// Messages still queued when the window goes are freed with it, records and all (the address sanitizer's
// leak check fails the run otherwise); none reaches a handler.
TEST(WindowMessages, QueuedRecordsAreFreedWhenTheWindowGoes) {
    // Declared outside the block so that the calls can still be checked once the window is
    // destroyed.
    TRecordingHandlers handlers;
    {
        TRoutingWindow window(handlers);
        for (int32_t call = 0; call < 3; ++call)
            QCoreApplication::postEvent(&window,
                                        new TCallWindowEvent(TCallWindowMessage::CompleteCall, Record(call)));
        GP_PostWindowMessage(&window, TConsoleWindowMessage::DisplayLoginWindow);
    }
    // With no receiver named, this delivers whatever is still pending on this thread, so a message
    // that outlived its window would show up here.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(handlers.Calls.isEmpty());
}

// Any thread may post; the handler runs on the window's thread.
TEST(WindowMessages, PostFromAnotherThreadRunsOnTheWindowsThread) {
    class TThreadCheck final : public TIdleWindowHandlers {
    public:
        // Null until the handler has run, which is what the wait below looks for. It is atomic
        // because a handler run on the posting thread by mistake would write it from there.
        std::atomic<Qt::HANDLE> HandledOn = nullptr;
        void AnswerCall(int32_t) override { HandledOn = QThread::currentThreadId(); }
    } handlers;
    TRoutingWindow window(handlers);
    std::unique_ptr<QThread> poster(
        QThread::create([&] { GP_PostWindowMessage(&window, TMainWindowMessage::AnswerCall, 1); }));
    poster->start();
    // The thread has finished before the pumping starts, so its reference to the window is no
    // longer in use, and the message waits in the queue until this thread processes events.
    poster->wait();
    ASSERT_TRUE(platform::pumpUntil([&] { return handlers.HandledOn != nullptr; }, 30000));
    EXPECT_EQ(handlers.HandledOn, QThread::currentThreadId());
}

} // namespace
