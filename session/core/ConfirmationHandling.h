#pragma once
// The CT server answers each request with a confirmation (agent event 2) or a failure (agent event 3)
// carrying the request's invoke id. These handlers find the request-tracking slot that holds the id, clear
// it, finish the operation the request belonged to and, on failure, tell the operator why. Each slot's
// reaction is a row of a table; the rows that need more than clearing, a message and a few flags have a
// step of their own.
//
// What the handlers need of the call model goes through IReplyCallModel; what they need of the windows,
// dialogs and connections beyond the console UI port goes through the IReply* services below. Each is a
// process-wide service (core/ServiceRegistry.h); while none is registered its absent form answers what
// an unassigned hook did: nothing done, false, and a missing call model reads as "no calls".

#include "core/ServiceRegistry.h"

#include <QString>

#include "ct_client/CTServerEvents.h"
#include <cstdint>

#include <functional>

class TICDAgent;
class TLocalCall;

// A service-queue call as the call completion sees it.
struct TServiceQCallFacts {
    int32_t CallID = 0;
    QString CallReason;
    QString ParkForHdrRef;
    QString CallForExt;
    // Marks kept by the call handling.
    // The row leaves the calls in progress once the completion is confirmed (a held or parked call
    // keeps it).
    bool RemoveOnCompletion = false;
    bool PageToSend = false;
    bool UserRecalled = false;          // the operator asked for the call back
    bool UserDisplayCampon = false;     // a camped-on call the operator keeps seeing
    bool UserDisplaySerialCall = false; // a serial call the operator keeps seeing
};

// The call being moved or parked (the request tracking's MoveCallObject).
struct TMoveCallFacts {
    int32_t CallID = 0;
    bool HasLine = false;
    QString LineDDID;
    QString ParkForHdrRef;
    QString CallForText;
    // False when the call is no longer in the model (freed while its request was out).
    bool Found = false;
};

class IReplyCallModel {
public:
    static constexpr const char* ServiceName = "IReplyCallModel";
    class TAbsent;
    virtual ~IReplyCallModel() = default;
    // Rows of the main window's current call list.
    virtual int32_t CurrentCallCount() const = 0;
    // The call with that id on the operator's extension (FindCall); false when there is none.
    virtual bool FindCall(int32_t callID, int32_t& status, int32_t& callType) const = 0;
    // Marks the extension's call as recorded and repaints its row; false when there is none.
    virtual bool MarkCallRecorded(int32_t callID) = 0;

    // The queued call among all queues' calls: raises its failed-answer count and returns the new count;
    // -1 when there is no such call.
    virtual int32_t IncFailedAnswerCount(int32_t callID) = 0;
    virtual void ClearAnsweringMark(int32_t callID) = 0;

    // The service-queue call with that id in the service queue list; false when none.
    virtual bool FindServiceQCall(int32_t callID, TServiceQCallFacts& facts) const = 0;
    virtual void ClearPageToSend(int32_t callID) = 0;
    virtual void SetCallCause(int32_t callID, int32_t cause) = 0;
    // GP_UpdateHeldCallDisplay: 0 adds, 1 removes, 2 refreshes the call's calls-in-progress row.
    virtual void UpdateHeldCallDisplay(int32_t callID, int32_t mode) = 0;
    // The service queues: how many, and the first one's reference.
    virtual int32_t ServiceQueueCount() const = 0;
    virtual QString FirstServiceQueueRef() const = 0;
    // GP_SendXMLMessage with the call's page message, the service queue, its two call texts and its id.
    virtual void SendPageMessage(int32_t callID, const QString& serviceQueueRef) = 0;

    // The moved or parked call.
    virtual TMoveCallFacts MoveCallFacts(TLocalCall* call) const = 0;
    virtual void SetPendingMove(TLocalCall* call, bool value) = 0;
    virtual bool BlindTransferMark(TLocalCall* call) const = 0;
    virtual void SetBlindTransferMark(TLocalCall* call, bool value) = 0;
    virtual void SetCampOnOfferMark(TLocalCall* call, bool value) = 0;
};

