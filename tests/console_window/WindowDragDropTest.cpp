// Calls dragged with the mouse between the window's lists against ctsim's exchange: the drag starts when
// the pressed mouse leaves the area around the press, and the drag is then carried to its target as the
// platform would (enter, move, drop), so that every list judges it as the operator's drag. A call dropped
// on a speed dial or a call history entry goes to the entry's number; a contact dropped on the speed dials
// becomes a private speed dial.

#include "AwayContact.h"
#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"

#include "call_lists/DirectoryListView.h"
#include "call_lists/DragObjects.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/WindowDragDrop.h"
#include "console_window/WindowParkPage.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <vector>

#include <functional>

namespace {

// The window's directory lists. The list view has no meta-object of its own, so findChildren by its class
// would hand back every item view: each is looked at and the directory lists picked by their class.
std::vector<TDirectoryListView*> DirectoryLists(QWidget& window) {
    std::vector<TDirectoryListView*> lists;
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
        if (auto* list = dynamic_cast<TDirectoryListView*>(view)) lists.push_back(list);
    return lists;
}

using windowtest::kStepWaitMs;

class WindowDragDrop : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Drag-Pass-51e0b2");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password,
                                              {.InProcess = FInProcess, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        if (G_DBUserPreferences->LayoutList && !G_DBUserPreferences->LayoutList->ActiveLayout) {
            bool create = true;
            G_DBUserPreferences->LayoutList->ActivateLayout("SWLYT", create, false);
        }
        ASSERT_TRUE(
            platform::pumpUntil([&] { return ParkRow("7001") >= 0 && ParkRow("7002") >= 0; }, kStepWaitMs));
        // The drag goes where the test says, as the platform would carry it there.
        TWindowDragDrop::SetDragExecutor([this](QDrag& drag) { return Carry(drag); });
    }
    void TearDown() override {
        TWindowDragDrop::SetDragExecutor(nullptr);
        CtSimWindow::TearDown();
    }

    // Where the next drag is let go: a list and a point in its viewport.
    struct TTarget {
        QAbstractItemView* List = nullptr;
        QPoint At;
        QWidget* Widget = nullptr; // another widget than a list's rows
    };
    // What the last drag saw.
    struct TCarried {
        bool Entered = false, Accepted = false, Dropped = false;
        bool HadPicture = false;
        TDragSource Source = dsNone;
    };

    Qt::DropAction Carry(QDrag& drag) {
        FCarried = {};
        FCarried.HadPicture = !drag.pixmap().isNull();
        if (const auto* object = dynamic_cast<const TCustomDragControlObjectEX*>(drag.mimeData()))
            FCarried.Source = object->Source();
        QWidget* viewport = FTarget.Widget ? FTarget.Widget : FTarget.List->viewport();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(FTarget.At, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        FCarried.Entered = enter.isAccepted();
        if (!FCarried.Entered) return Qt::IgnoreAction;
        if (FBeforeMove) FBeforeMove();
        QDragMoveEvent move(FTarget.At, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        FCarried.Accepted = move.isAccepted();
        if (FWhileOver) FWhileOver();
        if (!FCarried.Accepted) return Qt::IgnoreAction;
        QDropEvent drop(QPointF(FTarget.At), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        FCarried.Dropped = drop.isAccepted();
        return FCarried.Dropped ? drop.dropAction() : Qt::IgnoreAction;
    }

    // Presses on the row of the list, moves the pressed mouse out of the area around the press (the drag
    // starts, and is carried to the target) and lets go.
    void DragRow(const char* from, int row, const TTarget& to) {
        QAbstractItemView* list = View(from);
        ASSERT_NE(list, nullptr) << from;
        ASSERT_GE(row, 0) << from;
        FTarget = to;
        FCarried = {};
        const QPoint press = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, press);
        // Still inside the area: no drag yet.
        Move(*list, press + QPoint(1, 1));
        ASSERT_FALSE(FCarried.Entered) << "a drag started inside the press area";
        Move(*list, press + QPoint(QApplication::startDragDistance() + 4, 0));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, press);
    }
    static void Move(QAbstractItemView& list, const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
    }
    TTarget RowOf(const char* list, int row) {
        QAbstractItemView* view = View(list);
        return {view, view->visualRect(view->model()->index(row, 0)).center()};
    }
    TTarget Inside(const char* list) {
        QAbstractItemView* view = View(list);
        return {view, QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2)};
    }

