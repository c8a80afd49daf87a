#pragma once
// The outside single sign-on connector as the session sees it: one binding per process behind
// GetSSOConnector, which the desktop integration fills with the library binding at start-up (tests with a
// fake). Without one, a binding that reports the library as not loaded stands in.
//
// The library raises its two callbacks on a thread of its own. The token event's record is only valid
// during the callback, so the receiver copies it there (CopySSOTokenEvent) and handles the copy later on
// the main thread.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Token event kinds.
constexpr int32_t EVT_AUTHORIZATIONCOMPLETE = 2;
constexpr int32_t EVT_AUTHORIZATIONFAILED = 3;
constexpr int32_t EVT_SHUTDOWNCOMPLETED = 4;

constexpr int kSSOTokenTypeSize = 51;
constexpr int kSSOAccessTokenSize = 2049;

// The token event record as the library passes it.
struct TSSOTokenEventRecord {
    int32_t Kind = 0;
    uint32_t ExpirySecs = 0;
    char TokenType[kSSOTokenTypeSize] = {};
    char AccessToken[kSSOAccessTokenSize] = {};
};

// The copy the console keeps: texts up to the first zero byte or the field's end, the access token
// already in protected memory.
struct TSSOTokenEvent {
    int32_t Kind = 0;
    uint32_t ExpirySecs = 0;
    QString TokenType;
    ISecureStringPtr AccessToken; // null when the record carried none
};
TSSOTokenEvent CopySSOTokenEvent(const TSSOTokenEventRecord& record);

class TQuorvelSSOConnector {
public:
    using TDebugCallback = std::function<void(const QString& text)>;
    // The record is valid only until the callback returns.
    using TTokenCallback = std::function<void(const TSSOTokenEventRecord& event, int32_t status)>;

    virtual ~TQuorvelSSOConnector() = default;

    // Loads the connector library by name and binds it; false when it cannot be loaded.
    virtual bool LoadSSODLL(const QString& fileName) = 0;
    // 0 on success.
    virtual int32_t Initialize(const QString& spEndpoint, int32_t port) = 0;
    // 1 when single sign-on is enabled; -1 when the library is not loaded.
    virtual int32_t DetectSSO() = 0;
    // 0 when the login started (its result comes as a token event); -1 when not loaded.
    virtual int32_t SSOLogin(const QString& clientID, const QString& scope, const QString& responseType,
                             const QString& tokenType) = 0;
    // The user the token was issued to.
    virtual int32_t GetUserName(const QString& token, QString& userName) = 0;
    // Asks the library to shut down; it confirms with EVT_SHUTDOWNCOMPLETED.
    virtual void ShutDown() = 0;
    // The name of a status for messages and logs.
    virtual QString SSOStatusToText(int32_t status) const = 0;

    // Replaces both callbacks; empty ones remove them. Once this returns, the old ones are not running
    // and will not be called again.
    void SetCallbacks(TDebugCallback debug, TTokenCallback token);

protected:
    // For bindings: raise the callbacks from any thread (nothing when unset).
    void RaiseDebug(const QString& text);
    void RaiseTokenEvent(const TSSOTokenEventRecord& event, int32_t status);

private:
    std::mutex FCallbackLock;
    TDebugCallback FDebug;
    TTokenCallback FToken;
};

// The process's binding, made on first use by the factory (the unavailable binding without one).
TQuorvelSSOConnector* GetSSOConnector();
// Installs the factory for the next first use; the desktop integration at start-up, tests.
void GP_SetSSOConnectorFactory(std::function<std::unique_ptr<TQuorvelSSOConnector>()> factory);
// Frees the binding, so the next GetSSOConnector makes a new one (shut-down, tests).
void GP_FreeSSOConnector();
