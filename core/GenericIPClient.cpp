#include "core/GenericIPClient.h"

#include "core/ExceptionHandling.h"
#include "core/KeskarAPI.h"
#include "core/SecureString.h"
#include "platform/ProtectedMemory.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <utility>

// Every diagnostic line is built only when the owner listens.
#define GENIPC_LOG(text)                                                                                     \
    do {                                                                                                     \
        if (OnCommsDebugEvent) Log(text);                                                                    \
    } while (false)

namespace {

// Bytes from the peer shown in a diagnostic line: control characters must not break the trace log's lines.
QString PrintableBytes(const QByteArray& bytes) {
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
    return text;
}

// Wipes and drops the buffers, oldest first, that nothing but the list holds any more: a socket lets go of
// what it was handed in the order it writes it.
void WipeReleased(std::deque<QByteArray>& buffers) {
    while (!buffers.empty() && (buffers.front().isEmpty() || buffers.front().isDetached())) {
        WipeBytes(buffers.front());
        buffers.pop_front();
    }
}

} // namespace

void TSocketOfflineList::Append(const char* data, qsizetype size) {
    if (size <= 0) return;
    if (FBuffers.empty() || FBuffers.back().size() + size > GENIPC_OFFLINE_BLOCK) {
        FBuffers.emplace_back();
        FBuffers.back().reserve(std::max(size, GENIPC_OFFLINE_BLOCK));
    }
    FBuffers.back().append(data, size);
}

bool TSocketOfflineList::AppendFrame(TMessageFormatType formatType, uint32_t formatSize, const char* data,
                                     uint32_t size) {
    qsizetype framed = qsizetype(size);
    if (formatType == mftDWORD)
        framed += 4;
    else if (formatType == mftCHAR)
        framed += qsizetype(formatSize);
    if (framed <= 0) return true;
    if (!FBuffers.empty() && FBuffers.back().size() + framed <= GENIPC_OFFLINE_BLOCK)
        return GP_AppendMsgData(FBuffers.back(), formatType, formatSize, data, size);
    QByteArray buffer;
    buffer.reserve(std::max(framed, GENIPC_OFFLINE_BLOCK));
    if (!GP_AppendMsgData(buffer, formatType, formatSize, data, size)) return false;
    FBuffers.push_back(std::move(buffer));
    return true;
}

void TSocketOfflineList::Clear() {
    for (QByteArray& buffer : FBuffers)
        WipeBytes(buffer);
    FBuffers.clear();
}

bool TSocketOfflineList::TakeHead(QByteArray& buffer) {
    if (FBuffers.empty()) return false;
    buffer = std::move(FBuffers.front());
    FBuffers.pop_front();
    return true;
}

int32_t PowerOfTwo(int32_t exponent) {
    // Past 32 doublings the 32-bit value stays 0; stopping there spares a long loop for large exponents.
    uint32_t value = 1;
    for (int32_t i = 0; i < exponent && i < 32; ++i)
        value *= 2;
    return static_cast<int32_t>(value);
}

TGenericIPClient::TGenericIPClient(bool checksumOn)
    : FContext(std::make_unique<QObject>()), FSocketThreadId(QThread::currentThreadId()),
      FChecksumOn(checksumOn) {
    FReader.SetFormat(FReadMessageFormatType, FReadMessageFormatSize);
    FReader.SetChecksumOn(checksumOn);
    FReader.Digest = GP_ComputeChecksumDigest;
    FReader.OnMessage = [this](const char* data, uint32_t size) { ReceivedEM(data, size); };
    FReader.OnNote = [this](const TFrameNote& note) {
        if (OnCommsDebugEvent) FrameNote(note);
    };
    FReader.OnIntegrityFailure = [this](const TChecksumCheck&, bool) {
        if (!OnWarningEvent) return;
        try {
            OnWarningEvent(this, weIntegrityFailure);
        } catch (...) {
        }
    };
    CreateSocket();
    if (checksumOn) GP_SetupChecksumBinder();
}

TGenericIPClient::~TGenericIPClient() {
    try {
        if (FSocketConnected) FSocket->flush();
        CloseSocket();
        WipeReleased(FHandedOver);
    } catch (...) {
    }
    FContext.reset();
    // Whatever the socket still held is let go of with it.
    WipeReleased(FHandedOver);
}

void TGenericIPClient::SetReadMessageFormatType(TMessageFormatType value) {
    FReadMessageFormatType = value;
    FReader.SetFormat(FReadMessageFormatType, FReadMessageFormatSize);
}

void TGenericIPClient::SetReadMessageFormatSize(uint32_t value) {
    if (value == 0) return;
    FReadMessageFormatSize = value;
    FReader.SetFormat(FReadMessageFormatType, FReadMessageFormatSize);
}

QString TGenericIPClient::ReadSequence() const {
    return QStringLiteral("IOR") + QString::number(FReadSequenceNumber);
}

