#include "tools/ctsim/CtSimSSO.h"

#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimServer.h"

namespace ctsim {

namespace {

// The realm of the asked name (status 2 with its texts); a name without a realm is only acknowledged, so
// the console's wait for the realm runs out.
void DiscoverRealm(TCtSimSession& session, const TCtSimRequest& request) {
    const TSSORealmDiscoveryRecord discovery = DecodeRequest<TSSORealmDiscoveryRecord>(request);
    const TCtSimRealm* realm = session.Server().Scenario().FindRealm(discovery.UserName);
    if (!realm) return session.Confirm(request);
    TICDSSOHomeRealmReply reply;
    reply.Header = {679, 2, request.Header.InvokeId};
    reply.Details.PKID = realm->PKID;
    reply.Details.Realm_Name = realm->RealmName;
    reply.Details.Server_PKID = realm->ServerPKID;
    reply.Details.Community_Unique_Ref = realm->CommunityRef;
    reply.Details.Profile_Data = realm->Profile;
    session.Send(WriteRecord(reply));
}

} // namespace

void InstallSSOHandlers(TCtSimServer& server) {
    server.SetRequestHandler(679, DiscoverRealm);
}

uint16_t SSOLoginRefusal(const TCtSimUser& user, const TLoginRequestRecord& login) {
    if (login.PasswordBytes != 0 || !login.Password.isEmpty()) return ICDEC_INVALIDLOGINTYPE;
    if (user.Token.isEmpty() || login.Token != user.Token) return ICDEC_SSOINVALIDTOKEN;
    return 0;
}

} // namespace ctsim
