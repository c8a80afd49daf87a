// The texts of the operator's and the queued call rows: the number as shown and as dialled, the name
// lines by the name right and the page group, the internal/external text, the status and detail texts
// and their copies in the accessibility details.

#include "KnownPageGroup.h"

#include "call_handling/CallDisplayTexts.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/SerialCall.h"
#include "session/calls/VIOCCallDetails.h"

#include <gtest/gtest.h>

namespace {

// The calling party's number. DisplayNumber falls back to it unless StripDigits is set and a kept
// or last dialled number exists; NumberText carries it in each row of the first table.
constexpr char kFarNumber[] = "01632960001";

// The defaults describe a call with full digits, nothing dialled and no page group, so a case
// spells out only the facts it varies. The first flag is the right to see names, the second the
// stripping of digits; swapping them still compiles.
TCallerTextFacts Facts(bool nameResolving, bool stripDigits = false, const char* lastDialled = "",
                       const char* pageGroup = "") {
    TCallerTextFacts facts;
    facts.NameResolving = nameResolving;
    facts.StripDigits = stripDigits;
    facts.LastDialledNumber = QString::fromLatin1(lastDialled);
    facts.PageGroupName = QString::fromLatin1(pageGroup);
    return facts;
}

// One row of the first table: the fields down to KeptDialled are set up before the call, those
// from NameText on are what the call must hold afterwards.
struct CallerTextsCase {
    const char* Label;
    TCallerTextFacts Facts;
    const char* Name;
    const char* Company;
    int32_t Origin;          // 1 internal
    // With StripDigits on, a value here wins over the last dialled number: "2001" stays although
    // "9016329" was dialled last. With it off, the value is overwritten by the far number.
    const char* KeptDialled; // the dialled number the call had before
    const char* NameText;
    const char* CompanyText;
    const char* DisplayNumber;
    bool Internal;
};

// Runs GP_SetCallerDisplayTexts on a fresh call per row with facts passed in directly, so the
// outcome depends on the row alone and not on a session or a registered service.
TEST(CallerDisplayTexts, NumberNamesAndCallTypeFollowTheFacts) {
    const TStringConstantsForm messages(nullptr);
    const TCallerTextFacts named = Facts(true);
    const TCallerTextFacts unnamed = Facts(false);
    // Covers both stripped outcomes: a call without a dialled number shows 9016329, and one that
    // already has 2001 keeps it.
    const TCallerTextFacts stripped = Facts(true, true, "9016329");
    // With digits stripped but no number dialled there is nothing to substitute, so the display
    // number must fall back to the far number instead of going blank.
    const TCallerTextFacts strippedNothingDialled = Facts(false, true);
    // The name right is on here as well, so the row using it shows that the page group replaces a
    // resolvable name and blanks the company, rather than merely filling a gap.
    const TCallerTextFacts paged = Facts(true, false, "", "Night Porters");
    const CallerTextsCase cases[] = {
        {"name and company", named, "Amelia Hartwell", "Harbour Freight", 0, "", "Amelia Hartwell",
         "Harbour Freight", kFarNumber, false},
        {"company alone moves up", named, "", "Harbour Freight", 0, "", "Harbour Freight", "", kFarNumber,
         false},
        {"no contact", named, "", "", 1, "", "", "", kFarNumber, true},
        {"no right: no names", unnamed, "Amelia Hartwell", "Harbour Freight", 0, "", "", "", kFarNumber,
         false},
        {"a stale dialled number is replaced", unnamed, "", "", 0, "2001", "", "", kFarNumber, false},
        {"stripped: the last dialled number", stripped, "", "", 0, "", "", "", "9016329", false},
        {"stripped: the dialled number is kept", stripped, "", "", 0, "2001", "", "", "2001", false},
        {"stripped, nothing dialled: the far number", strippedNothingDialled, "", "", 0, "", "", "",
         kFarNumber, false},
        {"a page group names the call", paged, "Amelia Hartwell", "Harbour Freight", 1, "", "Night Porters",
         "", kFarNumber, true},
        {"a page group without the name right", Facts(false, false, "", "Night Porters"), "", "", 0, "",
         "Night Porters", "", kFarNumber, false},
    };
    for (const CallerTextsCase& c : cases) {
        TLocalCall call;
        call.PartyDetails->CLI->SetDetails(QString::fromLatin1(kFarNumber), QString::fromLatin1(c.Name));
        call.PartyDetails->CLI->Company = QString::fromLatin1(c.Company);
        // The caller details count as filled in all rows, so "no contact" means a filled record
        // with blank name and company, not an empty record.
        call.PartyDetails->CLI->IsEmpty = false;
        call.Origin = c.Origin;
        call.DisplayNumber = QString::fromLatin1(c.KeptDialled);
        // Stale text makes the blank expectations meaningful: a function that simply skipped the
        // field when it had no name to show would otherwise pass.
        call.NameText = QStringLiteral("left over");
        call.CompanyText = QStringLiteral("left over");
        GP_SetCallerDisplayTexts(call, c.Facts);
        // The number text ignores digit stripping: it stays the far number even in the rows where
        // DisplayNumber becomes 9016329 or 2001.
        EXPECT_EQ(call.NumberText, QString::fromLatin1(kFarNumber)) << c.Label;
        EXPECT_EQ(call.DisplayNumber, QString::fromLatin1(c.DisplayNumber)) << c.Label;
        EXPECT_EQ(call.NameText, QString::fromLatin1(c.NameText)) << c.Label;
        EXPECT_EQ(call.CompanyText, QString::fromLatin1(c.CompanyText)) << c.Label;
        EXPECT_EQ(call.CallTypeText, c.Internal ? strCO_INTERNAL : strCO_EXTERNAL) << c.Label;
    }
}

// Goes through GP_SetCallDisplayTexts, which takes no facts and has to find them itself. PG7
// resolves to "Night Porters" through the registered service, while PG8 is unknown and leaves the
// name blank.
TEST(CallerDisplayTexts, QueuedCallIsNamedByItsKnownPageGroupAndMarkedShown) {
    const TStringConstantsForm messages(nullptr);
    KnownPageGroup groups;
    // Declared after groups, so it is destroyed first and the pointer it was given stays valid for
    // its whole life.
    const TScopedService<ICallsDownload> scope(&groups);
    for (const char* reference : {"PG7", "PG8"}) {
        TQueueCall call;
        call.PartyDetails->CLI->SetDetails(QString::fromLatin1(kFarNumber), QString());
        call.PageForGroup = QString::fromLatin1(reference);
        // Filled beforehand so that the emptiness check below proves the name was removed and not
        // just never set.
        call.CallForName = QStringLiteral("Front Desk");
        GP_SetCallDisplayTexts(call);
        // The comparison goes through QLatin1String because comparing two const char pointers with
        // == would compare addresses, not text.
        EXPECT_EQ(call.NameText,
                  QLatin1String(reference) == "PG7" ? QStringLiteral("Night Porters") : QString())
            << reference;
        EXPECT_EQ(call.DisplayNumber, QString::fromLatin1(kFarNumber)) << reference;
        // Without the right to see resolved names the call's target is not named either.
        EXPECT_TRUE(call.CallForName.isEmpty()) << reference;
        // Expected for PG8 too: the mark does not depend on a name having been found.
        EXPECT_TRUE(call.Marks.Displayed) << reference;
    }
}

} // namespace