void TGenericIPClient::Log(const QString& text) {
    if (!OnCommsDebugEvent) return;
    try {
        OnCommsDebugEvent(this, text);
    } catch (...) {
    }
}

void TGenericIPClient::LogException(const QString& where, const QString& info) {
    if (!OnCommsDebugEvent) return;
    QString line = where + QStringLiteral(", Exception, ErrorType:") + CaughtExceptionClassName() +
                   QStringLiteral(", ErrorDesc:") + CaughtExceptionMessage();
    if (!info.isEmpty()) line += QStringLiteral(", Info:") + info;
    Log(line);
}

QString TGenericIPClient::Peer() {
    std::lock_guard<std::mutex> guard(FPeerLock);
    return FPeer.isEmpty() ? QStringLiteral(":0") : FPeer;
}

bool TGenericIPClient::OnSocketThread() const {
    // Asked on every send: the thread's own id is read in one instruction, where currentThread() looks up
    // the thread's data.
    return QThread::currentThreadId() == FSocketThreadId;
}

// ---- socket layer ----

void TGenericIPClient::CreateSocket() {
    FSocket = new QTcpSocket(FContext.get());
    QObject* context = FContext.get();
    QObject::connect(FSocket, &QTcpSocket::connected, context, [this] { SocketConnected(); });
    QObject::connect(FSocket, &QTcpSocket::disconnected, context, [this] { SocketDisconnected(); });
    QObject::connect(FSocket, &QTcpSocket::errorOccurred, context,
                     [this](QAbstractSocket::SocketError error) { SocketErrorOccurred(int(error)); });
    QObject::connect(FSocket, &QTcpSocket::readyRead, context, [this] { Read(); });
    QObject::connect(FSocket, &QTcpSocket::bytesWritten, context, [this] { SocketBytesWritten(); });
}

// A close reports the end of a connection (or of a failed attempt) before it returns.
void TGenericIPClient::CloseSocket() {
    if (!FSocketActive) return;
    const bool wasConnected = FSocketConnected;
    FSocket->abort();
    // The socket dropped what it held.
    WipeReleased(FHandedOver);
    if (FSocketActive) {
        // The socket reported nothing (it was not connected yet).
        FSocketActive = false;
        FSocketConnected = false;
        if (wasConnected || FConnectError) DisconnectEvent();
    }
}

void TGenericIPClient::SocketConnected() {
    if (!FSocketActive || FSocketConnected) return;
    if (FInConnectCall) {
        // Reports raised inside Connect arrive after it has returned, like every other outcome.
        QPointer<QTcpSocket> socket = FSocket;
        QMetaObject::invokeMethod(
            FContext.get(),
            [this, socket] {
                if (socket == FSocket) SocketConnected();
            },
            Qt::QueuedConnection);
        return;
    }
    FSocketConnected = true;
    // Requests are small and answered one by one: without this a request written while the one before is
    // unacknowledged waits for the peer's delayed acknowledgement (40 ms on Linux) before it leaves.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ConnectEvent();
    // The socket is writable once connected.
    if (FSocketConnected) Write();
}

void TGenericIPClient::SocketDisconnected() {
    WipeReleased(FHandedOver);
    if (!FSocketActive) return;
    const bool wasConnected = FSocketConnected;
    FSocketActive = false;
    FSocketConnected = false;
    if (wasConnected || FConnectError) DisconnectEvent();
}

