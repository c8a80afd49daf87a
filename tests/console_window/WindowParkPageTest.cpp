// Park and page through the console window (offscreen) against ctsim run as a program on the demo's
// exchange: a call parked on a park device by the action and by drag and drop, taken back, a page with a
// page group, a hold with notes; the park list while the operator is unavailable; the question whether to
// go back to the publisher, which warns of parked calls; and the console minimised after the last call
// the operator cleared.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "CtSimWindowFixture.h"
#include "core/SecureString.h"

#include "call_handling/SessionActions.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/SessionActionHost.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PagingForms.h"
#include "session/calls/LocalCall.h"
#include "session/calls/PagingConfiguration.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

// queueResourceGroups: each of the demo's queues gives its calls the resource group of its location (Sales
// the main building's, with park device 7001; Support the annexe's, with 7002).
QJsonObject ParkPageScenario(const QString& password, bool queueResourceGroups = false) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    if (queueResourceGroups) {
        QJsonObject exchange = scenario["exchange"].toObject();
        QJsonArray queues = exchange["queues"].toArray();
        for (qsizetype i = 0; i < queues.size(); ++i) {
            QJsonObject queue = queues.at(i).toObject();
            queue["resourceGroup"] = queue["locationRRG"];
            queues[i] = queue;
        }
        exchange["queues"] = queues;
        scenario["exchange"] = exchange;
    }
    // The operator's role has the call park feature.
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray roles = configuration["role"].toArray();
    QJsonObject role = roles.at(0).toObject();
    role["roleDetails"] = "<Role><Permissions><Permission Name=\"role.permission.availability\"><Features>"
                          "<Feature Name=\"ROLE.Feature.CallPark\" ReadOnly=\"0\"/></Features></Permission>"
                          "</Permissions></Role>";
    roles[0] = role;
    configuration["role"] = roles;
    scenario["configuration"] = configuration;
    return scenario;
}

// The modal window on the screen when it is of that class.
template <class T> T* ParkPageModal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

class ParkPageWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Park-Pass-7c41a9");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(ParkPageScenario(password, QueueResourceGroups), password,
                                              {.Activate = QueueResourceGroups}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // The stored layouts come with the docking layer; until then the single-window layout is made
        // active here, with its park area shown, as the login will do.
        if (G_DBUserPreferences->LayoutList && !G_DBUserPreferences->LayoutList->ActiveLayout) {
            bool create = true;
            G_DBUserPreferences->LayoutList->ActivateLayout("SWLYT", create, false);
        }
        ASSERT_TRUE(G_DBUserPreferences->GetViewParkDevices());
    }

    // The queues' calls carry their resource groups, and the window is active (the lists take the focus).
    bool QueueResourceGroups = false;

    static QStringList ParkRows(const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0)).toString().simplified();
        return rows;
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("parkpage-") + name));
    }

    // The row of the park device with that number; -1 when the list does not show it.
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
    void ClickRow(const char* list, int row, bool twice = false) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr);
        ASSERT_GE(row, 0);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString Counts() {
        return QStringLiteral("queued %1, current %2, in progress %3")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(Panels().CurrentCalls().rowCount())
            .arg(Panels().CallProgress().rowCount());
    }
    // A caller waits in Sales and is answered with a double click.
    void AnswerCaller(const char* number, const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow("CallList", 0, true);
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 1, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString();
    }
    // The call parked on the device is taken back from the park list.
    void RetrieveFrom(const QString& number) {
        ClickRow("ParkedDevicesList", ParkRow(number));
        // The retrieve action's handler: with nothing held in progress it takes the call back from the
        // selected park device.
        Panels().RetrieveAction();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return !ParkHoldsCall(number) && Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
            << Counts().toStdString() << SimOutput();
    }
    // Drags the current call onto the park device's row and drops it there.
    bool DropCurrentCallOn(const QString& number, Qt::KeyboardModifiers modifiers = {}) {
        QAbstractItemView* parks = View("ParkedDevicesList");
        const TCallListModel& current = Panels().CurrentCalls();
        std::unique_ptr<QMimeData> data(current.mimeData({current.index(0)}));
        const QPoint at = parks->visualRect(parks->model()->index(ParkRow(number), 0)).center();
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(parks->viewport(), &move);
        if (!move.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(parks->viewport(), &drop);
        return drop.isAccepted();
    }
    // Runs the step while the driver answers the modal windows it opens, until the step has done its work:
    // the actions post their messages, so the windows open after the step has returned.
    template <class Step, class Answer, class Done> bool WithDialogs(Step step, Answer answer, Done done) {
        const windowtest::TDriver driver(answer);
        step();
        return platform::pumpUntil(done, kStepWaitMs);
    }
};

