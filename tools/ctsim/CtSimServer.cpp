#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/CtSimConfiguration.h"

#include "ct_client/ReplyRecords.h"
#include "tools/ctsim/CtSimExchange.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace ctsim {

// ---- session ----

TCtSimSession::TCtSimSession(TCtSimServer& server, QTcpSocket* socket, QString listener, uint16_t port)
    : FServer(server), FSocket(socket), FListener(std::move(listener)), FPort(port) {
    FSocket->setParent(this);
    FReader.SetFormat(mftDWORD, 4);
    FReader.SetChecksumOn(server.Scenario().Checksum);
    FReader.Digest = &TCtSimServer::Digest;
    FReader.OnMessage = [this](const char* data, uint32_t size) { HandleMessage(data, size); };
    FReader.OnIntegrityFailure = [this](const TChecksumCheck&, bool) {
        FServer.Log(QStringLiteral("%1 recv checksum failure").arg(FPort));
        FReader.ClearIntegrityFailure();
    };
    QObject::connect(FSocket, &QTcpSocket::readyRead, this, [this] { Read(); });
    QObject::connect(FSocket, &QTcpSocket::disconnected, this, [this] {
        // A closed session keeps what it saw for the tests, not its spare frame buffers.
        FFrameBuffers.clear();
        FServer.SessionClosed(this);
    });
    RunEvents(-1, 0);
}

TCtSimSession::~TCtSimSession() = default;

bool TCtSimSession::IsOpen() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TCtSimSession::Read() {
    // Straight into the framer's receive buffer.
    const qint64 available = FSocket->bytesAvailable();
    if (available <= 0) return;
    char* room = FReader.PrepareFeed(qsizetype(available));
    const qint64 got = FSocket->read(room, available);
    FReader.CommitFeed(got > 0 ? qsizetype(got) : 0);
}

void TCtSimSession::Log(const QString& direction, const uint8_t* data, uint64_t size) {
    if (!FServer.OnLog) return; // no one reads the lines: do not build them
    if (size < ICD_HEADER_SIZE) {
        FServer.Log(QStringLiteral("%1 %2 size=%3").arg(FPort).arg(direction).arg(size));
        return;
    }
    FServer.Log(QStringLiteral("%1 %2 type=%3 status=%4 id=%5 size=%6")
                    .arg(FPort)
                    .arg(direction)
                    .arg(qFromLittleEndian<uint16_t>(data))
                    .arg(qFromLittleEndian<uint16_t>(data + 2))
                    .arg(qFromLittleEndian<uint32_t>(data + 4))
                    .arg(size));
}

void TCtSimSession::HandleMessage(const char* data, uint32_t size) {
    // Every record the console sends is a message of its own.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    Log(QStringLiteral("recv"), bytes, size);
    FReceived.emplace_back(data, qsizetype(size));
    if (size < ICD_HEADER_SIZE) return;
    TCtSimRequest request;
    request.Data = bytes;
    request.Size = size;
    request.Header.RecordType = qFromLittleEndian<uint16_t>(bytes);
    request.Header.Status = qFromLittleEndian<uint16_t>(bytes + 2);
    request.Header.InvokeId = qFromLittleEndian<uint32_t>(bytes + 4);
    Dispatch(request);
}

void TCtSimSession::Dispatch(const TCtSimRequest& request) {
    const uint16_t type = request.Header.RecordType;
    int32_t reason = 0;
    const QString fault = FServer.TakeFault(type, FListener, reason);
    if (fault == QLatin1String("refuse")) {
        Refuse(request, uint16_t(reason));
    } else if (fault == QLatin1String("disconnect")) {
        Close();
        return;
    } else if (fault != QLatin1String("silence")) {
        FAnswerFault = fault;
        try {
            if (const TCtSimRequestHandler* handler = FServer.RequestHandler(type))
                (*handler)(*this, request);
            else
                FServer.Log(QStringLiteral("%1 unanswered type=%2").arg(FPort).arg(type));
        } catch (const std::exception& e) {
            FServer.Log(
                QStringLiteral("%1 bad record type=%2: %3").arg(FPort).arg(type).arg(ExceptionMessage(e)));
        }
        FAnswerFault.clear();
    }
    if (IsOpen()) RunEvents(type, request.Header.InvokeId);
}

