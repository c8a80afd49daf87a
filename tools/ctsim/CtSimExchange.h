#pragma once
// The telephone system behind the simulated CT server: calls that arrive in queues, wait, are offered to
// the ready operators, answered on their lines, held, transferred to colleagues' phones that ring and are
// answered (or not), parked and taken back; the records each step sends to the operators' sessions, the
// lamps the CTI listener shows for the phones and the presence the presence listener reports. It runs
// only when the scenario has an "exchange" section (without one ctsim answers call control with plain
// confirmations, as the protocol tests expect):
//
//   "exchange": {
//     "seed": 7,                                       // the traffic's random numbers (absent: fixed)
//     "limits": { "calls": 200 },                      // calls alive at once (at most 10000)
//     "timings": { "answerMs": 2500, "noAnswerMs": 9000, "busyMs": 1500, "talkMs": 60000 },
//     "queues": [ { "ref": "Q1", "name": "Sales", "location": "Main reception", "number": "5001",
//                   "locationDDID": "5001", "locationRRG": "RES000000", "emergency": "2101",
//                   "phrase": "PHR000001",                  // the greeting played to its callers
//                   "resourceGroup": "RES000001" } ],       // the resource group its calls carry
//     "voicePorts": [ { "dn": "7501", "ddi": "01632967501" } ], // the voice server's ports
//     "recorder": true,                                // the recording service is up (absent: false)
//     "serviceQueue": { "ref": "SQ", "name": "Held calls", "number": "8000" },
//     "parkDevices": [ { "dn": "7001" } ],
//     "phones": [ { "dn": "2101", "rid": "R2101", "name": "Alice Anderson", "answers": "yes",
//                   "presence": "alice.anderson@example.com",       // busy while the phone talks
//                   "lamp": true } ],
//     "presenceStates": { "available": 1, "busy": 4 },  // names ctsimctl may use for presence codes
//     "traffic": { "queues": ["Q1"], "firstMs": 4000, "everyMs": [15000, 40000], "hangUpShare": 0.25,
//                  "patienceMs": [10000, 30000], "callers": [ { "cli": "01632960850", "name": "Ada" } ] }
//   }
//
// "answers" is "yes" (the phone answers after answerMs), "no" (it rings until the call reverts after
// noAnswerMs) or "busy" (the call reverts after busyMs); a colleague hangs up a call answered after
// talkMs (0: never). A queue's "emergency" is the number its calls go to while an operator has put it into
// emergency mode; without one the queue cannot be put into it. A phone with "lamp": false is one the CT
// server does not watch: no device snapshots report it, and only the CTI listener's subscriptions see its
// calls. Every value is checked when the scenario is read; an error names the field. Everything runs on
// the server's thread.

#include "ct_client/CallControlRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimRecordKinds.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ctsim {

class TCtSimServer;
class TCtSimSession;
struct TCtSimRequest;

struct TCtSimExchangeQueue {
    QString Ref, Name, Location, Number, LocationDDID, LocationRRG;
    QString Emergency;     // where its calls go in emergency mode; empty: it has no emergency destination
    QString Phrase;        // the greeting phrase of its callers; empty: none
    QString ResourceGroup; // the resource group its calls carry in their records; empty: none
    QString Filter;        // the call filter its calls carry in their records; empty: none
};

struct TCtSimExchangeVoicePort {
    QString DN, DDI;
};

struct TCtSimExchangePhone {
    QString DN, DDID, RID, Name;
    QString Answers = QStringLiteral("yes"); // "yes", "no" or "busy"
    QString Presence;                        // the presence address that follows the phone; may be empty
    bool Lamp = true;                        // the CT server reports it in device snapshots
};

struct TCtSimExchangeCaller {
    QString CLI, Name;
};

struct TCtSimExchangeConfig {
    uint32_t Seed = 1;
    int32_t MaxCalls = 200;
    int32_t AnswerMs = 2500, NoAnswerMs = 9000, BusyMs = 1500, TalkMs = 60000;
    std::vector<TCtSimExchangeQueue> Queues;
    TCtSimExchangeQueue ServiceQueue;
    QStringList ParkDevices;
    std::vector<TCtSimExchangePhone> Phones;
    std::vector<TCtSimExchangeVoicePort> VoicePorts;
    bool Recorder = false;
    // The CT server's presence service is up from the start.
    bool PresenceService = false;
    std::map<QString, int32_t> PresenceStates;
    // Traffic: none when TrafficQueues is empty.
    QStringList TrafficQueues;
    int32_t FirstMs = 5000, EveryMinMs = 15000, EveryMaxMs = 40000;
    double HangUpShare = 0;
    int32_t PatienceMinMs = 10000, PatienceMaxMs = 30000;
    std::vector<TCtSimExchangeCaller> Callers;

    // Reads the section; false with a message naming the field.
    static bool Read(const QJsonObject& section, TCtSimExchangeConfig& config, QString& error);

    const TCtSimExchangeQueue* FindQueue(const QString& refOrName) const;
    const TCtSimExchangePhone* FindPhone(const QString& dn) const;
};

