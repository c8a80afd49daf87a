#pragma once
// A connector binding for tests: statuses scripted by the test, every call recorded, and token events
// raised from a thread of its own with a record that is scribbled over as soon as the callback returns.

#include "session/sso/SSOConnector.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>

namespace sessiontest {

class FakeSSOConnector : public TQuorvelSSOConnector {
public:
    bool LoadSSODLL(const QString& fileName) override;
    int32_t Initialize(const QString& spEndpoint, int32_t port) override;
    int32_t DetectSSO() override;
    int32_t SSOLogin(const QString& clientID, const QString& scope, const QString& responseType,
                     const QString& tokenType) override;
    int32_t GetUserName(const QString& token, QString& userName) override;
    void ShutDown() override;
    QString SSOStatusToText(int32_t status) const override;

    // Raises the token event on a new thread and returns once the callback has returned there. Texts
    // longer than their fields are cut at the field's end without a terminating zero.
    void RaiseTokenFromThread(int32_t kind, uint32_t expirySecs, const QByteArray& tokenType,
                              const QByteArray& accessToken, int32_t status = 0);
    void RaiseDebugFromThread(const QString& text);

    QStringList Calls() const;
    int32_t Count(const QString& prefix) const;

    // Script.
    std::atomic<bool> LoadResult{true};
    std::atomic<int32_t> InitializeStatus{0};
    std::atomic<int32_t> DetectStatus{1};
    std::atomic<int32_t> LoginStatus{0};
    // The user of each token; an unknown token has none (status -1).
    std::map<QString, QString> UsersByToken;
    // ShutDown confirms with EVT_SHUTDOWNCOMPLETED from its thread.
    std::atomic<bool> ConfirmShutDown{true};

private:
    void Record(const QString& call);
    mutable std::mutex FLock;
    QStringList FCalls;
};

} // namespace sessiontest
