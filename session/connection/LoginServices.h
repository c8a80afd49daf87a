#pragma once
// What the server connections and the login handling need of parts of the console that are built
// elsewhere: the login window, the single sign-on connection, the open forms, and a few general
// procedures of the call handling and the main window. Each is a narrow seam: an interface pointer that
// may be null (the object does not exist) or a std::function that is skipped while unassigned. The main
// window fills them in at start-up; tests fill them with fakes.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>
#include <functional>

// How the operator logs in, chosen in the login window; read by the login steps.
enum TLoginKind : uint8_t { lkNone = 0, lkRegular = 1, lkSSO = 2 };
extern TLoginKind G_LoginKind;

// The login window (TLoginForm). The pointer is null while the window does not exist.
class ILoginWindow {
public:
    virtual ~ILoginWindow() = default;
    virtual bool Visible() const = 0;
    // The login name and extension fields as typed.
    virtual QString LoginName() const = 0;
    virtual QString Extension() const = 0;
    // Enables the window's controls again after a failed attempt.
    virtual void EnableFormControls() = 0;
    // Closes the window with an OK result.
    virtual void CloseWithOK() = 0;
};

// What the login steps use of the single sign-on connection.
class ISSOLogin {
public:
    virtual ~ISSOLogin() = default;
    // The name of the authentication stage ("ssoNone", ...), for the state text.
    virtual QString StageName() const = 0;
    // The realm has been received (the stage is beyond ssoRealmFailed).
    virtual bool RealmReceived() const = 0;
    // The stage is ssoAuthenticated.
    virtual bool Authenticated() const = 0;
    // The access token of the authenticated login; never logged.
    virtual ISecureStringPtr AccessToken() const = 0;
    virtual void RequestRealmDetails(const QString& userPrincipalName) = 0;
    virtual void ResetOnLogout() = 0;
};
