// The built-in answers of the simulated server, one handler per received record type. Each decodes the
// request with the client's layout and answers through its session.

#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/HandshakeRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimConfiguration.h"
#include "tools/ctsim/CtSimContactRequests.h"
#include "tools/ctsim/CtSimContactStatusRequests.h"
#include "tools/ctsim/CtSimExchange.h"
#include "tools/ctsim/CtSimSSO.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/CtSimStoredRecords.h"

namespace ctsim {

namespace {

// ---- link ----

void KeepAlive(TCtSimSession& session, const TCtSimRequest& request) {
    THeaderRecord keepAlive = DecodeRequest<THeaderRecord>(request);
    // Answering only status 0 keeps the two sides from replying to each other's replies without
    // end.
    if (keepAlive.Header.Status != 0) return; // the reply to a keep-alive of ours
    keepAlive.Header.Status = 1;
    session.Send(WriteRecord(keepAlive));
}

void ServerInformation(TCtSimSession& session, const TCtSimRequest& request) {
    // This is a copy, so the scenario stays unchanged. The kind is inserted afterwards and
    // therefore replaces a "kind" the scenario may have written into these fields.
    QJsonObject fields = session.Server().Scenario().ServerInformation;
    fields.insert(QStringLiteral("kind"), QStringLiteral("serverInformation"));
    TCtSimRecordContext context{&session, request.Header.InvokeId};
    session.Send(session.Server().RecordKinds().Encode(fields, context));
}

// ---- handshake ----

void ClientHello(TCtSimSession& session, const TCtSimRequest& request) {
    // First of the three handshake steps (691, 693, 695). Both random values are kept in the
    // session because ClientFinish derives the session key from them together with the premaster.
    // A repeated hello replaces both, so a finish computed from the earlier values no longer
    // matches.
    const TClientHelloRecord hello = DecodeRequest<TClientHelloRecord>(request);
    // A new hello takes back the completed state at once; it returns only when ClientFinish has
    // succeeded again.
    session.HandshakeDone = false;
    session.ClientRandom = hello.ClientRandom;
    session.ServerRandom = TCtSimCrypto::RandomHex(16);
    TServerHelloRecord reply;
    reply.Header = {692, 1, request.Header.InvokeId};
    reply.ServerRandom = session.ServerRandom;
    reply.PublicKey = session.Server().Crypto().PublicKeyPem();
    session.Send(WriteRecord(reply));
}

void KeyExchange(TCtSimSession& session, const TCtSimRequest& request) {
    const TKeyExchangeRecord exchange = DecodeRequest<TKeyExchangeRecord>(request);
    QByteArray premaster;
    // The client is expected to have encrypted the premaster with the public key sent in the
    // hello's reply. When decryption fails, the session's premaster keeps its former value.
    if (!session.Server().Crypto().DecryptOaep(exchange.EncryptedPremaster, premaster)) {
        session.Refuse(request, ICDEC_HANDSHAKE_FAILURE);
        return;
    }
    session.Premaster = QString::fromUtf8(premaster);
    TKeyExchangeCompletedRecord completed;
    completed.Header = {694, 1, request.Header.InvokeId};
    session.Send(WriteRecord(completed));
}

void ClientFinish(TCtSimSession& session, const TCtSimRequest& request) {
    const TClientFinishRecord finish = DecodeRequest<TClientFinishRecord>(request);
    const TCtSimScenario& scenario = session.Server().Scenario();
    QString key, word;
    // The order of these tests matters, as && stops at the first failure: SessionKey fills key,
    // which the digest and the decryption need, and AesDecrypt fills word, which the last line
    // compares. The digest shows that both sides derived the same key, the word that the client
    // can encrypt with it. A failure in any of them gives the same refusal reason.
    const bool proven =
        TCtSimCrypto::SessionKey(session.ServerRandom, session.ClientRandom, session.Premaster, key) &&
        finish.KeyDigest.compare(TCtSimCrypto::Sha256Hex(key.toUtf8()), Qt::CaseInsensitive) == 0 &&
        TCtSimCrypto::AesDecrypt(finish.CipherText, key, finish.IV, word) &&
        word.compare(scenario.ClientFinishWord, Qt::CaseInsensitive) == 0;
    if (!proven) {
        session.Refuse(request, ICDEC_HANDSHAKE_FAILURE);
        return;
    }
    // PasswordChange later decrypts the new pass-phrase with this key and refuses the request
    // while it is empty.
    session.SessionKey = key;
    TServerFinishRecord reply;
    reply.Header = {696, 1, request.Header.InvokeId};
    reply.IV = TCtSimCrypto::RandomHex(16);
    // With this fault the wrong word is still encrypted under the right key and the handshake
    // still counts as done here, so the client can notice the difference only by comparing the
    // decrypted word.
    const QString serverWord = session.HasFault(QStringLiteral("wrongFinishWord"))
                                   ? QStringLiteral("NOTTHEWORD!!")
                                   : scenario.ServerFinishWord;
    if (!TCtSimCrypto::AesEncrypt(serverWord, key, reply.IV, reply.CipherText)) {
        session.Refuse(request, ICDEC_HANDSHAKE_FAILURE);
        return;
    }
    session.HandshakeDone = true;
    session.Send(WriteRecord(reply));
}

// ---- login ----

// The reply's fields: the scenario's login reply, then the device's, then the user's.
QJsonObject ReplyFields(const TCtSimScenario& scenario, const TCtSimDevice* device, const TCtSimUser* user,
                        const QString& kind) {
    // Works on a copy, and a later insert replaces an earlier one of the same name: if the
    // scenario's login reply, the device and the user set one field to 1, 2 and 3, the reply
    // carries 3. Even "extension" and "macAddress" can be replaced this way, but "kind" cannot,
    // since it goes in last and must pick the encoder.
    QJsonObject fields = scenario.LoginReply;
    // Without a device the field is still present, as an empty text.
    fields.insert(QStringLiteral("extension"), device ? device->Extension : QString());
    if (device) {
        fields.insert(QStringLiteral("macAddress"), device->MACAddress);
        for (auto it = device->Reply.begin(); it != device->Reply.end(); ++it)
            fields.insert(it.key(), it.value());
    }
    if (user)
        for (auto it = user->Reply.begin(); it != user->Reply.end(); ++it)
            fields.insert(it.key(), it.value());
    fields.insert(QStringLiteral("kind"), kind);
    return fields;
}

void Login(TCtSimSession& session, const TCtSimRequest& request) {
    const TLoginRequestRecord login = DecodeRequest<TLoginRequestRecord>(request);
    TCtSimScenario& scenario = session.Server().Scenario();
    // The pointer leads into the scenario's own user list and is kept in the session, so that
    // PasswordChange can alter that entry. It stays valid only while the list is not changed.
    TCtSimUser* user = scenario.FindUser(login.LoginName);
    if (!user) return session.Refuse(request, ICDEC_INVALIDLOGIN);
    // A token selects the single sign-on check and the password is then not compared;
    // SSOLoginRefusal returns 0 to let the login go on.
    if (!login.Token.isEmpty()) {
        if (const uint16_t reason = SSOLoginRefusal(*user, login)) return session.Refuse(request, reason);
    } else if (login.Password.compare(TCtSimCrypto::PasswordHash(user->Password, scenario.PasswordSalt),
                                      Qt::CaseInsensitive) != 0) {
        return session.Refuse(request, ICDEC_INVALIDPASSWORD);
    }
    const TCtSimDevice* device = scenario.FindDevice(login.Extension);
    if (!device) return session.Refuse(request, ICDEC_INVALIDEXTENSION);
    // A device without a MAC address in the scenario accepts a login from any.
    if (!device->MACAddress.isEmpty() &&
        device->MACAddress.compare(login.MACAddress, Qt::CaseInsensitive) != 0)
        return session.Refuse(request, ICDEC_INVALID_MAC_ADDRESS);
    // The session is changed only after all the checks have passed, so a refused login leaves an
    // earlier user and extension in place.
    session.User = user;
    session.Extension = login.Extension;
    session.LoggedIn = true;
    // Confirmed before the reply when the scenario says so (the console then shows the administrator's
    // message after the login).
    if (scenario.ConfirmLogin) session.Confirm(request);
    const TCtSimRecordContext context{&session, request.Header.InvokeId};
    session.Send(
        session.Server().RecordKinds().Encode(ReplyFields(scenario, device, user, "loginReply"), context));
    // The queues' states come before the configuration download that names their overflows.
    if (TCtSimExchange* exchange = session.Server().Exchange()) exchange->SendQueueStates(session);
}

void Logout(TCtSimSession& session, const TCtSimRequest& request) {
    if (!session.LoggedIn) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    TCtSimScenario& scenario = session.Server().Scenario();
    const TCtSimRecordContext context{&session, request.Header.InvokeId};
    // The fields must be collected before the session's user is cleared below, or the reply would
    // lose the user's own values.
    const QJsonObject fields = ReplyFields(scenario, scenario.FindDevice(session.Extension), session.User,
                                           QStringLiteral("logoutReply"));
    session.LoggedIn = false;
    session.User = nullptr;
    session.Send(session.Server().RecordKinds().Encode(fields, context));
}

// The new pass-phrase is taken only when it decrypts under the session key and both hashes are right.
void PasswordChange(TCtSimSession& session, const TCtSimRequest& request) {
    const TPasswordChangeRecord change = DecodeRequest<TPasswordChangeRecord>(request);
    // The user is tested as well as the flag because the password check below reads through the
    // pointer.
    if (!session.LoggedIn || !session.User) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    if (session.SessionKey.isEmpty()) return session.Refuse(request, ICDEC_HANDSHAKE_MISSING);
    QString phrase;
    if (!TCtSimCrypto::AesDecrypt(change.CipherText, session.SessionKey, change.IV, phrase))
        return session.Refuse(request, ICDEC_CRYPTO_FAILURE);
    const QString salt = session.Server().Scenario().PasswordSalt;
    if (change.CurrentHash.compare(TCtSimCrypto::PasswordHash(session.User->Password, salt),
                                   Qt::CaseInsensitive) != 0)
        return session.Refuse(request, ICDEC_INVALIDPASSWORD);
    // The hash is taken from the decrypted phrase, so a phrase that decrypts to something other
    // than what the client hashed is refused before anything is stored.
    if (change.NewHash.compare(TCtSimCrypto::PasswordHash(phrase, salt), Qt::CaseInsensitive) != 0)
        return session.Refuse(request, ICDEC_MISMATCH);
    session.LastPassPhrase = phrase;
    // Writes into the scenario's user entry, so the next password login of this user is checked
    // against the new phrase. The change lives in memory only; the scenario file is not written.
    session.User->Password = phrase;
    const TCtSimRecordContext context{&session, request.Header.InvokeId};
    session.Send(session.Server().RecordKinds().Encode(
        QJsonObject{{"kind", "passwordChangeReply"}, {"result", 0}}, context));
    session.Confirm(request);
}

// ---- dial plan ----

// The answer carries the request's fields with the modified number of the scenario's dial plan (the
// number itself when the plan has none for it). A plan entry may also be {"modified": ..., "internal":
// "Y" or "N"}, which sets the answer's internal flag as well.
void DialPlan(TCtSimSession& session, const TCtSimRequest& request) {
    // The decoded request serves as the answer, which keeps its record type and invoke id. That is
    // why one handler can serve both 642 and 643.
    TDialPlanRecord answer = DecodeRequest<TDialPlanRecord>(request);
    const QJsonValue entry = session.Server().Scenario().DialPlan.value(answer.OriginalNumber);
    // With the entry {"modified": "9001", "internal": "N"} both fields are set. If "internal" is
    // absent the flag becomes empty, whereas a plain text entry leaves the flag as the request had
    // it.
    if (entry.isObject()) {
        answer.ModifiedNumber = entry[QLatin1String("modified")].toString(answer.OriginalNumber);
        answer.InternalFlag = entry[QLatin1String("internal")].toString();
    } else {
        // The argument is the fallback for an absent entry and also for one that is not a text,
        // such as a JSON number.
        answer.ModifiedNumber = entry.toString(answer.OriginalNumber);
    }
    answer.Header.Status = 1;
    session.Send(WriteRecord(answer));
}

// ---- moves and parks ----

// A call moved into a queue (121) or parked on a device (126) goes on to a number of the telephone system,
// which the reply names (the console then transfers the call there): the scenario's destination for the
// queue or the park device; a plain confirmation when the scenario has none.
void MoveOrPark(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord move = DecodeRequest<TCallRecord>(request);
    // Both request types share one layout but name their target in different fields. The two kinds
    // of key are looked up in the same MoveDestinations object, so a queue and a park device of
    // the same name would share a destination.
    const QString key = request.Header.RecordType == 126 ? move.ParkDestination : move.QueueReference;
    const QString destination = session.Server().Scenario().MoveDestinations.value(key).toString();
    if (destination.isEmpty()) return session.Confirm(request);
    TReplyDataRecord reply;
    reply.Header = {122, 1, request.Header.InvokeId};
    reply.Result = 1;
    reply.First = destination;
    // A QString holds 16-bit units, so the byte count is twice its size: "1234" gives 8, with
    // nothing added for a terminator.
    reply.FirstBytes = uint16_t(destination.size() * 2);
    session.Send(WriteRecord(reply));
}

// A request the server only acknowledges, once its layout has read it.
template <class TRec> void Confirmed(TCtSimServer& server, std::initializer_list<uint16_t> types) {
    // The handler captures nothing, as the record layout is fixed by the template argument; the
    // same code can therefore stand for all the types in the list.
    for (uint16_t type : types)
        server.SetRequestHandler(type, [](TCtSimSession& session, const TCtSimRequest& request) {
            DecodeRequest<TRec>(request);
            session.Confirm(request);
        });
}

} // namespace

// Binds record types to handlers, first the plain confirmations and then the handlers with
// behaviour of their own. To give a confirmed type a real answer, write a handler and set it after
// the confirmations.
void InstallRequestHandlers(TCtSimServer& server) {
    Confirmed<TCallRequestRecord>(server, {223});
    Confirmed<TCallRecord>(server, {95, 98, 99, 120, 121, 123, 126, 302});
    Confirmed<TAgentCallStateRecord>(server, {135});
    Confirmed<TStaticVoicePortRecord>(server, {700});
    Confirmed<TDeallocateVoicePortRecord>(server, {701});
    Confirmed<TPlayPhraseRecord>(server, {702});
    Confirmed<TDataPacketRequestRecord>(server, {94, 100, 124, 125});
    Confirmed<TDataPacketBatchRecord>(server, {673, 674});
    // agent and queue state, messages
    Confirmed<TQueueStatusRecord>(server, {6, 606});
    Confirmed<TAgentStateRecord>(server, {12, 13, 15});
    Confirmed<TSendMessageRecord>(server, {26});
    Confirmed<TAmendAgentSkillRecord>(server, {37});
    Confirmed<TCompletionReadyRecord>(server, {240});
    // directory, preference and other requests
    Confirmed<TContactDetailsRecord>(server, {54});
    Confirmed<TDeleteByReferenceRecord>(server, {55, 57, 59, 110, 112, 114});
    Confirmed<TContactNumberRecord>(server, {56});
    Confirmed<TContactInformationRecord>(server, {58});
    Confirmed<TContactItemRecord>(server, {172});
    Confirmed<TDeleteContactItemRecord>(server, {173});
    Confirmed<TDirectoryGroupRecord>(server, {109});
    Confirmed<TDirectoryGroupNumberRecord>(server, {111});
    Confirmed<TDirectoryGroupAllocationRecord>(server, {113});
    Confirmed<TSpeedDialRecord>(server, {190});
    Confirmed<TDeleteByKeyRecord>(server, {191, 265, 322});
    Confirmed<TContactStatusRecord>(server, {321});
    Confirmed<TCommunityItemRecord>(server, {264});
    Confirmed<TPageMessageRecord>(server, {301});
    Confirmed<TRecallMessageRecord>(server, {304});
    Confirmed<TUserPreferencesRecord>(server, {646});
    Confirmed<TDeleteUserPreferencesRecord>(server, {647});
    Confirmed<TModuleVersionRecord>(server, {241});
    InstallSSOHandlers(server);
    InstallContactRequestHandlers(server);
    InstallContactStatusRequestHandlers(server);
    // 121 and 126 also stand in the TCallRecord list above, so these two calls have to come after
    // it. MoveOrPark itself falls back to a confirmation.
    server.SetRequestHandler(121, MoveOrPark);
    server.SetRequestHandler(126, MoveOrPark);
    server.SetRequestHandler(642, DialPlan);
    server.SetRequestHandler(643, DialPlan);
    server.SetRequestHandler(3, Login);
    server.SetRequestHandler(4, Logout);
    server.SetRequestHandler(5, PasswordChange);
    server.SetRequestHandler(256, KeepAlive);
    server.SetRequestHandler(20, ServerInformation);
    server.SetRequestHandler(691, ClientHello);
    server.SetRequestHandler(693, KeyExchange);
    server.SetRequestHandler(695, ClientFinish);
    InstallConfigurationHandlers(server);
    InstallStoredRecordHandlers(server);
}

} // namespace ctsim
