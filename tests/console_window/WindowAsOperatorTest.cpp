// The window as an operator goes through a shift against the simulated CT server: logging out and in
// again, losing the server and getting it back, going unavailable, and sending a talking call on with
// Consult and Blind Transfer. Pictures of each state go to the test screens.

#include "BoxAnswerer.h"
#include "ReadyOperatorWindow.h"
#include "core/SecureString.h"

#include "call_lists/KeldryDrawingStyle.h"
#include "console_window/CallPanels.h"
#include "console_window/DrawingProcedures.h"
#include "core/StringConstants.h"
#include "session/calls/CustomCallObject.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

class WindowAsOperator : public windowtest::ReadyOperatorWindow {
protected:
    // The window at the size an operator would have it.
    void Save(const QString& name) {
        const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
        ASSERT_TRUE(QDir().mkpath(folder));
        Window().resize(1024, 700);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Window().grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG"))
            << name.toStdString();
    }
    bool Enabled(const char* action) { return Window().Actions().Action(action)->isEnabled(); }
    // Every panel of the layout shows, and nothing covers them. The demo's role has every feature; a role
    // without call park, speed dials, call history or the directory (withoutRoleFeatures) keeps those panels
    // hidden.
    ::testing::AssertionResult PanelsShown(bool withoutRoleFeatures = false) {
        for (const char* panel :
             {"ActiveCallsToolbarPanel", "CallsAreaBasePanel", "HoldQueueListPanel", "QueueListPanel"})
            if (!Window().Part(QString::fromLatin1(panel))->isVisibleTo(&Window()))
                return ::testing::AssertionFailure() << panel << " is hidden";
        for (const char* panel :
             {"ParkDevicesPanel", "SpeedDialPanel", "CallHistoryPanel", "PanelDirectories"}) {
            const bool shown = Window().Part(QString::fromLatin1(panel))->isVisibleTo(&Window());
            if (withoutRoleFeatures && shown)
                return ::testing::AssertionFailure() << panel << " shows without its role feature";
            if (!withoutRoleFeatures && !shown) return ::testing::AssertionFailure() << panel << " is hidden";
        }
        const QWidget* cover = Window().findChild<QWidget*>(QStringLiteral("LoggedOutPanel"));
        if (cover && cover->isVisibleTo(&Window())) return ::testing::AssertionFailure() << "covered";
        return ::testing::AssertionSuccess();
    }
    bool Covered() {
        const QWidget* cover = Window().findChild<QWidget*>(QStringLiteral("LoggedOutPanel"));
        if (!cover || !cover->isVisibleTo(&Window())) return false;
        // Over every panel in the dock site and the call-control tool bar.
        for (const QDockWidget* dock : Window().findChildren<QDockWidget*>())
            if (dock->isVisibleTo(&Window()) && !dock->isFloating() &&
                !cover->geometry().contains(dock->geometry()))
                return false;
        const QWidget* toolBar = Window().Part(QStringLiteral("CallControlActionToolBar"));
        return !toolBar || !toolBar->isVisibleTo(&Window()) ||
               cover->geometry().contains(toolBar->geometry());
    }
    // Logs the operator in again through the session, as the login dialog's button does.
    void LogInAgain() {
        TConsoleCore& core = *FSession->Core();
        FLogin.Closed = false;
        QString password = QStringLiteral("Demo-1");
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(password), FLogin.Extension(),
                                       QStringLiteral("SEP001122334455"), 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs));
    }
};