void TGenericIPClient::SocketErrorOccurred(int error) {
    if (!FSocketActive) return;
    if (FInConnectCall) {
        QPointer<QTcpSocket> socket = FSocket;
        QMetaObject::invokeMethod(
            FContext.get(),
            [this, socket, error] {
                if (socket == FSocket) SocketErrorOccurred(error);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!FSocketConnected) {
        HandleSocketError(eeConnect, error);
        return;
    }
    // An orderly close by the peer is no error: the disconnected report follows.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    HandleSocketError(eeDisconnect, error);
}

void TGenericIPClient::SocketBytesWritten() {
    WipeReleased(FHandedOver);
    // While messages wait, the socket becomes "writable" again once it has drained below the mark.
    if (FOfflineState.load() != 0 && FSocket->bytesToWrite() < GENIPC_WRITE_HIGH_WATER) Write();
}

void TGenericIPClient::DrainPosted() {
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FDrainPosted = false;
    }
    if (FSocketConnected && FSocket->bytesToWrite() < GENIPC_WRITE_HIGH_WATER) Write();
}

// ---- Connect / Disconnect ----

int32_t TGenericIPClient::Connect(int32_t addressType, const QString& machineAddress, uint16_t machinePort) {
    int32_t result = 1;
    FCheckpoint = 100;
    try {
        if (OnCommsDebugEvent) {
            Log(QStringLiteral("GenIPC.Connect, In"));
            const QString p = QStringLiteral("GenIPC.Connect, Property, ");
            Log(p + QStringLiteral("MachineAddress:") + machineAddress);
            Log(p + QStringLiteral("MachinePort:") + QString::number(machinePort));
            Log(p + QStringLiteral("AddressType:") + QString::number(addressType));
            Log(p + QStringLiteral("ConnectionType:") + GetConnectionTypeName(FConnectionType));
            Log(p + QStringLiteral("ReadMessageFormatType:") +
                GetMessageFormatTypeName(FReadMessageFormatType));
            Log(p + QStringLiteral("ReadMessageFormatSize:") + QString::number(FReadMessageFormatSize));
            Log(p + QStringLiteral("WriteMessageFormatType:") +
                GetMessageFormatTypeName(FWriteMessageFormatType));
            Log(p + QStringLiteral("WriteMessageFormatSize:") + QString::number(FWriteMessageFormatSize));
            Log(p + QStringLiteral("ConnectionTimeout:") + QString::number(FConnectionTimeout));
        }
        if (FSocketActive) {
            GENIPC_LOG(QStringLiteral("GenIPC.Connect, Out, Result:AlreadyActive"));
            return 0;
        }
        FCheckpoint = 200;
        {
            std::lock_guard<std::recursive_mutex> guard(FLock);
            FOfflineQueue.Clear();
        }
        if (FReader.HasBuffer()) {
            GENIPC_LOG(QStringLiteral("GenIPC.Connect, Free FPacketObject, Size:") +
                       QString::number(FReader.BufferedBytes()));
            FReader.ClearIntegrityFailure();
        }
        // A new stream starts: no partial prefix and no frame being skipped carry over.
        FReader.Reset();
        FCheckpoint = 300;
        QHostAddress target;
        if (machineAddress.isEmpty()) {
            result = 1;
        } else if (addressType == IPCT_ADDRESS) {
            FCheckpoint = 400;
            FMachineAddress = machineAddress;
            FMachineIP = machineAddress;
            FMachinePort = machinePort;
            target = QHostAddress(machineAddress);
            result = 0;
        } else {
            FCheckpoint = 500;
            const QHostInfo info = QHostInfo::fromName(machineAddress);
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    target = address;
                    break;
                }
            }
            if (target.isNull()) {
                result = 2;
            } else {
                FMachineIP = target.toString();
                FMachineAddress = machineAddress;
                FMachinePort = machinePort;
                result = 0;
            }
        }
        if (result == 0) {
            FCheckpoint = 600;
            FSocketActive = true;
            FSocketConnected = false;
            FConnectError = false;
            if (target.protocol() != QAbstractSocket::IPv4Protocol) {
                // Not a dotted IPv4 address: the attempt fails as a refused connect would.
                QPointer<QTcpSocket> socket = FSocket;
                QMetaObject::invokeMethod(
                    FContext.get(),
                    [this, socket] {
                        if (socket == FSocket) SocketErrorOccurred(int(QAbstractSocket::HostNotFoundError));
                    },
                    Qt::QueuedConnection);
            } else {
                FInConnectCall = true;
                FSocket->connectToHost(target, machinePort);
                FInConnectCall = false;
            }
        }
    } catch (...) {
        FInConnectCall = false;
        LogException(QStringLiteral("GenIPC.Connect"), QStringLiteral("DC:") + QString::number(FCheckpoint));
        result = 1;
    }
    GENIPC_LOG(QStringLiteral("GenIPC.Connect, Out, Result:") + QString::number(result));
    return result;
}

int32_t TGenericIPClient::Disconnect() {
    GENIPC_LOG(QStringLiteral("GenIPC.Disconnect, In"));
    try {
        if (!FSocket) {
            GENIPC_LOG(QStringLiteral("GenIPC.Disconnect, Out, Result:1"));
            return 1;
        }
        GENIPC_LOG(QStringLiteral("GenIPC.Disconnect, SocketAssigned"));
        if (!FSocketConnected) {
            GENIPC_LOG(QStringLiteral("GenIPC.Disconnect, Error, Error:NotConnected"));
            return 1;
        }
        FUserDisconnect = true;
        // What the socket already holds still goes to the peer: the old socket finishes an orderly
        // close in the background while the end of the connection is reported now.
        QTcpSocket* old = FSocket;
        QObject::disconnect(old, nullptr, FContext.get(), nullptr);
        FSocketActive = false;
        FSocketConnected = false;
        CreateSocket();
        // Buffers the old socket still holds are wiped as it writes them, or when it is done.
        if (!FHandedOver.empty()) {
            auto handed = std::make_shared<std::deque<QByteArray>>(std::move(FHandedOver));
            FHandedOver.clear();
            const auto wipe = [handed] { WipeReleased(*handed); };
            QObject::connect(old, &QIODevice::bytesWritten, old, wipe);
            QObject::connect(old, &QAbstractSocket::disconnected, old, wipe);
        }
        QObject::connect(old, &QAbstractSocket::disconnected, old, &QObject::deleteLater);
        // The bytes go to the system now: the old socket dies with this client, which may be at once
        // (a logout sent just before the disconnect would otherwise be lost).
        old->flush();
        old->disconnectFromHost();
        if (old->state() == QAbstractSocket::UnconnectedState) old->deleteLater();
        DisconnectEvent();
        {
            std::lock_guard<std::recursive_mutex> guard(FLock);
            FOfflineQueue.Clear();
        }
        FReader.ClearIntegrityFailure();
        GENIPC_LOG(QStringLiteral("GenIPC.Disconnect, Out, Result:0"));
        return 0;
    } catch (...) {
        LogException(QStringLiteral("GenIPC.Disconnect"));
    }
    return 1;
}