// The largest numbers a scenario may ask for, so that a loop in one cannot exhaust memory.
inline constexpr int32_t kCtSimMaxCalls = 10000;
inline constexpr int32_t kCtSimMaxDevices = 2000;

class TCtSimExchange : public QObject {
public:
    TCtSimExchange(TCtSimServer& server, const TCtSimExchangeConfig& config);
    ~TCtSimExchange() override;

    // The request handlers of call control, agent state and call data.
    void Install();

    // A session logged in: its queues, its line with the calls on it and the calls waiting are sent to it.
    void LoggedIn(TCtSimSession& session);
    // The queues' states (in service or in emergency mode), sent to a session as soon as it has logged in,
    // before the configuration it downloads names their overflows.
    void SendQueueStates(TCtSimSession& session);
    void SessionGone(TCtSimSession* session);

    // Control commands. Each returns false with a message when a value is unknown or bad, and changes
    // nothing then.
    // routingTag: the tag the call is routed with ("{R+}": a priority call); empty for none.
    bool NewCall(const QString& queue, const QString& cli, const QString& name, int32_t& callID,
                 QString& error, const QString& routingTag = QString());
    bool HangUp(int32_t callID, QString& error);
    // The colleague at the phone replies to a page about the call (reply "NOW", "CAMPON", "VMAIL", ...):
    // the reply goes on the call as its page-response data, in an information record (cause recall) to the
    // operator whose line it is on, or to the operators who see it waiting.
    bool PageReply(int32_t callID, const QString& reply, const QString& dn, QString& error);
    // Another application of the telephone system (the caller's answers to a voice menu, say) puts a data
    // packet (system type) on the call, replacing the label's earlier value; an empty value takes the label
    // off. The packets go out with the call's later records, as the console's own do.
    bool PutData(int32_t callID, const QString& label, const QString& data, QString& error);
    // The network wants a code before it routes the operator's call on: "fac" a forced authorisation code
    // (cause 39), "cmc" a client matter code (40), in a call tone change record to the operator whose line
    // the call is on.
    bool CodeWanted(int32_t callID, const QString& kind, QString& error);
    // A data item (a page that came back without a call) waits in the service queue, recalled to a
    // logged-in operator.
    bool NewDataItem(int32_t& callID, QString& error);
    bool PhoneAnswers(const QString& dn, QString& error);
    // The colleague at the phone puts down the call transferred to him: a serial call's step comes back to
    // the service queue (cause call completed), any other call ends.
    bool PhoneDone(const QString& dn, QString& error);
    bool SetLamp(const QString& dn, const QString& state, QString& error);
    // The phone or operator's line with that number: "dnd" / "nodnd" sets or clears do not disturb,
    // "out" / "in" takes it out of service or puts it back, "forward" forwards it at once to the number
    // (as the phone's own keys would), "noforward" ends that; every operator gets its device snapshot.
    bool SetDeviceState(const QString& dn, const QString& state, QString& error,
                        const QString& number = QString());
    // An outside caller dials a colleague's phone directly; a busy phone or one in DND refuses.
    bool RingPhoneDirect(const QString& dn, const QString& cli, const QString& name, int32_t& callID,
                         QString& error);
    bool SetPresence(const QString& address, const QString& state, QString& error);
    // The presence server's service of that name (a presence driver) has the status now
    // (TCtSimPresenceServer::SetServiceStatus); false without a presence server.
    bool SetPresenceService(const QString& name, const QString& status, QString& error);
    // One line per call: "<id> <state> <where> <cli>".
    QStringList Calls() const;

    struct TCall;
    const TCall* FindCall(int32_t callID) const;

private:
    struct TOperator;
    TCall* Find(int32_t callID);
    TOperator* OperatorOf(TCtSimSession& session);
    TOperator* OperatorOnDevice(const QString& ddid);
    bool IsOwnExtension(const QString& number) const;
    bool IsExchangeNumber(const QString& number) const;
    QJsonObject Record(const TCall& call, int32_t status, int32_t callData = 0, int32_t cause = -1) const;
    void SendTo(TCtSimSession* session, const QJsonObject& record);
    void SendToOperators(const QJsonObject& record, bool readyOnly);
    void OfferWaiting(TCtSimSession& session);
    TCall* MakeCall(QString& error);
    void Release(int32_t callID);
    // Where a call goes by number: the service queue, a park device, a colleague's phone, a queue.
    void SendOn(TCall& call, const QString& number, TCtSimSession& session);
    void IntoServiceQueue(TCall& call, const QString& parkDN, int32_t callData, int32_t cause,
                          int32_t instance = ICDAC_INSTANCE_TRANSFER);
    void LeaveQueue(TCall& call);
    void LeaveLine(TCall& call);
    void RingPhone(TCall& call, const TCtSimExchangePhone& phone);
    void PhoneAnswered(int32_t callID, uint32_t generation);
    void Revert(int32_t callID, uint32_t generation);
    void Lamp(const QString& dn, int32_t callID, int32_t state, const QString& cli);
    void ScheduleTraffic(int32_t delayMs);
    void Traffic();
    void After(int32_t ms, int32_t callID, void (TCtSimExchange::*step)(int32_t, uint32_t));
    void Abandon(int32_t callID, uint32_t generation);
    void TalkEnds(int32_t callID, uint32_t generation);

