#pragma once
// Handling that several agent event handlers share: the operator-facing text of a failure reason, the name
// of a configuration kind, sending a single configuration request with its trace lines, and the download
// of the operator's own media phrases and agent skills (kept only while auto greet is available). The
// marker, record, confirmation and failure handlers of the session ask these first; each of the asking
// operations answers true when it consumed the event.
//
// What this needs of the session (request tracking, the environment's lists) and of voice processing
// comes through two interfaces that those subsystems register at start-up; while none is registered each
// answer reads as "none".

#include "core/ServiceRegistry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TICDAgent;
class TICDMediaPhrase;
class TICDAgentSkillDetails;
class TCustomSearchList;

// What the shared handling needs of the session.
class ICTServerEventsHost {
public:
    static constexpr const char* ServiceName = "ICTServerEventsHost";
    class TAbsent;
    virtual ~ICTServerEventsHost() = default;
    // The console's agent; null while there is none.
    virtual TICDAgent* Agent() = 0;
    // Request tracking: the pending media-phrase request's slot, the pending agent skill amendments
    // (invoke ids as decimal text) and the failure flag that waiting callers read.
    virtual int32_t* MediaPhrasesDownload() = 0;
    virtual QStringList* AgentSkillAmendments() = 0;
    virtual void SetRequestFailed() = 0;
    // The environment's auto-greet lists, keyed by phrase key and skill reference; their objects belong
    // to the lists' owner and are freed here only when taken out.
    virtual TCustomSearchList* MediaPhrases() = 0;
    virtual TCustomSearchList* AgentSkills() = 0;
    virtual bool IsAutoGreetAvailable() = 0;
};

class ICTServerEventsHost::TAbsent final : public ICTServerEventsHost {
public:
    TICDAgent* Agent() override { return nullptr; }
    int32_t* MediaPhrasesDownload() override { return nullptr; }
    QStringList* AgentSkillAmendments() override { return nullptr; }
    void SetRequestFailed() override {}
    TCustomSearchList* MediaPhrases() override { return nullptr; }
    TCustomSearchList* AgentSkills() override { return nullptr; }
    bool IsAutoGreetAvailable() override { return false; }
};

// Voice processing: true when the invoke id was one of its own pending requests. The failure variant may
// replace the message text.
class ICTServerVoiceRequests {
public:
    static constexpr const char* ServiceName = "ICTServerVoiceRequests";
    class TAbsent;
    virtual ~ICTServerVoiceRequests() = default;
    virtual bool VoiceRequestConfirmation(int32_t invokeId) = 0;
    virtual bool VoiceRequestFailure(int32_t invokeId, QString& text) = 0;
};

class ICTServerVoiceRequests::TAbsent final : public ICTServerVoiceRequests {
public:
    bool VoiceRequestConfirmation(int32_t) override { return false; }
    bool VoiceRequestFailure(int32_t, QString&) override { return false; }
};

// Never instantiated: a namespace of class operations.
class TCTServerEvents {
public:
    TCTServerEvents() = delete;

    // The message-table text for an ICDEC_ reason code; "Unknown Reason" for a code without one.
    static void GetFailReason(int32_t reason, QString& text);
    static QString GetFailReason(int32_t reason);
    // The ICDCTR_ name of a configuration kind, else "Unknown(<n>)".
    static void GetConfigKindText(int32_t kind, QString& text);
    static QString GetConfigKindText(int32_t kind);

    // Sends a configuration request into invokeId unless one of the kind is pending (invokeId not 0) or
    // the agent is not logged in. True when it was sent.
    static bool RequestConfigInfo(int32_t& invokeId, int32_t kind, int32_t count, const QString& s1,
                                  const QString& s2, const QString& s3);

    // Markers of a configuration request: true when the invoke id is the media-phrase download's.
    static bool ConfigStartEvent(int32_t invokeId);
    static bool ConfigEndEvent(int32_t invokeId);
    // Records of the auto-greet download.
    static void MediaPhrasesConfigEvent(const TICDMediaPhrase* phrase);
    static void AgentSkillConfigEvent(const TICDAgentSkillDetails* skill);
    // An agent skill record was added (1), amended (2) or deleted (3) on the server.
    static void AgentSkillRecordChangeEvent(int32_t changeType, const QString& agentRef,
                                            const QString& skillRef);

    // Asked first by the confirmation and failure handling: true when the reply was consumed here.
    static bool Confirmation(int32_t invokeId);
    static bool Failure(int32_t invokeId, int32_t reason);
};
