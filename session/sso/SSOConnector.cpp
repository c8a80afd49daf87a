/*
 * Keeps the process's one connector behind a lock and passes the library's callbacks on to whoever
 * has set them. The connector is made on first request, from the factory if one is installed, and
 * kept until it is freed. A second lock, one per connector, guards its callbacks.
 */
#include "session/sso/SSOConnector.h"

#include <cstring>

namespace {

// Single-byte text up to the first zero byte, never past the field.
QString FieldText(const char* field, size_t size) {
    // strnlen stops at the field's size, so a field filled to the end without a zero byte is still
    // read within bounds.
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size)));
}

// What stands in while no library binding is installed: nothing is loaded, nothing is enabled.
class TUnavailableSSOConnector final : public TQuorvelSSOConnector {
public:
    bool LoadSSODLL(const QString&) override { return false; }
    int32_t Initialize(const QString&, int32_t) override { return -1; }
    int32_t DetectSSO() override { return -1; }
    int32_t SSOLogin(const QString&, const QString&, const QString&, const QString&) override { return -1; }
    int32_t GetUserName(const QString&, QString& userName) override {
        userName.clear();
        return -1;
    }
    void ShutDown() override {}
    QString SSOStatusToText(int32_t status) const override {
        return status == -1 ? QStringLiteral("Not loaded") : QStringLiteral("Unknown(%1)").arg(status);
    }
};

std::mutex GConnectorLock;
std::unique_ptr<TQuorvelSSOConnector> GConnector;
std::function<std::unique_ptr<TQuorvelSSOConnector>()> GFactory;

} // namespace

TSSOTokenEvent CopySSOTokenEvent(const TSSOTokenEventRecord& record) {
    TSSOTokenEvent copy;
    copy.Kind = record.Kind;
    copy.ExpirySecs = record.ExpirySecs;
    copy.TokenType = FieldText(record.TokenType, sizeof record.TokenType);
    QString token = FieldText(record.AccessToken, sizeof record.AccessToken);
    if (!token.isEmpty()) copy.AccessToken = std::make_shared<TSecureString>(token); // wipes token
    return copy;
}

void TQuorvelSSOConnector::SetCallbacks(TDebugCallback debug, TTokenCallback token) {
    // The raising methods hold this lock while the callback runs, so this waits for a running one
    // to return. The mutex is not recursive: a callback must not call SetCallbacks on its own
    // connector.
    std::lock_guard guard(FCallbackLock);
    FDebug = std::move(debug);
    FToken = std::move(token);
}

void TQuorvelSSOConnector::RaiseDebug(const QString& text) {
    std::lock_guard guard(FCallbackLock);
    if (FDebug) FDebug(text);
}

void TQuorvelSSOConnector::RaiseTokenEvent(const TSSOTokenEventRecord& event, int32_t status) {
    std::lock_guard guard(FCallbackLock);
    if (FToken) FToken(event, status);
}

TQuorvelSSOConnector* GetSSOConnector() {
    std::lock_guard guard(GConnectorLock);
    if (!GConnector) GConnector = GFactory ? GFactory() : nullptr;
    if (!GConnector) GConnector = std::make_unique<TUnavailableSSOConnector>();
    return GConnector.get();
}

void GP_SetSSOConnectorFactory(std::function<std::unique_ptr<TQuorvelSSOConnector>()> factory) {
    std::lock_guard guard(GConnectorLock);
    GFactory = std::move(factory);
}

void GP_FreeSSOConnector() {
    std::unique_ptr<TQuorvelSSOConnector> connector;
    {
        std::lock_guard guard(GConnectorLock);
        // Moved out so that the connector is destroyed after the lock is released. Pointers handed
        // out by GetSSOConnector dangle from then on.
        connector = std::move(GConnector);
    }
}
