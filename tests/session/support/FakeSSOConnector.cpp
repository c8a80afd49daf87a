/*
 * Plays the sign-on library for tests without loading one: the overridden calls, save
 * SSOStatusToText, append a text to a shared log and return what the test has scripted. Events
 * travel the other way, from a short-lived thread that calls RaiseTokenEvent or RaiseDebug and is
 * joined before the raising method returns. FLock guards the log and is not recursive, so Record
 * must run before a method takes the lock itself.
 */
#include "FakeSSOConnector.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace sessiontest {

bool FakeSSOConnector::LoadSSODLL(const QString& fileName) {
    Record("LoadSSODLL(" + fileName + ")");
    return LoadResult;
}

int32_t FakeSSOConnector::Initialize(const QString& spEndpoint, int32_t port) {
    Record(QStringLiteral("Initialize(%1,%2)").arg(spEndpoint).arg(port));
    return InitializeStatus;
}

int32_t FakeSSOConnector::DetectSSO() {
    Record(QStringLiteral("DetectSSO"));
    return DetectStatus;
}

int32_t FakeSSOConnector::SSOLogin(const QString& clientID, const QString& scope, const QString& responseType,
                                   const QString& tokenType) {
    Record(QStringLiteral("SSOLogin(%1,%2,%3,%4)").arg(clientID, scope, responseType, tokenType));
    return LoginStatus;
}

int32_t FakeSSOConnector::GetUserName(const QString& token, QString& userName) {
    // The token itself is not recorded: tests look for it where it must not be.
    Record(QStringLiteral("GetUserName"));
    std::lock_guard guard(FLock);
    const auto it = UsersByToken.find(token);
    // An unknown token gives -1 and also empties userName, so a name left from an earlier call
    // cannot pass for this answer.
    if (it == UsersByToken.end()) {
        userName.clear();
        return -1;
    }
    userName = it->second;
    return 0;
}

void FakeSSOConnector::ShutDown() {
    Record(QStringLiteral("ShutDown"));
    // Record has released FLock by now, so the callback may read the log. With ConfirmShutDown
    // set, the completion event has been raised before this returns; without it, none comes.
    if (ConfirmShutDown) RaiseTokenFromThread(EVT_SHUTDOWNCOMPLETED, 0, {}, {});
}

QString FakeSSOConnector::SSOStatusToText(int32_t status) const {
    return QStringLiteral("SSO_STATUS(%1)").arg(status);
}

void FakeSSOConnector::RaiseTokenFromThread(int32_t kind, uint32_t expirySecs, const QByteArray& tokenType,
                                            const QByteArray& accessToken, int32_t status) {
    // Capturing by reference works only because join() below keeps the arguments alive until the
    // thread ends. A callback that waits for the calling thread would hang, as that thread is
    // blocked in join().
    std::thread library([&] {
        auto record = std::make_unique<TSSOTokenEventRecord>();
        record->Kind = kind;
        record->ExpirySecs = expirySecs;
        std::memcpy(record->TokenType, tokenType.constData(),
                    std::min<size_t>(tokenType.size(), sizeof record->TokenType));
        std::memcpy(record->AccessToken, accessToken.constData(),
                    std::min<size_t>(accessToken.size(), sizeof record->AccessToken));
        RaiseTokenEvent(*record, status);
        // The library reuses its buffer at once; a reader that kept it would see this.
        record->Kind = -1;
        record->ExpirySecs = 0;
        std::memset(record->TokenType, 'X', sizeof record->TokenType);
        std::memset(record->AccessToken, 'X', sizeof record->AccessToken);
    });
    library.join();
}

void FakeSSOConnector::RaiseDebugFromThread(const QString& text) {
    std::thread library([&] { RaiseDebug(text); });
    library.join();
}

QStringList FakeSSOConnector::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

int32_t FakeSSOConnector::Count(const QString& prefix) const {
    std::lock_guard guard(FLock);
    return static_cast<int32_t>(
        std::count_if(FCalls.begin(), FCalls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
}

void FakeSSOConnector::Record(const QString& call) {
    std::lock_guard guard(FLock);
    FCalls << call;
}

} // namespace sessiontest
