// Calls parked through the window against ctsim's exchange run in this process, so that what each step
// sends is compared with hand-written lines (park_*.requests): a talking call parked on a free park device
// by Park Call, by Blind Transfer to the device and by a double click on it, each ending on the device in
// the exchange and in the park list; and a drag and drop walk over the park list, step by step.
// Pictures are saved in test-screens/ (parkrequests-<name>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallPanels.h"
#include "console_window/WindowDragDrop.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/ServiceRegistry.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <map>

namespace {

using windowtest::kStepWaitMs;

constexpr uint16_t kParkRequestsCompletion = 123;

// The steps of a hand-written request file: "@ name" starts a step, the lines up to the next one are what
// that step sends; comments (#) and blank lines are left out.
std::map<QString, QStringList> ParkRequestsSteps(const QString& name) {
    QFile file(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::map<QString, QStringList> steps;
    QString step;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith(QLatin1String("@ "))) {
            step = line.mid(2).trimmed();
            steps[step];
        } else {
            steps[step] << line;
        }
    }
    return steps;
}

class ParkRequestsWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("ParkRq-Pass-3e81d6");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 60000), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // Until the stored layouts come with the docking layer, the single-window layout with its park
        // area is made active here, as the login will do.
        if (G_DBUserPreferences->LayoutList && !G_DBUserPreferences->LayoutList->ActiveLayout) {
            bool create = true;
            G_DBUserPreferences->LayoutList->ActivateLayout("SWLYT", create, false);
        }
        ASSERT_TRUE(G_DBUserPreferences->GetViewParkDevices());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return ParkRow("7001") >= 0 && ParkRow("7002") >= 0; }, kStepWaitMs));
        TWindowDragDrop::SetDragExecutor([this](QDrag& drag) { return Carry(drag); });
    }
    // The callers still there hang up and leave the lists before the logout, which would refuse them.
    void TearDown() override {
        TWindowDragDrop::SetDragExecutor(nullptr);
        if (FSession) {
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests and call data the server received since the mark, one line each.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i) {
            const QByteArray& bytes = received[i];
            const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
            if (type == kParkRequestsCompletion) {
                const auto r = requestlines::Decode<TCallRecord>(bytes);
                lines << QString("123 complete queue=%1 call=%2 type=%3 to=%4")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device);
                continue;
            }
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kMoveCall, requestlines::kParkCall,
                  requestlines::kAcceptQueueCall, requestlines::kAttachQueuedData, requestlines::kDeviceBatch,
                  requestlines::kDeleteData})
                if (type == wanted) lines << requestlines::DescribeRequests({bytes});
        }
        return lines;
    }
    // Waits until the requests since the mark are as many as expected and compares them.
    void ExpectRequests(size_t mark, const QStringList& expected, const QString& step) {
        platform::pumpUntil([&] { return Requests(mark).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark).join('\n').toStdString(), expected.join('\n').toStdString())
            << step.toStdString();
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("parkrequests-") + name));
    }

    int ParkRow(const QString& number) {
        const TParkDevicesModel& parks = Panels().ParkDevices();
        for (int row = 0; row < parks.rowCount(); ++row)
            if (parks.DetailsAt(row)->Caption.contains(number)) return row;
        return -1;
    }
    // The device's state as the park list has it: "free", "mine" (parked by this operator) or "other".
    QString ParkState(const QString& number) {
        const int row = ParkRow(number);
        if (row < 0) return QStringLiteral("not listed");
        const TParkDevice* device = Panels().ParkDevices().DeviceAt(row);
        if (!device) return QStringLiteral("no device");
        if (device->IsState(pdsFree)) return QStringLiteral("free");
        return device->IsState(pdsInUseByMe) ? QStringLiteral("mine") : QStringLiteral("other");
    }
    // The exchange's line for the call, "<id> <state> <where> <cli>".
    QString ExchangeCall(int32_t callID) {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            if (call.section(' ', 0, 0) == QString::number(callID)) return call;
        return QString();
    }
    void ClickRow(const char* list, int row, bool twice = false) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr) << list;
        ASSERT_GE(row, 0) << list;
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A caller waits in Sales and is answered with a double click; the call is selected.
    void AnswerCaller(const char* cli, int32_t callID) {
        ASSERT_EQ(Ctl({"call", "Sales", cli, "Ada Lovelace"}), QStringLiteral("ok %1").arg(callID));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow("CallList", 0, true);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        ClickRow("CurrentCallList", 0);
    }
    // The operator clicks the number's row in the shown directory tab; withLamp: once the row has its
    // phone's lamp (a status update pass has looked at it), so that what is sent for it names the device.
    void ChooseInDirectory(const QString& number, bool withLamp = false) {
        TDirectoryListView* directory = nullptr;
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
                    if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                        for (int r = 0; r < list->model()->rowCount(); ++r)
                            if (const TPhoneDisplayObject* phone = list->Model().NumberAt(r);
                                phone && phone->Number() == number) {
                                directory = list;
                                row = r;
                                return true;
                            }
                return false;
            },
            kStepWaitMs))
            << number.toStdString();
        directory->scrollTo(directory->model()->index(row, 0));
        QTest::mouseClick(directory->viewport(), Qt::LeftButton, {},
                          directory->visualRect(directory->model()->index(row, 0)).center());
        if (withLamp)
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    const TPhoneDisplayObject* phone =
                        row < directory->model()->rowCount() ? directory->Model().NumberAt(row) : nullptr;
                    return phone && phone->Number() == number && phone->BLFResource();
                },
                kStepWaitMs))
                << number.toStdString() << " has no lamp";
    }
    // The call waits on the device in the exchange and the park list shows it there as the operator's.
    void ExpectParked(int32_t callID, const QString& number) {
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return ExchangeCall(callID).startsWith(
                    QStringLiteral("%1 parked %2").arg(callID).arg(number));
            },
            kStepWaitMs))
            << Ctl({"calls"}).toStdString();
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                const int row = ParkRow(number);
                return ParkState(number) == "mine" && Panels().ParkDevices().DetailsAt(row)->HasCall;
            },
            kStepWaitMs))
            << ParkState(number).toStdString();
        EXPECT_EQ(Panels().CurrentCalls().rowCount(), 0);
    }

    // Drags: the press on a row, the move out of the press area (the drag starts and is carried to the
    // target as the platform would: enter, move, drop) and the release.
    struct TParkTarget {
        QAbstractItemView* List = nullptr;
        QPoint At;
    };
    Qt::DropAction Carry(QDrag& drag) {
        FDropped = false;
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        if (FVia.List) {
            // On its way the drag passes over another row.
            QDragEnterEvent enter(FVia.At, actions, drag.mimeData(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(FVia.List->viewport(), &enter);
            QDragMoveEvent move(FVia.At, actions, drag.mimeData(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(FVia.List->viewport(), &move);
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(FVia.List->viewport(), &leave);
        }
        QWidget* viewport = FTarget.List->viewport();
        QDragEnterEvent enter(FTarget.At, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDragMoveEvent move(FTarget.At, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        if (!move.isAccepted()) return Qt::IgnoreAction;
        QDropEvent drop(QPointF(FTarget.At), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        FDropped = drop.isAccepted();
        return FDropped ? drop.dropAction() : Qt::IgnoreAction;
    }
    void DragRow(const char* from, int row, const TParkTarget& to) { DragRow(from, row, to, TParkTarget()); }
    void DragRow(const char* from, int row, const TParkTarget& to, const TParkTarget& via) {
        QAbstractItemView* list = View(from);
        ASSERT_NE(list, nullptr) << from;
        ASSERT_GE(row, 0) << from;
        FTarget = to;
        FVia = via;
        FDropped = false;
        const QPoint press = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, press);
        const QPoint away = press + QPoint(QApplication::startDragDistance() + 4, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(away), QPointF(list->viewport()->mapToGlobal(away)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, press);
    }
    TParkTarget ParkRowTarget(const QString& number) {
        QAbstractItemView* view = View("ParkedDevicesList");
        return {view, view->visualRect(view->model()->index(ParkRow(number), 0)).center()};
    }
    TParkTarget InsideList(const char* list) {
        QAbstractItemView* view = View(list);
        return {view, QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2)};
    }

    TParkTarget FTarget, FVia;
    bool FDropped = false;
};

// Each way of parking a talking call on a free device ends with the call waiting on that device, in the
// exchange and in the park list as the operator's own. Park Call asks the server to park it there; the
// transfers dial the device's number through the operator's service queue, from which the console
// completes the transfer to the device.
TEST_F(ParkRequestsWindow, ATalkingCallParkedOnAFreeDeviceWaitsThere) {
    const std::map<QString, QStringList> expected = ParkRequestsSteps("park_free_device.requests");
    struct Case {
        const char* Step; // the step of the expected file
        const char* Device;
        std::function<void()> Park;
    };
    const auto run = [&](const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    };
    const Case cases[] = {
        {"park action", "7001",
         [&] {
             ClickRow("ParkedDevicesList", ParkRow("7001"));
             run("CallControlParkAction");
         }},
        {"blind transfer to park", "7002",
         [&] {
             ClickRow("ParkedDevicesList", ParkRow("7002"));
             run("BlindTransferToParkAction");
         }},
        {"double click on the free device", "7001",
         [&] {
             // Blind, as the operator prefers for drag and drop.
             G_DBUserPreferences->PerformBlindXFerOnDragDrop = true;
             ClickRow("ParkedDevicesList", ParkRow("7001"), true);
         }},
    };
    int32_t callID = 1001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        ASSERT_EQ(expected.count(c.Step), 1u) << c.Step;
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", callID));
        const size_t mark = ReceivedCount();
        ASSERT_NO_FATAL_FAILURE(c.Park());
        ExpectRequests(mark, expected.at(c.Step), c.Step);
        ExpectParked(callID, c.Device);
        Picture(QString::fromLatin1(c.Step).replace(' ', '-'));
        // The caller hangs up; the device is free for the next case.
        ASSERT_TRUE(Ctl({"hangup", QString::number(callID)}).startsWith("ok"));
        ASSERT_TRUE(platform::pumpUntil([&] { return ParkState(c.Device) == "free"; }, kStepWaitMs))
            << ParkState(c.Device).toStdString();
        ++callID;
    }
}

// Whom a call is parked for, as its data tells the server: the colleague chosen in the directory, else
// the owner of the number the call is for (the call's contact reference goes with it either way).
TEST_F(ParkRequestsWindow, ParkCallTellsWhomTheCallIsFor) {
    const std::map<QString, QStringList> expected = ParkRequestsSteps("park_for_contact.requests");
    const auto step = [&](const char* name) {
        EXPECT_EQ(expected.count(name), 1u) << name;
        return expected.count(name) ? expected.at(name) : QStringList();
    };
    const auto park = [&] {
        ClickRow("ParkedDevicesList", ParkRow("7001"));
        QAction* action = Window().Actions().Action("CallControlParkAction");
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs));
        action->trigger();
    };

    // Nobody chosen: the call is for 2101, whose owner the directory finds.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", 1001));
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    TLocalCall* call = extension ? extension->FindCall(1001) : nullptr;
    ASSERT_NE(call, nullptr);
    call->CallForExt = QStringLiteral("2101");
    // Until the presence server has reported her, the presence warning stops the park, as it should.
    ASSERT_TRUE(platform::pumpUntil([&] { return windowtest::CallableWithoutWarning(Window(), "2101"); },
                                    kStepWaitMs));
    size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(park());
    ExpectRequests(mark, step("for the owner of the call's number"), "for the owner of the call's number");
    ExpectParked(1001, "7001");
    ASSERT_TRUE(Ctl({"hangup", "1001"}).startsWith("ok"));
    ASSERT_TRUE(platform::pumpUntil([&] { return ParkState("7001") == "free"; }, kStepWaitMs));

    // The colleague on 2102 chosen in the directory: the call is parked for her.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", 1002));
    ASSERT_NO_FATAL_FAILURE(ChooseInDirectory("2102"));
    ASSERT_TRUE(platform::pumpUntil([&] { return windowtest::CallableWithoutWarning(Window(), "2102"); },
                                    kStepWaitMs));
    ClickRow("CurrentCallList", 0);
    mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(park());
    ExpectRequests(mark, step("for the chosen colleague"), "for the chosen colleague");
    ExpectParked(1002, "7001");
    Picture("parked-for-the-chosen-colleague");
}

// Drag and drop over the park list, step by step: a talking call dropped on a free device is parked there;
// a second one dropped on that busy device is not parked (it goes on the next free one by its own drop);
// a parked call dragged back onto the active calls comes back to the operator's phone.
TEST_F(ParkRequestsWindow, EachDragOntoTheParkListSendsItsOwnRequests) {
    const std::map<QString, QStringList> expected = ParkRequestsSteps("park_drag_steps.requests");
    const auto step = [&](const char* name) {
        EXPECT_EQ(expected.count(name), 1u) << name;
        return expected.count(name) ? expected.at(name) : QStringList();
    };

    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", 1001));
    size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, ParkRowTarget("7001")));
    EXPECT_TRUE(FDropped);
    ExpectRequests(mark, step("drop on free 7001"), "drop on free 7001");
    ExpectParked(1001, "7001");
    Picture("drag-1-parked-on-7001");

    // On the busy device the drop parks nothing: the requests after the mark are those of the next drop.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", 1002));
    mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, ParkRowTarget("7001")));
    EXPECT_EQ(ExchangeCall(1002), "1002 talking 2001 01632960851");
    EXPECT_EQ(ExchangeCall(1001), "1001 parked 7001 01632960850");
    ASSERT_NO_FATAL_FAILURE(DragRow("CurrentCallList", 0, ParkRowTarget("7002")));
    EXPECT_TRUE(FDropped);
    ExpectRequests(mark, step("drop on free 7002"), "drop on busy 7001, then on free 7002");
    ExpectParked(1002, "7002");
    Picture("drag-2-parked-on-7002");

    // The call parked on 7001 dragged back onto the active calls, passing over 7002 on the way: the call
    // of the device dragged comes back, not that of the row passed.
    mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(
        DragRow("ParkedDevicesList", ParkRow("7001"), InsideList("CurrentCallList"), ParkRowTarget("7002")));
    EXPECT_TRUE(FDropped);
    ExpectRequests(mark, step("drag 7001 back"), "drag 7001 back");
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return ExchangeCall(1001) == "1001 talking 2001 01632960850" && ParkState("7001") == "free"; },
        kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    EXPECT_EQ(ParkState("7002"), "mine");
    Picture("drag-3-taken-back-from-7001");
}