TEST_F(ParkPageWindow, ParkByActionAndTheParkViews) {
    ASSERT_TRUE(
        platform::pumpUntil([&] { return ParkRow("7001") >= 0 && ParkRow("7002") >= 0; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", "1001"));

    // Park Call on the tool bar parks the call on the selected free device.
    ClickRow("ParkedDevicesList", ParkRow("7001"));
    QAction* park = Window().Actions().Action("CallControlParkAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return park->isEnabled(); }, kStepWaitMs));
    park->trigger();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return ParkHoldsCall("7001") && Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
        << Counts().toStdString() << SimOutput();
    // The device the exchange parked it on is named under "Last call parked at:"; nobody it was parked for.
    auto* location = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("txtLastparkLocation")));
    ASSERT_NE(location, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return location->text() == "7001"; }, kStepWaitMs))
        << location->text().toStdString();
    EXPECT_EQ(qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("LastCallParkedForEdit")))->text(), "");
    Picture("01-parked-by-action");

    // The park views pick the rows.
    struct ViewCase {
        const char* Action;
        QStringList Rows;
    };
    const ViewCase views[] = {{"CallParkViewAvailableAction", {"7002"}},
                              {"CallParkViewMyAction", {"7001"}},
                              {"CallParkViewColleagueAction", {}},
                              {"CallParkViewAllAction", {"7001", "7002"}}};
    for (const ViewCase& view : views) {
        QAction* action = Window().Actions().Action(view.Action);
        ASSERT_TRUE(action->isEnabled()) << view.Action;
        action->trigger();
        QStringList shown;
        for (int row = 0; row < Panels().ParkDevices().rowCount(); ++row)
            shown << Panels().ParkDevices().DetailsAt(row)->Caption.section(' ', 0, 0);
        EXPECT_EQ(shown, view.Rows) << view.Action;
        Picture(QStringLiteral("02-view-") + view.Action);
    }

    // A double click on the busy device takes the call back to the operator's line.
    ClickRow("ParkedDevicesList", ParkRow("7001"), true);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return !ParkHoldsCall("7001") && Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << Counts().toStdString() << SimOutput();
    // The exchange has it talking on the operator's extension again.
    const QString talking = QStringLiteral("1001 talking ") + FLogin.Extension();
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains(talking); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    Picture("03-retrieved-by-double-click");

    // Logging out forgets where the last call was parked.
    EXPECT_EQ(Ctl({"hangup", "1001"}), "ok");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    EXPECT_EQ(location->text(), "7001");
    {
        const windowtest::TDriver yes([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (QAbstractButton* button = box ? box->button(QMessageBox::Yes) : nullptr) button->click();
        });
        FSession->Logout();
        ASSERT_TRUE(platform::pumpUntil([&] { return location->text().isEmpty(); }, kStepWaitMs))
            << location->text().toStdString();
    }
}

// The colleague view of the park list is offered while the list shows every park device, not while the
// site limits it to the devices of the operator's calls; the session sets it with its filter buttons.
TEST_F(ParkPageWindow, TheColleagueViewIsOfferedOnlyOverEveryParkDevice) {
    QAction* colleague = Window().Actions().Action("CallParkViewColleagueAction");
    ASSERT_NE(colleague, nullptr);
    ASSERT_TRUE(colleague->isVisible());
    for (const bool limited : {true, false}) {
        SCOPED_TRACE(limited ? "limited" : "every device");
        Qelcfg->OnlyShowCallRelatedParkDevices = limited;
        // What the session does once the operator's settings or rights change.
        G_LocalEnvironment->SetupActionVisibility();
        EXPECT_EQ(colleague->isVisible(), !limited);
        Picture(limited ? "colleague-view-withdrawn" : "colleague-view-offered");
    }
}

