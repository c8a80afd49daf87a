#include "console_window/SingleInstance.h"

#include "core/ExceptionHandling.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// A hand-over is one frame: the text's UTF-8 length (4 bytes, big-endian) and the text; the running
// instance answers one byte once it has taken it, so the new instance ends only after the delivery.
constexpr qsizetype kMaxHandOverBytes = 4096;
constexpr char kHandOverTaken = '\x01';
// The new instance waits this long for the running one, which may be busy in a modal dialog's loop.
constexpr int kHandOverWaitMs = 5000;

QString RuntimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// The socket file exists, is a socket and belongs to this user.
bool OwnSocket(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// The peer of an accepted connection runs as this user.
bool PeerIsOwnUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

TSingleInstance::TSingleInstance(QString key, QObject* parent)
    : QObject(parent),
      FServerName(RuntimeFolder() + QLatin1Char('/') + key + QLatin1Char('-') + QString::number(::getuid())) {
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::OtherInstanceRunning() const {
    if (!OwnSocket(FServerName)) return false;
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    const bool running = socket.waitForConnected(kHandOverWaitMs);
    socket.abort();
    return running;
}

bool TSingleInstance::HandOver(const QString& text) const {
    // Another user's socket (or anything else under that name) is not spoken to.
    if (!OwnSocket(FServerName)) return false;
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (!socket.waitForConnected(kHandOverWaitMs)) return false;
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > kMaxHandOverBytes) bytes.clear();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(bytes.size()), frame.data());
    frame += bytes;
    socket.write(frame);
    if (!socket.waitForBytesWritten(kHandOverWaitMs)) return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(kHandOverWaitMs)) return false;
    return socket.read(1) == QByteArray(1, kHandOverTaken);
}

bool TSingleInstance::Listen() {
    if (FServer) return true;
    if (OtherInstanceRunning()) return false;
    // A socket file left by an instance that did not end cleanly.
    QLocalServer::removeServer(FServerName);
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(FServerName)) return false;
    FServer = server.release();
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::ReadConnection);
    return true;
}

void TSingleInstance::ReadConnection() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsOwnUser(*socket)) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            GP_CatchLogContinue("TSingleInstance.ReadConnection", [&] {
                *buffer += socket->readAll();
                if (buffer->size() < 4) return;
                const quint32 length = qFromBigEndian<quint32>(buffer->constData());
                if (length > quint32(kMaxHandOverBytes)) {
                    socket->abort();
                    return;
                }
                if (buffer->size() < qsizetype(4 + length)) return;
                const QString text = QString::fromUtf8(buffer->constData() + 4, qsizetype(length));
                buffer->clear();
                socket->write(QByteArray(1, kHandOverTaken));
                socket->flush();
                socket->disconnectFromServer();
                if (OnHandOver) OnHandOver(text);
            });
        });
    }
}
