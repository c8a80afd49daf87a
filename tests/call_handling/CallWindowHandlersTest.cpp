// The call messages the main window handles, against the simulated CT server: the code the network
// wants is sent but never logged, the code window's other outcomes, a completion's destination, and
// messages whose call has gone meanwhile.

#include "CallEventHubFlow.h"
#include "CallRequestLines.h"
#include "KnownPageGroup.h"

#include "call_handling/CallWindowHandlers.h"
#include "core/Exception.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallControlRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

#include <functional>

namespace sessiontest {
namespace {

// The message type of a completion request. Received() compares it with the little-endian number
// in a message's first two bytes.
constexpr uint16_t kCallCompletionRequest = 123;

// Answers every Ask() with the same result and code, and keeps the captions, so a test can tell
// which code was asked for and, from an empty list, that no window was opened.
class FixedCode final : public ICodeEntry {
public:
    FixedCode(TCodeEntryResult result, QString code) : FResult(result), FCode(std::move(code)) {}
    TCodeEntryResult Ask(const QString& caption, TLocalCall*, QString& code) override {
        Captions << caption;
        // The code is handed back whatever the result, so a handler has to go by the result and
        // not by whether a code came with it.
        code = FCode;
        return FResult;
    }
    QStringList Captions;

private:
    TCodeEntryResult FResult;
    QString FCode;
};

class CallWindowHandlers : public CallEventHubFlow {
protected:
    // Puts an inbound call on the line through the same hub records the client handles in use,
    // then looks it up. The pointer is borrowed from the extension and is null if the record made
    // no call, so tests assert on it first. The device number 2001 turns up again in the traced
    // dial request.
    TLocalCall* LineCall(int32_t callID, int32_t status) {
        PushAndSettle({HubCallRecord(callID, status, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
        return Extension().FindCall(callID);
    }
    // Remembers how many messages the server has so far, so that Received() leaves out those sent
    // while the call was set up. Without a Mark() the count starts at 0 and the whole session is
    // searched.
    void Mark() { FMark = Server->LastSession()->Received().size(); }
    // Gives copies of the messages of one type since the mark, in order of arrival, so at(1) is
    // the second such request. Each message must hold at least the two bytes of its type.
    std::vector<QByteArray> Received(uint16_t type) const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FMark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == type) found.push_back(received[i]);
        return found;
    }
    // Waits for one more request of another kind, so that none of the type before it is missed.
    bool Settled() {
        const size_t before = Server->LastSession()->Received().size();
        PushAndSettle({});
        return Server->LastSession()->Received().size() >= before;
    }

private:
    size_t FMark = 0;
};

// Tone 39 asks for the code sent as coDialFAC, and tone 40 for the one sent as coDialCMC. Both
// codes have to reach the server while the trace shows only that a code was there.
TEST_F(CallWindowHandlers, AForcedAuthorisationCodeIsSentButNeverLogged) {
    ASSERT_NE(LineCall(860, ICDAC_STATUS_CONNECTED), nullptr);
    Mark();
    FixedCode entry(cerOK, "4321#");
    GP_WMCallToneChange(860, 39, entry);
    // The request reaches the server some time after the handler returns, so the test has to wait
    // for it before at(0) may be read.
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 1; })) << Log();
    const auto request = requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(0));
    EXPECT_EQ(request.Operation, coDialFAC);
    EXPECT_EQ(request.DialString, "4321#");
    EXPECT_EQ(entry.Captions, QStringList({strFAC_TEXT}));
    EXPECT_TRUE(Traced("G_OperatorOBJ.DialFAC(2001,860,--removed--)")) << Log();
    // Searched without the closing #, so a line that logged just the digits would fail the test
    // too.
    EXPECT_FALSE(TraceText().contains("4321")) << "the code stays out of every log line";

    FixedCode matter(cerOK, "77#");
    GP_WMCallToneChange(860, 40, matter);
    // The mark has not moved since the first code, so its request still counts: the total is now 2
    // and the new request is at index 1.
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 2; })) << Log();
    EXPECT_EQ(requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(1)).Operation,
              coDialCMC);
    EXPECT_FALSE(TraceText().contains("77#"));
}

