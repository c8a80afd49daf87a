#pragma once
// The simulated CT server: one or more listeners on 127.0.0.1 (a publisher and its subscribers), each
// connection a session that cuts the framed stream into records, answers each by its type and plays the
// scenario's scripted events and faults. It writes a line per listener ("listening <name> <port>") and per
// record ("<port> recv|send type=<n> status=<n> id=<n> size=<n>") to OnLog. Everything runs on the thread
// that owns the server (in the tests, the main thread beside the agent).
//
// Extension points, for records that later protocol work adds:
// - SetRequestHandler(type, handler): how a received record type is answered (the built-in answers are in
//   CtSimRequests.cpp; a handler decodes with the client's layouts and answers through the session);
// - RecordKinds().Register(kind, encoder): a record kind that scenarios can send or serve;
// - Scenario().Configuration: the records per kind a configuration answer serves.

#include "core/IPFraming.h"
#include "ct_client/RecordIO.h"
#include "tools/ctsim/CtSimCrypto.h"
#include "tools/ctsim/CtSimRecordKinds.h"
#include "tools/ctsim/CtSimScenario.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace ctsim {

class TCtSimCTIServer;
class TCtSimPresenceServer;
class TCtSimExchange;

class TCtSimServer;
class TCtSimSession;
class TCtSimMessage;

// One received record: its bytes (the whole message) and header.
struct TCtSimRequest {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    TRecordHeader Header;
};

using TCtSimRequestHandler = std::function<void(TCtSimSession& session, const TCtSimRequest& request)>;

// Reads a request with its layout; raises on bytes that do not fit.
template <class TRec> TRec DecodeRequest(const TCtSimRequest& request) {
    TRec record{};
    ReadRecord(request.Data, request.Size, record);
    return record;
}

// One message put together in place in a frame buffer of the session: each record is written straight
// behind the room for the frame's prefix (and checksum wrapper) and given the answer fault when it is
// finished; Send logs and remembers the records and writes the frame. A message not sent is dropped, as
// if it had never been begun (the answer fault it used up aside).
class TCtSimMessage {
public:
    explicit TCtSimMessage(TCtSimSession& session);
    ~TCtSimMessage();
    TCtSimMessage(const TCtSimMessage&) = delete;
    TCtSimMessage& operator=(const TCtSimMessage&) = delete;

    // Room for this many more bytes of records, so that a large answer is not moved while it grows.
    void Reserve(qsizetype bytes);
    void Append(const char* data, qsizetype size);
    void Append(const QByteArray& record) { Append(record.constData(), record.size()); }
    // Room for the next record, size bytes, valid until FinishRecord, which ends the record.
    char* BeginRecord(qsizetype size);
    void FinishRecord();
    void Send();

private:
    TCtSimSession& FSession;
    QByteArray FFrame;
    qsizetype FHeader = 0;       // bytes before the first record: the prefix and any checksum wrapper
    qsizetype FRecordStart = -1; // offset of the record being written
    bool FOpen = false;          // the session was open when the message was begun
    std::vector<std::pair<qsizetype, qsizetype>> FRecords; // offset and size of each finished record
};

class TCtSimSession : public QObject {
public:
    TCtSimSession(TCtSimServer& server, QTcpSocket* socket, QString listener, uint16_t port);
    ~TCtSimSession() override;

    TCtSimServer& Server() { return FServer; }
    const QString& Listener() const { return FListener; }
    uint16_t Port() const { return FPort; }
    bool IsOpen() const;

    // Frames and sends one message holding the records; logs a line per record. The fault of the request
    // being answered, when it changes answers, applies to the first record.
    void Send(const QByteArray& record);
    void SendMessage(const std::vector<QByteArray>& records);
    // Answers to the request being handled.
    void Confirm(const TCtSimRequest& request);
    void Refuse(const TCtSimRequest& request, uint16_t reason);
    // Scenario records ({"kind": ...}) encoded for this session.
    void SendKinds(const QJsonArray& records, uint32_t invokeId);
    // Closes once what is written has gone out.
    void Close();
    // Ends the connection at once, dropping what is not written yet, as a failed network link does.
    void Drop();

    // What the session has seen and holds, for answers and for tests.
    const std::vector<QByteArray>& Received() const { return FReceived; }
    // The last received record of a type; empty when none came.
    QByteArray LastReceived(uint16_t type) const;
    // The last record of a type sent, as it went out (after any fault), for tests that replay it
    // elsewhere; empty when none went. Only the last of each type is kept: batches run to megabytes.
    QByteArray LastSent(uint16_t type) const;
    bool HasFault(const QString& fault) const { return FAnswerFault == fault; }

    // Handshake values (hexadecimal texts) and its outcome.
    QString ClientRandom, ServerRandom, Premaster, SessionKey;
    bool HandshakeDone = false;
    // Login state.
    TCtSimUser* User = nullptr;
    QString Extension;
    bool LoggedIn = false;
    // The new pass-phrase of the last password change, as decrypted.
    QString LastPassPhrase;
    // The records announced by a change event and not asked for since ("<record kind>/<key>"): a request
    // for one record from such a key answers that record itself.
    QSet<QString> AnnouncedChanges;

private:
    void Read();
    void HandleMessage(const char* data, uint32_t size);
    void Dispatch(const TCtSimRequest& request);
    void RunEvents(int32_t after, uint32_t invokeId);
    void PlayEvent(const TCtSimEvent& event, uint32_t invokeId);
    void Log(const QString& direction, const uint8_t* data, uint64_t size);
    // The size a record of `size` bytes goes out with under the answer fault (which is then used up).
    qsizetype ApplyAnswerFault(qsizetype size);
    // A frame buffer no one else holds (empty, with room kept from earlier messages), and its return.
    QByteArray TakeFrameBuffer();
    void ReturnFrameBuffer(QByteArray buffer);