// ---- notifications ----

void TGenericIPClient::ConnectEvent() {
    try {
        {
            std::lock_guard<std::mutex> guard(FPeerLock);
            FPeer =
                FSocket->peerAddress().toString() + QLatin1Char(':') + QString::number(FSocket->peerPort());
        }
        GENIPC_LOG(QStringLiteral("GenIPC.ConnectEvent, In, IP:") + Peer());
        {
            std::lock_guard<std::recursive_mutex> guard(FLock);
            FConnected = true;
        }
        FConnectionInfo = ciConnected;
        if (OnConnectionInfoEvent) {
            try {
                OnConnectionInfoEvent(this, ciConnected);
            } catch (...) {
            }
        }
        GENIPC_LOG(QStringLiteral("GenIPC.ConnectEvent, Notify(ciConnected), IP:") + Peer());
        FEverConnected = true;
        FReader.ClearIntegrityFailure();
        GENIPC_LOG(QStringLiteral("GenIPC.ConnectEvent, Out, IP:") + Peer());
    } catch (...) {
        LogException(QStringLiteral("GenIPC.ConnectEvent"));
    }
}

void TGenericIPClient::DisconnectEvent() {
    try {
        GENIPC_LOG(QStringLiteral("GenIPC.DisconnectEvent, In, IP:") + Peer());
        if (FConnectError) {
            GENIPC_LOG(QStringLiteral("GenIPC.DisconnectEvent, Close.Socket, IP:") + Peer());
            FConnectError = false;
            return;
        }
        const TConnectionInfo info = FUserDisconnect ? ciDisconnected : ciConnectionLost;
        FConnectionInfo = info;
        {
            std::lock_guard<std::recursive_mutex> guard(FLock);
            FConnected = false;
            FOfflineQueue.Clear();
        }
        FMachineAddress.clear();
        FMachineIP.clear();
        FMachinePort = 0;
        FReader.ClearIntegrityFailure();
        if (OnConnectionInfoEvent) {
            try {
                OnConnectionInfoEvent(this, info);
            } catch (...) {
            }
        }
        GENIPC_LOG(QStringLiteral("GenIPC.DisconnectEvent, Notify(") + GetConnectionInfoName(info) +
                   QStringLiteral("), IP:") + Peer());
        FUserDisconnect = false;
        GENIPC_LOG(QStringLiteral("GenIPC.DisconnectEvent, Out, IP:") + Peer());
        std::lock_guard<std::mutex> guard(FPeerLock);
        FPeer.clear();
    } catch (...) {
        LogException(QStringLiteral("GenIPC.DisconnectEvent"));
    }
}

void TGenericIPClient::HandleSocketError(TErrorEvent errorEvent, int errorCode) {
    const QString where =
        FEverConnected ? QStringLiteral("GenIPC.ConnectionError") : QStringLiteral("GenIPC.SocketError");
    try {
        GENIPC_LOG(where + QStringLiteral(", In, IP:") + Peer() + QStringLiteral(", ErrorEvent:") +
                   GetErrorEventName(errorEvent) + QStringLiteral(", ErrorCode:") +
                   QString::number(errorCode));
        if (OnErrorEvent) {
            try {
                OnErrorEvent(this, errorEvent);
            } catch (...) {
            }
        }
        GENIPC_LOG(where + QStringLiteral(", Notify(") + GetErrorEventName(errorEvent) +
                   QStringLiteral("), IP:") + Peer());
        if (errorEvent == eeConnect) {
            if (!FEverConnected) {
                FMachineAddress.clear();
                FMachineIP.clear();
                FMachinePort = 0;
            }
            FConnectError = true;
            CloseSocket();
        } else if (errorEvent == eeDisconnect) {
            if (FEverConnected)
                CloseSocket();
            else
                FUserDisconnect = false;
        }
        GENIPC_LOG(where + QStringLiteral(", Out, IP:") + Peer());
    } catch (...) {
        LogException(where);
    }
}

void TGenericIPClient::FlushSockeData() {
    try {
        GENIPC_LOG(QStringLiteral("GenIPC.FlushSockeData, IP:") + Peer() + QStringLiteral(", Sz=") +
                   QString::number(FSocket->bytesAvailable()));
        FSocket->readAll();
    } catch (...) {
        LogException(QStringLiteral("GenIPC.FlushSockeData"));
    }
}