    int ParkRow(const QString& number) {
        const TParkDevicesModel& parks = Panels().ParkDevices();
        for (int row = 0; row < parks.rowCount(); ++row)
            if (parks.DetailsAt(row)->Caption.contains(number)) return row;
        return -1;
    }
    bool ParkHoldsCall(const QString& number) {
        const int row = ParkRow(number);
        return row >= 0 && Panels().ParkDevices().DetailsAt(row)->HasCall;
    }
    QString Counts() {
        return QStringLiteral("queued %1, current %2, in progress %3")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(Panels().CurrentCalls().rowCount())
            .arg(Panels().CallProgress().rowCount());
    }
    bool CountsBecome(const char* counts) {
        return platform::pumpUntil([&] { return Counts() == QLatin1String(counts); }, kStepWaitMs);
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("drag-") + name));
    }

    // ctsim runs in the test's process (the test speaks for the CT server).
    bool FInProcess = false;
    TTarget FTarget;
    TCarried FCarried;
    // Runs while the drag is over its target, before it moves there.
    std::function<void()> FBeforeMove;
    // Runs while the drag rests over its target.
    std::function<void()> FWhileOver;
};

TEST_F(WindowDragDrop, CallsDraggedOntoParkDevicesHeldCallsAndBack) {
    const QString talking = QStringLiteral("1001 talking ") + FLogin.Extension();
    // A caller in Sales, dragged from the queued calls onto the active calls: answered.
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
    EXPECT_EQ(FCarried.Source, dsQueuedCalls);
    EXPECT_TRUE(FCarried.Dropped);
    EXPECT_TRUE(FCarried.HadPicture) << "the operator's preference shows the dragged row";
    ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString();
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains(talking); }, kStepWaitMs));
    Picture("01-answered-by-drag");

    // The talking call onto the free park device 7001: parked there.
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, RowOf("ParkedDevicesList", ParkRow("7001"))));
    EXPECT_EQ(FCarried.Source, dsCurrentCalls);
    EXPECT_TRUE(FCarried.Dropped);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return ParkHoldsCall("7001") && Counts() == "queued 0, current 0, in progress 0"; },
        kStepWaitMs))
        << Counts().toStdString() << SimOutput();
    Picture("02-parked-by-drag");
    // The devices stand in columns, the free one as high as the one holding the call, and a press on the
    // parked call's row takes that device.
    {
        auto* list = dynamic_cast<TColWidthChangeListBox*>(View("ParkedDevicesList"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->MultiColumns() && list->Columns() >= 2);
        const QRect busy = list->visualRect(list->model()->index(ParkRow("7001"), 0));
        const QRect free = list->visualRect(list->model()->index(ParkRow("7002"), 0));
        EXPECT_EQ(busy.height(), free.height());
        EXPECT_EQ(list->indexAt(busy.center()).row(), ParkRow("7001"));
    }
    // Resting on the busy device shows who the call is from; the free one shows no hint.
    const TParkDevicesModel& parks = Panels().ParkDevices();
    const QString hint = parks.data(parks.index(ParkRow("7001")), Qt::ToolTipRole).toString();
    EXPECT_TRUE(hint.contains("01632960850")) << hint.toStdString();
    EXPECT_FALSE(parks.data(parks.index(ParkRow("7002")), Qt::ToolTipRole).isValid());

    // The parked call dragged back onto the active calls: taken back from the park device.
    ASSERT_NO_FATAL_FAILURE(DragRow("ParkedDevicesList", ParkRow("7001"), Inside("CurrentCallList")));
    EXPECT_EQ(FCarried.Source, dsParkDevices);
    EXPECT_TRUE(FCarried.Dropped);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return !ParkHoldsCall("7001") && Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << Counts().toStdString() << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains(talking); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    Picture("03-retrieved-from-park-by-drag");

    // While the call talks, the free park device 7002 cannot give a call back: the drop is refused.
    ASSERT_NO_FATAL_FAILURE(DragRow("ParkedDevicesList", ParkRow("7002"), Inside("CurrentCallList")));
    EXPECT_TRUE(FCarried.Entered);
    EXPECT_FALSE(FCarried.Accepted);
    EXPECT_EQ(Panels().CurrentCalls().rowCount(), 1);

    // The talking call onto the held calls: held in the service queue.
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, Inside("CallProgressListView")));
    EXPECT_TRUE(FCarried.Dropped);
    ASSERT_TRUE(CountsBecome("queued 0, current 0, in progress 1")) << Counts().toStdString() << SimOutput();
    Picture("04-held-by-drag");

    // A held call cannot be held again: dragged onto its own list it is refused.
    ASSERT_NO_FATAL_FAILURE(DragRow("CallProgressListView", 0, Inside("CallProgressListView")));
    EXPECT_FALSE(FCarried.Accepted);

    // The held call dragged onto the active calls: taken back.
    ASSERT_NO_FATAL_FAILURE(DragRow("CallProgressListView", 0, Inside("CurrentCallList")));
    EXPECT_EQ(FCarried.Source, dsCallProgress);
    EXPECT_TRUE(FCarried.Dropped);
    ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString() << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains(talking); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    Picture("05-retrieved-by-drag");
}

