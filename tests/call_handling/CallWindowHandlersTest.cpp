// The call messages the main window handles, against the simulated CT server: the code the network
// wants is sent but never logged, the code window's other outcomes, a completion's destination, and
// messages whose call has gone meanwhile.

#include "CallEventHubFlow.h"
#include "CallRequestLines.h"

#include "call_handling/CallWindowHandlers.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallControlRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

namespace sessiontest {
namespace {

constexpr uint16_t kCallCompletionRequest = 123;

class FixedCode final : public ICodeEntry {
public:
    FixedCode(TCodeEntryResult result, QString code) : FResult(result), FCode(std::move(code)) {}
    TCodeEntryResult Ask(const QString& caption, TLocalCall*, QString& code) override {
        Captions << caption;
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
    TLocalCall* LineCall(int32_t callID, int32_t status) {
        PushAndSettle({HubCallRecord(callID, status, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
        return Extension().FindCall(callID);
    }
    void Mark() { FMark = Server->LastSession()->Received().size(); }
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

TEST_F(CallWindowHandlers, AForcedAuthorisationCodeIsSentButNeverLogged) {
    ASSERT_NE(LineCall(860, ICDAC_STATUS_CONNECTED), nullptr);
    Mark();
    FixedCode entry(cerOK, "4321#");
    GP_WMCallToneChange(860, 39, entry);
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 1; })) << Log();
    const auto request = requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(0));
    EXPECT_EQ(request.Operation, coDialFAC);
    EXPECT_EQ(request.DialString, "4321#");
    EXPECT_EQ(entry.Captions, QStringList({strFAC_TEXT}));
    EXPECT_TRUE(Traced("G_OperatorOBJ.DialFAC(2001,860,****#)")) << Log();
    EXPECT_FALSE(TraceText().contains("4321")) << "the code stays out of every log line";

    FixedCode matter(cerOK, "77#");
    GP_WMCallToneChange(860, 40, matter);
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 2; })) << Log();
    EXPECT_EQ(requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(1)).Operation,
              coDialCMC);
    EXPECT_FALSE(TraceText().contains("77#"));
}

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
    ASSERT_TRUE(WaitFor([&] { return Received(requestlines::kCallRequest).size() == 1; })) << Log();
    EXPECT_EQ(requestlines::Decode<TCallRequestRecord>(Received(requestlines::kCallRequest).at(0)).Operation,
              coClearCall)
        << "only the cancel clears the call";
}

TEST_F(CallWindowHandlers, MessagesForAGoneCallAreLoggedAndSendNothing) {
    Mark();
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

TEST_F(CallWindowHandlers, ACompletionSendsItsRecordsCallAndDestination) {
    Mark();
    auto info = std::make_unique<TCompleteCallInfo>();
    info->CallID = 870;
    info->ServiceQueueRef = "SQ";
    info->Destination = "Ext 2102 (desk)";
    info->CompletionType = ICDCC_TYPE_TRANSFER;
    GP_WMCompleteCall(std::move(info));
    ASSERT_TRUE(WaitFor([&] { return Received(kCallCompletionRequest).size() == 1; })) << Log();
    const auto sent = requestlines::Decode<TCallRecord>(Received(kCallCompletionRequest).at(0));
    EXPECT_EQ(sent.CallIdentifier, 870);
    EXPECT_EQ(sent.QueueReference, "SQ");
    EXPECT_EQ(sent.RouteType, ICDCC_TYPE_TRANSFER);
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
    call->PageForExt = "2200";
    Mark();
    RecordingWindow window;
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
    window.Rows = {880};
    GP_WMParkNPage(881, window);
    EXPECT_TRUE(Traced("Wrong call object"));
    EXPECT_FALSE(Traced("\"TConsoleForm.WMPARKNPAGE\",\"GP_ParkForPage\""));

    GP_WMParkNPage(880, window);
    EXPECT_TRUE(Traced("\"TConsoleForm.WMPARKNPAGE\",\"GP_ParkForPage\"")) << Log();
}

TEST_F(CallWindowHandlers, AnAutoHoldAnswerFinishesWithItsOption) {
    RecordingWindow window;
    const int32_t options[] = {ahaoAnswerNextQueued, ahaoAnswerQueued, ahaoAnswer, ahaoNone,
                               0x100 | ahaoAnswer};
    for (const int32_t option : options)
        GP_WMAutoHoldAnswer(option, window);
    EXPECT_EQ(window.Asked, QStringList({"answer next", "answer queued", "answer", "answer"}));
    EXPECT_TRUE(Traced("AnswerOption:ahaoAnswerQueued"));
}

TEST_F(CallWindowHandlers, OneSalutationAtATimeForACallStillThere) {
    ASSERT_NE(LineCall(890, ICDAC_STATUS_ALERTING), nullptr);
    RecordingWindow window;
    GP_WMShowSalutationForm("Good morning, Sales", 890, window);
    window.Showing = true;
    GP_WMShowSalutationForm("Good morning, Support", 890, window);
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

TEST(Salutation, IsTheFiltersFirstLongText) {
    TICDFilterItemDetails filter;
    filter.Field5 = "Sales filter";
    filter.Field11 = "  Good morning, Sales, how may I help?  ";
    filter.Field12 = "other text";
    EXPECT_EQ(GP_SalutationText(filter), "Good morning, Sales, how may I help?");
}

TEST(CompletionDestination, ParkReferencesKeepTheirLetters) {
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "PARK-7001a"), "PARK-7001a");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_TRANSFER, "PARK-7001a"), "7001");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_TRANSFER, "+44 (20) 7946-0000 #*"), "+44 (20) 79460000 #*");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "Pk 7"), "Pk 7");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "  x"), "  x");
    EXPECT_EQ(GP_CompletionDestination(ICDCC_TYPE_EXTERNALPARK, "  "), "  ") << "blank: reduced, blanks dial";
}

TEST(PasteToDialBox, KeepsOnlyDiallingCharacters) {
    struct Case {
        const char* clipboard;
        const char* pasted;
    };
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
