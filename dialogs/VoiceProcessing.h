#pragma once
// Greeting playback through a voice port: when the operator answers a queue call that has a greeting
// phrase, a voice port of the voice server is borrowed, conferenced into the call and told to play the
// phrase; the port is given back when the call ends. One call is tracked at a time. The voice server's
// outages are told to the operator once each, and its return too.

#include "call_handling/VoicePrompts.h"
#include "ct_client/CTServerEvents.h"
#include "session/links/VoiceLink.h"

#include <QString>

#include <cstdint>

class TCustomCallObject;

enum TVoicePortStage : uint8_t {
    vpsNone,
    vpsAllocatePort,
    vpsWaitingStartConference,
    vpsConference,
    vpsPlayPhrase,
    vpsComplete,
    vpsFailure,
    vpsNoServer
};
enum TVoiceServerMsgState : uint8_t { vsmsNone, vsmsShowUnavailable, vsmsUnavailableShown };

// What the voice processing asks of the session and the CT server. Requests return 0 when sent, with
// their invoke id.
class IVoiceProcessingHost {
public:
    virtual ~IVoiceProcessingHost() = default;
    virtual bool IsAutoGreetAvailable() = 0;
    // The call's greeting phrase (its queue's phrase) and voice-port reference; the line it is on.
    virtual QString GreetingPhrase(TCustomCallObject* call) = 0;
    virtual QString VoicePortReference(TCustomCallObject* call) = 0;
    virtual QString LineDN(TCustomCallObject* call) = 0;
    virtual TCustomCallObject* CurrentConferenceCall() = 0;
    // The port's numbers from the server's answer to the allocation.
    virtual void AllocatedPort(QString& directoryNumber, QString& ddiNumber) = 0;
    virtual int32_t RequestStaticVoicePort(int32_t& invokeId, const QString& reference) = 0;
    virtual int32_t ConferenceTransfer(int32_t& invokeId, const QString& line, TCustomCallObject* call,
                                       const QString& portDN, const QString& portDDI) = 0;
    virtual int32_t ConferenceCall(int32_t& invokeId, const QString& line, TCustomCallObject* call,
                                   TCustomCallObject* partner) = 0;
    virtual int32_t PlayPhrase(int32_t& invokeId, const QString& portDN, const QString& phrase) = 0;
    virtual int32_t DeallocateVoicePort(int32_t& invokeId, const QString& portDN) = 0;
    // The non-blocking message box.
    virtual void ShowMessage(const QString& text) = 0;
};

class TVoiceProcessing final : public IVoicePrompts, public IVoiceLink, public ICTServerVoiceRequests {
public:
    explicit TVoiceProcessing(IVoiceProcessingHost& host);
    ~TVoiceProcessing() override;
    TVoiceProcessing(const TVoiceProcessing&) = delete;
    TVoiceProcessing& operator=(const TVoiceProcessing&) = delete;

    // IVoicePrompts
    void StartTrackingDecisionMaker(TCustomCallObject* call) override;
    void PlayPhraseDecisionMaker(TCustomCallObject* call) override;
    void StopTrackingDecisionMaker(TCustomCallObject* call) override;
    // IVoiceLink
    void ProcessVoiceServerStatus(const TServiceStatus& record) override;
    // ICTServerVoiceRequests
    bool VoiceRequestConfirmation(int32_t invokeId) override { return ProcessRequestConfirmation(invokeId); }
    bool VoiceRequestFailure(int32_t invokeId, QString& text) override {
        return ProcessRequestFailure(invokeId, text);
    }

    bool ProcessRequestConfirmation(int32_t invokeId);
    bool ProcessRequestFailure(int32_t invokeId, QString& reason);
    void DeAllocateVoicePort();
    void ShowUnavailableErrorDecisionMaker();

    TVoicePortStage Stage() const { return FStage; }
    TVoiceServerMsgState MessageState() const { return FMessageState; }
    TCustomCallObject* TrackingCall() const { return FTrackingCall; }
    bool VoiceServerAvailable() const { return FVoiceServerAvailable; }
    QString PortDN() const { return FPortDN; }
    QString PortDDI() const { return FPortDDI; }

private:
    bool Belongs(const TCustomCallObject* call) const;
    void GreetingError(const QString& stepText);
    void Trace(const QString& text) const;

    IVoiceProcessingHost& FHost;
    TVoicePortStage FStage = vpsNone;
    TCustomCallObject* FTrackingCall = nullptr;
    QString FPortDN, FPortDDI;
    bool FVoiceServerAvailable = false;
    TVoiceServerMsgState FMessageState = vsmsNone;
    int32_t FAllocateID = 0, FDeallocateID = 0, FTransferID = 0, FConferenceID = 0, FPlayID = 0;
    int32_t FFreeObserver = 0;
};