// No call model: no calls. The handlers themselves check for a registered model first (GP_ReplyCallModel).
class IReplyCallModel::TAbsent final : public IReplyCallModel {
public:
    int32_t CurrentCallCount() const override { return 0; }
    bool FindCall(int32_t, int32_t&, int32_t&) const override { return false; }
    bool MarkCallRecorded(int32_t) override { return false; }
    int32_t IncFailedAnswerCount(int32_t) override { return -1; }
    void ClearAnsweringMark(int32_t) override {}
    bool FindServiceQCall(int32_t, TServiceQCallFacts&) const override { return false; }
    void ClearPageToSend(int32_t) override {}
    void SetCallCause(int32_t, int32_t) override {}
    void UpdateHeldCallDisplay(int32_t, int32_t) override {}
    int32_t ServiceQueueCount() const override { return 0; }
    QString FirstServiceQueueRef() const override { return {}; }
    void SendPageMessage(int32_t, const QString&) override {}
    TMoveCallFacts MoveCallFacts(TLocalCall*) const override { return {}; }
    void SetPendingMove(TLocalCall*, bool) override {}
    bool BlindTransferMark(TLocalCall*) const override { return false; }
    void SetBlindTransferMark(TLocalCall*, bool) override {}
    void SetCampOnOfferMark(TLocalCall*, bool) override {}
};

// The registered call model; nullptr when there is none.
inline IReplyCallModel* GP_ReplyCallModel() {
    return GP_FindService<IReplyCallModel>();
}

// The server connections and the login window.
class IReplyConnection {
public:
    static constexpr const char* ServiceName = "IReplyConnection";
    class TAbsent;
    virtual ~IReplyConnection() = default;
    virtual void ProcessLogoutFailure() = 0;
    virtual void ProcessServerInfoFailure() = 0;
    virtual void ProcessServerDetailsFailure() = 0;
    virtual void ProcessLoginFailure() = 0;
    virtual void ClearLostConnectionState() = 0;
    // The login window, when it exists, enables its controls again.
    virtual void LoginDialogEnableControls() = 0;
    // The normal mouse pointer (GP_MouseOn).
    virtual void MouseOn() = 0;
};

class IReplyConnection::TAbsent final : public IReplyConnection {
public:
    void ProcessLogoutFailure() override {}
    void ProcessServerInfoFailure() override {}
    void ProcessServerDetailsFailure() override {}
    void ProcessLoginFailure() override {}
    void ClearLostConnectionState() override {}
    void LoginDialogEnableControls() override {}
    void MouseOn() override {}
};

// The logon download.
class IReplyDownload {
public:
    static constexpr const char* ServiceName = "IReplyDownload";
    class TAbsent;
    virtual ~IReplyDownload() = default;
    // G_ContactSourceReady.
    virtual void SetContactSourceReady(bool ready) = 0;
    // EVT_StartLogonDownload.
    virtual void StartLogonDownload() = 0;
    // Hands G_ReceivedPreferences to the runtime events thread as retUserPreferencesAuto.
    virtual void HandOnReceivedPreferences() = 0;
    // The logon download's retry procedure (EVT_ProcessDownloadFailure) for a failed request of its run.
    virtual void ProcessDownloadFailure(const QString& reasonText) = 0;
    // The administrator message is emptied.
    virtual void ClearAdministratorMessage() = 0;
};

class IReplyDownload::TAbsent final : public IReplyDownload {
public:
    void SetContactSourceReady(bool) override {}
    void StartLogonDownload() override {}
    void HandOnReceivedPreferences() override {}
    void ProcessDownloadFailure(const QString&) override {}
    void ClearAdministratorMessage() override {}
};

// The single sign-on connection.
class IReplySSO {
public:
    static constexpr const char* ServiceName = "IReplySSO";
    class TAbsent;
    virtual ~IReplySSO() = default;
    // The connection's stage becomes ssoRealmFailed.
    virtual void SSORealmFailed() = 0;
};