// All three outcomes run against one connected call and one mark. Ignore and abort leave a trace
// line and the call as it was; cancel clears the call.
TEST_F(CallWindowHandlers, TheCodeWindowsOtherOutcomes) {
    ASSERT_NE(LineCall(861, ICDAC_STATUS_CONNECTED), nullptr);
    Mark();
    FixedCode ignore(cerIgnore, "");
    GP_WMCallToneChange(861, 39, ignore);
    FixedCode keypad(cerAbort, "");
    GP_WMCallToneChange(861, 40, keypad);
    EXPECT_TRUE(Traced("Ignoring-do nothing"));
    EXPECT_TRUE(Traced("CMC entered by phone keypad"));
    FixedCode cancel(cerCancel, "");
    GP_WMCallToneChange(861, 39, cancel);
    // The count covers all three windows. Had ignore or abort sent a request, it would sit at
    // index 0 ahead of the clear, or bring the count to 2.
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 1; })) << Log();
    EXPECT_EQ(requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(0)).Operation,
              coClearCall)
        << "only the cancel clears the call";
}

// No call 999 was ever put on the line, so each handler's lookup fails.
TEST_F(CallWindowHandlers, MessagesForAGoneCallAreLoggedAndSendNothing) {
    Mark();
    // The entry would confirm a valid code, so the silence can only come from the missing call and
    // not from the operator's answer.
    FixedCode entry(cerOK, "4321#");
    GP_WMRetrieveCall(999);
    GP_WMAnswerCall(999);
    GP_WMCallToneChange(999, 39, entry);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Received(requestlines::kCallRequest).empty());
    EXPECT_TRUE(entry.Captions.isEmpty()) << "no window for a call that has gone";
    EXPECT_TRUE(Traced("\"TConsoleForm.WMRETRIEVECALL\",\"No call object\""));
    EXPECT_TRUE(Traced("\"TConsoleForm.WMANSWERCALL\",\"No call to answer\""));
    EXPECT_TRUE(Traced("No call found"));
}

// No call 870 is put on the line: the request is built from the completion record alone.
TEST_F(CallWindowHandlers, ACompletionSendsItsRecordsCallAndDestination) {
    Mark();
    auto info = std::make_unique<TCompleteCallInfo>();
    info->CallID = 870;
    info->ServiceQueueRef = "SQ";
    info->Destination = "Ext 2102 (desk)";
    info->CompletionType = ICDCC_TYPE_TRANSFER;
    // The handler takes over the record, so info is empty from here on and its values have to be
    // checked in the message sent.
    GP_WMCompleteCall(std::move(info));
    ASSERT_TRUE(WaitFor([&] { return Received(kCallCompletionRequest).size() == 1; })) << Log();
    const auto sent = requestlines::Decode<TCallRecord>(Received(kCallCompletionRequest).at(0));
    EXPECT_EQ(sent.CallIdentifier, 870);
    EXPECT_EQ(sent.QueueReference, "SQ");
    EXPECT_EQ(sent.RouteType, ICDCC_TYPE_TRANSFER);
    // "Ext 2102 (desk)" loses its letters but keeps blanks and brackets, which leaves a blank,
    // 2102, a blank and an empty pair of brackets.
    EXPECT_EQ(sent.Device, " 2102 ()") << "a transfer's destination is reduced to dialling characters";
    GP_WMCompleteCall(nullptr);
    EXPECT_TRUE(Traced("FAILED to Complete call - invalid object"));
}

// The window's side, recording what the handlers asked of it.
class RecordingWindow final : public ICallMessageWindow {
public:
    std::vector<int32_t> CurrentCallRowIDs() const override { return Rows; }
    bool SalutationShowing() const override { return Showing; }
    void ShowSalutation(const QString& greeting, TLocalCall* call) override {
        Asked << QStringLiteral("salutation %1 %2").arg(greeting).arg(call->CallID);
    }
    void AnswerNextQueuedCall() override { Asked << "answer next"; }
    void AnswerSelectedQueuedCall() override { Asked << "answer queued"; }
    void AnswerSelectedCall() override { Asked << "answer"; }
    std::vector<int32_t> Rows;
    bool Showing = false;
    QStringList Asked;
};