// Hold With Notes and Park With Notes take whom the call is for as Hold and Park do: the colleague chosen
// in the directory is named in the notes window, and the call's data tells the server her number, name and
// number reference with the notes (the park her contact reference too).
TEST_F(ParkRequestsWindow, HoldAndParkWithNotesTellWhomTheCallIsFor) {
    const std::map<QString, QStringList> expected = ParkRequestsSteps("notes_for_contact.requests");
    const struct {
        const char* Step;
        const char* Action;
        const char* Title;
        bool Parks; // on the free device 7001, else held
    } cases[] = {
        {"hold with notes", "CallControlHoldWithNotesAction", "Hold Call - [Chloe Okafor (2102)]", false},
        {"park with notes", "CallControlParkWithNotesAction", "Park Call - [Chloe Okafor (2102)]", true},
    };
    int32_t callID = 1001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Step);
        ASSERT_EQ(expected.count(c.Step), 1u) << c.Step;
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", callID));
        ASSERT_NO_FATAL_FAILURE(ChooseInDirectory("2102", true));
        ClickRow("CurrentCallList", 0);
        if (c.Parks) ClickRow("ParkedDevicesList", ParkRow("7001"));
        QAction* action = Window().Actions().Action(c.Action);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << c.Action;
        const size_t mark = ReceivedCount();
        QString title;
        {
            const windowtest::TDriver driver([&] {
                auto* form = dynamic_cast<THoldForm*>(QApplication::activeModalWidget());
                if (!form || !title.isEmpty()) return;
                title = form->windowTitle();
                QTest::keyClicks(form->findChild<QPlainTextEdit*>("HeldNotes"), "Back at three");
                testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("parkrequests-notes-") +
                                                QString::fromLatin1(c.Step).replace(' ', '-'));
                form->findChild<QPushButton*>("OkBtn")->click();
            });
            action->trigger();
            ExpectRequests(mark, expected.at(c.Step), c.Step);
        }
        EXPECT_EQ(title.toStdString(), c.Title);
        if (c.Parks) {
            ExpectParked(callID, "7001");
        } else {
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return Panels().CurrentCalls().rowCount() == 0 && Panels().CallProgress().rowCount() == 1;
                },
                kStepWaitMs));
        }
        ASSERT_TRUE(Ctl({"hangup", QString::number(callID)}).startsWith("ok"));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Panels().CallProgress().rowCount() == 0 && ParkState("7001") == "free"; },
            kStepWaitMs));
        ++callID;
    }
}

