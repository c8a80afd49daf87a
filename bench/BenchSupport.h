#pragma once
// What several benchmarks share: the names their generated contacts take, the settings files that point
// the console at a local server, the bare socket pair a download is measured against, the heap that keeps
// what it frees, and the process's peak memory.

#include "platform/Messages.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdint>
#include <malloc.h>
#include <memory>

namespace bench {

// Names of several scripts and lengths, taken in turn by generated contacts.
inline const char* const kSurnames[] = {"Anderson", "Bhattacharya", "Clarke",       "Dubois",
                                        "Eriksson", "Fitzgerald",   "García López", "Hughes",
                                        "Ivanova",  "Johansson",    "Kowalczyk",    "Lindqvist"};
inline const char* const kFirstNames[] = {"Alice", "Bartholomew", "Chloé",  "Dmitri", "Eleanor",   "Farid",
                                          "Grace", "Hiroshi",     "Ingrid", "José",   "Katarzyna", "Liam"};

inline bool WriteWholeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The all-users and current-user settings naming the server at 127.0.0.1 and operator1 on extension 2001,
// in a folder of their own that the settings are then read from.
inline bool WriteConsoleProfile(const QString& root, uint16_t port) {
    const QString allUsers = root + "/allusers/Quorvel/Tesmara";
    const QString user = root + "/user/Quorvel/Tesmara";
    if (!QDir().mkpath(allUsers) || !QDir().mkpath(user)) return false;
    qputenv("ALLUSERSPROFILE", (root + "/allusers").toUtf8());
    qputenv("APPDATA", (root + "/user").toUtf8());
    return WriteWholeFile(allUsers + "/Qel.config",
                          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                         "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"%1\" "
                                         "DataIntegrityCheck=\"false\" HandShakeProcessing=\"true\"/>"
                                         "</Operator></Fenmoor>\n")
                              .arg(port)
                              .toUtf8()) &&
           WriteWholeFile(user + "/Qel_Startup.config",
                          QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                     "<Preferences LastConnectedServer=\"127.0.0.1\" UserName=\"operator1\" "
                                     "UserExt=\"2001\" UseExistingLoginDeviceDetails=\"true\" "
                                     "DeviceMACAddress=\"SEP001122334455\" DeviceLineNumber=\"1\"/>"
                                     "</Operator></Fenmoor>\n"));
}

// The seconds the frames take from a bare socket to a bare socket over loopback, read and cut into frames
// by their length prefixes; a negative value when they did not all arrive within waitMs.
inline double BareTransferSeconds(const QByteArray& frames, uint64_t waitMs) {
    QTcpServer listener;
    if (!listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) return -1;
    QTcpSocket reader;
    reader.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), listener.serverPort());
    if (!platform::pumpUntil([&] { return listener.hasPendingConnections(); }, waitMs)) return -1;
    std::unique_ptr<QTcpSocket> writer(listener.nextPendingConnection());
    if (!platform::pumpUntil([&] { return reader.state() == QAbstractSocket::ConnectedState; }, waitMs))
        return -1;

    QByteArray pending;
    qint64 received = 0;
    int frameCount = 0;
    QObject::connect(&reader, &QTcpSocket::readyRead, [&] {
        pending += reader.readAll();
        qsizetype at = 0;
        while (pending.size() - at >= 4) {
            const uint32_t size = qFromLittleEndian<uint32_t>(pending.constData() + at);
            if (pending.size() - at - 4 < qsizetype(size)) break;
            at += 4 + qsizetype(size);
            ++frameCount;
        }
        received += at;
        pending.remove(0, at);
    });

    QElapsedTimer timer;
    timer.start();
    writer->write(frames);
    if (!platform::pumpUntil([&] { return received >= frames.size(); }, waitMs)) return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return frameCount > 0 ? seconds : -1;
}

// For benchmarks whose runs move megabytes through fresh buffers each round: the heap keeps what they free,
// so that later rounds reuse it rather than fault in new pages. On a busy virtual machine a page fault costs
// tens of microseconds, and a bare socket's thousands of them would outweigh its own work.
inline void KeepFreedHeap() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The process's peak resident memory so far, in kB.
inline long PeakResidentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace bench