// Without the operator's drag picture the drag carries no picture of the row; a press without a row
// chosen, or a move with the button up, starts no drag.
TEST_F(WindowDragDrop, NoPictureWhenNotWantedAndNoDragWithoutAPress) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960851", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    FTarget = Inside("CurrentCallList");
    // A move with the button up over a chosen row: nothing.
    queued->setCurrentIndex(queued->model()->index(0, 0));
    QMouseEvent hover(QEvent::MouseMove, QPointF(40, 10),
                      QPointF(queued->viewport()->mapToGlobal(QPoint(40, 10))), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(queued->viewport(), &hover);
    EXPECT_FALSE(FCarried.Entered);

    G_DBUserPreferences->DisplayDragImage = false;
    ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
    EXPECT_TRUE(FCarried.Dropped);
    EXPECT_FALSE(FCarried.HadPicture);
    G_DBUserPreferences->DisplayDragImage = true;
    ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString();
}

// A queued call that goes while it is dragged ends the drag: nothing is answered when it is let go.
TEST_F(WindowDragDrop, AQueuedCallThatGoesWhileDraggedEndsTheDrag) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960854", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960855", "Alan Turing"}), QString("ok 1002"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 2; }, kStepWaitMs));
    int dragged = -1;
    FBeforeMove = [&] {
        dragged = Panels().QueuedCalls().CallIDAt(0);
        Ctl({"hangup", QString::number(dragged)});
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        EXPECT_TRUE(Panels().ParkPage().DragDrop().Cancelled()) << "the call's going did not end the drag";
    };
    ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
    FBeforeMove = nullptr;
    EXPECT_TRUE(FCarried.Entered);
    EXPECT_FALSE(FCarried.Accepted) << "the drag of call " << dragged << " went on";
    // The other caller still waits; nobody was answered.
    EXPECT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 1, current 0, in progress 0"; }, 500))
        << Counts().toStdString();
    // A new drag of the caller left works again.
    ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
    EXPECT_TRUE(FCarried.Dropped);
    ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString();
}