    // Device features, joins and pages (CtSimExchangeFeatures.cpp).
    void DeviceFeature(TCtSimSession& session, const TCtSimRequest& request, const TCallRequestRecord& r);
    void SendDeviceSnapshot(const QString& ddid);
    // The colleagues' phones reported by the CT server (CtSimPhoneLamps.cpp): each phone's snapshot to an
    // operator being set up, and a phone's call state to every operator.
    void ReportPhones(TCtSimSession& session);
    // cliName: the caller's name, when the exchange knows the call by that number.
    void ReportPhoneCall(const QString& dn, int32_t callID, int32_t state, const QString& cli,
                         const QString& cliName);
    void JoinCalls(TCtSimSession& session, const TCtSimRequest& request, const TCallRequestRecord& r);
    bool LeaveConference(TCall& call, TCtSimSession& session);
    void Page(TCtSimSession& session, const TCtSimRequest& request);
    void RecallPage(TCtSimSession& session, const TCtSimRequest& request);
    // A data item deleted from the queue it waits in (302).
    void DeleteDataItem(TCtSimSession& session, const TCtSimRequest& request);
    void PageReplies(const QString& reference, uint32_t generation);
    void SendPageReply(TCall& call, const QString& replyType, const QString& reference);
    // A phone's calls go on to its forward destination; DND makes it busy. Null: it is not forwarded.
    const TCtSimExchangePhone* ForwardedFrom(const TCtSimExchangePhone& phone) const;
    bool PhoneInDND(const QString& dn) const;

    // The voice server's ports (CtSimVoicePorts.cpp): lent to an operator (700), given back (701), told
    // to play a phrase (702); a conference transfer to a lent port and the conference with its call.
    void AllocateVoicePort(TCtSimSession& session, const TCtSimRequest& request);
    void DeallocateVoicePort(TCtSimSession& session, const TCtSimRequest& request);
    void PlayPhrase(TCtSimSession& session, const TCtSimRequest& request);
    bool VoicePortCallRequest(TCtSimSession& session, const TCtSimRequest& request,
                              const TCallRequestRecord& r);
    void SendVoiceServerStatus(TCtSimSession& session);
    void ReleaseVoicePorts(TCtSimSession* session);

    // Handlers.
    void CallRequest(TCtSimSession& session, const struct TCtSimRequest& request);
    void Accept(TCtSimSession& session, const TCtSimRequest& request);
    void Move(TCtSimSession& session, const TCtSimRequest& request);
    void Completion(TCtSimSession& session, const TCtSimRequest& request);
    void Pickup(TCtSimSession& session, const TCtSimRequest& request);
    void Route(TCtSimSession& session, const TCtSimRequest& request);
    void DataPacket(TCtSimSession& session, const TCtSimRequest& request);
    void DataBatch(TCtSimSession& session, const TCtSimRequest& request);
    void AgentState(TCtSimSession& session, const TCtSimRequest& request);
    void QueueEmergency(TCtSimSession& session, const TCtSimRequest& request);
    QJsonObject QueueState(const TCtSimExchangeQueue& queue) const;
    // A call arriving in (or waiting in) a queue in emergency mode goes to the queue's emergency
    // destination: a phone of the exchange rings, any other number takes the call out of the exchange.
    void ToEmergencyDestination(TCall& call, const TCtSimExchangeQueue& queue);

    TCtSimServer& FServer;
    TCtSimExchangeConfig FConfig;
    std::map<int32_t, std::unique_ptr<TCall>> FCalls;
    std::map<TCtSimSession*, std::unique_ptr<TOperator>> FOperators;
    int32_t FNextCallID = 1001;
    QRandomGenerator FRandom;
    bool FTrafficStarted = false;
    QHash<QString, int32_t> FLampCalls; // the lamp call id of each phone by DN
    struct TDeviceFeatures {
        bool DND = false;
        bool OutOfService = false;
        // Whisper pages: the phone takes them (capability) and its message service is up.
        bool PageCapability = false;
        bool PageService = false;
        QString ForwardImmediate;
    };
    // The flags of the device's snapshot.
    static uint16_t DeviceFlags(const TDeviceFeatures& features);
    std::map<QString, TDeviceFeatures> FFeatures; // by the device's DDID
    struct TPage {
        QString Reference, Phone, Group, Lines[4];
        int32_t CallID = 0;
        bool Urgent = false;
    };
    std::map<QString, TPage> FPages; // pages not yet answered, by transaction reference
    int32_t FNextPage = 1;
    std::set<QString> FEmergencyQueues; // the references of the queues in emergency mode
    struct TLentVoicePort {
        TCtSimSession* Session = nullptr;
        int32_t CallID = -1; // the operator's call to the port; -1: none
        QString Phrase;      // the last phrase it was told to play
    };
    std::map<QString, TLentVoicePort> FVoicePorts; // the ports lent out, by directory number
};

} // namespace ctsim
