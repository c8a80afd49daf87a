/*
 * Decides whether a request record may go out, what the caller gets back when it may not, and
 * which number the record carries. The send templates in the header look up the row for the record
 * type, pass it to the precondition test, then draw an id and hand the written bytes to the link.
 * The rules for a type therefore sit in its table row, not in the operation that builds the
 * record. The two counters are the only state changed here, and the test comes before numbering,
 * so a request turned away by it uses up no id.
 */
#include "ct_client/ICDRequestSender.h"

#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ConfigurationRequest.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/HandshakeRecords.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"

// ---- sent table ----

std::span<const TSentRow> TICDRequestSender::SentTable() {
    // Built once, on the first call. A row that leaves out the last two arguments keeps the
    // caller's id when its need is unmet and numbers from the invoke counter. The template
    // argument only selects the layout check. Nothing compares it with the record later passed to
    // a send, so the two must be kept the same by hand. Callers see the unmet result directly:
    // without a connection, type 20 returns ICDRC_FAILURE but type 256 returns ICDRC_NOSERVER.
    static const TSentRow rows[] = {
        SentRowOf<THeaderRecord>(20, "GetServerInformation", rnConnected, ICDRC_FAILURE),
        SentRowOf<THeaderRecord>(256, "KeepAliveRequest", rnConnected, ICDRC_NOSERVER, false, rcKeepAlive),
        // Admitted by ICDGetConfigurationInfoEx itself.
        SentRowOf<TConfigurationRequest>(60, "ICDGetConfigurationInfoEx", rnNone, ICDRC_FAILURE),
        SentRowOf<THeaderRecord>(699, "SendActivityRequest", rnNone, ICDRC_FAILURE),
        // The handshake: sent on connection and on the server's answers.
        SentRowOf<TClientHelloRecord>(691, "InitiateHandShake", rnNone, ICDRC_FAILURE),
        SentRowOf<TKeyExchangeRecord>(693, "KeyExchange", rnNone, ICDRC_FAILURE),
        SentRowOf<TClientFinishRecord>(695, "ClientFinish", rnNone, ICDRC_FAILURE),
        // Login, logout, password change.
        SentRowOf<TLoginRequestRecord>(3, "ConsoleAgentLoginEx", rnConnected, ICDRC_FAILURE, true),
        SentRowOf<THeaderRecord>(4, "ICDAgentLogout", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TPasswordChangeRecord>(5, "ICDAgentPasswordChange", rnLoggedIn, ICDRC_FAILURE),
        // Call control.
        SentRowOf<TCallRequestRecord>(223, "SendCallRequest", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TCallRecord>(98, "ICDAcceptQueueCall", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(99, "ICDDevicePickupCall", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(120, "ICDDeviceDeallocateCall", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(121, "ICDRequestMoveCall", rnNone, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(126, "RequestParkCall", rnNone, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(95, "ICDRouteCall", rnNone, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(123, "ICDCallCompletion", rnNone, ICDRC_FAILURE),
        SentRowOf<TCallRecord>(302, "DeleteQueuedDataCall", rnNone, ICDRC_FAILURE),
        SentRowOf<TAgentCallStateRecord>(135, "ICDAssignAgentCallState", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TStaticVoicePortRecord>(700, "RequestStaticVoicePort", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDeallocateVoicePortRecord>(701, "DeallocateVoicePort", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TPlayPhraseRecord>(702, "PlayPhrase", rnLoggedIn, ICDRC_NOSERVER),
        // Data packets.
        SentRowOf<TDataPacketRequestRecord>(94, "ICDQueuedCallAttachDataPacket", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDataPacketRequestRecord>(100, "ICDAttachDataPacket", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDataPacketRequestRecord>(124, "ICDQueuedCallDeleteDataPacket", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDataPacketRequestRecord>(125, "ICDDeleteDataPacket", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDataPacketBatchRecord>(673, "SendDataPacketBatch", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDataPacketBatchRecord>(674, "SendDataPacketBatch", rnLoggedIn, ICDRC_FAILURE),
        // Agent and queue state, messages.
        SentRowOf<TQueueStatusRecord>(6, "ICDSetAgentQueueStatus", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TAgentStateRecord>(12, "ICDAgentReady", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TAgentStateRecord>(13, "ICDAgentNotReady", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TAgentStateRecord>(15, "ICDAgentWorkReady", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TSendMessageRecord>(26, "ICDSendMessage", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TAmendAgentSkillRecord>(37, "ICDAmendAgentSkill", rnConnectedLoggedIn, ICDRC_FAILURE),
        SentRowOf<TCompletionReadyRecord>(240, "SetAgentCompletionReady", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TQueueStatusRecord>(606, "ICDSetQueueEmergencyStatus", rnLoggedIn, ICDRC_FAILURE),
        // Directory, preference and other requests.
        SentRowOf<TContactDetailsRecord>(54, "AmendContactDetails", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDeleteByReferenceRecord>(55, "ICDDeleteContactDetails", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TContactNumberRecord>(56, "ICDAmendContactNumber", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDeleteByReferenceRecord>(57, "ICDDeleteContactNumber", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TContactInformationRecord>(58, "ICDAmendContactInformation", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDeleteByReferenceRecord>(59, "ICDDeleteContactInformation", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TContactItemRecord>(172, "AmendContactItem", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDeleteContactItemRecord>(173, "DeleteContactItem", rnLoggedIn, ICDRC_NOSERVER),
        SentRowOf<TDirectoryGroupRecord>(109, "AmendDirectoryGroupDetails", rnConnected, ICDRC_NOSERVER,
                                         true),
        SentRowOf<TDeleteByReferenceRecord>(110, "ICDDeleteDirectoryGroupDetails", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDirectoryGroupNumberRecord>(111, "ICDAmendDirectoryGroupNumber", rnLoggedIn,
                                               ICDRC_FAILURE),
        SentRowOf<TDeleteByReferenceRecord>(112, "ICDDeleteDirectoryGroupNumber", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDirectoryGroupAllocationRecord>(113, "ICDAmendDirectoryGroupAllocation", rnLoggedIn,
                                                   ICDRC_FAILURE),
        SentRowOf<TDeleteByReferenceRecord>(114, "ICDDeleteDirectoryGroupAllocation", rnLoggedIn,
                                            ICDRC_FAILURE),
        SentRowOf<TSpeedDialRecord>(190, "ICDAmendSpeedDials", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TDeleteByKeyRecord>(191, "ICDDeleteSpeedDials", rnLoggedIn, ICDRC_FAILURE),
        SentRowOf<TContactStatusRecord>(321, "AmendContactStatus", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TDeleteByKeyRecord>(322, "DeleteContactStatus", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TCommunityItemRecord>(264, "AmendCommunityItem", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TDeleteByKeyRecord>(265, "DeleteCommunityItem", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TPageMessageRecord>(301, "SendXMLMessage", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TRecallMessageRecord>(304, "RecallXMLMessage", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TDialPlanRecord>(642, "ProcessDialPlan", rnConnected, ICDRC_NOSERVER),
        SentRowOf<TDialPlanRecord>(643, "ProcessDialPlan", rnConnected, ICDRC_NOSERVER),
        SentRowOf<TUserPreferencesRecord>(646, "AmendUserPreferences", rnConnected, ICDRC_NOSERVER, true),
        SentRowOf<TDeleteUserPreferencesRecord>(647, "DeleteUserPreferences", rnConnected, ICDRC_NOSERVER,
                                                true),
        SentRowOf<TModuleVersionRecord>(241, "RequestModuleVersionInformation", rnConnected, ICDRC_FAILURE),
        SentRowOf<TSSORealmDiscoveryRecord>(679, "DiscoverSSOHomeRealm", rnConnected, ICDRC_FAILURE),
    };
    // The span refers to the static array without copying it, so it stays valid after the return.
    return rows;
}

// Linear search by record type, where the first match wins, so a second row with the same type
// would never be used. Types that share an operation name, such as 642 and 643, still need a row
// each.
const TSentRow* TICDRequestSender::SentRow(uint16_t type) {
    for (const TSentRow& row : SentTable())
        if (row.Type == type) return &row;
    // The send templates turn a null row into ICDRC_FAILURE before they touch the out-argument, so
    // a type without a row is never sent.
    return nullptr;
}

// On true neither out-argument is touched; the send templates rely on this and clear the id
// themselves before numbering. On false the result is set from the row. For example, a logout (4)
// while not logged in returns ICDRC_FAILURE and leaves the id as it was, while a login (3) without
// a connection returns ICDRC_FAILURE and sets the id to 0.
bool TICDRequestSender::RequestAllowed(const TSentRow& row, int32_t& invokeId, int32_t& result) const {
    // Starts as met, so a need without a case below would let its requests through; a new
    // enumerator needs its own case.
    bool met = true;
    switch (row.Need) {
    // The request goes on to the link untested, and a refusal there becomes ICDRC_FAILURE with the
    // id at 0.
    case rnNone:
        break;
    case rnConnected:
        // The client test comes first and short-circuits, so the link is not asked for its state
        // when there is no framed client.
        met = FLink.LinkHasClient() && FLink.LinkConnected();
        break;
    case rnLoggedIn:
        // Tests the login alone; a row that must also see the connection up uses
        // rnConnectedLoggedIn.
        met = FLink.LinkHasClient() && FLink.LinkLoggedIn();
        break;
    case rnConnectedLoggedIn:
        met = FLink.LinkHasClient() && FLink.LinkConnected() && FLink.LinkLoggedIn();
        break;
    }
    if (met) return true;
    // Rows without this flag leave whatever the caller had in the variable, so only the result
    // tells that nothing was sent.
    if (row.ZeroIdWhenUnmet) invokeId = 0;
    result = row.Unmet;
    return false;
}

// The id is used up even if writing the record throws or the link refuses it, so ids may have gaps
// but are not reused for the next attempt. Keep-alives count separately: after two requests and
// one keep-alive, the next request gets 0x70000003 and the next keep-alive 2.
uint32_t TICDRequestSender::NextId(TRequestCounter counter) {
    return counter == rcKeepAlive ? ++FKeepAliveCounter : ++FInvokeCounter;
}