TEST_F(CallWindowHandlers, ParkAndPageNeedsTheCallAloneInTheList) {
    TLocalCall* call = LineCall(880, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    // Gives the call an extension to page, so that the refusals below come from the list's rows
    // and not from a missing target.
    call->PageForExt = "2200";
    Mark();
    RecordingWindow window;
    // Three lists that must stop the parking: the call with another beside it, a row for a
    // different call that does not exist, and a row with no call at all.
    window.Rows = {880, 881};
    GP_WMParkNPage(880, window);
    window.Rows = {881};
    GP_WMParkNPage(880, window);
    window.Rows = {-1};
    GP_WMParkNPage(880, window);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Received(requestlines::kMoveCall).empty()) << "nothing parked";
    EXPECT_TRUE(Traced("No calls left to park and page"));
    EXPECT_TRUE(Traced("No call object to park and page")) << "a row whose call has gone";
    // The list now holds just 880, but the message names 881, so the row and the message disagree
    // and nothing is parked.
    window.Rows = {880};
    GP_WMParkNPage(881, window);
    EXPECT_TRUE(Traced("Wrong call object"));
    // Has to come before the successful call below, which writes this very line to the trace.
    EXPECT_FALSE(Traced("\"TConsoleForm.WMPARKNPAGE\",\"GP_ParkForPage\""));

    GP_WMParkNPage(880, window);
    EXPECT_TRUE(Traced("\"TConsoleForm.WMPARKNPAGE\",\"GP_ParkForPage\"")) << Log();
}

TEST_F(CallWindowHandlers, AnAutoHoldAnswerFinishesWithItsOption) {
    RecordingWindow window;
    // The last value carries an extra bit, 0x100, above the option and must still act as
    // ahaoAnswer.
    const int32_t options[] = {ahaoAnswerNextQueued, ahaoAnswerQueued, ahaoAnswer, ahaoNone,
                               0x100 | ahaoAnswer};
    for (const int32_t option : options)
        GP_WMAutoHoldAnswer(option, window);
    // Five options give four requests, because ahaoNone asks nothing of the window.
    EXPECT_EQ(window.Asked, QStringList({"answer next", "answer queued", "answer", "answer"}));
    EXPECT_TRUE(Traced("AnswerOption:ahaoAnswerQueued"));
}

// Four messages, one greeting shown: the second is refused because a salutation is already open,
// the third because its text is empty, the fourth because call 999 does not exist.
TEST_F(CallWindowHandlers, OneSalutationAtATimeForACallStillThere) {
    ASSERT_NE(LineCall(890, ICDAC_STATUS_ALERTING), nullptr);
    RecordingWindow window;
    GP_WMShowSalutationForm("Good morning, Sales", 890, window);
    window.Showing = true;
    GP_WMShowSalutationForm("Good morning, Support", 890, window);
    // Closed again, so that the two remaining messages are refused for their own reasons and not
    // for an open window.
    window.Showing = false;
    GP_WMShowSalutationForm("", 890, window);
    GP_WMShowSalutationForm("Good morning", 999, window);
    EXPECT_EQ(window.Asked, QStringList({"salutation Good morning, Sales 890"}));
    EXPECT_TRUE(Traced("\"TConsoleForm.WMSHOWSALUTATIONFORM\",\"No call object\""));
}

TEST_F(CallWindowHandlers, AMakeCallWithoutItsRecordIsOnlyLogged) {
    GP_WMMakeCall(nullptr);
    EXPECT_TRUE(Traced("FAILED to Make call - invalid object"));
}