void TGenericIPClient::Read() {
    try {
        if (FConnectionInfo != ciConnected) {
            FlushSockeData();
            return;
        }
        if (++FReadSequenceNumber > 9999) FReadSequenceNumber = 1001;
        GENIPC_LOG(QStringLiteral("GenIPC.Read, In, ReadSequenceNumber:") + ReadSequence() +
                   QStringLiteral(", IP:") + Peer() + QStringLiteral(", Sz=") +
                   QString::number(FSocket->bytesAvailable()));
        if (FReadMessageFormatType != mftNone && !FReader.IntegrityFailure()) {
            // The socket has the bytes buffered already. Asked for all of them, it hands its buffer over
            // whole when they lie in one block of it (one read of the socket's), and the framer takes an
            // array fed at a message boundary as its receive buffer: a message is read where the socket
            // put it, not copied again first. The rest of a message that took more reads goes behind it.
            const qint64 available = FSocket->bytesAvailable();
            if (available > 0) FReader.Feed(FSocket->read(available));
            GENIPC_LOG(QStringLiteral("GenIPC.Read, Out, ReadSequenceNumber:") + ReadSequence() +
                       QStringLiteral(", IP:") + Peer());
            return;
        }
        QByteArray bytes = FSocket->readAll();
        if (FReadMessageFormatType == mftNone) {
            if (OnReceiveEvent) {
                try {
                    OnReceiveEvent(this, bytes.constData(), uint32_t(bytes.size()));
                } catch (...) {
                }
            }
            GENIPC_LOG(QStringLiteral("GenIPC.Read, Notify([Ptr],") + QString::number(bytes.size()) +
                       QStringLiteral(" ), IP:") + Peer());
        } else {
            FReader.Feed(std::move(bytes));
        }
        GENIPC_LOG(QStringLiteral("GenIPC.Read, Out, ReadSequenceNumber:") + ReadSequence() +
                   QStringLiteral(", IP:") + Peer());
    } catch (...) {
        LogException(QStringLiteral("GenIPC.Read"));
    }
}

void TGenericIPClient::ReceivedEM(const char* data, uint32_t size) {
    if (OnReceiveEvent) {
        try {
            OnReceiveEvent(this, data, size);
        } catch (...) {
            LogException(QStringLiteral("GenIPC.ReceivedEM"));
            return;
        }
    }
    GENIPC_LOG(QStringLiteral("GenIPC.ReceivedEM, Notify([Ptr],") + QString::number(size) +
               QStringLiteral(" ), IP:") + Peer());
}

void TGenericIPClient::FrameNote(const TFrameNote& note) {
    const QString seq = QStringLiteral("ReadSequenceNumber:") + ReadSequence();
    const QString ip = QStringLiteral(", IP:") + Peer();
    switch (note.Kind) {
    case fnkContinued:
        Log(QStringLiteral("GenIPC.OfflineRcvMsg, ") + seq + ip + QStringLiteral(", OSz=") +
            QString::number(note.A) + QStringLiteral(", CSz=") + QString::number(note.B) +
            QStringLiteral(", NSz=") + QString::number(note.C));
        break;
    case fnkPrefixTooShort:
        Log((FReadMessageFormatType == mftCHAR ? QStringLiteral("GenIPC.ERMS.mftChar, ")
                                               : QStringLiteral("GenIPC.ERMS.mftData, ")) +
            seq + QStringLiteral(", Error, Error:PacketSizeTooSmall(") + QString::number(note.A) +
            QLatin1Char(')'));
        break;
    case fnkPrefixNotNumber:
        Log(QStringLiteral("GenIPC.ERMS, ") + seq +
            QStringLiteral(", Error, Error:PacketSizeConversionFailed(0x") +
            QString::fromLatin1(note.Bytes.toHex().toUpper()) + QLatin1Char(')'));
        break;
    case fnkSingle:
        Log(QStringLiteral("GenIPC.UnpackRcvMsg, Single, ") + seq + ip +
            QStringLiteral(", Set FPacketObject=nil"));
        break;
    case fnkOffline:
        Log(QStringLiteral("GenIPC.UnpackRcvMsg, Offline, ") + seq + ip + QStringLiteral(", OS=") +
            QString::number(note.A) + QStringLiteral(", Sz=") + QString::number(note.B) +
            QStringLiteral(", PSZ=") + QString::number(note.C));
        break;
    case fnkIncomplete:
        Log(QStringLiteral("GenIPC.UnpackRcvMsg, Offline, ") + seq + ip + QStringLiteral(", Sz=") +
            QString::number(note.A));
        break;
    case fnkExceededMax:
        Log(QStringLiteral("GenIPC.URM, Error, ") + seq + ip +
            QStringLiteral(", Error:ExceededMaxPacketSize(") + QString::number(note.A) + QLatin1Char(')'));
        break;
    case fnkChecksum: {
        const TChecksumCheck& c = *note.Check;
        const QString sz = QStringLiteral(", Sz:") + QString::number(note.B);
        if (c.HasDigestSize)
            Log(QStringLiteral("GenIPC.ReadCheckSum, CheckSumSize:") + QString::number(c.DigestSize) +
                QStringLiteral(" ") + ip + sz);
        if (c.HasDataSize) {
            Log(QStringLiteral("GenIPC.ReadCheckSum, CheckSum:") + PrintableBytes(c.ReceivedDigest) +
                QStringLiteral(" ") + ip + sz);
            Log(QStringLiteral("GenIPC.ValidateCheckSum, DataSize:") + QString::number(c.DataSize) +
                QStringLiteral(" ") + ip + sz);
        }
        if (c.Result != ccrMalformed)
            Log(QStringLiteral("GenIPC.ValidateCheckSum, CheckSum(Recieved):") +
                PrintableBytes(c.ReceivedDigest) + QStringLiteral(" , CheckSum(Calculated):") +
                QString::fromLatin1(c.ComputedDigest) + QStringLiteral(" ") + ip + sz);
        if (c.Result != ccrValid) Log(QStringLiteral("GenIPC.ValidateCheckSum, Validation Failed") + ip + sz);
        break;
    }
    case fnkIntegrityFailed:
        Log(QStringLiteral("GenIPC.UnpackRcvMsg, ") +
            (note.A ? QStringLiteral("Single") : QStringLiteral("Offline")) +
            QStringLiteral(", [Data Integrity Failed], ") + seq + ip +
            QStringLiteral(", Set FPacketObject=nil"));
        break;
    case fnkDiscarded:
        Log(QStringLiteral("GenIPC.OfflineRcvMsg, ") + seq + ip +
            QStringLiteral(", IntegrityFailure=-1 , Connection Needs to be Reset"));
        break;
    }
}