TEST_F(ParkPageWindow, HoldWithNotesAndPageWithAPageGroup) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", "1001"));
    // The hold window takes the notes; OK holds the call with them.
    QAction* holdWithNotes = Window().Actions().Action("CallControlHoldWithNotesAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return holdWithNotes->isEnabled(); }, kStepWaitMs));
    QString caption;
    ASSERT_TRUE(WithDialogs([&] { holdWithNotes->trigger(); },
                            [&] {
                                auto* form = ParkPageModal<THoldForm>();
                                if (!form || !caption.isEmpty()) return;
                                caption = form->windowTitle();
                                auto* notes = form->findChild<QPlainTextEdit*>("HeldNotes");
                                QTest::keyClicks(notes, "Wants a call back");
                                testsupport::SaveTestScreen(*form, testsupport::BuildPath("test-screens"),
                                                            "parkpage-10-hold-notes");
                                QTest::keyClick(notes, Qt::Key_Return);
                            },
                            [&] { return Counts() == "queued 0, current 0, in progress 1"; }))
        << Counts().toStdString() << SimOutput();
    EXPECT_TRUE(caption.startsWith("Hold Call")) << caption.toStdString();
    EXPECT_EQ(Panels().CallProgress().CallAt(0)->Notes, "Wants a call back");
    Picture("11-held-with-notes");

    // A page group and a message, as the download gives them.
    TDownloadedLists& lists = FSession->Core()->DownloadWiring().DownloadedLists();
    auto* group = new TPageGroup;
    group->Reference = "PG000001";
    group->Name = "Reception";
    lists.PageGroups.Add(group->Reference, group);
    lists.OperatorPageGroups.Add(group->Reference, group);
    auto* header = new TPageMessage;
    header->Reference = "MG000001";
    header->Kind = "REQ";
    header->Name = "Visitors";
    header->Flag = true;
    auto* item = new TPageMessageItem;
    item->Text1 = "MI000001";
    item->Text2 = "Visitor waiting";
    item->Text3 = "A visitor is waiting at reception";
    item->Number2 = 1;
    item->Message = header;
    header->MessageItems->AddEntry(item->Text1, 0, item);
    lists.PageMessages.AddEntry(header->Reference, 0, header);

    // Page without a call: the group picker, then the paging window, whose Page sends the page.
    QStringList seen;
    G_InvokeIDs->LastPageMessageRef.clear();
    EXPECT_TRUE(WithDialogs(
        [&] { Window().Actions().Action("CallControlPageAction")->trigger(); },
        [&] {
            if (auto* picker = ParkPageModal<TSelectPageGroupForm>()) {
                seen << picker->windowTitle();
                testsupport::SaveTestScreen(*picker, testsupport::BuildPath("test-screens"),
                                            "parkpage-12-page-group");
                // The download's groups are listed too: the one added here is chosen.
                auto* list = picker->findChild<QListWidget*>("PageListView");
                for (QListWidgetItem* row : list->findItems("Reception", Qt::MatchExactly))
                    list->setCurrentItem(row);
                picker->findChild<QPushButton*>("PageButton")->click();
            } else if (auto* paging = ParkPageModal<TPagingForm>()) {
                seen << paging->windowTitle() + ": " + paging->findChild<QLineEdit*>("ToEdit")->text();
                testsupport::SaveTestScreen(*paging, testsupport::BuildPath("test-screens"),
                                            "parkpage-13-paging");
                paging->findChild<QPushButton*>("PageButton")->click();
            }
        },
        [&] { return seen.size() == 2 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(seen, QStringList({"Internal Page", "Paging Group: Reception"}));
    // The exchange confirmed the page with its reference, which Retract Last Page Message takes back.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return G_InvokeIDs->LastPageMessageRef.startsWith("PG"); }, kStepWaitMs))
        << SimOutput();
}

TEST_F(ParkPageWindow, UnavailableKeepsTheParkListDrawn) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().ParkDevices().rowCount() == 2; }, kStepWaitMs));
    Picture("20-available");
    // The role's rights are not read from the download yet: the operator is given this one.
    G_LocalEnvironment->UnavailableRight = true;
    if (G_DBUserPreferences) G_DBUserPreferences->UnavailableColour = 0x00444444;
    {
        const windowtest::TDriver yes([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::YesRole) return button->click();
        });
        TSessionActionHost host;
        GP_OperatorUnavailableAction(host);
        ASSERT_TRUE(platform::pumpUntil([&] { return !G_LocalEnvironment->IsAvailable(); }, kStepWaitMs));
    }
    QAbstractItemView* parks = View("ParkedDevicesList");
    // Both devices stay listed and each row draws its own header over the dark list colour.
    EXPECT_EQ(Panels().ParkDevices().rowCount(), 2);
    EXPECT_GE(ParkRow("7002"), 0);
    const QImage shot = parks->viewport()->grab().toImage();
    const QRect header = parks->visualRect(parks->model()->index(ParkRow("7002"), 0)).adjusted(6, 6, -6, 0);
    EXPECT_EQ(shot.pixelColor(header.topLeft() + QPoint(header.width() / 2, 2)), QColor(Qt::lightGray));
    Picture("21-unavailable");
}