// A colleague away for the operator, chosen in the directory: Hold With Notes and Park With Notes bring up
// her presence window first, and neither the notes window nor any request follows; the call stays.
TEST_F(ParkRequestsWindow, WithNotesAnAwayColleagueIsWarnedAboutFirst) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *alice));
    TWindowPresenceWarning* warning = nullptr;
    for (QObject* child : Window().children())
        if (auto* hook = dynamic_cast<TWindowPresenceWarning*>(child)) warning = hook;
    ASSERT_NE(warning, nullptr);
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", 1001));
    for (const char* name : {"CallControlHoldWithNotesAction", "CallControlParkWithNotesAction"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(ChooseInDirectory("2101"));
        ClickRow("CurrentCallList", 0);
        QAction* action = Window().Actions().Action(name);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs));
        const size_t mark = ReceivedCount();
        bool notesShown = false;
        TPresenceSetWarningForm* form = nullptr;
        {
            const windowtest::TDriver driver([&] {
                if (auto* notes = dynamic_cast<THoldForm*>(QApplication::activeModalWidget())) {
                    notesShown = true;
                    notes->reject();
                }
            });
            action->trigger();
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    form = warning->Form();
                    return form && form->isVisible();
                },
                kStepWaitMs));
            EXPECT_EQ(form->Contact(), alice);
            EXPECT_TRUE(testsupport::SaveTestScreen(*form,
                                                    testsupport::BuildPath(QStringLiteral("test-screens")),
                                                    QStringLiteral("parkrequests-notes-warned-") + name));
            form->reject();
            ASSERT_TRUE(platform::pumpUntil([&] { return !form->isVisible(); }, kStepWaitMs));
        }
        EXPECT_FALSE(notesShown);
        EXPECT_EQ(Requests(mark), QStringList());
        EXPECT_EQ(Lists(), "queued 0, current [talking], in progress 0");
    }
}