// ---- sending ----

bool TGenericIPClient::BuildPacket(const void* data, uint32_t size) {
    const char* bytes = static_cast<const char*>(data);
    // A packet far larger than usual is not kept for the next message.
    if (FPacket.capacity() > 1024 * 1024) FPacket = QByteArray();
    FPacket.resize(0);
    if (FChecksumOn) {
        QByteArray wrapper;
        if (!GP_BuildChecksumWrapper(bytes, size, GP_ComputeChecksumDigest, wrapper)) {
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                       QStringLiteral(", Error:CheckSumFailed"));
            return false;
        }
        const bool appended = GP_AppendMsgData(FPacket, FWriteMessageFormatType, FWriteMessageFormatSize,
                                               wrapper.constData(), uint32_t(wrapper.size()));
        const qsizetype wrapperSize = wrapper.size();
        WipeBytes(wrapper);
        if (!appended) {
            GENIPC_LOG(QStringLiteral("GenIPC.AppendMsgData, Error, Error:PacketSizeTooLarge(") +
                       QString::number(wrapperSize) + QLatin1Char(')'));
            return false;
        }
        return true;
    }
    if (!GP_AppendMsgData(FPacket, FWriteMessageFormatType, FWriteMessageFormatSize, bytes, size)) {
        GENIPC_LOG(QStringLiteral("GenIPC.AppendMsgData, Error, Error:PacketSizeTooLarge(") +
                   QString::number(size) + QLatin1Char(')'));
        return false;
    }
    return true;
}