// The question whether to go back to the publisher warns the operator of the calls they parked, which
// they could not take back from there; without one parked it does not.
TEST_F(ParkPageWindow, TheReturnToPublisherQuestionWarnsOfTheOperatorsParkedCalls) {
    const QString warning =
        QStringLiteral("If you reconnect now, you will be unable to retrieve your currently parked calls.");
    // Asks the question and answers No: the text the operator read.
    const auto ask = [&](const QString& picture) {
        QString text;
        const windowtest::TDriver no([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !text.isEmpty()) return;
            text = box->text();
            testsupport::SaveTestScreen(*box, testsupport::BuildPath("test-screens"), "parkpage-" + picture);
            if (QAbstractButton* button = box->button(QMessageBox::No)) button->click();
        });
        FSession->Core()->ServerConnections().PromptUserToReturnToPublisher();
        EXPECT_TRUE(platform::pumpUntil([&] { return !text.isEmpty() && !QApplication::activeModalWidget(); },
                                        kStepWaitMs));
        return text;
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return ParkRow("7001") >= 0; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960852", "1001"));
    const QString nothingParked = ask("30-publisher-nothing-parked");
    EXPECT_TRUE(nothingParked.contains("has come back online.")) << nothingParked.toStdString();
    EXPECT_FALSE(nothingParked.contains(warning)) << nothingParked.toStdString();

    ClickRow("ParkedDevicesList", ParkRow("7001"));
    QAction* park = Window().Actions().Action("CallControlParkAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return park->isEnabled(); }, kStepWaitMs));
    park->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return ParkHoldsCall("7001"); }, kStepWaitMs)) << SimOutput();
    const QString parked = ask("31-publisher-call-parked");
    EXPECT_TRUE(parked.contains(warning)) << parked.toStdString();
}

// With "Minimize when not in use" on, the console goes down once the last call the operator cleared or
// sent on has left it; a caller who hangs up, or the preference off, leaves it up.
TEST_F(ParkPageWindow, TheConsoleMinimisesAfterTheLastCallTheOperatorClearedWhenAsked) {
    const struct {
        const char* Name;
        bool AutoMinimize;
        bool OperatorClears;
        bool GoesDown;
    } cases[] = {
        {"operator clears", true, true, true},
        {"caller hangs up", true, false, false},
        {"preference off", false, true, false},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Window().showNormal();
        ASSERT_TRUE(platform::pumpUntil([&] { return !Window().isMinimized(); }, kStepWaitMs));
        G_DBUserPreferences->AutoMinimize = c.AutoMinimize;
        const QString call = QString::number(++id);
        ASSERT_NO_FATAL_FAILURE(
            AnswerCaller(("0163296" + call).toLatin1().constData(), call.toLatin1().constData()));
        if (c.OperatorClears) {
            QAction* clear = Window().Actions().Action("CallControlClearAction");
            ASSERT_TRUE(platform::pumpUntil([&] { return clear->isEnabled(); }, kStepWaitMs));
            clear->trigger();
        } else {
            ASSERT_EQ(Ctl({"hangup", call}), "ok");
        }
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString();
        if (c.GoesDown)
            EXPECT_TRUE(platform::pumpUntil([&] { return Window().isMinimized(); }, kStepWaitMs));
        else
            EXPECT_FALSE(Window().isMinimized());
    }
    G_DBUserPreferences->AutoMinimize = false;
    Window().showNormal();
}

// With "display call related park devices" on, the park list shows the park devices of the resource group
// of the call the operator works on: the queued call clicked, then the call answered; when the call has
// gone, all the system's park devices again. With the preference off the list stays whole.
class CallParkDisplayWindow : public ParkPageWindow {
protected:
    CallParkDisplayWindow() { QueueResourceGroups = true; }

    QStringList ShownParkDevices() {
        QStringList shown;
        for (int row = 0; row < Panels().ParkDevices().rowCount(); ++row)
            shown << Panels().ParkDevices().DetailsAt(row)->Caption.section(' ', 0, 0);
        return shown;
    }
};