    friend class TCtSimMessage;
    // The last record of a type sent: bytes of a frame (shared with it, so a large record is not copied).
    struct TSentRecord {
        QByteArray Buffer;
        qsizetype Offset = 0;
        qsizetype Size = 0;
    };

    TCtSimServer& FServer;
    QTcpSocket* FSocket;
    QString FListener;
    uint16_t FPort;
    TFrameReader FReader;
    std::vector<QByteArray> FReceived;
    std::map<uint16_t, TSentRecord> FLastSent;
    std::vector<QByteArray> FFrameBuffers; // frame buffers of earlier messages, for reuse once released
    QString FAnswerFault;                  // the fault that changes the answer being sent
    std::vector<const TCtSimEvent*> FPlayedOnce;
};

// One configuration record of a scenario list: its key, the record and, once an answer has needed it, its
// bytes as configuration answers carry them, encoded once with invoke id 0 (a whole record, or for the
// list forms the entry that follows the record's head). Empty while not encoded, and for records encoded
// per session (those with a clear password).
struct TCtSimKeyedRecord {
    QString Key;
    QJsonObject Record;
    QByteArray Encoded;
    // The record's place in the scenario list.
    qsizetype Index = 0;
    // The record holds a clear password, sealed for each session: never kept encoded.
    bool Sealed = false;
};

// A scenario list of configuration records in key order, with the list it was sorted from. A change event
// that adds, amends or deletes a record keeps the order up to date in place (only that record is encoded
// anew); a list changed otherwise is sorted again and its records encoded anew.
struct TCtSimKeyedRecords {
    QJsonArray Source;
    std::vector<TCtSimKeyedRecord> Sorted;
};

class TCtSimServer : public QObject {
public:
    explicit TCtSimServer(TCtSimScenario scenario, QObject* parent = nullptr);
    ~TCtSimServer() override;

    // Listens on every listener of the scenario (a port of 0: a free one). A refusing listener only holds
    // its port, so that every connection to it is refused. basePort, when not 0, replaces
    // them: the first listener takes it, each further one the next port. False with a message otherwise.
    bool Start(QString& error, uint16_t basePort = 0);
    void Stop();

    uint16_t Port(const QString& listener) const;
    uint16_t Port(size_t index = 0) const;
    std::vector<TCtSimSession*> Sessions() const;
    // The newest session of a listener (any listener when empty); null when none.
    TCtSimSession* LastSession(const QString& listener = {}) const;

    TCtSimScenario& Scenario() { return FScenario; }
    // The CTI listener while the scenario has one and the server runs; the server information names it.
    TCtSimCTIServer* CTI() const { return FCTI.get(); }
    // The presence listener while the scenario has one and the server runs; the server information names it.
    TCtSimPresenceServer* Presence() const { return FPresence.get(); }
    // The telephone system of the scenario's "exchange" section; null without one.
    TCtSimExchange* Exchange() const { return FExchange.get(); }
    TCtSimCrypto& Crypto() { return FCrypto; }
    TCtSimRecordKinds& RecordKinds() { return FKinds; }
    // Sorted configuration lists by kind, so that a download in batches does not sort the list per batch.
    std::map<QString, TCtSimKeyedRecords>& KeyedRecords() { return FKeyedRecords; }
    void SetRequestHandler(uint16_t type, TCtSimRequestHandler handler);
    const TCtSimRequestHandler* RequestHandler(uint16_t type) const;

    // Takes the first scenario fault for the record type at the listener (a fault marked once is used up).
    QString TakeFault(uint16_t type, const QString& listener, int32_t& reason);

    std::function<void(const QString&)> OnLog;
    // Sees every framed message as it is written (for benchmarks that replay the same bytes).
    std::function<void(const QByteArray& frame)> OnFrame;
    void Log(const QString& line) {
        if (OnLog) OnLog(line);
    }

    // SHA-256 as lower-case hexadecimal text, for the checksum wrapper.
    static bool Digest(const char* data, uint32_t size, QByteArray& digest);

private:
    friend class TCtSimSession;
    void SessionClosed(TCtSimSession* session);
    bool HoldRefusingPort(TCtSimListener& listener, QString& error);
    bool StartCTI(QString& error);
    bool StartPresence(QString& error);
    void NameListener(const QString& hostKey, const QString& host, const QString& portKey, uint16_t port);

    TCtSimScenario FScenario;
    std::unique_ptr<TCtSimCTIServer> FCTI;
    QStringList
        FNamedByListeners; // server information keys the listeners filled in (a restart refreshes them)
    std::unique_ptr<TCtSimPresenceServer> FPresence;
    TCtSimCrypto FCrypto;
    TCtSimRecordKinds FKinds;
    std::map<uint16_t, TCtSimRequestHandler> FHandlers;
    std::vector<std::pair<TCtSimListener, QTcpServer*>> FListeners;
    std::vector<int> FRefusingSockets; // bound, never listening: connections to them are refused
    std::vector<TCtSimSession*> FSessions;
    std::vector<bool> FFaultUsed;
    std::map<QString, TCtSimKeyedRecords> FKeyedRecords;
    std::unique_ptr<TCtSimExchange> FExchange;
};

// The built-in answers, set by the server's constructor.
void InstallRequestHandlers(TCtSimServer& server);

} // namespace ctsim