void TCtSimSession::RunEvents(int32_t after, uint32_t invokeId) {
    for (const TCtSimEvent& event : FServer.Scenario().Events) {
        if (event.After != after) continue;
        if (!event.Listener.isEmpty() && event.Listener != FListener) continue;
        if (event.Once) {
            if (std::find(FPlayedOnce.begin(), FPlayedOnce.end(), &event) != FPlayedOnce.end()) continue;
            FPlayedOnce.push_back(&event);
        }
        if (event.DelayMs <= 0 && after >= 0) {
            PlayEvent(event, invokeId);
        } else {
            // Also the events on connection wait for the event loop, so the connection is complete.
            const TCtSimEvent* played = &event;
            QTimer::singleShot(event.DelayMs, this, [this, played, invokeId] {
                if (IsOpen()) PlayEvent(*played, invokeId);
            });
        }
    }
}

void TCtSimSession::PlayEvent(const TCtSimEvent& event, uint32_t invokeId) {
    try {
        SendKinds(event.Send, invokeId);
    } catch (const std::exception& e) {
        FServer.Log(QStringLiteral("%1 event not sent: %2").arg(FPort).arg(ExceptionMessage(e)));
    }
}

void TCtSimSession::SendKinds(const QJsonArray& records, uint32_t invokeId) {
    TCtSimRecordContext context;
    context.Session = this;
    context.InvokeId = invokeId;
    for (const QJsonValue& record : records)
        Send(FServer.RecordKinds().Encode(record.toObject(), context));
}

qsizetype TCtSimSession::ApplyAnswerFault(qsizetype size) {
    if (FAnswerFault == QLatin1String("truncate")) {
        FAnswerFault.clear();
        return std::min(size, std::max<qsizetype>(ICD_HEADER_SIZE, size / 2));
    }
    if (FAnswerFault == QLatin1String("zeroSize")) {
        FAnswerFault.clear();
        return std::min<qsizetype>(size, ICD_HEADER_SIZE);
    }
    return size;
}

namespace {

// Frame buffers kept for reuse, and the largest kept: a rare huge answer does not pin its memory.
constexpr size_t kKeptFrameBuffers = 3;
constexpr qsizetype kKeptFrameCapacity = 4 * 1024 * 1024;
// A record at least this large is remembered as a part of its frame rather than copied.
constexpr qsizetype kSharedSentRecord = 4096;
// The checksum wrapper as the session's digest lays it out: digest length, SHA-256 as hexadecimal
// text, data length.
constexpr qsizetype kDigestLength = 64;
constexpr qsizetype kWrapperHead = 4 + kDigestLength + 4;
constexpr qsizetype kPrefix = 4;
constexpr qsizetype kClosingRoom = 256;

} // namespace

QByteArray TCtSimSession::TakeFrameBuffer() {
    // A buffer the socket, a remembered record or a frame observer still holds is left to them.
    for (auto it = FFrameBuffers.begin(); it != FFrameBuffers.end(); ++it) {
        if (!it->isDetached()) continue;
        QByteArray buffer = std::move(*it);
        FFrameBuffers.erase(it);
        buffer.resize(0);
        return buffer;
    }
    return {};
}

void TCtSimSession::ReturnFrameBuffer(QByteArray buffer) {
    if (buffer.capacity() > kKeptFrameCapacity) return;
    if (FFrameBuffers.size() >= kKeptFrameBuffers) FFrameBuffers.erase(FFrameBuffers.begin());
    FFrameBuffers.push_back(std::move(buffer));
}

void TCtSimSession::Send(const QByteArray& record) {
    TCtSimMessage message(*this);
    message.Append(record);
    message.Send();
}

void TCtSimSession::SendMessage(const std::vector<QByteArray>& records) {
    TCtSimMessage message(*this);
    qsizetype total = 0;
    for (const QByteArray& record : records)
        total += record.size();
    message.Reserve(total);
    for (const QByteArray& record : records)
        message.Append(record);
    message.Send();
}

// ---- message ----

TCtSimMessage::TCtSimMessage(TCtSimSession& session)
    : FSession(session), FFrame(session.TakeFrameBuffer()),
      FHeader(session.FServer.Scenario().Checksum ? kPrefix + kWrapperHead : kPrefix),
      FOpen(session.IsOpen()) {
    FFrame.resize(FHeader);
}

TCtSimMessage::~TCtSimMessage() {
    if (FFrame.capacity() > 0) FSession.ReturnFrameBuffer(std::move(FFrame));
}