// The paging, page group and hold windows and the directory they read, recording what was asked of them.
class RecordingForms final : public ICallFormsWindow {
public:
    QString ChoosePageGroup() override {
        Asked << "choose group";
        if (WhileOpen) WhileOpen();
        return ChosenGroup;
    }
    // The call is read before WhileOpen runs, since that may end it. ok is set before the
    // exception is thrown, so the caller still sees the operator's confirmation when the window
    // fails.
    void ShowPaging(TLocalCall* call, const QString& target, bool targetIsGroup, bool& ok) override {
        Asked << QStringLiteral("paging %1 %2 %3")
                     .arg(call ? call->CallID : -1)
                     .arg(target, targetIsGroup ? "group" : "number");
        if (WhileOpen) WhileOpen();
        ok = Confirm;
        if (FailAfterConfirm) throw Exception("paging window failed");
    }
    // Knows the reference C7 and no other, and leaves details untouched otherwise. It records
    // nothing in Asked, unlike LookUpNumber.
    bool ContactDetails(const QString& contactRef, TCallForDetails& details) override {
        if (contactRef != "C7") return false;
        details = Contact;
        return true;
    }
    bool LookUpNumber(const QString& number, TCallForDetails& details) override {
        Asked << "look up " + number;
        if (number != Summary.Number) return false;
        details = Summary;
        return true;
    }
    // Records the notes as they were on entry, then overwrites them even when the answer is a
    // cancel, so the handler must look at the result before it keeps them.
    bool ShowHoldNotes(const QString& callForExt, const QString& callForName, THoldNotesAction action,
                       QString& notes) override {
        Asked << QStringLiteral("hold window %1 %2 %3 [%4]")
                     .arg(callForExt, callForName)
                     .arg(action)
                     .arg(notes);
        if (WhileOpen) WhileOpen();
        notes = NewNotes;
        return Confirm;
    }
    void ExecuteParkAction(bool personal) override { Asked << (personal ? "personal park" : "park"); }

    QStringList Asked;
    QString ChosenGroup;
    bool Confirm = true;
    bool FailAfterConfirm = false;
    std::function<void()> WhileOpen; // what happens while the window is open
    TCallForDetails Contact;
    TCallForDetails Summary;
    QString NewNotes;
};

class CallFormsHandlers : public CallWindowHandlers {
protected:
    // Picks out the call state assignments the handlers posted. The state itself is not checked
    // here, and the list covers everything posted since the test began, so later counts include
    // earlier completions.
    std::vector<TCallKey> PostedCompletions() const {
        std::vector<TCallKey> keys;
        for (const auto& event : ControlWindow.Posted)
            if (const auto* key = std::get_if<TCallKey>(&event->Payload);
                key && event->Message == TCallWindowMessage::AssignCallState)
                keys.push_back(*key);
        return keys;
    }
    // Ends the call with a finish record and checks that the extension no longer finds it. A
    // failed assertion leaves this helper only; the calling test goes on.
    void EndCall(int32_t callID) {
        PushAndSettle({HubCallRecord(
            callID, ICDAC_STATUS_FINISH, {}, {},
            {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}, {"callData", 0}})});
        ASSERT_EQ(Extension().FindCall(callID), nullptr) << Log();
    }
    // Declared before GroupsService, which holds its address: members are destroyed in reverse
    // order, so the service registration goes first.
    KnownPageGroup Groups;
    TScopedService<ICallsDownload> GroupsService{&Groups};
    RecordingForms Forms;
};