bool TGenericIPClient::Send(const void* data, int32_t size) {
    GENIPC_LOG(QStringLiteral("GenIPC.Send, In, IP:") + Peer() + QStringLiteral(", Sz:") +
               QString::number(size));
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The packet may carry a secret (a login, a registration): once the socket or the offline queue has
    // its bytes, the reused buffer is overwritten, whichever way the send ends.
    struct TPacketWipe {
        QByteArray& Packet;
        ~TPacketWipe() {
            if (!Packet.isEmpty() && Packet.isDetached())
                platform::SecureZeroMemory(Packet.data(), size_t(Packet.size()));
            Packet.resize(0);
        }
    } wipe{FPacket};
    bool queuedOrWritten = false;
    try {
        if (!FConnected) {
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                       QStringLiteral(", Error:NotConnected"));
            return false;
        }
        if (size < 0 || (!data && size > 0)) {
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                       QStringLiteral(", Error:InvalidSize"));
            return false;
        }
        // Where the message goes, decided once: to the socket now, or into the offline queue because it
        // is sent from another thread, queues behind others, or finds the socket holding its fill.
        enum TRoute : uint8_t { rtSocket, rtOtherThread, rtBehindOthers, rtWouldBlock };
        TRoute route = rtSocket;
        if (!OnSocketThread())
            route = rtOtherThread;
        else if (FOfflineState.load() != 0)
            route = rtBehindOthers;
        else if (FSocket->bytesToWrite() >= GENIPC_WRITE_HIGH_WATER)
            route = rtWouldBlock;
        // Without a checksum wrapper a queued message is framed straight into the queue, where building it
        // in FPacket first would only copy it once more.
        const bool direct = route != rtSocket && !FChecksumOn;
        if (!direct && !BuildPacket(data, uint32_t(size))) return false;
        const auto queue = [&]() -> bool {
            if (!direct) {
                FOfflineQueue.Append(FPacket);
                return true;
            }
            if (FOfflineQueue.AppendFrame(FWriteMessageFormatType, FWriteMessageFormatSize,
                                          static_cast<const char*>(data), uint32_t(size)))
                return true;
            GENIPC_LOG(QStringLiteral("GenIPC.AppendMsgData, Error, Error:PacketSizeTooLarge(") +
                       QString::number(size) + QLatin1Char(')'));
            return false;
        };
        switch (route) {
        case rtOtherThread:
            // Only the main thread touches the socket: the packet waits in the queue, in order, and the
            // main thread drains it.
            if (!queue()) return false;
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Offline, IP:") + Peer());
            queuedOrWritten = true;
            FOfflineState = 1;
            if (!FDrainPosted) {
                FDrainPosted = true;
                QMetaObject::invokeMethod(
                    FContext.get(), [this] { DrainPosted(); }, Qt::QueuedConnection);
            }
            return true;
        case rtBehindOthers:
            if (!queue()) return false;
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Offline, IP:") + Peer());
            return true;
        case rtWouldBlock:
            // The peer is not reading: this and later messages wait in the queue.
            if (!queue()) return false;
            queuedOrWritten = true;
            FOfflineState = 1;
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                       QStringLiteral(", WSAError:WSAEWOULDBLOCK"));
            return true;
        case rtSocket:
            break;
        }
        qsizetype offset = 0;
        while (true) {
            const qsizetype left = FPacket.size() - offset;
            if (FSocket->bytesToWrite() >= GENIPC_WRITE_HIGH_WATER) {
                // Would block: the peer is not reading; this and later messages wait in the queue.
                FOfflineQueue.Append(FPacket.constData() + offset, left);
                queuedOrWritten = true;
                FOfflineState = 1;
                GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                           QStringLiteral(", WSAError:WSAEWOULDBLOCK"));
                return true;
            }
            // Written by pointer: the socket copies the bytes and FPacket stays ours to reuse.
            const qint64 written = FSocket->write(FPacket.constData() + offset, left);
            if (written < 0) {
                GENIPC_LOG(QStringLiteral("GenIPC.Send, Error, IP:") + Peer() +
                           QStringLiteral(", WSAError:") + QString::number(int(FSocket->error())));
                HandleSocketError(eeSend, int(FSocket->error()));
                CloseSocket();
                return false;
            }
            GENIPC_LOG(QStringLiteral("GenIPC.Send, Send, IP:") + Peer() + QStringLiteral(", DSz:") +
                       QString::number(left) + QStringLiteral(", SSz:") + QString::number(written));
            if (written == left) break;
            if (written == 0) return false; // the connection went meanwhile
            queuedOrWritten = true;
            GENIPC_LOG(QStringLiteral("GenIPC.Send, winsock.SendBuf, WARNING(SizeMismatch), IP:") + Peer() +
                       QStringLiteral(", S:") + QString::number(left) + QStringLiteral(", B:") +
                       QString::number(written));
            offset += qsizetype(written);
            GENIPC_LOG(QStringLiteral("GenIPC.Send, winsock.SendBuf(Recurse), IP:") + Peer() +
                       QStringLiteral(", S:") + QString::number(FPacket.size() - offset));
        }
        GENIPC_LOG(QStringLiteral("GenIPC.Send, Out, IP:") + Peer() + QStringLiteral(", Result:True"));
        return true;
    } catch (...) {
        LogException(QStringLiteral("GenIPC.Send"));
    }
    return queuedOrWritten;
}

void TGenericIPClient::HandOver(QByteArray packet) {
    if (packet.isEmpty() || packet.isDetached()) {
        WipeBytes(packet);
        return;
    }
    FHandedOver.push_back(std::move(packet));
    WipeReleased(FHandedOver);
}