void TCtSimMessage::Reserve(qsizetype bytes) {
    // With room for the small records that close an answer (its end marker), so that they do not move
    // the whole frame once more.
    bytes += kClosingRoom;
    if (FFrame.capacity() - FFrame.size() < bytes) FFrame.reserve(FFrame.size() + bytes);
}

void TCtSimMessage::Append(const char* data, qsizetype size) {
    char* room = BeginRecord(size);
    if (size > 0) std::memcpy(room, data, size_t(size));
    FinishRecord();
}

char* TCtSimMessage::BeginRecord(qsizetype size) {
    FRecordStart = FFrame.size();
    const qsizetype need = FRecordStart + size;
    // Grown by half again when it runs out, so that an answer of many records is not moved per record.
    if (need > FFrame.capacity()) FFrame.reserve(std::max(need, FFrame.capacity() + FFrame.capacity() / 2));
    FFrame.resize(need);
    return FFrame.data() + FRecordStart;
}

void TCtSimMessage::FinishRecord() {
    if (FRecordStart < 0) return;
    qsizetype size = FFrame.size() - FRecordStart;
    // The fault of the request being answered changes its first record; a message for a closed
    // session leaves it be, as nothing goes.
    if (FOpen) {
        size = FSession.ApplyAnswerFault(size);
        FFrame.resize(FRecordStart + size);
    }
    FRecords.emplace_back(FRecordStart, size);
    FRecordStart = -1;
}

void TCtSimMessage::Send() {
    if (!FOpen) return;
    FOpen = false; // sent once
    TCtSimSession& session = FSession;
    for (const auto& [offset, size] : FRecords)
        session.Log(QStringLiteral("send"), reinterpret_cast<const uint8_t*>(FFrame.constData() + offset),
                    uint64_t(size));
    // Only the last record of each type is remembered: a batch of fixed records is not copied record by
    // record.
    std::vector<std::pair<uint16_t, size_t>> last;
    for (size_t i = 0; i < FRecords.size(); ++i) {
        if (FRecords[i].second < 2) continue;
        const uint16_t type = qFromLittleEndian<uint16_t>(FFrame.constData() + FRecords[i].first);
        const auto it =
            std::find_if(last.begin(), last.end(), [type](const auto& entry) { return entry.first == type; });
        if (it == last.end())
            last.emplace_back(type, i);
        else
            it->second = i;
    }
    for (const auto& [type, index] : last) {
        const auto [offset, size] = FRecords[index];
        TCtSimSession::TSentRecord& sent = session.FLastSent[type];
        if (size >= kSharedSentRecord) {
            sent = {FFrame, offset, size};
        } else {
            sent = {QByteArray(FFrame.constData() + offset, size), 0, size};
        }
    }
    const qsizetype dataSize = FFrame.size() - FHeader;
    QByteArray frame;
    if (FHeader > kPrefix) {
        const char* data = FFrame.constData() + FHeader;
        QByteArray digest;
        if (!TCtSimServer::Digest(data, uint32_t(dataSize), digest) || digest.isEmpty()) return;
        if (digest.size() == kDigestLength) {
            // The wrapper goes into the room left for it.
            char* head = FFrame.data();
            qToLittleEndian<uint32_t>(uint32_t(kWrapperHead + dataSize), head);
            qToLittleEndian<uint32_t>(uint32_t(kDigestLength), head + kPrefix);
            std::memcpy(head + kPrefix + 4, digest.constData(), size_t(kDigestLength));
            qToLittleEndian<uint32_t>(uint32_t(dataSize), head + kPrefix + 4 + kDigestLength);
            frame = FFrame;
        } else {
            QByteArray body;
            if (!GP_BuildChecksumWrapper(data, uint32_t(dataSize), &TCtSimServer::Digest, body)) return;
            frame.reserve(body.size() + kPrefix);
            GP_AppendMsgData(frame, mftDWORD, 4, body.constData(), uint32_t(body.size()));
        }
    } else {
        qToLittleEndian<uint32_t>(uint32_t(dataSize), FFrame.data());
        frame = FFrame;
    }
    if (session.FServer.OnFrame) session.FServer.OnFrame(frame);
    session.FSocket->write(frame);
}

void TCtSimSession::Confirm(const TCtSimRequest& request) {
    TConfirmationRecord confirmation;
    confirmation.Header = {1, 1, request.Header.InvokeId};
    Send(WriteRecord(confirmation));
}