// Resting on another directory tab during a drag opens it; after the drag the tab it began on comes back
// only when the operator wants it so.
TEST_F(WindowDragDrop, RestingOnAnotherDirectoryTabOpensIt) {
    auto* pages = qobject_cast<QTabWidget*>(Window().Part(QStringLiteral("DirectoryPageControl")));
    ASSERT_NE(pages, nullptr);
    // Beside the first tab, before the tab that makes a new personal group (always last).
    pages->insertTab(1, new QWidget, QStringLiteral("Second"));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960856", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QTabBar* tabs = pages->tabBar();
    for (const bool reselect : {false, true}) {
        pages->setCurrentIndex(0);
        QelStartupCfg->AfterDragDropReselectOriginalDirectory = reselect;
        bool opened = false;
        FWhileOver = [&] {
            opened = platform::pumpUntil([&] { return pages->currentIndex() == 1; }, kStepWaitMs);
        };
        TTarget tab;
        tab.Widget = tabs;
        tab.At = tabs->tabRect(1).center();
        ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, tab));
        FWhileOver = nullptr;
        EXPECT_TRUE(opened) << "reselect " << reselect;
        EXPECT_FALSE(FCarried.Dropped) << "the tabs take no drop";
        EXPECT_EQ(pages->currentIndex(), reselect ? 0 : 1) << "reselect " << reselect;
    }
    QelStartupCfg->AfterDragDropReselectOriginalDirectory = false;
    pages->setCurrentIndex(0);
    pages->removeTab(1);
}