// The panels follow the login: a logout covers them and gives the Login action back; the next login
// shows them all again, with Logout the way out.
TEST_F(WindowAsOperator, LogoutCoversThePanelsAndTheNextLoginShowsThemAgain) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(platform::pumpUntil([&] { return bool(PanelsShown()); }, kStepWaitMs)) << PanelsShown();
    for (const char* action : {"ViewCallParkAction", "ViewSpeedDialAction", "ViewCallHistoryAction"})
        EXPECT_TRUE(Window().Actions().Action(action)->isVisible()) << action;
    EXPECT_FALSE(Enabled("FileLoginAction"));
    EXPECT_TRUE(Enabled("FileLogoutAction"));

    TConsoleCore& core = *FSession->Core();
    FSession->Logout();
    ASSERT_TRUE(platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs));
    EXPECT_TRUE(Covered());
    EXPECT_TRUE(Enabled("FileLoginAction")) << "the way back in";
    EXPECT_FALSE(Enabled("FileLogoutAction"));
    Save(QStringLiteral("operator-logged-out"));

    ASSERT_NO_FATAL_FAILURE(LogInAgain());
    EXPECT_TRUE(platform::pumpUntil([&] { return bool(PanelsShown()); }, kStepWaitMs)) << PanelsShown();
    EXPECT_FALSE(Enabled("FileLoginAction"));
    EXPECT_TRUE(Enabled("FileLogoutAction"));
    Save(QStringLiteral("operator-logged-in-again"));

    // Reset Current Layout brings back the panels the operator closed, as the built-in layout, the role
    // and the directory have them: searched in memory, the directory needs no database to show.
    for (const char* panel : {"QueueListPanel", "HoldQueueListPanel", "CallsAreaBasePanel"})
        Window().Part(QString::fromLatin1(panel))->hide();
    Window().ResetLayoutActionExecute();
    for (const char* panel :
         {"ActiveCallsToolbarPanel", "CallsAreaBasePanel", "HoldQueueListPanel", "QueueListPanel",
          "ParkDevicesPanel", "SpeedDialPanel", "PanelDirectories", "ContactSidebarPanel"})
        EXPECT_TRUE(Window().Part(QString::fromLatin1(panel))->isVisibleTo(&Window())) << panel;
    EXPECT_FALSE(Covered());
    Save(QStringLiteral("operator-after-reset-layout"));
    Finish();
}

// A role without call park, speed dials, call history and the directory keeps their panels hidden, and
// their View menu items with them; the rest of the window shows as with the demo's role.
TEST_F(WindowAsOperator, ARoleWithoutAFeatureHidesItsPanelAndViewItem) {
    ASSERT_NO_FATAL_FAILURE(GiveTheOperatorTheRole(QStringLiteral(
        "<Role><Permissions><Permission Name=\"ROLE.Permission.Availability\"><Features>"
        "<Feature Name=\"ROLE.Feature.QueueList\" ReadOnly=\"0\"/></Features></Permission>"
        "<Permission Name=\"ROLE.Permission.Disable\"><Features>"
        "<Feature Name=\"ROLE.Feature.QueueList\" ReadOnly=\"0\"/><Feature Name=\"ROLE.Feature.CallPark\" "
        "ReadOnly=\"0\"/><Feature Name=\"ROLE.Feature.SpeedDial\" ReadOnly=\"0\"/>"
        "<Feature Name=\"ROLE.Feature.CallHistory\" ReadOnly=\"0\"/></Features></Permission>"
        "</Permissions></Role>")));
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(platform::pumpUntil([&] { return bool(PanelsShown(true)); }, kStepWaitMs))
        << PanelsShown(true);
    for (const char* action :
         {"ViewCallParkAction", "ViewSpeedDialAction", "ViewCallHistoryAction", "ViewDirectoriesAction"})
        EXPECT_FALSE(Window().Actions().Action(action)->isVisible()) << action;
    Save(QStringLiteral("operator-role-without-features"));
    Finish();
}

