#pragma once
// The RSA key of the ctsim servers that the tests start for the console to log in to. Without a key in its
// scenario ctsim makes a fresh 2048-bit one at each start, a quarter of a CPU-second that hundreds of
// window and session tests paid for nothing they check; ctsim's own tests still have it make its key.

#include "BuildFolders.h"
#include "tools/ctsim/CtSimScenario.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>

namespace ctsimtest {

inline QByteArray ServerKeyPem() {
    QFile file(testsupport::SourcePath(QStringLiteral("tests/ctsim/data/server-key.pem")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scenario that names no key of its own gets the tests' key.
inline void UseTestKey(ctsim::TCtSimScenario& scenario) {
    if (scenario.PrivateKeyPem.isEmpty()) scenario.PrivateKeyPem = ServerKeyPem();
}
inline void UseTestKey(QJsonObject& scenario) {
    if (!scenario.contains("privateKey") && !scenario.contains("privateKeyFile"))
        scenario["privateKey"] = QString::fromLatin1(ServerKeyPem());
}

} // namespace ctsimtest