void TCtSimSession::Refuse(const TCtSimRequest& request, uint16_t reason) {
    TFailureRecord failure;
    failure.Header = {2, 1, request.Header.InvokeId};
    failure.Reason = reason;
    Send(WriteRecord(failure));
}

void TCtSimSession::Close() {
    if (FSocket) FSocket->disconnectFromHost();
}

void TCtSimSession::Drop() {
    if (FSocket) FSocket->abort();
}

QByteArray TCtSimSession::LastReceived(uint16_t type) const {
    for (auto it = FReceived.rbegin(); it != FReceived.rend(); ++it)
        if (it->size() >= 2 && qFromLittleEndian<uint16_t>(it->constData()) == type) return *it;
    return {};
}

QByteArray TCtSimSession::LastSent(uint16_t type) const {
    const auto it = FLastSent.find(type);
    if (it == FLastSent.end()) return {};
    const TSentRecord& sent = it->second;
    return sent.Offset == 0 && sent.Size == sent.Buffer.size() ? sent.Buffer
                                                               : sent.Buffer.mid(sent.Offset, sent.Size);
}

// ---- server ----

TCtSimServer::TCtSimServer(TCtSimScenario scenario, QObject* parent)
    : QObject(parent), FScenario(std::move(scenario)), FFaultUsed(FScenario.Faults.size(), false) {
    InstallRequestHandlers(*this);
    if (FScenario.Exchange) {
        FExchange = std::make_unique<TCtSimExchange>(*this, *FScenario.Exchange);
        FExchange->Install();
    }
}

TCtSimServer::~TCtSimServer() {
    Stop();
    FExchange.reset();
}

bool TCtSimServer::Digest(const char* data, uint32_t size, QByteArray& digest) {
    digest = TCtSimCrypto::Sha256Hex(QByteArray::fromRawData(data, qsizetype(size))).toLatin1();
    return !digest.isEmpty();
}

bool TCtSimServer::Start(QString& error, uint16_t basePort) {
    Stop();
    const bool keyReady = FScenario.PrivateKeyPem.isEmpty() ? FCrypto.GenerateKey()
                                                            : FCrypto.LoadPrivateKey(FScenario.PrivateKeyPem);
    if (!keyReady) {
        error = QStringLiteral("the RSA key cannot be made or read");
        return false;
    }
    SortConfiguration(*this);
    for (size_t i = 0; i < FScenario.Listeners.size(); ++i) {
        TCtSimListener listener = FScenario.Listeners[i];
        if (basePort != 0) listener.Port = uint16_t(basePort + i);
        if (listener.Refuse) {
            if (!HoldRefusingPort(listener, error)) {
                Stop();
                return false;
            }
            FListeners.emplace_back(listener, nullptr);
            Log(QStringLiteral("refusing %1 %2").arg(listener.Name).arg(listener.Port));
            continue;
        }
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress(listener.Host), listener.Port)) {
            error = QStringLiteral("listener %1 cannot listen on port %2: %3")
                        .arg(listener.Name)
                        .arg(listener.Port)
                        .arg(server->errorString());
            delete server;
            Stop();
            return false;
        }
        listener.Port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, this, [this, server, listener] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                // Its answers leave at once, as a server's do: not held back for the console's
                // acknowledgement.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                Log(QStringLiteral("%1 connected").arg(listener.Port));
                FSessions.push_back(new TCtSimSession(*this, socket, listener.Name, listener.Port));
            }
        });
        FListeners.emplace_back(listener, server);
        Log(QStringLiteral("listening %1 %2").arg(listener.Name).arg(listener.Port));
    }
    return StartCTI(error) && StartPresence(error);
}

bool TCtSimServer::StartCTI(QString& error) {
    if (FScenario.CTI.isEmpty()) return true;
    FCTI = std::make_unique<TCtSimCTIServer>(FScenario.CTI, FScenario.Checksum);
    FCTI->OnLog = [this](const QString& line) { Log(line); };
    const QString host = FScenario.CTI.value(QLatin1String("host")).toString(QStringLiteral("127.0.0.1"));
    if (!FCTI->Start(host, uint16_t(FScenario.CTI.value(QLatin1String("port")).toInt(0)), error)) {
        Stop();
        return false;
    }
    // The console learns where the CTI server is from the server information, unless the scenario says.
    NameListener(QStringLiteral("ctiServerHost"), host, QStringLiteral("ctiServerPort"), FCTI->Port());
    return true;
}