void TGenericIPClient::Write() {
    GENIPC_LOG(QStringLiteral("GenIPC.Write, In, IP:") + Peer());
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        if (FOfflineState.load() == 0) {
            GENIPC_LOG(QStringLiteral("GenIPC.Write, Error, IP:") + Peer() +
                       QStringLiteral(", Error:Inline"));
            return;
        }
        QByteArray packet;
        while (FOfflineQueue.TakeHead(packet)) {
            if (!FSocketConnected) {
                GENIPC_LOG(QStringLiteral("GenIPC.Write, Error, IP:") + Peer() +
                           QStringLiteral(", Error:Disconnect"));
                FOfflineQueue.InsertHead(std::move(packet));
                return;
            }
            if (FSocket->bytesToWrite() >= GENIPC_WRITE_HIGH_WATER) {
                FOfflineQueue.InsertHead(std::move(packet));
                GENIPC_LOG(QStringLiteral("GenIPC.Write, Error, IP:") + Peer() +
                           QStringLiteral(", WSAError:WSAEWOULDBLOCK"));
                return;
            }
            const qsizetype size = packet.size();
            // Written as a whole: the socket keeps a reference to a buffer of some kilobytes instead of
            // copying it, and the buffer is wiped once the socket has let go of it (a small one is copied and
            // wiped at once).
            const qint64 written = FSocket->write(packet);
            if (written < 0) {
                GENIPC_LOG(QStringLiteral("GenIPC.Write, Error, IP:") + Peer() +
                           QStringLiteral(", WSAError:") + QString::number(int(FSocket->error())));
                HandleSocketError(eeSend, int(FSocket->error()));
                CloseSocket();
                return;
            }
            if (written == 0 && size > 0) {
                FOfflineQueue.InsertHead(std::move(packet));
                return;
            }
            if (written < size) {
                GENIPC_LOG(QStringLiteral("GenIPC.Write, winsock.SendBuf, WARNING(SizeMismatch), IP:") +
                           Peer() + QStringLiteral(", S:") + QString::number(size) + QStringLiteral(", B:") +
                           QString::number(written));
                QByteArray rest(packet.constData() + written, size - qsizetype(written));
                HandOver(std::move(packet));
                GENIPC_LOG(QStringLiteral("GenIPC.Write, winsock.SendBuf(Realloc), IP:") + Peer() +
                           QStringLiteral(", S:") + QString::number(rest.size()));
                FOfflineQueue.InsertHead(std::move(rest));
            } else {
                HandOver(std::move(packet));
            }
            GENIPC_LOG(QStringLiteral("GenIPC.Write, Send, IP:") + Peer() + QStringLiteral(", DSz:") +
                       QString::number(size) + QStringLiteral(", SSz:") + QString::number(written));
        }
        FOfflineState = 0;
        GENIPC_LOG(QStringLiteral("GenIPC.Write, cosInline, IP:") + Peer());
    } catch (...) {
        LogException(QStringLiteral("GenIPC.Write"));
        return;
    }
    GENIPC_LOG(QStringLiteral("GenIPC.Write, Out, IP:") + Peer());
}

// ---- checksum binder ----

namespace {

std::mutex& BinderLock() {
    static std::mutex lock;
    return lock;
}

// The process-wide checksum binder. It lives for the rest of the process (never destroyed at exit,
// so no library is unloaded behind a late digest); a replaced binder goes once nobody uses it.
std::shared_ptr<TKeskarAPI>& G_ChecksumCryptoAPI() {
    static auto* binder = new std::shared_ptr<TKeskarAPI>();
    return *binder;
}

std::shared_ptr<TKeskarAPI> CurrentChecksumBinder() {
    std::lock_guard<std::mutex> guard(BinderLock());
    return G_ChecksumCryptoAPI();
}

// One binder serves every client on every thread, but a binding is used by one thread at a time.
std::mutex& DigestLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

void GP_SetupChecksumBinder() {
    // A replaced binder gives back its environment handle but leaves the library loaded: unloading it
    // would pull the library out from under the newer binder (and every other binding in the process),
    // which loaded the same file.
    // Everything the checksum binder and its library say is discarded, so the library is given no debug
    // procedure: with none it builds no debug text at all, where a procedure that drops the texts would
    // have it format several for every digest.
    std::shared_ptr<TKeskarAPI> binder(new TKeskarAPI(nullptr), [](TKeskarAPI* api) {
        if (api->IsLoaded()) api->DeleteCryptoHandle();
        delete api;
    });
    binder->OnDebug = [](int32_t, const QString&) {};
    {
        // Loaded before it is published, so that no digest is asked of a binder still loading.
        std::lock_guard<std::mutex> guard(DigestLock());
        binder->LoadCryptoDLL(TKeskarAPI::LibraryFileName());
        binder->Initialize(binder->GetWindowsFipsMode() == 1 ? 1 : 0);
    }
    std::shared_ptr<TKeskarAPI> previous;
    {
        std::lock_guard<std::mutex> guard(BinderLock());
        previous = std::exchange(G_ChecksumCryptoAPI(), std::move(binder));
    }
    // previous is released here, outside both locks.
}

bool GP_ComputeChecksumDigest(const char* data, uint32_t size, QByteArray& digest) {
    const std::shared_ptr<TKeskarAPI> binder = CurrentChecksumBinder();
    if (!binder || size > uint32_t(INT32_MAX)) return false;
    char buffer[CRYPTO_SHA2_BUFFER_SIZE] = {};
    int32_t length = 0;
    int32_t result = 0;
    try {
        std::lock_guard<std::mutex> guard(DigestLock());
        result = binder->GenerateSHA2ForData(data, int32_t(size), 2, buffer, length);
    } catch (...) {
        return false;
    }
    if (result != 1 || length <= 0 || length >= CRYPTO_SHA2_BUFFER_SIZE) return false;
    digest = QByteArray(buffer, length);
    return true;
}
