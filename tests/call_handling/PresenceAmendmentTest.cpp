// The own presence status stored on the simulated CT server: a chosen status amends the record (read back
// with the client's layout, the expiry as the date and time the operator set), "Available" deletes an
// existing record and sends nothing without one, and a request the agent cannot send is reported and
// not kept as pending.

#include "CallRequestsTestSupport.h"

#include "call_handling/PresenceAmendment.h"
#include "core/StringConstants.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "session/messages/InvokeIDs.h"

namespace sessiontest {
namespace {

constexpr uint16_t kAmendContactStatus = 321;
constexpr uint16_t kDeleteContactStatus = 322;

TPresenceAmendment Amendment(const char* key, const char* definition) {
    TPresenceAmendment a;
    a.StatusKey = key;
    a.ContactRef = "CON00001";
    a.DefinitionRef = definition;
    a.Notes = "Back at three";
    a.AlternateNumber = "2102";
    return a;
}

TEST_F(CallRequestsFlow, PresenceAmendmentsAmendOrDeleteTheStatusRecord) {
    StartLoggedIn();
    if (IsSkipped()) return;
    // Expiry 6 January 2026 (46028 days after 30 December 1899) at 17:30, then the time alone.
    TPresenceAmendment dated = Amendment("", "PST000002");
    dated.ExpiryDate = QDate(2026, 1, 6);
    dated.ExpiryDateSet = true;
    dated.ExpiryTime = QTime(17, 30);
    dated.ExpiryTimeSet = true;
    TPresenceAmendment timed = Amendment("CST000001", "PST000003");
    timed.ExpiryDate = QDate(2026, 1, 6); // not set by the operator: not sent
    timed.ExpiryTime = QTime(9, 0);
    timed.ExpiryTimeSet = true;
    const struct {
        const char* Name;
        TPresenceAmendment Sent;
        double Expiry;
    } amendments[] = {
        {"a new record with its expiry", dated, 46028 + 17.5 / 24},
        {"a record's time alone", timed, 9.0 / 24},
        {"no expiry", Amendment("CST000001", "PST000001"), 0},
    };
    for (const auto& a : amendments) {
        SCOPED_TRACE(a.Name);
        const qsizetype pending = G_InvokeIDs->PresenceStatusAmendments.size();
        const size_t before = Received<TContactStatusRecord>(kAmendContactStatus).size();
        EXPECT_TRUE(GP_SendPresenceAmendment(a.Sent));
        EXPECT_EQ(G_InvokeIDs->PresenceStatusAmendments.size(), pending + 1);
        ASSERT_TRUE(WaitForReceived(kAmendContactStatus, before + 1)) << Log();
        const TContactStatusRecord got = Received<TContactStatusRecord>(kAmendContactStatus).back();
        EXPECT_EQ(got.StatusKey, a.Sent.StatusKey);
        EXPECT_EQ(got.ContactReference, "CON00001");
        EXPECT_EQ(got.StatusRef, a.Sent.DefinitionRef);
        EXPECT_EQ(got.Notes, "Back at three");
        EXPECT_EQ(got.AlternateNumber, "2102");
        EXPECT_NEAR(got.Expiry, a.Expiry, 1e-6);
    }

    // "Available" over a record deletes it; without a record nothing goes.
    EXPECT_TRUE(GP_SendPresenceAmendment(Amendment("CST000001", "")));
    ASSERT_TRUE(WaitForReceived(kDeleteContactStatus, 1)) << Log();
    const qsizetype pending = G_InvokeIDs->PresenceStatusAmendments.size();
    EXPECT_FALSE(GP_SendPresenceAmendment(Amendment("", "")));
    EXPECT_EQ(G_InvokeIDs->PresenceStatusAmendments.size(), pending);
    EXPECT_FALSE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));
}

// The agent cannot send (the link is down): the operator is told, no invoke id waits for an answer that
// cannot come, and the result is false.
TEST_F(CallRequestsFlow, APresenceAmendmentThatCannotBeSentIsReportedAndNotKept) {
    StartLoggedIn();
    if (IsSkipped()) return;
    Agent().ICDDisconnect();
    const qsizetype pending = G_InvokeIDs->PresenceStatusAmendments.size();
    for (const TPresenceAmendment& a : {Amendment("", "PST000002"), Amendment("CST000001", "")}) {
        UI.ClearCalls();
        EXPECT_FALSE(GP_SendPresenceAmendment(a));
        EXPECT_TRUE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));
        EXPECT_EQ(G_InvokeIDs->PresenceStatusAmendments.size(), pending);
    }
}

} // namespace
} // namespace sessiontest
