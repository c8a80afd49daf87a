// The directory's lamp actions and the drops that use them, driven through the window against ctsim's
// exchange (run in the test's process, so that the requests it received can be read): the clear of the
// operator's own call to the chosen contact, the pick-up of a call ringing at a colleague's phone (from the
// directory's menu, by Enter or a double click on the colleague's row, or by dropping the colleague on the
// active calls), a queued call dropped on a contact (routed from its queue to his phone). Each step's
// requests are compared with a hand-written file; pictures are saved in test-screens/ (blf-<nn>-<step>.png).

#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/DirectoryListView.h"
#include "call_lists/DragObjects.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallPanels.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowDragDrop.h"
#include "directory/PhoneBLF.h"
#include "presence/BLFResource.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <functional>

namespace {

using windowtest::ExpectedLines;
using windowtest::kStepWaitMs;

constexpr uint16_t kRouteCall = 95;
constexpr uint16_t kPickupCall = 99;

class CtSimBLFActions : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Lamps-Pass-4c19a7");
        // Chloe's phone (2102) never answers, so a call rings there until it is picked up.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 600000, 600000),
                                              password,
                                              {.Size = {1280, 760}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        TConsoleCore& core = *FSession->Core();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return core.LoginDownloadComplete() && Main().ListView().Model().rowCount() > 0; },
            kStepWaitMs));
        TWindowDragDrop::SetDragExecutor([this](QDrag& drag) { return Carry(drag); });
    }
    void TearDown() override {
        TWindowDragDrop::SetDragExecutor(nullptr);
        CtSimWindow::TearDown();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    TDirectoryListView& Directory() { return Main().ListView(); }
    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests since the mark, one line each; pick-ups and routes written as the files write
    // them.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            if (type == kPickupCall) {
                const auto r = requestlines::Decode<TCallRecord>(received[i]);
                lines << QStringLiteral("99 pickup device=%1 call=%2").arg(r.Device).arg(r.CallIdentifier);
            } else if (type == kRouteCall) {
                const auto r = requestlines::Decode<TCallRecord>(received[i]);
                lines << QStringLiteral("95 route queue=%1 call=%2 type=%3 dial=%4 key=%5 group=%6")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device, r.ResourceKey, r.ResourceGroupReference);
            } else if (type == requestlines::kCallRequest || type == requestlines::kAcceptQueueCall) {
                lines << requestlines::DescribeRequests({received[i]});
            }
        }
        return lines;
    }
    void Picture(int step, const char* name) {
        EXPECT_TRUE(
            testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("blf-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }
    void WaitForLists(const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == lists; }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Ctl({"calls"}).toStdString();
    }

    // The colleague found by the number and selected; the list has the focus.
    void SelectNumber(const char* dn) {
        G_DBUserPreferences->EnterStartsSearch = true;
        QLineEdit* edit = nullptr;
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == "Number") edit = Main().SearchEdit(number);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, dn);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(platform::pumpUntil([&] { return Number() && Number()->Number() == dn; }, kStepWaitMs))
            << "selected " << Directory().SelectedRow() << " of " << Directory().Model().rowCount();
        Directory().setFocus();
    }
    // The selected contact's number.
    TPhoneDisplayObject* Number() { return Directory().Model().NumberAt(Directory().SelectedRow()); }
    // The state of the call at the selected number's phone as its lamp knows it; 0 without one.
    int32_t LampCallState() {
        const TCallDeviceSnapShot* call = Number() ? GP_GetBLFCurrentCall(*Number()) : nullptr;
        return call ? call->State : 0;
    }
    // The directory's pop-up as a right click opens it: the action's enabled state while it is up.
    bool DirectoryMenuOffers(const char* name) {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
        if (!menu) return false;
        menu->popup(Directory().mapToGlobal(QPoint(20, 20)));
        const bool enabled = Window().Actions().Action(name)->isEnabled();
        menu->close();
        Directory().setFocus();
        return enabled;
    }
    void ClickRow(const char* list, int row) {
        QAbstractItemView* view = View(list);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    void AnswerCaller(const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
        ClickRow("CurrentCallList", 0);
    }

    // Drags: pressed on the row of the list, the pressed mouse leaves the area around the press (the drag
    // starts) and the drag is carried to the target as the platform would (enter, move, drop).
    void DragRow(QAbstractItemView& list, int row, QAbstractItemView& target, const QPoint& at) {
        FTarget = &target;
        FAt = at;
        FAccepted = false;
        const QPoint press = list.visualRect(list.model()->index(row, 0)).center();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, press);
        const QPoint away = press + QPoint(QApplication::startDragDistance() + 4, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(away), QPointF(list.viewport()->mapToGlobal(away)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, press);
    }
    Qt::DropAction Carry(QDrag& drag) {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QWidget* viewport = FTarget->viewport();
        QDragEnterEvent enter(FAt, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent over(FAt, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &over);
        FAccepted = over.isAccepted();
        if (!FAccepted) return Qt::IgnoreAction;
        QDropEvent drop(QPointF(FAt), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    // The callers hang up; the window's lists empty.
    void HangUp(std::initializer_list<const char*> calls) {
        for (const char* call : calls)
            EXPECT_EQ(Ctl({"hangup", call}), "ok") << call;
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    }
    QPoint Middle(QAbstractItemView& list) {
        return {list.viewport()->width() / 2, list.viewport()->height() / 2};
    }

    QAbstractItemView* FTarget = nullptr;
    QPoint FAt;
    bool FAccepted = false;
};

// Clear on the directory's menu ends the operator's call to the chosen contact: with a caller held while
// the operator consults Bram (2101), it is offered for Bram, not for Chloe (2102), and ends only the
// consultation. While the operator talks to the caller alone it is not offered (Consult is).
TEST_F(CtSimBLFActions, ClearEndsTheOperatorsCallToTheChosenContact) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2101"));
    EXPECT_FALSE(DirectoryMenuOffers("BLFClearAction")) << "no call to him yet";
    ASSERT_TRUE(DirectoryMenuOffers("CallControlConsultAction"));
    Window().Actions().Action("CallControlConsultAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [held talking], in progress 0"));
    ClickRow("CurrentCallList", 1);

    ASSERT_NO_FATAL_FAILURE(SelectNumber("2102"));
    EXPECT_FALSE(DirectoryMenuOffers("BLFClearAction")) << "the call is not to Chloe";
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2101"));
    ASSERT_TRUE(DirectoryMenuOffers("BLFClearAction"));
    Picture(1, "consulting-2101");
    const size_t mark = ReceivedCount();
    Window().Actions().Action("BLFClearAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [held], in progress 0"));
    EXPECT_EQ(Requests(mark), ExpectedLines("blf_clear.requests"));
    EXPECT_EQ(Ctl({"calls"}), "ok 1 calls: 1001 held 2001 01632960850");
    Picture(2, "cleared");
    HangUp({"1001"});
}