// The server goes away under a logged-in operator: no "cannot be located" stop, the console keeps trying,
// spaced, with Logout as the way to give up; when the server is back the operator is logged in again.
TEST_F(WindowAsOperator, LostServerIsTriedAgainUntilItIsBackAndTheOperatorIsLoggedInAgain) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleCore& core = *FSession->Core();
    TServerConnections& connections = core.ServerConnections();
    windowtest::TBoxAnswerer boxes(QMessageBox::Ok);
    const uint16_t port = Server->Port(size_t(0));
    Server->Stop();

    // The first pass over the servers finds none; the next one waits for its spaced time.
    ASSERT_TRUE(platform::pumpUntil([&] { return connections.ReconnectDueTick() != 0; }, kStepWaitMs))
        << Log();
    EXPECT_TRUE(connections.ResumingSession());
    EXPECT_FALSE(Enabled("FileLoginAction")) << "the console logs in by itself";
    EXPECT_TRUE(Enabled("FileLogoutAction")) << "the way to give up";
    for (const QString& text : boxes.Texts)
        EXPECT_FALSE(text.contains("cannot be located")) << text.toStdString();
    Save(QStringLiteral("operator-server-lost"));

    QString error;
    ASSERT_TRUE(Server->Start(error, port)) << error.toStdString();
    ASSERT_TRUE(platform::pumpUntil([&] { return core.Agent()->LoggedIn() && Server->Sessions().size() > 0; },
                                    kStepWaitMs))
        << Log();
    EXPECT_FALSE(connections.ResumingSession());
    EXPECT_TRUE(platform::pumpUntil([&] { return bool(PanelsShown()); }, kStepWaitMs)) << PanelsShown();
    EXPECT_FALSE(Enabled("FileLoginAction"));
    EXPECT_TRUE(Enabled("FileLogoutAction"));
    Save(QStringLiteral("operator-server-back"));
    Finish();
}

TEST_F(WindowAsOperator, LogoutWhileTheLostServerIsTriedAgainGivesUp) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TServerConnections& connections = FSession->Core()->ServerConnections();
    Server->Stop();
    ASSERT_TRUE(platform::pumpUntil([&] { return connections.ReconnectDueTick() != 0; }, kStepWaitMs));
    Window().Actions().Action("FileLogoutAction")->trigger();
    EXPECT_FALSE(connections.ResumingSession());
    EXPECT_EQ(connections.ReconnectDueTick(), 0u);
    EXPECT_TRUE(connections.ServerStates.Empty());
    EXPECT_TRUE(Enabled("FileLoginAction"));
    EXPECT_FALSE(Enabled("FileLogoutAction"));
    EXPECT_TRUE(Covered());
    FSession.reset();
}

// Unavailable, the queued calls, the calls in progress and the park devices take the unavailable colour
// of the settings (the button face, not black), and the park devices stay readable.
TEST_F(WindowAsOperator, GoingUnavailableColoursTheListsWithTheUnavailableColour) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.ParkDevices().rowCount() == 2; }, kStepWaitMs));
    const QColor unavailable = GP_ColourOf(Qelcfg->QelUnavailableColour, Window().palette());
    ASSERT_TRUE(unavailable.isValid());
    ASSERT_NE(unavailable, QColor(Qt::black));
    windowtest::TBoxAnswerer boxes(QMessageBox::Yes);
    Trigger("OperatorUnavailableAction");
    Push({QJsonObject{{"kind", "agentStatus"}, {"statusCode", 0}}});
    ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment->AgentStatus == 0; }, kStepWaitMs));
    const auto background = [&](const char* list) {
        return Window().Part(QString::fromLatin1(list))->palette().color(QPalette::Base);
    };
    for (const char* list : {"CallList", "CallProgressListView", "ParkedDevicesList"})
        EXPECT_EQ(background(list), unavailable) << list;
    EXPECT_EQ(G_DBUserPreferences->UnavailableColour, Qelcfg->QelUnavailableColour);
    ASSERT_EQ(panels.ParkDevices().rowCount(), 2);
    EXPECT_EQ(panels.ParkDevices().data(panels.ParkDevices().index(1)).toString(), "7002");
    EXPECT_NE(Window().Part(QStringLiteral("ParkedDevicesList"))->palette().color(QPalette::Text),
              unavailable);
    Save(QStringLiteral("operator-unavailable"));
    Finish();
}

