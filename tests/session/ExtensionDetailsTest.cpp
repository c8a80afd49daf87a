/*
 * Exercises the object that keeps an operator's calls and device lines by feeding it hand-made
 * calls and device snapshots, then reading back its pointers, status images, tabs and messages.
 * The fixture answers the extension's questions through callbacks, so a test changes an answer by
 * assigning a member before it acts. Notices to the operator are queued, and a test runs the queue
 * before it looks at the message boxes. Calls the extension accepts are freed by it, so tests hand
 * those over as bare pointers. The last test needs no fixture and checks one line's status image
 * against a table.
 */
#include "CallModelTestSupport.h"
#include "core/Exception.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;
using TExtension = TExtensionDetails;

class ExtensionDetails : public CallModelTest {
protected:
    // The callbacks go in after the base fixture is ready and before the extension is made. They
    // capture this and read the members when called, so a test may change MultipleLines halfway
    // and the next snapshot is judged by the new value.
    void SetUp() override {
        CallModelTest::SetUp();
        CallsHost.AgentDDIDFn = [this] { return AgentDDID; };
        CallsHost.AllowMultipleLinesFn = [this] { return MultipleLines; };
        CallsHost.UserExtFn = [] { return QString("2001"); };
        CallsWindow.CallTextFn = [](TCustomCallObject* call) {
            return "call " + QString::number(call->CallID);
        };
        CallsWindow.FillCurrentCallListFn =
            [this](const std::vector<std::pair<QString, TCustomCallObject*>>& rows) {
                // Emptied on each fill, so CallList holds the latest list alone and not a history
                // of fills.
                CallList.clear();
                for (const auto& row : rows)
                    CallList << row.first;
            };
        CallsWindow.SetActiveCallsHeaderFn = [this](const QString& text) { Header = text; };
        // Starts hidden, so that finding it visible later can only come from the out-of-service
        // handling.
        UI->Components[kOutOfServiceImage].Visible = false;
        Extension = std::make_unique<TExtension>();
    }
    // The extension goes first, while the base fixture is still set up.
    void TearDown() override {
        Extension.reset();
        CallModelTest::TearDown();
    }
    // Gives a healthy device, monitored and in service, so a test spoils just the one field it is
    // about. The lid decides the place of the line's tab.
    static TICDDeviceSnapshot Snapshot(const QString& ddid, const QString& dn, int32_t lid = 1) {
        TICDDeviceSnapshot s;
        s.DDID = ddid;
        s.DN = dn;
        s.LID = lid;
        s.RID = "00:11:22:33:44:55";
        s.CT_Monitor_Ind = true;
        s.Service_Ind = true;
        return s;
    }

    // Calls and snapshots for "D1" therefore belong to the logged-in line, and other ids stand for
    // further lines.
    QString AgentDDID = "D1";
    bool MultipleLines = false;
    QStringList CallList;
    QString Header;
    std::unique_ptr<TExtension> Extension;
};