TEST_F(CallFormsHandlers, APageGoesToTheWhisperNumberTheCallsGroupOrAChosenOne) {
    struct PageCase {
        const char* What;
        int32_t Selected; // the selected active call, -1 for none
        QString PageForGroup;
        QString Whisper;
        QString Chosen;
        QStringList Asked;
    };
    TLocalCall* call = LineCall(900, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    // The order of choice is the whisper number, then the call's page group if the download knows
    // it, then the group the operator picks. With 900, PG7 and 2201 the page goes to 2201; with
    // PG9, which is unknown, the chooser opens. An empty choice opens no paging window, while a
    // whisper page goes ahead even without its call, shown as -1.
    const std::vector<PageCase> cases = {
        {"a whisper page about the call", 900, "PG7", "2201", "", {"paging 900 2201 number"}},
        {"the call's known page group", 900, "PG7", "", "", {"paging 900 PG7 group"}},
        {"a page group the download does not know",
         900,
         "PG9",
         "",
         "PG2",
         {"choose group", "paging 900 PG2 group"}},
        {"no call: the operator picks", -1, "", "", "PG2", {"choose group", "paging -1 PG2 group"}},
        {"no group picked", -1, "", "", "", {"choose group"}},
        {"the selected call has gone", 999, "", "2201", "", {"paging -1 2201 number"}},
    };
    for (const PageCase& c : cases) {
        ControlWindow.SelectedCall = c.Selected;
        // One call serves all the cases, so its group is set afresh each time, even where no call
        // is selected.
        call->PageForGroup = c.PageForGroup;
        Forms.ChosenGroup = c.Chosen;
        Forms.Asked.clear();
        GP_WMPageAction(c.Whisper, Forms);
        EXPECT_EQ(Forms.Asked, c.Asked) << c.What;
    }
    EXPECT_TRUE(PostedCompletions().empty()) << "a voice call is not completed by its page";
}

TEST_F(CallFormsHandlers, APagedDataCallIsCompletedOnceThePageIsConfirmed) {
    TLocalCall* call = LineCall(901, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    // Just a data call is completed by its page; the voice call in the previous test posted
    // nothing.
    call->Instance = ICDAC_INSTANCE_DATA;
    ControlWindow.SelectedCall = 901;
    Forms.Confirm = false;
    GP_WMPageAction("2201", Forms);
    EXPECT_TRUE(PostedCompletions().empty()) << "cancelled";

    Forms.Confirm = true;
    GP_WMPageAction("2201", Forms);
    ASSERT_EQ(PostedCompletions().size(), 1u);
    EXPECT_EQ(PostedCompletions()[0].CallID, 901);
    EXPECT_EQ(PostedCompletions()[0].Value, ICDNCS_COMPLETECALL);
    EXPECT_TRUE(
        Traced("\"TConsoleForm.WMPageAction\",\"WM_ASSIGNCALLSTATE\",\"ICDNCS_COMPLETECALL\",\"IPCID:901\""));

    // The window failed after the operator had sent the page: the call is still done with.
    Forms.FailAfterConfirm = true;
    GP_WMPageAction("2201", Forms);
    // Two, because the completion from the confirmed page above is still in the list.
    EXPECT_EQ(PostedCompletions().size(), 2u);
    EXPECT_TRUE(Traced("paging window failed"));
}

TEST_F(CallFormsHandlers, ADataCallThatEndsWhileThePagingWindowIsOpenSendsNothing) {
    TLocalCall* call = LineCall(902, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    call->Instance = ICDAC_INSTANCE_DATA;
    // PG9 is not a known group, so the handler has to open the chooser, and the call ends inside
    // it.
    call->PageForGroup = "PG9";
    ControlWindow.SelectedCall = 902;
    // Gone while the operator picks the group: no paging window for it.
    Forms.ChosenGroup = "PG2";
    Forms.WhileOpen = [&] { EndCall(902); };
    Forms.Asked.clear();
    GP_WMPageAction("", Forms);
    EXPECT_EQ(Forms.Asked, QStringList({"choose group"}));

    TLocalCall* second = LineCall(903, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(second, nullptr);
    second->Instance = ICDAC_INSTANCE_DATA;
    ControlWindow.SelectedCall = 903;
    // A whisper number skips the chooser, so this time the call ends inside the paging window. The
    // page is confirmed, yet there is no call left to complete.
    Forms.WhileOpen = [&] { EndCall(903); };
    GP_WMPageAction("2201", Forms);
    EXPECT_TRUE(PostedCompletions().empty());
    EXPECT_TRUE(Traced("\"TConsoleForm.WMPageAction\",\"No call object\""));
}

TEST_F(CallFormsHandlers, HoldWithNotesNamesWhomTheCallIsFor) {
    struct HoldCase {
        const char* What;
        QString DialBox;
        QString CallForExt;      // before
        QString CallForName;     // before
        QString XFerToDisplay;   // the consultation's number
        QString Contact;         // the selected contact's reference
        QString Ext, Name, NoUR; // whom the hold window shows, and the NoUR kept
        bool LookedUp;
    };
    // Contact is what reference C7 gives, and Summary is what a lookup of 2310 gives. Other
    // references and numbers find nothing.
    Forms.Contact = {"Ann Lee", "2005", "T2005", "desk", "NU5", "D2005", "RRG1"};
    Forms.Summary = {"Bo Quist", "2310", "", "front", "NU9", "", "RRG2"};
    // A dial box with digits wins over the call's own extension: 2310 replaces 2005. Without
    // digits, as in "Busy", the selected contact is used. After that comes the call's own
    // extension, kept as 2400 although the consultation shows 2310, and the consultation's number
    // serves when the call has none. A number without a name is looked up; 2999 is not found and
    // keeps an empty name.
    const std::vector<HoldCase> cases = {
        {"the dial box's number", "2310", "2005", "", "", "C7", "2310", "Bo Quist", "NU9", true},
        {"a dial box without digits", "Busy", "", "", "", "C7", "2005", "Ann Lee", "NU5", false},
        {"the selected contact", "", "", "", "", "C7", "2005", "Ann Lee", "NU5", false},
        {"the consultation's number", "", "", "", "2310", "", "2310", "Bo Quist", "NU9", true},
        {"the call's own, named already", "", "2400", "Cy", "2310", "", "2400", "Cy", "", false},
        {"an unknown number", "", "2999", "", "", "C9", "2999", "", "", true},
    };
    TLocalCall* call = LineCall(910, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    ControlWindow.SelectedCall = 910;
    for (const HoldCase& c : cases) {
        Window.DialingBox = c.DialBox;
        call->CallForExt = c.CallForExt;
        call->CallForName = c.CallForName;
        // The handler writes whom the call is for onto the call itself, so a value left by one
        // case would show up in the next.
        call->CallForNoUR.clear();
        call->TransferToDisplayExt = c.XFerToDisplay;
        Forms.Asked.clear();
        // Cancelled on purpose: whom the call is for is stored before the window is answered, and
        // nothing must be held.
        Forms.Confirm = false;
        GP_WMHoldNotesAction(c.Contact, hnaHold, Forms);
        // Guards last() below, which must not be called on an empty list.
        ASSERT_FALSE(Forms.Asked.isEmpty()) << c.What;
        EXPECT_EQ(Forms.Asked.contains("look up " + QString(c.Ext)), c.LookedUp) << c.What;
        // Compares the last entry because a lookup may come before the window. The 0 is hnaHold,
        // and the empty brackets mean the call had no notes.
        EXPECT_EQ(Forms.Asked.last(), QStringLiteral("hold window %1 %2 0 []").arg(c.Ext, c.Name)) << c.What;
        EXPECT_EQ(call->CallForNoUR, c.NoUR) << c.What;
    }
    // The contact's preferred number gives all of whom the call is for.
    Window.DialingBox.clear();
    // The last case left 2999 on the call; cleared, so that all the details checked next come from
    // the contact.
    call->CallForExt.clear();
    call->CallForName.clear();
    GP_WMHoldNotesAction("C7", hnaHold, Forms);
    EXPECT_EQ(call->CallForTechNo, "T2005");
    EXPECT_EQ(call->CallForTag(), "desk");
    EXPECT_EQ(call->CallForDDID, "D2005");
    EXPECT_EQ(call->CallForRRG, "RRG1");
    EXPECT_TRUE(Received(requestlines::kMoveCall).empty()) << "nothing held while the window was cancelled";
}

TEST_F(CallFormsHandlers, ConfirmedNotesAreKeptAndTheCallHeldOrParked) {
    TLocalCall* call = LineCall(920, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    ControlWindow.SelectedCall = 920;
    // Extension and name are both set, so no lookup is needed and Asked holds just the windows and
    // the park actions.
    call->CallForExt = "2005";
    call->CallForName = "Ann";
    call->Notes = "call back";
    // The same text as the call already has: confirming it must not mark the notes as changed.
    Forms.NewNotes = "call back";
    GP_WMHoldNotesAction("", hnaPark, Forms);
    GP_WMHoldNotesAction("", hnaPersonalPark, Forms);
    EXPECT_EQ(Forms.Asked, QStringList({"hold window 2005 Ann 1 [call back]", "park",
                                        "hold window 2005 Ann 2 [call back]", "personal park"}));
    EXPECT_FALSE(call->Marks.NotesChanged);

    Mark();
    Forms.NewNotes = "ring at 3";
    GP_WMHoldNotesAction("", hnaHold, Forms);
    EXPECT_TRUE(call->Marks.NotesChanged);
    EXPECT_EQ(call->Notes, "ring at 3");
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kMoveCall).size() == 1; })) << Log();
    // Read without a wait of its own, so the batch with the notes has to reach the server no later
    // than the request that holds the call.
    const auto batches = Received(requestlines::kDeviceBatch);
    ASSERT_FALSE(batches.empty());
    EXPECT_TRUE(requestlines::BatchItems(batches.at(0)).contains("Console_HeldNotes=ring at 3"))
        << requestlines::BatchItems(batches.at(0)).join(';').toStdString();
}

TEST_F(CallFormsHandlers, HoldNotesForACallThatHasGoneSendNothing) {
    Mark();
    ControlWindow.SelectedCall = 999;
    GP_WMHoldNotesAction("", hnaHold, Forms);
    EXPECT_TRUE(Forms.Asked.isEmpty()) << "no window without a call";

    ASSERT_NE(LineCall(930, ICDAC_STATUS_CONNECTED), nullptr);
    ControlWindow.SelectedCall = 930;
    // The operator confirms the park, but the call ends while the window is open, so the handler
    // has to look the call up again before it parks.
    Forms.WhileOpen = [&] { EndCall(930); };
    GP_WMHoldNotesAction("", hnaPark, Forms);
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(Forms.Asked.contains("park")) << Forms.Asked.join(',').toStdString();
    EXPECT_TRUE(Received(requestlines::kMoveCall).empty());
    EXPECT_TRUE(Traced("\"TConsoleForm.WMHoldNotesAction\",\"No call object\""));
}

TEST(Salutation, IsTheFiltersFirstLongText) {
    TICDFilterItemDetails filter;
    // Comes before the greeting but is too short to be taken for one; the text found in Field11 is
    // returned without its outer blanks.
    filter.Field5 = "Sales filter";
    filter.Field11 = "  Good morning, Sales, how may I help?  ";
    filter.Field12 = "other text";
    EXPECT_EQ(GP_SalutationText(filter), "Good morning, Sales, how may I help?");
}

// A transfer keeps digits, blanks, brackets, +, # and *, so "PARK-7001a" becomes 7001 and
// 7946-0000 loses its hyphen. An external park reference is left as it is, leading blanks
// included, as long as it is not all blank.
TEST(CompletionDestination, ParkReferencesKeepTheirLetters) {
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "PARK-7001a"), "PARK-7001a");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_TRANSFER, "PARK-7001a"), "7001");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_TRANSFER, "+44 (20) 7946-0000 #*"), "+44 (20) 79460000 #*");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "Pk 7"), "Pk 7");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "  x"), "  x");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "  "), "  ") << "blank: reduced, blanks dial";
}

// Stricter than a transfer's destination: blanks and brackets go as well, so "+44 (20) 7946-0000"
// becomes +442079460000.
TEST(PasteToDialBox, KeepsOnlyDiallingCharacters) {
    struct Case {
        const char* clipboard;
        const char* pasted;
    };
    // The last two rows fix the length limit: 49 characters are pasted whole, while 50 give an
    // empty text and not a shortened number, which could dial someone else.
    const std::vector<Case> cases = {
        {" +44 (20) 7946-0000 ", "+442079460000"},
        {"*21#", "*21#"},
        {"call me", ""},
        {"\u0663\u0664", ""}, // other scripts' digits do not dial
        {"0123456789012345678901234567890123456789012345678",
         "0123456789012345678901234567890123456789012345678"},
        {"01234567890123456789012345678901234567890123456789", ""}, // 50 characters: ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_PasteableDialText(QString::fromUtf8(c.clipboard)), c.pasted) << c.clipboard;
}

} // namespace
} // namespace sessiontest