TEST_F(CallParkDisplayWindow, TheParkListShowsTheParkDevicesOfTheCallsResourceGroup) {
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return ShownParkDevices() == QStringList({"7001", "7002"});
        },
        kStepWaitMs))
        << ShownParkDevices().join(' ').toStdString();
    const struct {
        const char* Name;
        bool Preference;
        const char* Queue;
        QStringList ForTheCall;
    } cases[] = {
        {"annexe call", true, "Support", {"7002"}},
        {"main building call", true, "Sales", {"7001"}},
        {"preference off", false, "Support", {"7001", "7002"}},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->DisplayCallRelatedParkDevices = c.Preference;
        const QString call = QString::number(++id);
        ASSERT_EQ(Ctl({"call", c.Queue, "01632960" + call, "Ada Lovelace"}), "ok " + call);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        // The queued call chosen.
        ClickRow("CallList", 0);
        EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == c.ForTheCall; }, kStepWaitMs))
            << ShownParkDevices().join(' ').toStdString();
        Picture(QStringLiteral("40-park-display-queued-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        // Answered and chosen on the operator's line.
        ClickRow("CallList", 0, true);
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 1, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString();
        ClickRow("CurrentCallList", 0);
        EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == c.ForTheCall; }, kStepWaitMs))
            << ShownParkDevices().join(' ').toStdString();
        // The caller hangs up: every park device again.
        ASSERT_EQ(Ctl({"hangup", call}), "ok");
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return ShownParkDevices() == QStringList({"7001", "7002"});
            },
            kStepWaitMs))
            << ShownParkDevices().join(' ').toStdString();
    }
    G_DBUserPreferences->DisplayCallRelatedParkDevices = false;
}

// The park list through a hold: the held call has left the operator's line, so the system's park devices show
// again. Clicked among the calls in progress, the held call shows its own only while the operator shows call
// filters. Taken back, it is the operator's call again and shows them; when it ends while held and clicked,
// the system's show again.
TEST_F(CallParkDisplayWindow, TheParkListFollowsAHeldCall) {
    const QStringList all{"7001", "7002"};
    const QStringList annexe{"7002"};
    ASSERT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == all; }, kStepWaitMs));
    const struct {
        const char* Name;
        bool ToggleCallFilter;
        QStringList HeldCallClicked;
        bool TakenBack; // else the caller hangs up while held
    } cases[] = {
        {"taken back", false, all, true},
        {"call filters shown and hung up while held", true, annexe, false},
    };
    QAction* hold = Window().Actions().Action("CallControlHoldAction");
    ASSERT_NE(hold, nullptr);
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->DisplayCallRelatedParkDevices = true;
        G_DBUserPreferences->ToggleCallFilter = c.ToggleCallFilter;
        const QString call = QString::number(++id);
        ASSERT_EQ(Ctl({"call", "Support", "01632960" + call, "Ada Lovelace"}), "ok " + call);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow("CallList", 0, true);
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 1, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString();
        ClickRow("CurrentCallList", 0);
        ASSERT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == annexe; }, kStepWaitMs))
            << ShownParkDevices().join(' ').toStdString();

        ASSERT_TRUE(platform::pumpUntil([&] { return hold->isEnabled(); }, kStepWaitMs));
        hold->trigger();
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 1"; },
                                        kStepWaitMs))
            << Counts().toStdString() << SimOutput();
        EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == all; }, kStepWaitMs))
            << "held: " << ShownParkDevices().join(' ').toStdString();
        Picture(QStringLiteral("41-park-display-held-") + QString::fromLatin1(c.Name).replace(' ', '-'));

        ClickRow("CallProgressListView", 0);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return View("CallProgressListView")->hasFocus(); }, kStepWaitMs));
        EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == c.HeldCallClicked; }, kStepWaitMs))
            << "clicked: " << ShownParkDevices().join(' ').toStdString();
        Picture(QStringLiteral("42-park-display-held-clicked-") +
                QString::fromLatin1(c.Name).replace(' ', '-'));

        if (c.TakenBack) {
            ClickRow("CallProgressListView", 0, true);
            ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 1, in progress 0"; },
                                            kStepWaitMs))
                << Counts().toStdString() << SimOutput();
            EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == annexe; }, kStepWaitMs))
                << "taken back: " << ShownParkDevices().join(' ').toStdString();
        }
        ASSERT_EQ(Ctl({"hangup", call}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString();
        EXPECT_TRUE(platform::pumpUntil([&] { return ShownParkDevices() == all; }, kStepWaitMs))
            << "gone: " << ShownParkDevices().join(' ').toStdString();
    }
    G_DBUserPreferences->DisplayCallRelatedParkDevices = false;
    G_DBUserPreferences->ToggleCallFilter = false;
}

} // namespace