// A refused call stays with its caller, so these two are held by smart pointers, unlike the calls
// that other tests hand over.
TEST_F(ExtensionDetails, CallsWithoutIdOrDDIDAreRefused) {
    std::unique_ptr<TLocalCall> noID(NewLocalCall(-1, "D1"));
    std::unique_ptr<TLocalCall> noDDID(NewLocalCall(5, ""));
    try {
        Extension->AddCall(noID.get());
        // FAIL() returns from the test instead of throwing, so a missing exception can't be
        // mistaken for one caught below.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TLocalEnvironment.TExtensionDetails.AddCall - No CallID specified");
    }
    try {
        Extension->AddCall(noDDID.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TLocalEnvironment.TExtensionDetails.AddCall - No DDID specified");
    }
    // Both refusals come before anything is stored: neither a call nor an empty line is left
    // behind.
    EXPECT_EQ(Extension->Calls.Count(), 0);
    EXPECT_EQ(Extension->Lines.GetCount(), 0);
    try {
        // Uses the id of the call refused for its empty DDID, so the error also confirms that call
        // was not kept.
        Extension->DeleteCall(5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TLocalEnvironment.TExtensionDetails.DeleteCall - No call found");
    }
}

TEST_F(ExtensionDetails, AnsweredCallStandsOnTheLoggedInLine) {
    TLocalCall* call = NewLocalCall(10, "D1", 2);
    Extension->AddCall(call);
    // Asserted, not just expected, because the next statement takes the first line.
    ASSERT_EQ(Extension->Lines.GetCount(), 1);
    TLocalDeviceLine* line = Extension->Lines.GetItem(0);
    EXPECT_EQ(Extension->LoggedInLine, line);
    EXPECT_EQ(Extension->LoggedInDDID, "D1");
    EXPECT_EQ(Extension->ActiveLine, line);
    EXPECT_EQ(Extension->ActiveDDID, "D1");
    EXPECT_EQ(call->Line, line);
    EXPECT_EQ(line->ActiveCall(), call);
    EXPECT_EQ(line->LineCalls, std::vector<TLocalCall*>{call});
    EXPECT_TRUE(line->CT_Monitor_Ind && line->Service_Ind); // a line carrying a call is in service
    EXPECT_EQ(line->GetStatusImageIndex(), liConnected);
    EXPECT_EQ(Extension->FindCall(10), call);
    // Adding a call brings its line up in service, so no out-of-service countdown may be running.
    EXPECT_FALSE(Extension->OOSTimer()->isActive());
}

TEST_F(ExtensionDetails, DeletingTheActiveCallActivatesTheLastRemaining) {
    TLocalCall* first = NewLocalCall(1, "D1");
    TLocalCall* second = NewLocalCall(2, "D1");
    Extension->AddCall(first);
    Extension->AddCall(second);
    // Set by hand so that both pointers aim at the call about to be freed, and deleting it has
    // something to clear.
    Extension->CurrentCall = second;
    Extension->LastHeldCall = second;
    // Fetched while the first call exists. The line outlives its calls, so the pointer can still
    // be read after both are deleted.
    TLocalDeviceLine* line = first->Line;
    EXPECT_EQ(line->ActiveCall(), second);
    Extension->DeleteCall(2);
    EXPECT_EQ(line->ActiveCall(), first);
    EXPECT_EQ(Extension->CurrentCall, nullptr); // freed calls leave no pointer behind
    EXPECT_EQ(Extension->LastHeldCall, nullptr);
    // With the last call gone the line stays, empty and idle, instead of being removed.
    Extension->DeleteCall(1);
    EXPECT_EQ(line->ActiveCall(), nullptr);
    EXPECT_TRUE(line->LineCalls.empty());
    EXPECT_EQ(line->GetStatusImageIndex(), liIdle);
}

TEST_F(ExtensionDetails, CallToHoldOnAnswerIsTheOnlyStandaloneCall) {
    // Status 1 with type 1 is an inbound call still ringing, the one kind of call that can be
    // answered and so can ask for another to be held.
    TLocalCall* ringing = NewLocalCall(1, "D1", 1);
    ringing->SetCallType(1);
    Extension->AddCall(ringing);
    // The ringing call is alone and doesn't count as a candidate itself.
    EXPECT_EQ(Extension->GetCallToHoldOnAnswer(ringing), nullptr);
    TLocalCall* talking = NewLocalCall(2, "D1", 2);
    Extension->AddCall(talking);
    EXPECT_EQ(Extension->GetCallToHoldOnAnswer(ringing), talking);
    EXPECT_EQ(Extension->GetCallToHoldOnAnswer(talking), nullptr); // not an alerting inbound call
    Extension->AddCall(NewLocalCall(3, "D1", 2));
    EXPECT_EQ(Extension->GetCallToHoldOnAnswer(ringing), nullptr); // two: the operator chooses
}

TEST_F(ExtensionDetails, SnapshotChangesMarkTheLineOnlyForItsStates) {
    Extension->SetLoggedInDDID("D1");
    Extension->UpdateLine(Snapshot("D1", "2001"));
    TLocalDeviceLine* line = Extension->LoggedInLine;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Extension->DeviceInfo, "00:11:22:33:44:55");
    Extension->UpdateLine(Snapshot("D1", "2009")); // only the DN: no repaint, no notice
    EXPECT_EQ(line->DN, "2009");
    // The queue is run before checking for silence too, otherwise a notice still waiting in it
    // would go unnoticed.
    RunQueued();
    EXPECT_TRUE(MsgBoxes.isEmpty());

    // Repeats the DN the line already has, so do not disturb is the only change in this snapshot.
    TICDDeviceSnapshot dnd = Snapshot("D1", "2009");
    dnd.Do_Not_Disturb = true;
    Extension->UpdateLine(dnd);
    EXPECT_EQ(line->GetStatusImageIndex(), liDoNotDisturb);
    EXPECT_TRUE(Extension->IsDoNotDisturb());
    RunQueued();
    EXPECT_EQ(MsgBoxes, QStringList{"5:Your phone has been set to do not disturb."});

    TICDDeviceSnapshot forwarded = Snapshot("D1", "2009");
    forwarded.Forward_Immediate = "3000";
    // Drops the do-not-disturb message, so an empty list afterwards speaks for the forwarding
    // change alone.
    MsgBoxes.clear();
    UI->Forms << kPhoneSettingsChangedForm; // already showing: not shown again
    Extension->UpdateLine(forwarded);
    RunQueued();
    EXPECT_TRUE(MsgBoxes.isEmpty());
    EXPECT_EQ(Extension->GetForwardDestination(), "3000");
    Extension->UpdateLine(Snapshot("D1", "2009")); // settings back to normal: the form closes
    EXPECT_FALSE(UI->Forms.contains(kPhoneSettingsChangedForm));
}

// The same snapshot is sent twice with only MultipleLines changed between, so the setting alone
// decides whether a line is made.
TEST_F(ExtensionDetails, OtherLinesAreIgnoredUnlessMultipleLinesAreAllowed) {
    Extension->SetLoggedInDDID("D1");
    Extension->UpdateLine(Snapshot("D2", "2002"));
    EXPECT_EQ(Extension->Lines.GetCount(), 0);
    MultipleLines = true;
    Extension->UpdateLine(Snapshot("D2", "2002"));
    EXPECT_EQ(Extension->Lines.GetCount(), 1);
}

TEST_F(ExtensionDetails, OutOfServiceWaitsFiveSecondsAndInServiceCancels) {
    Extension->SetLoggedInDDID("D1");
    TICDDeviceSnapshot down = Snapshot("D1", "2001");
    // A lost service flag is enough to count as out of service; the next test gets there through
    // the monitor flag instead.
    down.Service_Ind = false;
    Extension->UpdateLine(down);
    EXPECT_TRUE(Extension->OOSTimer()->isActive());
    EXPECT_EQ(Extension->OOSTimer()->interval(), 5000);
    EXPECT_EQ(Extension->LoggedInLine->GetStatusImageIndex(), liOutOfService);
    EXPECT_TRUE(
        Traced("\"TLocalEnvironment.TExtensionDetails.SetupLoggedInLine\",\"Trigger OOS processing\""));
    // A healthy snapshot within the five seconds stops the timer and resets its id to 0, so a
    // brief outage never reaches the operator.
    Extension->UpdateLine(Snapshot("D1", "2001"));
    EXPECT_FALSE(Extension->OOSTimer()->isActive());
    EXPECT_EQ(Extension->OOSTimerID(), 0);
    EXPECT_TRUE(Traced("\"Cancelled OOS processing - device in service\""));
    RunQueued();
    EXPECT_TRUE(MsgBoxes.isEmpty());
}

TEST_F(ExtensionDetails, OutOfServiceShowsTheMessageAndImagesThenClearsThem) {
    Extension->SetLoggedInDDID("D1");
    TICDDeviceSnapshot down = Snapshot("D1", "2001");
    down.CT_Monitor_Ind = false;
    Extension->UpdateLine(down);
    ASSERT_TRUE(Extension->OOSTimer()->isActive());
    // Called directly to save the five-second wait. It stops the timer itself, and the message
    // still goes through the queue.
    Extension->OOSTimerCallBack(); // what the timer runs when it fires
    EXPECT_FALSE(Extension->OOSTimer()->isActive());
    RunQueued();
    EXPECT_EQ(MsgBoxes,
              QStringList{"3:Your extension 2001 is out of service.\n\nYou will not be able to make "
                          "or receive calls."});
    EXPECT_TRUE(UI->Components[kOutOfServiceImage].Visible);
    EXPECT_FALSE(UI->Components[kPhoneOnImage].Visible);
    Extension->ProcessOutOfService(); // already shown: ignored
    RunQueued();
    EXPECT_EQ(MsgBoxes.size(), 1);

    // The open message box is put in the form list by hand, so that its closing on recovery can be
    // seen.
    UI->Forms << kOutOfServiceMsgBox;
    Extension->UpdateLine(Snapshot("D1", "2001"));
    EXPECT_FALSE(UI->Components[kOutOfServiceImage].Visible);
    EXPECT_TRUE(UI->Components[kPhoneOnImage].Visible);
    EXPECT_FALSE(UI->Forms.contains(kOutOfServiceMsgBox));
}

// Tabs are ordered by line id, not by arrival: ids 1, 3 and then 2 give 2001, 2002, 2003.
TEST_F(ExtensionDetails, TabsFollowTheLineIdsAndKeepTheSelectedLine) {
    MultipleLines = true;
    Extension->UpdateLine(Snapshot("D1", "2001", 1));
    Extension->UpdateLine(Snapshot("D3", "2003", 3));
    EXPECT_EQ(UI->Tabs.join('|'), "2001|2003");
    // Without any selection the first line becomes the active one and names the header.
    EXPECT_EQ(Extension->ActiveLine->DDID, "D1");
    EXPECT_EQ(Header, "Active Calls (2001)");
    Extension->SelectTab(1);
    EXPECT_EQ(Extension->ActiveDDID, "D3");
    Extension->UpdateLine(Snapshot("D2", "2002", 2)); // goes between, before the selected tab
    EXPECT_EQ(UI->Tabs.join('|'), "2001|2002|2003");
    // The selection follows the line, not the index: D3 was at index 1 and moves to 2 once D2 is
    // put in front of it.
    EXPECT_EQ(Extension->SelectedTab(), 2);
    EXPECT_EQ(Extension->TabLines()[size_t(Extension->SelectedTab())]->DDID, "D3");
    Extension->Reset();
    EXPECT_TRUE(Extension->TabLines().empty());
    EXPECT_FALSE(UI->Components[kLinesTabSet].Visible);
}

TEST_F(ExtensionDetails, ActiveLineListsItsCalls) {
    MultipleLines = true;
    Extension->AddCall(NewLocalCall(1, "D1"));
    Extension->AddCall(NewLocalCall(2, "D1"));
    Extension->AddCall(NewLocalCall(3, "D2"));
    // The list is refilled for the chosen line only, so the two calls on D1 drop out of it.
    Extension->SetActiveLine(Extension->Lines.Find("D2"));
    EXPECT_EQ(CallList, QStringList{"call 3"});
    Extension->SetActiveLine(nullptr); // back to the logged-in line
    EXPECT_EQ(Extension->ActiveDDID, "D1");
    EXPECT_EQ(CallList, (QStringList{"call 1", "call 2"}));
}

TEST_F(ExtensionDetails, ResetFreesCallsAndLines) {
    Extension->AddCall(NewLocalCall(1, "D1"));
    Extension->AddCall(NewLocalCall(2, "D2"));
    // Points at a call that Reset frees, to show that the pointer is cleared along with the lists.
    Extension->CurrentCall = Extension->FindCall(1);
    Extension->Reset();
    EXPECT_EQ(Extension->Calls.Count(), 0);
    EXPECT_EQ(Extension->Lines.GetCount(), 0);
    EXPECT_EQ(Extension->LoggedInLine, nullptr);
    EXPECT_EQ(Extension->ActiveLine, nullptr);
    EXPECT_EQ(Extension->CurrentCall, nullptr);
}

// Rows combine conditions to fix their precedence: out of service beats do not disturb, which
// beats forwarding, which beats the state of the call. The first row has do not disturb and a
// connected call, yet shows out of service.
TEST(LocalDeviceLine, StatusImageFirstMatchWins) {
    struct TCase {
        bool Monitored, InService, DND;
        const char* Forward;
        // For a ringing call (status 1) the type picks the image: 2 outbound, 1 inbound. For
        // status 12 the cause does: 33 and 3 give busy, 5 gives failed. Status 6 shows idle
        // although a call is attached.
        int32_t Status, Type, Cause; // Status -1: no active call
        int32_t Image;
    } const cases[] = {
        {false, true, true, "", 2, 1, 0, liOutOfService},
        {true, false, false, "", -1, 0, 0, liOutOfService},
        {true, true, true, "300", 2, 1, 0, liDoNotDisturb},
        {true, true, false, "300", 2, 1, 0, liForwarded},
        {true, true, false, "", -1, 0, 0, liIdle},
        {true, true, false, "", 1, 2, 0, liRingingOutbound},
        {true, true, false, "", 1, 1, 0, liRingingInbound},
        {true, true, false, "", 3, 1, 0, liHeld},
        {true, true, false, "", 14, 2, 0, liDialling},
        {true, true, false, "", 12, 2, 33, liBusy},
        {true, true, false, "", 12, 2, 3, liBusy},
        {true, true, false, "", 12, 2, 5, liFailed},
        {true, true, false, "", 6, 1, 0, liIdle},
    };
    for (const TCase& c : cases) {
        TLocalDeviceLine line(nullptr);
        line.CT_Monitor_Ind = c.Monitored;
        line.Service_Ind = c.InService;
        line.Do_Not_Disturb = c.DND;
        line.Forward_Immediate = c.Forward;
        TLocalCall call;
        call.SetCallStatus(c.Status);
        call.SetCallType(c.Type);
        call.SetCallCause(c.Cause);
        // With status -1 the call is filled in but not attached, so the line is judged as having
        // none.
        if (c.Status >= 0) line.SetActiveCall(&call);
        EXPECT_EQ(line.GetStatusImageIndex(), c.Image) << c.Status << "/" << c.Cause;
        // The call is declared after the line and so destroyed before it; detaching it keeps the
        // line from holding a pointer to a dead object.
        line.SetActiveCall(nullptr);
    }
}

} // namespace