class IReplySSO::TAbsent final : public IReplySSO {
public:
    void SSORealmFailed() override {}
};

// The main window.
class IReplyWindow {
public:
    static constexpr const char* ServiceName = "IReplyWindow";
    class TAbsent;
    virtual ~IReplyWindow() = default;
    virtual void CurrentCallListClick() = 0;
    virtual void SetLastParkLocation(const QString& text) = 0;      // txtLastparkLocation
    virtual void SetLastCallParkedForEdit(const QString& text) = 0; // LastCallParkedForEdit
    virtual void SetDialingBoxText(const QString& text) = 0;        // InternalDialingBox
    // WM_MAKECALL with a call to that number.
    virtual void PostMakeCall(const QString& number) = 0;
};

class IReplyWindow::TAbsent final : public IReplyWindow {
public:
    void CurrentCallListClick() override {}
    void SetLastParkLocation(const QString&) override {}
    void SetLastCallParkedForEdit(const QString&) override {}
    void SetDialingBoxText(const QString&) override {}
    void PostMakeCall(const QString&) override {}
};

// Dialogs and helper objects, each only while it exists (or is visible).
class IReplyDialogs {
public:
    static constexpr const char* ServiceName = "IReplyDialogs";
    class TAbsent;
    virtual ~IReplyDialogs() = default;
    // The contact-adding object of contact editing: true when the id was one of its requests.
    virtual bool AddContactHandleConfirmation(int32_t invokeId, const QString& reference) = 0;
    virtual bool AddContactHandleFailure(int32_t invokeId, const QString& reasonText) = 0;
    virtual void PassphraseChangeConfirmed() = 0;
    virtual void PassphraseChangeFailed() = 0;
    // The visible contact editing window takes the new contact's reference; false when none is visible.
    virtual bool ContactEditingTakeReference(const QString& reference) = 0;
    // The personal directory group window takes the new group's reference.
    virtual void PersonalDirGroupTakeReference(const QString& reference) = 0;
    virtual void CloseSpeedDialWindow() = 0;
    // The visible status window resets its device settings (SetFWDFailure).
    virtual void StatusWindowFWDFailure() = 0;
};

class IReplyDialogs::TAbsent final : public IReplyDialogs {
public:
    bool AddContactHandleConfirmation(int32_t, const QString&) override { return false; }
    bool AddContactHandleFailure(int32_t, const QString&) override { return false; }
    void PassphraseChangeConfirmed() override {}
    void PassphraseChangeFailed() override {}
    bool ContactEditingTakeReference(const QString&) override { return false; }
    void PersonalDirGroupTakeReference(const QString&) override {}
    void CloseSpeedDialWindow() override {}
    void StatusWindowFWDFailure() override {}
};

// The session's share of the CT server events' hooks: the agent, the request tracking's media phrase and
// agent skill slots and failure flag, and auto greet's availability from the environment. The lists of
// phrases and skills and the voice processing are left to their owners.
// What the shared CT server event handling asks of the session: its agent, its request tracking and the
// environment's auto-greet lists.
class TSessionCTServerEventsHost final : public ICTServerEventsHost {
public:
    explicit TSessionCTServerEventsHost(std::function<TICDAgent*()> agent) : FAgent(std::move(agent)) {}
    TICDAgent* Agent() override { return FAgent ? FAgent() : nullptr; }
    int32_t* MediaPhrasesDownload() override;
    QStringList* AgentSkillAmendments() override;
    void SetRequestFailed() override;
    TCustomSearchList* MediaPhrases() override;
    TCustomSearchList* AgentSkills() override;
    bool IsAutoGreetAvailable() override;

private:
    std::function<TICDAgent*()> FAgent;
};

// Agent event 2 and 3: read the agent's InvokeIdentifier, ReasonCode and event properties.
void EVT_Process_Confirmation(TICDAgent& agent);
void EVT_Process_Failure(TICDAgent& agent);

// The text name of a reason code, for trace lines.
QString GetErrReasonCode(int32_t code);