// The caller's number is drawn on the call's colour: an internal caller (the record's internal flag) blue
// and "Internal", an external inbound caller red and "External", an outbound call green; white on each.
TEST_F(WindowAsOperator, CallerNumbersTakeTheColourOfTheirCall) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    struct TCaller {
        int32_t CallID;
        const char* Number;
        bool Internal;
        bool Inbound;
        TColor Colour;
        QString Caption;
    };
    const TCaller callers[] = {{890, "2101", true, true, clBlue, strCO_INTERNAL},
                               {891, "01632960891", false, true, clRed, strCO_EXTERNAL},
                               {892, "01632960892", false, false, clGreen, strCO_EXTERNAL}};
    for (const TCaller& caller : callers) {
        QJsonObject information{{"CallCLI", caller.Number}, {"CallInternal", caller.Internal}};
        QJsonObject record = CallRecord(caller.CallID, ICDAC_STATUS_CONNECTED, information,
                                        windowtest::CallRecordParts().OnLine);
        information = record["callInformation"].toObject();
        information["CallInbound"] = caller.Inbound;
        record["callInformation"] = information;
        Push({record});
        const TCustomCallObject* call = nullptr;
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return (call = TSessionCallListSource().FindCall(clkCurrentCalls, caller.CallID)); },
            kStepWaitMs))
            << caller.Number;
        EXPECT_EQ(call->GetDisplayColour(), caller.Colour) << caller.Number;
        EXPECT_EQ(call->CallTypeText, caller.Caption) << caller.Number;
        EXPECT_EQ(TKeldryDrawingStyle::ChipTextColour(call->GetDisplayColour(), Qt::black),
                  QColor(Qt::white));
        Save(QStringLiteral("operator-caller-%1").arg(caller.Number));
        Push({CallRecord(caller.CallID, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
        ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    }
    Finish();
}

// Consult and Blind Transfer act on a talking call with a number at hand: with no call they are off;
// on a talking call a number in the dial box switches them on; Blind Transfer sends the call on at once
// and Consult arms the wait that turns into a consultation.
TEST_F(WindowAsOperator, ConsultAndBlindTransferNeedATalkingCallAndANumber) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    const auto states = [&] {
        panels.SetupToolButtonState();
        return std::pair(Enabled("CallControlConsultAction"), Enabled("BlindTransferAction"));
    };
    EXPECT_EQ(states(), std::pair(false, false)) << "no call";

    const auto talk = [&](int32_t callID) {
        Push({CallRecord(callID, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960850"}},
                         windowtest::CallRecordParts().OnLine)});
        ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
        EXPECT_EQ(states(), std::pair(false, false)) << "a ringing call";
        Push({CallRecord(callID, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960850"}},
                         windowtest::CallRecordParts().OnLine)});
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return panels.SelectedCurrentCallID() == callID && Enabled("CallControlHoldAction"); },
            kStepWaitMs));
    };
    ASSERT_NO_FATAL_FAILURE(talk(880));
    EXPECT_EQ(states(), std::pair(false, false)) << "a talking call, no number";
    dialBox->setText(QStringLiteral("7002"));
    EXPECT_EQ(states(), std::pair(true, true)) << "a talking call and a number";
    Mark();
    Trigger("BlindTransferAction");
    ASSERT_TRUE(AwaitRequestCount(1)) << Lines().toStdString();
    EXPECT_FALSE(Window().WaitForBlindXFer());
    Push({CallRecord(880, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    EXPECT_EQ(states(), std::pair(false, false)) << "the call has gone";

    ASSERT_TRUE(platform::pumpUntil([] { return !G_PerformingBlindXFer; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(talk(881));
    dialBox->setText(QStringLiteral("7002"));
    EXPECT_EQ(states(), std::pair(true, true));
    Trigger("CallControlConsultAction");
    EXPECT_TRUE(Window().WaitForBlindXFer()) << "the consultation follows the wait";
    ASSERT_TRUE(platform::pumpUntil([&] { return !Window().WaitForBlindXFer(); }, kStepWaitMs));
    Push({CallRecord(881, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    Finish();
}

} // namespace