// Fills the server information's keys of a listener unless the scenario names them itself; keys filled
// here are filled again on a restart, whose listener has a new port.
void TCtSimServer::NameListener(const QString& hostKey, const QString& host, const QString& portKey,
                                uint16_t port) {
    const std::pair<QString, QJsonValue> named[] = {{hostKey, host}, {portKey, int(port)}};
    for (const auto& [key, value] : named) {
        if (FScenario.ServerInformation.contains(key) && !FNamedByListeners.contains(key)) continue;
        FScenario.ServerInformation.insert(key, value);
        FNamedByListeners << key;
    }
}

bool TCtSimServer::StartPresence(QString& error) {
    if (FScenario.Presence.isEmpty()) return true;
    FPresence = std::make_unique<TCtSimPresenceServer>(FScenario.Presence, FScenario.Checksum);
    FPresence->OnLog = [this](const QString& line) { Log(line); };
    const QString host =
        FScenario.Presence.value(QLatin1String("host")).toString(QStringLiteral("127.0.0.1"));
    if (!FPresence->Start(host, uint16_t(FScenario.Presence.value(QLatin1String("port")).toInt(0)), error)) {
        Stop();
        return false;
    }
    // The console learns where the presence server is from the server information, unless the scenario says.
    NameListener(QStringLiteral("presenceServerHost"), host, QStringLiteral("presenceServerPort"),
                 FPresence->Port());
    return true;
}

// A TCP socket bound to the port but not listening answers every connection attempt with a reset.
bool TCtSimServer::HoldRefusingPort(TCtSimListener& listener, QString& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = QStringLiteral("listener %1 cannot hold port %2").arg(listener.Name).arg(listener.Port);
        if (fd >= 0) ::close(fd);
        return false;
    }
    listener.Port = ntohs(address.sin_port);
    FRefusingSockets.push_back(fd);
    return true;
}

void TCtSimServer::Stop() {
    FCTI.reset();
    FPresence.reset();
    for (auto& [listener, server] : FListeners)
        delete server;
    FListeners.clear();
    for (int fd : FRefusingSockets)
        ::close(fd);
    FRefusingSockets.clear();
    std::vector<TCtSimSession*> sessions;
    sessions.swap(FSessions);
    for (TCtSimSession* session : sessions)
        delete session;
}

uint16_t TCtSimServer::Port(const QString& listener) const {
    for (const auto& [l, server] : FListeners)
        if (l.Name == listener) return l.Port;
    return 0;
}

uint16_t TCtSimServer::Port(size_t index) const {
    return index < FListeners.size() ? FListeners[index].first.Port : 0;
}

std::vector<TCtSimSession*> TCtSimServer::Sessions() const {
    return FSessions;
}

TCtSimSession* TCtSimServer::LastSession(const QString& listener) const {
    for (auto it = FSessions.rbegin(); it != FSessions.rend(); ++it)
        if (listener.isEmpty() || (*it)->Listener() == listener) return *it;
    return nullptr;
}

void TCtSimServer::SetRequestHandler(uint16_t type, TCtSimRequestHandler handler) {
    if (handler)
        FHandlers[type] = std::move(handler);
    else
        FHandlers.erase(type);
}

const TCtSimRequestHandler* TCtSimServer::RequestHandler(uint16_t type) const {
    const auto it = FHandlers.find(type);
    return it == FHandlers.end() ? nullptr : &it->second;
}

QString TCtSimServer::TakeFault(uint16_t type, const QString& listener, int32_t& reason) {
    // A test may add faults to the running server's scenario.
    if (FFaultUsed.size() < FScenario.Faults.size()) FFaultUsed.resize(FScenario.Faults.size(), false);
    for (size_t i = 0; i < FScenario.Faults.size(); ++i) {
        const TCtSimFault& fault = FScenario.Faults[i];
        if (fault.On != type || FFaultUsed[i]) continue;
        if (!fault.Listener.isEmpty() && fault.Listener != listener) continue;
        if (fault.Once) FFaultUsed[i] = true;
        reason = fault.Reason;
        return fault.Fault;
    }
    return {};
}

void TCtSimServer::SessionClosed(TCtSimSession* session) {
    Log(QStringLiteral("%1 disconnected").arg(session->Port()));
    // The session keeps its records for the tests until the server stops.
}

} // namespace ctsim