// The directory's rows take part in the drags: a contact dragged onto the active calls is refused while
// its phone does not ring, and a talking inbound call dragged onto a contact is refused (only an outbound
// or held call goes to a contact by drag).
TEST_F(WindowDragDrop, DirectoryDragsFollowTheDropRules) {
    TDirectoryListView* directory = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (TDirectoryListView* list : DirectoryLists(Window()))
                if (list->isVisible() && list->model()->rowCount() > 4) directory = list;
            return directory != nullptr;
        },
        kStepWaitMs));
    // The contact's row in view, however much of the list the window's bars leave.
    directory->scrollTo(directory->model()->index(4, 0));
    QCoreApplication::processEvents();
    const QPoint contact = directory->visualRect(directory->model()->index(4, 0)).center();
    ASSERT_TRUE(directory->viewport()->rect().contains(contact));
    // Pressed on the contact and dragged out of the press area onto the active calls.
    FTarget = Inside("CurrentCallList");
    QTest::mousePress(directory->viewport(), Qt::LeftButton, {}, contact);
    Move(*directory, contact + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(directory->viewport(), Qt::LeftButton, {}, contact);
    EXPECT_EQ(FCarried.Source, dsDirectory);
    EXPECT_FALSE(FCarried.Accepted) << "the contact's phone does not ring";

    ASSERT_EQ(Ctl({"call", "Sales", "01632960853", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
    ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString();
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, {directory, contact}));
    EXPECT_EQ(FCarried.Source, dsCurrentCalls);
    EXPECT_TRUE(FCarried.Entered);
    EXPECT_FALSE(FCarried.Accepted);
    EXPECT_EQ(directory->SelectedRow(), 4) << "the row under the mouse is chosen";
    EXPECT_EQ(Counts(), "queued 0, current 1, in progress 0");
}

class WindowDragDropInProcess : public WindowDragDrop {
protected:
    WindowDragDropInProcess() { FInProcess = true; }
};

// A talking call dropped on a contact goes to it as a double click on the row sends it: with the
// operator's preference, a blind transfer. The contact is away, so the drop stops at the presence warning,
// at once and before anything is dialled; when the operator goes on from the window the call is sent.
TEST_F(WindowDragDropInProcess, ACallDroppedOnAnAwayContactStopsAtThePresenceWarning) {
    // The directory's colleague on 2101.
    TDirectoryListView* directory = nullptr;
    int row = -1;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (TDirectoryListView* list : DirectoryLists(Window())) {
                if (!list->isVisible()) continue;
                for (int r = 0; r < list->Model().rowCount(); ++r) {
                    const TPhoneDisplayObject* number = list->Model().NumberAt(r);
                    if (number && number->Number().trimmed() == "2101" && list->Model().ContactAt(r)) {
                        directory = list;
                        row = r;
                        return true;
                    }
                }
            }
            return false;
        },
        kStepWaitMs));
    G_DBUserPreferences->PerformBlindXFerOnDragDrop = true;
    TCustomContactRepository* away = directory->Model().ContactAt(row);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *away));
    directory->scrollTo(directory->model()->index(row, 0), QAbstractItemView::PositionAtCenter);

    // The operator calls Zeno Holm (2151), who answers.
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "2151");
    QTest::keyClick(dialBox, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    const QString before = Ctl({"calls"});

    ASSERT_NO_FATAL_FAILURE(
        DragRow("CurrentCallList", 0,
                {directory, directory->visualRect(directory->model()->index(row, 0)).center()}));
    EXPECT_TRUE(FCarried.Dropped);
    EXPECT_EQ(directory->SelectedRow(), row);
    // The transfer stops at the warning: nothing dialled.
    TPresenceSetWarningForm* warning = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            warning = Window().findChild<TPresenceSetWarningForm*>(QStringLiteral("PresenceSetWarningForm"));
            return warning && warning->isVisible();
        },
        kStepWaitMs));
    ASSERT_NE(warning->Contact(), nullptr);
    EXPECT_TRUE(windowtest::AwayForTheOperator(*warning->Contact()));
    EXPECT_EQ(Ctl({"calls"}), before);
    Picture("06-presence-warning-on-drop");

    // Blind transfer from the window: it closes and the call goes to the contact's phone.
    QAction* blind = Window().Actions().Action("BlindTransferAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return blind->isEnabled(); }, kStepWaitMs));
    blind->trigger();
    EXPECT_TRUE(platform::pumpUntil([&] { return !warning->isVisible(); }, kStepWaitMs));
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains("2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString() << " " << Lists().toStdString();
    EXPECT_TRUE(CountsBecome("queued 0, current 0, in progress 0")) << Counts().toStdString();
}

TEST_F(WindowDragDrop, ACallDroppedOnASpeedDialOrAHistoryEntryGoesToItsNumber) {
    QAbstractItemView* history = &Window().CallHistory().View();
    const auto row = [&](const char* list, const QString& number) {
        QAbstractItemView* view = QLatin1String(list) == "CallHistoryList" ? history : View(list);
        for (int r = 0; r < view->model()->rowCount(); ++r)
            for (int column = 0; column < view->model()->columnCount(); ++column)
                if (view->model()->index(r, column).data().toString() == number ||
                    view->model()->index(r, column).data(Qt::UserRole + 1).toString() == number)
                    return r;
        return -1;
    };
    const auto hangUpAll = [&] {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        return CountsBecome("queued 0, current 0, in progress 0");
    };
    const auto answer = [&](const char* number) {
        ASSERT_TRUE(Ctl({"call", "Sales", number, "Caller"}).startsWith("ok"));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(DragRow("CallList", 0, Inside("CurrentCallList")));
        ASSERT_TRUE(CountsBecome("queued 0, current 1, in progress 0")) << Counts().toStdString();
    };
    ASSERT_TRUE(
        platform::pumpUntil([&] { return row("SpeedDialListView", "01632960002") >= 0; }, kStepWaitMs));

    // A ringing call is not taken; a talking one is, over a row only, and goes to the speed dial's number.
    ASSERT_NO_FATAL_FAILURE(answer("01632960861"));
    QAbstractItemView* speedDials = View("SpeedDialListView");
    ASSERT_NO_FATAL_FAILURE(DragRow(
        "CurrentCallList", 0,
        {speedDials, QPoint(speedDials->viewport()->width() / 2, speedDials->viewport()->height() - 2)}));
    EXPECT_TRUE(FCarried.Entered);
    EXPECT_FALSE(FCarried.Accepted) << "no row under the mouse";
    ASSERT_NO_FATAL_FAILURE(
        DragRow("CurrentCallList", 0, RowOf("SpeedDialListView", row("SpeedDialListView", "01632960002"))));
    EXPECT_TRUE(FCarried.Dropped);
    // As a double click on the row: the caller is held and the speed dial's number called.
    ASSERT_TRUE(CountsBecome("queued 0, current 2, in progress 0")) << Counts().toStdString();
    EXPECT_TRUE(Ctl({"calls"}).contains("held 2001 01632960861")) << Ctl({"calls"}).toStdString();
    Picture("speed-dial-drop");
    ASSERT_TRUE(hangUpAll()) << Counts().toStdString();

    // The call to the speed dial is in the history now; another caller dropped on it is held and the
    // entry's number called.
    ASSERT_TRUE(platform::pumpUntil([&] { return row("CallHistoryList", "01632960002") >= 0; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(answer("01632960862"));
    const int entry = row("CallHistoryList", "01632960002");
    ASSERT_NO_FATAL_FAILURE(DragRow(
        "CurrentCallList", 0, {history, history->visualRect(history->model()->index(entry, 0)).center()}));
    EXPECT_TRUE(FCarried.Dropped);
    EXPECT_EQ(history->currentIndex().row(), entry) << "the row under the mouse is chosen";
    ASSERT_TRUE(CountsBecome("queued 0, current 2, in progress 0")) << Counts().toStdString();
    EXPECT_TRUE(Ctl({"calls"}).contains("held 2001 01632960862")) << Ctl({"calls"}).toStdString();
    Picture("history-drop");
    ASSERT_TRUE(hangUpAll()) << Counts().toStdString();
}

TEST_F(WindowDragDrop, AContactDroppedOnTheSpeedDialsBecomesAPrivateSpeedDialOnce) {
    TDirectoryListView* directory = nullptr;
    int contactRow = -1;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (TDirectoryListView* list : DirectoryLists(Window()))
                if (list->isVisible())
                    for (int row = 0; row < list->model()->rowCount(); ++row)
                        if (list->Model().ContactAt(row) && list->Model().NumberAt(row) &&
                            !list->Model().NumberAt(row)->Number().isEmpty()) {
                            directory = list;
                            contactRow = row;
                            return true;
                        }
            return false;
        },
        kStepWaitMs));
    QAbstractItemView* speedDials = View("SpeedDialListView");
    ASSERT_TRUE(platform::pumpUntil([&] { return speedDials->model()->rowCount() == 2; }, kStepWaitMs));
    const TCustomContactRepository* contact = directory->Model().ContactAt(contactRow);
    const QString name = contact->FullName().isEmpty() ? contact->Field(cfCompany) : contact->FullName();
    const QString number = directory->Model().NumberAt(contactRow)->Number().trimmed();
    const QPoint from = directory->visualRect(directory->model()->index(contactRow, 0)).center();
    const auto dragContact = [&] {
        FTarget = Inside("SpeedDialListView");
        directory->SelectRow(contactRow);
        QTest::mousePress(directory->viewport(), Qt::LeftButton, {}, from);
        Move(*directory, from + QPoint(QApplication::startDragDistance() + 4, 0));
        QTest::mouseRelease(directory->viewport(), Qt::LeftButton, {}, from);
    };
    const auto listed = [&] {
        for (int row = 0; row < speedDials->model()->rowCount(); ++row)
            if (speedDials->model()->index(row, 3).data().toString() == number &&
                speedDials->model()->index(row, 1).data().toString() == name)
                return true;
        return false;
    };

    // Confirmed, the contact's number becomes the operator's private speed dial under its name.
    {
        windowtest::TBoxAnswerer yes(QMessageBox::Yes);
        dragContact();
        EXPECT_EQ(FCarried.Source, dsDirectory);
        EXPECT_TRUE(FCarried.Dropped);
        EXPECT_EQ(yes.Texts,
                  QStringList{"You are about to create a new private speed dial that, if you continue, "
                              "can only be viewed by you.\r\n\r\nAre you sure you want to continue?"});
    }
    ASSERT_TRUE(platform::pumpUntil(listed, kStepWaitMs))
        << name.toStdString() << " " << number.toStdString();
    EXPECT_EQ(speedDials->model()->rowCount(), 3);
    Picture("contact-speed-dial");

    // The same number again is refused before anything is asked or sent.
    {
        windowtest::TBoxAnswerer ok(QMessageBox::Ok);
        dragContact();
        EXPECT_EQ(ok.Texts, QStringList{"This speed dial number is already being used."});
    }
    EXPECT_EQ(speedDials->model()->rowCount(), 3);
}

} // namespace
