// The built-in answers of the simulated server, one handler per received record type. Each decodes the
// request with the client's layout and answers through its session.

#include "ct_client/HandshakeRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimServer.h"

namespace ctsim {

namespace {

// ---- link ----

void KeepAlive(TCtSimSession& session, const TCtSimRequest& request) {
    THeaderRecord keepAlive = DecodeRequest<THeaderRecord>(request);
    if (keepAlive.Header.Status != 0) return; // the reply to a keep-alive of ours
    keepAlive.Header.Status = 1;
    session.Send(WriteRecord(keepAlive));
}

void ServerInformation(TCtSimSession& session, const TCtSimRequest& request) {
    QJsonObject fields = session.Server().Scenario().ServerInformation;
    fields.insert(QStringLiteral("kind"), QStringLiteral("serverInformation"));
    TCtSimRecordContext context{&session, request.Header.InvokeId};
    session.Send(session.Server().RecordKinds().Encode(fields, context));
}

// ---- handshake ----

void ClientHello(TCtSimSession& session, const TCtSimRequest& request) {
    const TClientHelloRecord hello = DecodeRequest<TClientHelloRecord>(request);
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
    const bool proven =
        TCtSimCrypto::SessionKey(session.ServerRandom, session.ClientRandom, session.Premaster, key) &&
        finish.KeyDigest.compare(TCtSimCrypto::Sha256Hex(key.toUtf8()), Qt::CaseInsensitive) == 0 &&
        TCtSimCrypto::AesDecrypt(finish.CipherText, key, finish.IV, word) &&
        word.compare(scenario.ClientFinishWord, Qt::CaseInsensitive) == 0;
    if (!proven) {
        session.Refuse(request, ICDEC_HANDSHAKE_FAILURE);
        return;
    }
    session.SessionKey = key;
    TServerFinishRecord reply;
    reply.Header = {696, 1, request.Header.InvokeId};
    reply.IV = TCtSimCrypto::RandomHex(16);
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

} // namespace

void InstallRequestHandlers(TCtSimServer& server) {
    server.SetRequestHandler(256, KeepAlive);
    server.SetRequestHandler(20, ServerInformation);
    server.SetRequestHandler(691, ClientHello);
    server.SetRequestHandler(693, KeyExchange);
    server.SetRequestHandler(695, ClientFinish);
}

} // namespace ctsim