// The operator goes on with Park With Notes from the tool bar of the away colleague's presence window: the
// notes window follows and the call is parked for her without the warning coming up again after the notes.
// The answer was for that act alone: Park With Notes for the next call warns again.
TEST_F(ParkRequestsWindow, GoingOnFromThePresenceWindowIsNotAskedAgainWithinTheAct) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *alice));
    TWindowPresenceWarning* warning = nullptr;
    for (QObject* child : Window().children())
        if (auto* hook = dynamic_cast<TWindowPresenceWarning*>(child)) warning = hook;
    ASSERT_NE(warning, nullptr);
    QAction* action = Window().Actions().Action("CallControlParkWithNotesAction");
    // Park With Notes for the call chosen with Alice: true once her presence window shows.
    const auto parkWithNotesWarns = [&](int32_t callID) {
        [&] {
            ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", callID));
            ASSERT_NO_FATAL_FAILURE(ChooseInDirectory("2101"));
            ClickRow("CurrentCallList", 0);
            ClickRow("ParkedDevicesList", ParkRow("7001"));
            ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs));
            action->trigger();
        }();
        return platform::pumpUntil([&] { return warning->Form() && warning->Form()->isVisible(); },
                                   kStepWaitMs);
    };
    ASSERT_TRUE(parkWithNotesWarns(1001));
    TPresenceSetWarningForm* form = warning->Form();
    EXPECT_EQ(form->Contact(), alice);

    // The warning windows shown from here on, and the notes window's title.
    int warnings = 0;
    bool wasShowing = true;
    QString title;
    {
        const windowtest::TDriver driver([&] {
            const bool showing = form->isVisible();
            if (showing && !wasShowing) ++warnings;
            wasShowing = showing;
            auto* notes = dynamic_cast<THoldForm*>(QApplication::activeModalWidget());
            if (!notes || !title.isEmpty()) return;
            title = notes->windowTitle();
            QTest::keyClicks(notes->findChild<QPlainTextEdit*>("HeldNotes"), "Back at three");
            notes->findChild<QPushButton*>("OkBtn")->click();
        });
        auto* button =
            qobject_cast<QAbstractButton*>(form->CallControlActionToolBar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ExpectParked(1001, "7001");
    }
    EXPECT_EQ(title, "Park Call - [Alice Anderson (2101)]");
    EXPECT_EQ(warnings, 0);
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(Ctl({"hangup", "1001"}).startsWith("ok"));
    ASSERT_TRUE(platform::pumpUntil([&] { return ParkState("7001") == "free"; }, kStepWaitMs));

    // A new act for the next call: the warning is asked again.
    EXPECT_TRUE(parkWithNotesWarns(1002));
    Picture("notes-warned-again");
    warning->Form()->reject();
}

} // namespace
