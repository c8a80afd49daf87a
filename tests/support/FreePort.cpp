#include "support/FreePort.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace testsupport {

namespace {

// The first port the system hands out to outgoing connections (Linux's default when unreadable).
uint16_t FirstEphemeralPort() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int first =
            QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok && first > 1024 && first <= 65535) return uint16_t(first);
    }
    return 32768;
}

} // namespace

uint16_t FreeFixedPort() {
    const uint16_t end = FirstEphemeralPort();
    const uint16_t begin = end > 12000 ? uint16_t(end - 10000) : 1025;
    // Random, so that tests running beside each other seldom try the same one.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = uint16_t(QRandomGenerator::global()->bounded(int(begin), int(end)));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) return port;
    }
    return 0;
}

} // namespace testsupport