// A caller rings Chloe's phone (2102): her lamp shows it, the directory's menu offers Answer, and Answer
// picks the call up to the operator's phone, where it is connected at once. Before it rang, Answer was not
// offered.
TEST_F(CtSimBLFActions, AnswerPicksUpTheCallRingingAtAColleaguesPhone) {
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2102"));
    EXPECT_FALSE(DirectoryMenuOffers("CallControlBLFAnswerAction")) << "her phone is idle";
    ASSERT_EQ(Ctl({"ring", "2102", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == dcsRingingIn; }, kStepWaitMs))
        << LampCallState() << "\n"
        << SimOutput();
    ASSERT_TRUE(DirectoryMenuOffers("CallControlBLFAnswerAction"));
    Picture(3, "chloe-rings");
    const size_t mark = ReceivedCount();
    Window().Actions().Action("CallControlBLFAnswerAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_EQ(Requests(mark), ExpectedLines("blf_pickup.requests"));
    EXPECT_EQ(Ctl({"calls"}), "ok 1 calls: 1001 talking 2001 01632960850");
    EXPECT_TRUE(platform::pumpUntil([&] { return LampCallState() == 0; }, kStepWaitMs)) << LampCallState();
    Picture(4, "picked-up");
    EXPECT_FALSE(DirectoryMenuOffers("CallControlBLFAnswerAction")) << "nothing rings any more";
    HangUp({"1001"});
}

// Enter on Chloe's row (2102), or a double click on it, while a call rings at her phone picks the call up
// as Answer on the menu does: the directory's menu was never opened, so what Enter does is worked out as
// the key is pressed. Once nothing rings, the same Enter calls her.
TEST_F(CtSimBLFActions, EnterOrADoubleClickOnARingingColleaguePicksTheCallUp) {
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2102"));
    struct Case {
        const char* how;
        const char* call;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Enter", "1001", [this] { QTest::keyClick(&Directory(), Qt::Key_Return); }},
        {"double click", "1002",
         [this] {
             const QRect row =
                 Directory().visualRect(Directory().model()->index(Directory().SelectedRow(), 0));
             QTest::mouseClick(Directory().viewport(), Qt::LeftButton, {}, row.center());
             QTest::mouseDClick(Directory().viewport(), Qt::LeftButton, {}, row.center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(Ctl({"ring", "2102", "01632960850", "Ada Lovelace"}), QString("ok ") + c.call);
        ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == dcsRingingIn; }, kStepWaitMs))
            << SimOutput();
        Directory().setFocus();
        const size_t mark = ReceivedCount();
        c.act();
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
        QStringList expected = ExpectedLines("blf_pickup.requests");
        expected.replaceInStrings("call=1001", QString("call=") + c.call);
        EXPECT_EQ(Requests(mark), expected);
        HangUp({c.call});
        ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == 0; }, kStepWaitMs));
    }
    Picture(7, "answered-by-enter");
    // Nothing rings: Enter calls her.
    Directory().setFocus();
    const size_t mark = ReceivedCount();
    QTest::keyClick(&Directory(), Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    // One make-call request from the operator's extension, with no call yet, to her number.
    EXPECT_EQ(Requests(mark), QStringList{"223 call op=5 device=2001 call=-1 dial=2102"});
    for (const QString& call : Ctl({"calls"}).section(": ", 1).split("; ", Qt::SkipEmptyParts))
        Ctl({"hangup", call.section(' ', 0, 0)});
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// Chloe (2102) dragged from the directory onto the active calls: refused while her phone is idle; while a
// call rings there the drop picks it up, as Answer does.
TEST_F(CtSimBLFActions, AColleagueDroppedOnTheActiveCallsPicksUpHisRingingCall) {
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2102"));
    QAbstractItemView& current = *View("CurrentCallList");
    size_t mark = ReceivedCount();
    DragRow(Directory(), Directory().SelectedRow(), current, Middle(current));
    EXPECT_FALSE(FAccepted) << "her phone is idle";
    ASSERT_EQ(Ctl({"ring", "2102", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == dcsRingingIn; }, kStepWaitMs))
        << SimOutput();
    DragRow(Directory(), Directory().SelectedRow(), current, Middle(current));
    EXPECT_TRUE(FAccepted);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_EQ(Requests(mark), ExpectedLines("blf_pickup.requests"));
    Picture(5, "dropped-chloe");
    // With a call in hand, nothing more is picked up.
    ASSERT_EQ(Ctl({"ring", "2102", "01632960851"}), "ok 1002");
    ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == dcsRingingIn; }, kStepWaitMs));
    mark = ReceivedCount();
    DragRow(Directory(), Directory().SelectedRow(), current, Middle(current));
    EXPECT_FALSE(FAccepted) << "the operator has a call";
    EXPECT_EQ(Requests(mark), QStringList{});
    HangUp({"1001", "1002"});
}

