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

// The general procedures the server connections run; each is skipped while unassigned.
struct TConnectionServices {
    std::function<void(int32_t how)> MaximizeApp; // GP_MaximizeApp
    std::function<void()> MouseOn;                // normal cursor
    std::function<void()> MouseOff;               // hourglass
    std::function<void()> ClearDownAllListObjects;
    std::function<void()> SetupCorrectServerActions;
    // TCMAMessage.RequestText of the environment's administrator message.
    std::function<void()> RequestAdministratorMessage;
    // The first half of GP_UninitialiseSSO: drops the pending token-refresh and automatic-logout events.
    // The second, ResetOnLogout of the single sign-on connection, follows here in any case: the hook must
    // not reset the connection as well.
    std::function<void()> UninitialiseSSO;
    // Refreshes the server page of the operator settings dialog when the dialog is visible.
    std::function<void()> RefreshSettingsServerPage;
    // Writes both settings objects back when they changed or their file is missing.
    std::function<void()> UpdateSettingsFiles;
    std::function<void()> SetFilterButtonStates;
    // The directory frames' controls for the agent's logged-in state.
    std::function<void()> SetupDirectoryFrameControls;
    // Marks whether the database details step has finished (the flag the search thread creation reads).
    std::function<void(bool finished)> SetDBDetailsFinished;
    // Closes the extension-out-of-service dialog of the message-box procedure when it is open.
    std::function<void()> CloseExtensionOutOfServiceDialog;
    // The directory search is the database search thread: tells it to disconnect and answers true; false
    // with the in-memory search.
    std::function<bool()> DisconnectDBSearchThread;
    std::function<void()> CreateSearchThread;
    // Queues a runtime event (kind, delay in ms) on the runtime events thread.
    std::function<void(int32_t kind, int32_t delayMs)> AddOfflineEvent;
    // The recording timer of the application timer.
    std::function<void()> StopRecordingTimer;
    // Empties the edits txtLastparkLocation and LastCallParkedForEdit.
    std::function<void()> ClearLastParkEdits;
    // The type code of the session's database details ("P": the publisher's database).
    std::function<QString()> SecureDatabaseTypeCode;
    // The text of a visible form's "Message" component when the form is a message dialog; empty otherwise.
    std::function<QString(const QString& formName)> FormMessageText;
    // The main window's form name and the form the message-box procedure shows now (empty when none).
    std::function<QString()> MainFormName;
    std::function<QString()> MessageBoxFormName;
};
