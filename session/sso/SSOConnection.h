#pragma once
// The operator's single sign-on for one session: the realm the CT server names for the operator's user
// principal name, the connector binding, the validated token and where the authentication stands. Every
// operation runs on the main thread; the connector's callbacks are copied on its thread and handled here
// later.

#include "ct_client/ServerRecords.h"
#include "session/connection/LoginServices.h"
#include "session/sso/SSOConnector.h"
#include "session/sso/SSOServices.h"
#include "session/ui/MainWindowMessages.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

enum TSSOAuthenticationStage : uint8_t {
    ssoNone,
    ssoWaitingRealm,
    ssoRealmFailed,
    ssoRealmReceived,
    ssoAuthenticationPending,
    ssoAuthenticationFailed,
    ssoAuthenticated
};
QString SSOAuthenticationStageName(TSSOAuthenticationStage stage);

// The realm of the last discovery with the connector parameters of its Profile.
class TSSOHomeRealmDiscovery : public TICDSSOHomeRealmDetails {
public:
    TSSOHomeRealmDiscovery() = default;
    explicit TSSOHomeRealmDiscovery(const TICDSSOHomeRealmDetails& details)
        : TICDSSOHomeRealmDetails(details) {}
    QString OAuthClientID;
    QString SPEndpoint;
    int32_t Port = 0;
    QString Scope;
    QString ResponseType;
    QString TokenType;
};

// The last validated token. The access token stays in protected memory; it is retrieved only to ask the
// connector for its user and to send the login.
class TSSOTokenInformation {
public:
    ISecureStringPtr AccessToken;
    QString TokenType;
    QString UserName;
    uint32_t ExpirySecs = 0;
};

struct TUserNameInfo {
    bool HasDomain = false;
    QString Domain;
    QString UserName;
};

// Connector states.
constexpr uint8_t kSSOConnectorNotLoaded = 0;
constexpr uint8_t kSSOConnectorLoading = 1;
constexpr uint8_t kSSOConnectorLoadFailed = 2;
constexpr uint8_t kSSOConnectorLoaded = 3;
constexpr uint8_t kSSOConnectorShutDownRequested = 4;
constexpr uint8_t kSSOConnectorShutDown = 5;

// The main window's message once the token is validated (wParam 0 log in, 1 continue the login), by number
// for the main window's own dispatch.
constexpr uint32_t WM_SSO_LOGIN = static_cast<uint32_t>(TMainWindowMessage::SSOLogin);

class TSSOConnection {
public:
    // host stays the caller's and must outlive the connection; null: the absent form.
    explicit TSSOConnection(ISSOHost* host = nullptr);
    ~TSSOConnection();
    TSSOConnection(const TSSOConnection&) = delete;
    TSSOConnection& operator=(const TSSOConnection&) = delete;

    ISSOHost& Host() const { return *FHost; }

    uint8_t ConnectorState() const { return FConnectorState; }
    TSSOAuthenticationStage Stage() const { return FStage; }
    void SetStage(TSSOAuthenticationStage stage) { FStage = stage; }
    const TSSOHomeRealmDiscovery* Realm() const { return FRealm.get(); }
    const TSSOTokenInformation* Token() const { return FToken.get(); }
    TQuorvelSSOConnector* Connector() const { return FConnector; }
    const QStringList& Domains() const { return FDomains; }

    bool RequestRealmDetails(const QString& userPrincipalName);
    void PopulateRealmInfo(const TICDSSOHomeRealmDetails* record);
    void LogRealmInfo(const TSSOHomeRealmDiscovery* realm);
    bool SetQuorvelConnectorEnvironment();
    int32_t InitializeConnector();
    bool RequestSSOLogin(int32_t& status, bool showError);
    void SSOTokenEventHandler(const TSSOTokenEvent& event, int32_t status);
    void ConnectorDebugEvent(const QString& text);
    void ResetRealm();
    void ClearRealm();
    void ResetOnLogout();

    static bool SplitUserDomain(const QString& name, TUserNameInfo& info);
    bool CheckKeldryUserIsSameAsSSOUser(const QString& consoleUser, const QString& ssoUser);

    // The connector's name of a status ("Unknown(n)" without a connector).
    QString StatusName(int32_t status) const;
    // The operator's text for an authorization failure status.
    QString FailureReason(int32_t status) const;

    // Runs fn with the token's access token (still protected: retrieve it only around its use and release
    // it at once); false, fn not run, without a token. For the login send.
    bool WithAccessToken(const std::function<void(const ISecureStringPtr& token)>& fn) const;

private:
    void HandleFailure(const QString& text, int32_t kind);
    void InstallCallbacks();

    ISSOHost* FHost;
    uint8_t FConnectorState = kSSOConnectorNotLoaded;
    // When the connector was asked to shut down (tick count): the wait for its confirmation is counted
    // from here, however many times single sign-on is shut down meanwhile.
    uint64_t FShutDownRequestedAt = 0;
    TSSOAuthenticationStage FStage = ssoNone;
    std::unique_ptr<TSSOHomeRealmDiscovery> FRealm;
    std::unique_ptr<TSSOTokenInformation> FToken;
    TQuorvelSSOConnector* FConnector = nullptr;
    QStringList FDomains;
    // Lives on the main thread; the connector's copied events are queued to it and dropped with it.
    std::unique_ptr<QObject> FMainContext;
};

// The connection as the login steps of the server connections see it.
class TSSOLoginAdapter final : public ISSOLogin {
public:
    explicit TSSOLoginAdapter(TSSOConnection& connection) : FConnection(connection) {}
    QString StageName() const override { return SSOAuthenticationStageName(FConnection.Stage()); }
    bool RealmReceived() const override { return FConnection.Stage() > ssoRealmFailed; }
    bool Authenticated() const override { return FConnection.Stage() == ssoAuthenticated; }
    ISecureStringPtr AccessToken() const override {
        return FConnection.Token() ? FConnection.Token()->AccessToken : nullptr;
    }
    void RequestRealmDetails(const QString& userPrincipalName) override {
        FConnection.RequestRealmDetails(userPrincipalName);
    }
    void ResetOnLogout() override { FConnection.ResetOnLogout(); }

private:
    TSSOConnection& FConnection;
};

// GP_UninitialiseSSO: drops the pending token refresh and automatic logout and resets the connection
// (nothing without one).
void GP_UninitialiseSSO(TSSOConnection* connection);
// The first half of GP_UninitialiseSSO alone: the pending token refresh and automatic logout go.
void GP_DropPendingSSOEvents();

// The connector library's file name.
extern const QString kSSOConnectorLibrary;