// A queued call dragged onto Bram (2101) goes from its queue to his phone, which answers: the queue no longer
// shows it and nothing reaches the operator's line. Onto Chloe (2102), whose phone rings, it is
// refused.
TEST_F(CtSimBLFActions, AQueuedCallDroppedOnAContactIsRoutedToThatPhone) {
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2102"));
    ASSERT_EQ(Ctl({"ring", "2102", "01632960851"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return LampCallState() == dcsRingingIn; }, kStepWaitMs));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1002");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView& queued = *View("CallList");
    const int chloe = Directory().SelectedRow();
    size_t mark = ReceivedCount();
    DragRow(queued, 0, Directory(), Directory().visualRect(Directory().model()->index(chloe, 0)).center());
    EXPECT_FALSE(FAccepted) << "her phone rings already";

    // Bram Holm shares 2101 with the demo's receptionist: his row is the one dropped on.
    ASSERT_NO_FATAL_FAILURE(SelectNumber("2101"));
    const int bram = Directory().Model().RowOfContact(QStringLiteral("CON00001"));
    ASSERT_GE(bram, 0);
    Directory().SelectRow(bram);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Number()->BLFResource() && Number()->BLFResource()->IsActiveAndInService(); },
        kStepWaitMs));
    DragRow(queued, 0, Directory(), Directory().visualRect(Directory().model()->index(bram, 0)).center());
    EXPECT_TRUE(FAccepted);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    EXPECT_EQ(Requests(mark), ExpectedLines("route_queued_call.requests"));
    EXPECT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains("1002 answered 2101 01632960850"); },
                                    kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    Picture(6, "routed-to-2101");
    HangUp({"1001", "1002"});
}

} // namespace