namespace {

// One call's state for the status and detail table; the call starts alerting inbound, unlinked.
struct StatusTextsCase {
    const char* Label;
    // A plain function pointer, so the lambdas in the table must not capture anything; a named
    // function such as OwnRecall fits as well.
    void (*Setup)(TLocalCall& call);
    TCallStatusFacts Facts;
    QString Status;
    // Compared with the call's RevertReason. An empty value means that the old detail has to be
    // cleared.
    QString Detail;
};

// The cause is written on each use, so setting a status without one also resets an earlier cause
// to EC_NONE.
void Status(TLocalCall& call, int32_t status, int32_t data = EC_NONE) {
    call.SetCallStatus(status);
    call.SetCallCause(data);
}

// Leaves the status alone, so a call prepared by the table loop is still alerting. The page
// answer, serial call and no-reply rows build on this state.
void OwnRecall(TLocalCall& call) {
    call.Category = ICDAC_CATEGORY_ICD;
    call.SetCallCause(ERC_RECALL);
}

// The own number 2001 matters to the conference controller test, which expects it as the
// controller's number text.
TCallStatusFacts StatusFacts(bool dnd = false, const char* noReplyDevice = "") {
    TCallStatusFacts facts;
    facts.DialledInDND = dnd;
    facts.OwnNumber = QStringLiteral("2001");
    facts.NoReplyDevice = QString::fromLatin1(noReplyDevice);
    return facts;
}

// Some rows make two details possible at once to pin their precedence: a diversion beats a revert
// status, a page answer beats a diversion, and a completed serial call beats the no-reply device.
// Reordering the checks in GP_SetCallStatusTexts would show up in those rows.
TEST(CallStatusTexts, StatusAndDetailFollowTheCallsStateInTheirOrder) {
    const TStringConstantsForm messages(nullptr);
    const QString retrievedFromHold = strRETRIEVED_TEXT + ' ' + strFROM_HOLD;
    const StatusTextsCase cases[] = {
        {"inbound alerting", [](TLocalCall&) {}, StatusFacts(), strRINGING_TEXT, ""},
        {"outbound alerting", [](TLocalCall& c) { c.SetCallType(ICDAC_TYPE_OUTBOUND); }, StatusFacts(),
         strCALLING_TEXT, ""},
        {"connected", [](TLocalCall& c) { Status(c, ICDAC_STATUS_CONNECTED); }, StatusFacts(),
         strTALKING_TEXT, ""},
        {"held", [](TLocalCall& c) { Status(c, ICDAC_STATUS_HELD); }, StatusFacts(), strHELD_TEXT, ""},
        {"dialling", [](TLocalCall& c) { Status(c, ICDAC_STATUS_DIALING); }, StatusFacts(),
         strOFFHOOK_CAPTION, ""},
        {"tone change", [](TLocalCall& c) { Status(c, ICDAC_CALLTONE_CHANGE); }, StatusFacts(),
         strOFFHOOK_CAPTION, ""},
        {"tone change asks for FAC", [](TLocalCall& c) { Status(c, ICDAC_CALLTONE_CHANGE, EC_FAC); },
         StatusFacts(), strFAC_REQUIRED_CAPTION, ""},
        {"tone change asks for CMC", [](TLocalCall& c) { Status(c, ICDAC_CALLTONE_CHANGE, EC_CMC); },
         StatusFacts(), strCMC_REQUIRED_CAPTION, ""},
        {"busy", [](TLocalCall& c) { Status(c, ICDAC_STATUS_FAILED, EC_BUSY); }, StatusFacts(),
         strBUSY_CAPTION, ""},
        {"trunks busy, extension in DND",
         [](TLocalCall& c) { Status(c, ICDAC_STATUS_FAILED, EC_TRUNKS_BUSY); }, StatusFacts(true),
         strDO_NOT_DISTURB_CAPTION, ""},
        {"invalid", [](TLocalCall& c) { Status(c, ICDAC_STATUS_FAILED, EC_INCOMPATIBLE_DESTINATION); },
         StatusFacts(), strINVALID_CAPTION, ""},
        {"reorder tone", [](TLocalCall& c) { Status(c, ICDAC_STATUS_FAILED, EC_REORDER_TONE); },
         StatusFacts(), strFAIL_CAPTION, ""},
        {"FAC asked", [](TLocalCall& c) { Status(c, ICDAC_STATUS_INFORMATION, EC_FAC); }, StatusFacts(),
         strFAC_REQUIRED_CAPTION, ""},
        {"FAC failed",
         [](TLocalCall& c) {
             // EC_FAC also stands behind the "required" caption, under the information and tone
             // change statuses. Here the failed status together with the CallFailed mark selects
             // the failure caption; the CMC row works the same way.
             Status(c, ICDAC_STATUS_FAILED, EC_FAC);
             c.Marks.CallFailed = true;
         },
         StatusFacts(), strFAC_FAILURE_CAPTION, ""},
        {"CMC failed",
         [](TLocalCall& c) {
             Status(c, ICDAC_STATUS_FAILED, EC_CMC);
             c.Marks.CallFailed = true;
         },
         StatusFacts(), strCMC_FAILURE_CAPTION, ""},
        {"conference party",
         [](TLocalCall& c) {
             // Connected alone gives the talking text, so this row shows that conference
             // membership takes precedence over it.
             Status(c, ICDAC_STATUS_CONNECTED);
             c.SetInConference(true);
         },
         StatusFacts(), strCONFERENCE_TEXT, ""},
        {"data call pages", [](TLocalCall& c) { c.Instance = ICDAC_INSTANCE_DATA; }, StatusFacts(),
         strPAGING_TEXT, ""},
        {"back from hold, for whom",
         [](TLocalCall& c) {
             c.RevertStatus = strHELD_TEXT;
             c.CallForExt = QStringLiteral("2105");
         },
         StatusFacts(), strRINGING_TEXT, retrievedFromHold + " (2105)"},
        {"back from hold, for nobody", [](TLocalCall& c) { c.RevertStatus = strHELD_TEXT; }, StatusFacts(),
         strRINGING_TEXT, retrievedFromHold},
        {"back from park, named",
         [](TLocalCall& c) {
             c.RevertStatus = strFROM_PARK;
             // Name and extension are both set, and only the name may appear in the brackets:
             // "(Ward 4)", not "(2105)".
             c.CallForName = QStringLiteral("Ward 4");
             c.CallForExt = QStringLiteral("2105");
         },
         StatusFacts(), strRINGING_TEXT, strRETRIEVED_TEXT + ' ' + strFROM_PARK + " (Ward 4)"},
        {"reclaimed from a transfer",
         [](TLocalCall& c) {
             c.RevertStatus = strCALL_RECLAIM;
             // The two extensions differ on purpose: a reclaimed call names the transfer target
             // 2200, not the 2105 it was for.
             c.CallForExt = QStringLiteral("2105");
             c.TransferToDisplayExt = QStringLiteral("2200");
         },
         StatusFacts(), strRINGING_TEXT, strCALL_RECLAIM + " (2200)"},
        {"camp-on taken back", [](TLocalCall& c) { c.RevertStatus = QStringLiteral("Campon"); },
         StatusFacts(), strRINGING_TEXT, strCAMPON_TEXT},
        {"another revert status as it is", [](TLocalCall& c) { c.RevertStatus = QStringLiteral("Overflow"); },
         StatusFacts(), strRINGING_TEXT, "Overflow"},
        {"diverted before reverted",
         [](TLocalCall& c) {
             // Both a number and a name are given, and the name is shown: "(Reception)", not
             // "(2300)".
             c.PartyDetails->CallInstigation->SetDetails(QStringLiteral("2300"), QStringLiteral("Reception"));
             c.RevertStatus = strHELD_TEXT;
         },
         StatusFacts(), strRINGING_TEXT, strDIVERTED_TEXT + " (Reception)"},
        {"a page answer recalls",
         [](TLocalCall& c) {
             OwnRecall(c);
             c.PageResponse->ReplyType = QStringLiteral("DISMISS");
             c.CallForName = QStringLiteral("Dr Okafor");
             // This instigator would yield the diverted text on a call without a page answer; the
             // expected detail names Dr Okafor from CallForName instead.
             c.PartyDetails->CallInstigation->SetDetails(QStringLiteral("2300"), QString());
         },
         StatusFacts(), strRINGING_TEXT, strPAGE_DISMISSED_TEXT + " (Dr Okafor)"},
        {"a completed serial call recalls",
         [](TLocalCall& c) {
             OwnRecall(c);
             c.CallReason = QStringLiteral("Serial Call");
             auto serial = std::make_unique<TSerialCall>();
             serial->Completed = true;
             // The call takes ownership, so serial is null from here on and has to be filled in
             // before this line.
             c.SerialCall = std::move(serial);
         },
         StatusFacts(false, "2400"), strRINGING_TEXT, strSERIAL_CALL_CAPTION + " - " + strCOMPLETED},
        {"an unanswered extension recalls", OwnRecall, StatusFacts(false, "2400"), strRINGING_TEXT,
         strNO_REPLY + " 2400"},
        {"the device counts only for a recall", [](TLocalCall&) {}, StatusFacts(false, "2400"),
         strRINGING_TEXT, ""},
    };
    for (const StatusTextsCase& c : cases) {
        TLocalCall call;
        // These defaults come before Setup so that a row can override them, as the outbound row
        // does with the call type.
        call.SetCallType(ICDAC_TYPE_INBOUND);
        Status(call, ICDAC_STATUS_ALERTING);
        call.RevertReason = QStringLiteral("left over");
        c.Setup(call);
        GP_SetCallStatusTexts(call, c.Facts);
        EXPECT_EQ(call.StatusText, c.Status) << c.Label;
        EXPECT_EQ(call.RevertReason, c.Detail) << c.Label;
    }
}

// The controller's row loses name and company and shows the operator's own number, 2001, in place
// of the far number set below.
TEST(CallStatusTexts, ConferenceControllerShowsItsOwnLineAndLinkedCallKeepsItsDetail) {
    const TStringConstantsForm messages(nullptr);
    TLocalCall controller;
    controller.SetCallStatus(ICDAC_STATUS_CONNECTED);
    controller.KeyConference = true;
    controller.NameText = QStringLiteral("Amelia Hartwell");
    controller.CompanyText = QStringLiteral("Harbour Freight");
    controller.NumberText = QString::fromLatin1(kFarNumber);
    TLocalCall consultation;
    consultation.SetCallStatus(ICDAC_STATUS_CONNECTED);
    // On an unlinked alerting call this status produces the "retrieved from hold" detail, so
    // "kept" survives only if the link is respected. The link is made from the controller's side
    // alone.
    consultation.RevertStatus = strHELD_TEXT;
    consultation.RevertReason = QStringLiteral("kept");
    controller.SetLinkedCall(&consultation);
    GP_SetCallStatusTexts(controller, StatusFacts());
    GP_SetCallStatusTexts(consultation, StatusFacts());
    EXPECT_EQ(controller.StatusText, strCONFERENCE_CONTROLLER_TEXT);
    EXPECT_TRUE(controller.NameText.isEmpty());
    EXPECT_TRUE(controller.CompanyText.isEmpty());
    EXPECT_EQ(controller.NumberText, QStringLiteral("2001"));
    // A call of a consultation pair keeps the detail it had.
    EXPECT_EQ(consultation.RevertReason, QStringLiteral("kept"));
    // consultation is declared later and so destroyed first; unlinking here keeps the controller
    // from pointing at a dead call while it is destroyed itself. The EXPECT checks do not return
    // early, so this line is reached even after one fails.
    controller.SetLinkedCall(nullptr);
}

// The accessibility details read the row's texts; a queued call rings there, and only there.
TEST(CallStatusTexts, AccessibilityDetailsTakeTheRowsTexts) {
    const TStringConstantsForm messages(nullptr);
    TQueueCall queued;
    queued.SetCallStatus(ICDAC_STATUS_QUEUED);
    // A marker that shows the queued call's own status text is not written, although its
    // accessibility details receive the ringing text.
    queued.StatusText = QStringLiteral("unchanged");
    queued.PartyDetails->CallInstigation->SetDetails(QStringLiteral("2300"), QStringLiteral("Reception"));
    // The row's texts are given by hand because only the status function runs here. It copies what
    // the row holds at that moment, so texts changed afterwards would need another call to reach
    // the details.
    queued.NameText = QStringLiteral("Amelia Hartwell");
    queued.CompanyText = QStringLiteral("Harbour Freight");
    queued.NumberText = QString::fromLatin1(kFarNumber);
    queued.CallTypeText = strCO_EXTERNAL;
    GP_SetCallStatusTexts(queued, StatusFacts());
    EXPECT_EQ(queued.StatusText, QStringLiteral("unchanged"));
    EXPECT_EQ(queued.RevertReason, strDIVERTED_TEXT + " (Reception)");
    const TCustomVIOCCallDetails& details = *queued.VIOCDetails;
    EXPECT_EQ(details.StatusText, strRINGING_TEXT);
    EXPECT_EQ(details.ReasonText, queued.RevertReason);
    EXPECT_EQ(details.NameText, QStringLiteral("Amelia Hartwell"));
    EXPECT_EQ(details.CompanyText, QStringLiteral("Harbour Freight"));
    EXPECT_EQ(details.NumberText, QString::fromLatin1(kFarNumber));
    EXPECT_EQ(details.CallTypeText, strCO_EXTERNAL);

    // The counterpart to the queued call: for an operator's call the details take the row's real
    // status, talking, and not the ringing text.
    TLocalCall talking;
    talking.SetCallStatus(ICDAC_STATUS_CONNECTED);
    GP_SetCallStatusTexts(talking, StatusFacts());
    EXPECT_EQ(talking.VIOCDetails->StatusText, strTALKING_TEXT);
}

} // namespace
