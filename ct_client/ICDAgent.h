#pragma once
// The console's client of the CT server: owns the framed TCP link, walks every received message into its
// records, keeps what the server said as properties and reports each connection change and record to its
// owner through one event with an integer code. Request operations return ICDRC_ codes and hand back the
// invoke id they used. Everything runs on the main thread.
//
// The record table (BuildRecordTable) has one row per received record type: its layout gives the size rule,
// its handler reads the record and raises the agent event. The sent table (SentTable) has one row per sent
// record type: precondition, result when it is not met, what happens to the out-argument, which counter
// numbers it. The request operations are built by the builders of their concern (call control, directory,
// state, login, data packets), which send through the request sender; the agent's operations hand over.

#include "core/GenericIPClient.h"
#include "core/Object.h"
#include "core/SecureString.h"
#include "ct_client/AgentCallRecord.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgentProperties.h"
#include "ct_client/ICDDataPackets.h"
#include "ct_client/ICDIdleTimer.h"
#include "ct_client/ICDRecordObjects.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/ICDRequestSender.h"
#include "ct_client/ICDStateRequests.h"
#include "ct_client/Permissions.h"
#include "ct_client/RecordWalk.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

class TCryptoEnvironment;
class TICDAgent;
class TICDCallControlRequests;
class TICDDirectoryRequests;
class TICDHandshake;
class TICDLoginExchange;
enum THandshakeStep : uint8_t;

using TICDAgentEvent = std::function<void(TICDAgent* sender, int32_t event)>;
using TDebugEvent = std::function<void(QObject* sender, const QString& text)>;

// The property storage (ICDAgentProperties.h) is written by the record handlers, and by fakes in tests.
class TICDAgent : public QObject,
                  protected TICDLinkProperties,
                  protected TICDOperatorProperties,
                  protected TICDEventProperties,
                  private IICDIdleHost,
                  private IICDStateHost,
                  private IICDRecordLink {
public:
    // The order of the platform's creation: owner, handshake after every connection, checksum wrapper on
    // every message, then the three event sinks.
    TICDAgent(QObject* owner, bool handShake, bool dataIntegrityCheck, TICDAgentEvent onICDAgentEvent = {},
              TDebugEvent onDebugEvent = {}, TDebugEvent onErrorEvent = {});
    ~TICDAgent() override;
    TICDAgent(const TICDAgent&) = delete;
    TICDAgent& operator=(const TICDAgent&) = delete;

    // 0 when the connection was started; 1 when connected already, without a framed client or on an
    // exception; 2 when the host name cannot be resolved. The outcome arrives as agent event 1.
    virtual int32_t ICDConnect(int32_t addressType, const QString& address, uint16_t port);
    virtual int32_t ICDDisconnect();

    // Requests: 0 sent with the id in the out-argument; see the sent table for the rest.
    virtual int32_t GetServerInformation(int32_t& invokeId);
    virtual int32_t KeepAliveRequest(int32_t& keepAliveId);
    virtual int32_t SendActivityRequest(int32_t& invokeId);
    // Configuration request (record 60) for a kind, up to three key texts and the largest number of records
    // wanted. Before login only what ConfigurationRequestAllowedBeforeLogin names goes out; a refused
    // request leaves the invoke id as it was, a failed send leaves it 0.
    virtual int32_t ICDGetConfigurationInfo(int32_t& invokeId, int32_t kind, const QString& key,
                                            int32_t count);
    virtual int32_t ICDGetConfigurationInfoEx(int32_t& invokeId, int32_t kind, const QString& s1,
                                              const QString& s2, const QString& s3, int32_t count);
    // The operator's community and permission group; null until the permission information names them.
    TPermissions* Permissions() const { return FPermissions.get(); }
    // Called by the record change handling once the change's event type, data state and references are in
    // the event properties.
    void ProcessPermissionsChangeEvent();

    // Secure handshake: run on every connection when HandShake is set; the outcome is agent event 259 with
    // ReasonCode 157 (success), 158 (failure) or 160 (the crypto library is not loaded). Each step returns 0
    // when its record was sent.
    int32_t SendClientHello(int32_t& invokeId);
    int32_t SendKeyExchange(int32_t& invokeId);
    int32_t SendClientFinish(int32_t& invokeId);
    // AES-256-CBC under the session key of the present connection's handshake; false without one.
    // Encrypting draws a fresh IV (32 hexadecimal characters) first.
    bool EncryptWithSessionKey(const QString& plainText, QString& iv, QString& cipherText);
    bool DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv, QString& plainText);
    // The words each side encrypts to prove it holds the session key; set by the agent's creator.
    const QString& ClientFinishWord() const;
    void SetClientFinishWord(const QString& value);
    const QString& ServerFinishWord() const;
    void SetServerFinishWord(const QString& value);
    // The server key the handshake accepts: SHA-256 of its SubjectPublicKeyInfo as hexadecimal text (case,
    // blanks and colons ignored). Empty accepts any key.
    const QString& ServerKeyFingerprint() const;
    void SetServerKeyFingerprint(const QString& value);
    // The fingerprint of a PEM public key, lower-case hexadecimal; false when the text is no public key.
    static bool PublicKeyFingerprint(const QString& pem, QString& fingerprint);

    // Login with a password (sent as its hash) or a single sign-on token; needs connected. The phone type
    // is sent as 1 unless it is 1 to 3. Only hashed passwords are sent: hashPassword false gives 1 and
    // sends nothing. The secrets are retrieved only inside the call.
    int32_t ConsoleAgentLoginEx(int32_t& invokeId, const QString& loginName, const ISecureStringPtr& password,
                                const QString& extension, const QString& macAddress, int32_t phoneType,
                                int32_t lineIndex, const ISecureStringPtr& token, bool hashPassword);
    int32_t ConsoleAgentLogin(int32_t& invokeId, const QString& loginName, const ISecureStringPtr& password,
                              const QString& extension, const QString& macAddress, int32_t phoneType,
                              int32_t lineIndex, const ISecureStringPtr& token, bool hashPassword,
                              uint8_t loginOption);
    virtual int32_t ICDAgentLogout(int32_t& invokeId);
    // Needs logged in and no other password change being built or awaiting its answer. The new password
    // travels encrypted under the session key.
    virtual int32_t ICDAgentPasswordChange(int32_t& invokeId, const ISecureStringPtr& currentPassword,
                                           const ISecureStringPtr& newPassword);
    // The invoke id of the password change awaiting its answer; 0 for none.
    uint32_t PendingPasswordChange() const;
    // Call requests (223): one builder; the operations fill it as their table says. A dial string of
    // "NULL" means none. Result 2 when not logged in, 1 on a refused send.
    int32_t SendCallRequest(int32_t& invokeId, int32_t operation, const QString& device, int32_t callId,
                            int32_t secondaryCallId, int32_t actionValue, const QString& dialString,
                            int32_t dialLength, const QString& extendedText, const QString& resourceGroup,
                            const QString& forcedAuthorisationCode, const QString& clientMatterCode,
                            int32_t trailingValue);
    int32_t SendBasicCallRequest(int32_t& invokeId, int32_t operation, const QString& device, int32_t callId,
                                 int32_t secondaryCallId, const QString& dialString, int32_t trailingValue);
    virtual int32_t AnswerCall(int32_t& invokeId, const QString& device, int32_t callId,
                               int32_t trailingValue);
    virtual int32_t ClearCall(int32_t& invokeId, const QString& device, int32_t callId,
                              int32_t trailingValue);
    virtual int32_t HoldCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue);
    virtual int32_t RetrieveCall(int32_t& invokeId, const QString& device, int32_t callId,
                                 int32_t trailingValue);
    virtual int32_t MakeCall(int32_t& invokeId, const QString& device, const QString& dialNumber,
                             const QString& extendedText, const QString& resourceGroup,
                             int32_t trailingValue);
    virtual int32_t DialCall(int32_t& invokeId, const QString& device, int32_t callId,
                             const QString& dialNumber, const QString& extendedText,
                             const QString& resourceGroup, int32_t trailingValue);
    virtual int32_t DirectTransfer(int32_t& invokeId, const QString& device, const QString& extendedText,
                                   int32_t secondaryCallId, int32_t callId, int32_t trailingValue);
    virtual int32_t ConsultationTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                         const QString& dialNumber, const QString& extendedText,
                                         const QString& resourceGroup, int32_t trailingValue);
    virtual int32_t BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                  const QString& dialNumber, const QString& extendedText,
                                  const QString& resourceGroup, int32_t trailingValue);
    virtual int32_t ConferenceCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId,
                                   int32_t callId, int32_t trailingValue);
    virtual int32_t AlternateCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId,
                                  int32_t callId, int32_t trailingValue);
    virtual int32_t RecordCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t actionValue);
    virtual int32_t ConferenceTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                       const QString& dialNumber, const QString& extendedText,
                                       const QString& resourceGroup, int32_t trailingValue);
    virtual int32_t GenerateDigit(int32_t& invokeId, const QString& device, int32_t callId,
                                  const QString& digits, int32_t actionValue);
    virtual int32_t SetDoNotDisturb(int32_t& invokeId, const QString& device, int32_t value,
                                    int32_t actionValue);
    virtual int32_t SetForward(int32_t& invokeId, const QString& device, int32_t value, int32_t actionValue,
                               const QString& destination, const QString& extendedText,
                               const QString& resourceGroup);
    virtual int32_t SetMessageWaitingIndicator(int32_t& invokeId, const QString& device, int32_t value,
                                               int32_t actionValue);
    virtual int32_t DialFAC(int32_t& invokeId, const QString& device, int32_t callId,
                            const QString& forcedAuthorisationCode, int32_t trailingValue);
    virtual int32_t DialCMC(int32_t& invokeId, const QString& device, int32_t callId,
                            const QString& clientMatterCode, int32_t trailingValue);
    virtual int32_t BlindTransferFACCMC(int32_t& invokeId, const QString& device, int32_t callId,
                                        const QString& destination, const QString& extendedText,
                                        const QString& resourceGroup, const QString& forcedAuthorisationCode,
                                        const QString& clientMatterCode, int32_t trailingValue);
    virtual int32_t JoinCalls(int32_t& invokeId, const QString& device, int32_t callId,
                              const QString& joinList, int32_t trailingValue);

    // Queue and routing operations on the 480-byte call record.
    virtual int32_t ICDAcceptQueueCall(int32_t& invokeId, const QString& queueReference, int32_t callId);
    virtual int32_t ICDDevicePickupCall(int32_t& invokeId, const QString& device, int32_t callId);
    virtual int32_t ICDDeviceDeallocateCall(int32_t& invokeId, const QString& device, int32_t callId);
    virtual int32_t ICDRequestMoveCall(int32_t& invokeId, int32_t callId, const QString& targetQueueReference,
                                       const QString& secondReference, const QString& device);
    virtual int32_t RequestParkCall(int32_t& invokeId, int32_t callId, const QString& parkDestination,
                                    const QString& queueReference, const QString& secondReference,
                                    const QString& device);
    virtual int32_t ICDRouteCall(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                 int32_t routeType, const QString& destination, const QString& resourceKey,
                                 const QString& resourceGroup);
    virtual int32_t ICDCallCompletion(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                      int32_t completionType, const QString& destination,
                                      const QString& resourceKey, const QString& resourceGroup);
    virtual int32_t DeleteQueuedDataCall(int32_t& invokeId, const QString& queueReference, int32_t callId);
    // The state of a data-instance call (ICDNCS_), dataCall ICDCRC_DATACALL for a data call.
    virtual int32_t ICDAssignAgentCallState(int32_t& invokeId, int32_t callId, int32_t state,
                                            int32_t dataCall);
    // Voice ports, to play a recorded phrase into a call.
    virtual int32_t RequestStaticVoicePort(int32_t& invokeId, const QString& reference, uint8_t flag);
    virtual int32_t DeallocateVoicePort(int32_t& invokeId, const QString& voicePort);
    virtual int32_t PlayPhrase(int32_t& invokeId, const QString& voicePort, const QString& phraseReference,
                               int32_t value);

    // The next data packet of the call information record being handled (CallRecord's): 0 with its values, 1
    // when there is none left or it does not fit its record. Only inside the handler of agent event 30 or 40.
    int32_t GetDataPacket(int32_t& packetType, QString& label, QString& data);
    // Data packets attached to and deleted from calls (100, 125: the device, else the agent's DDID).
    virtual int32_t ICDAttachDataPacket(int32_t& invokeId, int32_t callId, int32_t packetType,
                                        const QString& label, const QString& data, const QString& device);
    virtual int32_t ICDQueuedCallAttachDataPacket(int32_t& invokeId, const QString& queueReference,
                                                  int32_t callId, int32_t packetType, const QString& label,
                                                  const QString& data);
    virtual int32_t ICDDeleteDataPacket(int32_t& invokeId, int32_t callId, int32_t packetType,
                                        const QString& label, const QString& device);
    virtual int32_t ICDQueuedCallDeleteDataPacket(int32_t& invokeId, const QString& queueReference,
                                                  int32_t callId, int32_t packetType, const QString& label);
    // Batches (kind 1 device, 2 queue): entries gather until the batch is sent, and stay when it is not.
    int32_t PrepareDataPacketBatch(int32_t batchKind, int32_t packetType, const QString& label,
                                   const QString& data, int32_t action);
    virtual int32_t SendDataPacketBatch(int32_t& invokeId, int32_t batchKind, int32_t callId,
                                        const QString& queueReference, const QString& device);
    const TDataPacketList& DevicePacketBatch() const { return FDataPackets.DeviceBatch(); }
    const TDataPacketList& QueuePacketBatch() const { return FDataPackets.QueueBatch(); }

    // Agent and queue state, messages and completion.
    virtual int32_t ICDSetAgentQueueStatus(int32_t& invokeId, const QString& queueReference, uint8_t state);
    virtual int32_t ICDAgentReady(int32_t& invokeId);
    virtual int32_t ICDAgentNotReady(int32_t& invokeId, const QString& reasonReference);
    virtual int32_t ICDAgentWorkReady(int32_t& invokeId);
    // recipientType: 1 system, 2 queue, 3 agent; messageType: 0 normal, 0xFFFF otherwise.
    virtual int32_t ICDSendMessage(int32_t& invokeId, const QString& recipientReference,
                                   uint16_t recipientType, uint16_t messageType, const QString& messageText);
    virtual int32_t ICDAmendAgentSkill(int32_t& invokeId, const QString& agentReference,
                                       const QString& queueReference, int32_t value,
                                       const QString& internalPhraseReference,
                                       const QString& externalPhraseReference);
    virtual int32_t SetAgentCompletionReady(int32_t& invokeId, const QString& agentReference,
                                            int32_t scopeFlag, const QString& code1, const QString& code2,
                                            const QString& code3);
    virtual int32_t ICDSetQueueEmergencyStatus(int32_t& invokeId, const QString& queueReference,
                                               uint8_t state);

    // Directory, preference and other requests. Texts are cut to their fields.
    virtual int32_t AmendContactDetails(int32_t& invokeId, const QString& contactReference,
                                        int32_t contactType, const QString& text1, const QString& text2,
                                        const QString& text3, const QString& text4, const QString& text5);
    virtual int32_t ICDDeleteContactDetails(int32_t& invokeId, const QString& contactReference);
    virtual int32_t ICDAmendContactNumber(int32_t& invokeId, const QString& numberReference,
                                          const QString& contactReference, int32_t numberType,
                                          const QString& number, const QString& sourceType,
                                          const QString& rid, const QString& resourceGroupReference);
    virtual int32_t ICDDeleteContactNumber(int32_t& invokeId, const QString& numberReference);
    virtual int32_t ICDAmendContactInformation(int32_t& invokeId, const QString& informationReference,
                                               const QString& contactReference, const QString& notes,
                                               const QString& absentMessage);
    virtual int32_t ICDDeleteContactInformation(int32_t& invokeId, const QString& informationReference);
    virtual int32_t AmendContactItem(int32_t& invokeId, const QString& itemReference,
                                     const QString& contactReference, const QString& propertyReference,
                                     const QString& value, int32_t sequence);
    virtual int32_t DeleteContactItem(int32_t& invokeId, const QString& itemReference);
    virtual int32_t AmendDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference,
                                               const QString& name, const QString& third,
                                               const QString& groupType, const QString& fifth);
    virtual int32_t ICDDeleteDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference);
    virtual int32_t ICDAmendDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference,
                                                 const QString& groupReference,
                                                 const QString& contactReference, QChar blf);
    virtual int32_t ICDDeleteDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference);
    virtual int32_t ICDAmendDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference,
                                                     const QString& groupReference,
                                                     const QString& allocationType,
                                                     const QString& allocatedReference);
    virtual int32_t ICDDeleteDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference);
    virtual int32_t ICDAmendSpeedDials(int32_t& invokeId, const QString& speedDialReference,
                                       const QString& ownerReference, const QString& number,
                                       const QString& name, const QString& company);
    virtual int32_t ICDDeleteSpeedDials(int32_t& invokeId, const QString& speedDialReference);
    // An invalid expiry is sent as 0: no expiry.
    virtual int32_t AmendContactStatus(int32_t& invokeId, const QString& statusKey,
                                       const QString& contactReference, const QString& statusReference,
                                       const QString& notes, const QDateTime& expiry,
                                       const QString& alternateNumber);
    virtual int32_t DeleteContactStatus(int32_t& invokeId, const QString& statusKey);
    virtual int32_t AmendCommunityItem(int32_t& invokeId, const QString& itemReference,
                                       const QString& communityReference, const QString& elementReference,
                                       QChar readFlag, QChar writeFlag, const QString& instanceReference);
    virtual int32_t DeleteCommunityItem(int32_t& invokeId, const QString& itemReference);
    virtual int32_t SendXMLMessage(int32_t& invokeId, const QString& messageReference,
                                   const QString& serviceQueueReference, int32_t callId, const QString& line1,
                                   const QString& line2, const QString& line3, const QString& line4,
                                   const QString& callText1, const QString& callText2, bool urgent,
                                   int32_t number1, int32_t number2, const QString& clientData);
    virtual int32_t RecallXMLMessage(int32_t& invokeId, const QString& messageReference);
    // 642 when inbound, 643 otherwise; answered by agent event 37.
    virtual int32_t ProcessDialPlan(int32_t& invokeId, const QString& number,
                                    const QString& dialPlanReference, bool inbound);
    virtual int32_t AmendUserPreferences(int32_t& invokeId, const QString& pkid,
                                         const QString& ownerReference, const QString& ownerKind,
                                         const QString& dataReference, const QString& dataType,
                                         const QString& dataValue);
    virtual int32_t DeleteUserPreferences(int32_t& invokeId, const QString& pkid,
                                          const QString& ownerReference, const QString& dataReference);
    virtual int32_t RequestModuleVersionInformation(int32_t& invokeId, const QString& moduleName,
                                                    const QString& version);
    virtual int32_t DiscoverSSOHomeRealm(int32_t& invokeId, const QString& userName);

    // The logged-on user's name in a name format (8: user principal name): 0, or the system's error code
    // with an empty name. Format 8 is the current-user setting UserPrincipalName when it is set.
    int32_t GetLoggedOnUserName(int32_t nameFormat, QString& name);

    // The framed client's four handlers. The receive handler walks one message; it needs no socket.
    void ClientReceiveEvent(TGenericIPClient* sender, const void* data, uint32_t size);
    void ClientConnectionEvent(TGenericIPClient* sender, TConnectionInfo info);
    void ClientErrorEvent(TGenericIPClient* sender, TErrorEvent errorEvent);
    void ClientWarningEvent(TGenericIPClient* sender, TWarningEvent warningEvent);

    // Clears the operator, call and event properties; with connectionFields also ServerName, ServerPort
    // and Connected.
    void ClearSessionProperties(bool connectionFields);

    // Idle time-out: the login reply starts the timer, the logout reply stops it, a record change sets a
    // new time-out; each tick tells the server the operator is active when there was input.
    void InitializeIdleTimeOutTimer(bool loggedIn);
    void ProcessIdleTimeOut();
    void ResetIdleTimeOutVal(int32_t minutes);
    void SetIdleTimeoutTimerInterval(int32_t milliseconds) { FIdle->SetTickInterval(milliseconds); }
    void SetIsIdleTimeoutReset(bool value) { FIdle->SetResetPending(value); }
    int32_t IdleTimeOut() const { return FIdle->TimeOut(); } // minutes, 0 for none
    bool IdleTimerActive() const { return FIdle->Active(); }
    int IdleTimerInterval() const { return FIdle->Interval(); }

    // Events. The debug sink, given at creation or set here, is also the framed client's and the crypto
    // environment's.
    const TICDAgentEvent& OnICDAgentEvent() const { return FOnICDAgentEvent; }
    void SetOnICDAgentEvent(TICDAgentEvent event) { FOnICDAgentEvent = std::move(event); }
    const TDebugEvent& OnDebugEvent() const { return FOnDebugEvent; }
    void SetOnDebugEvent(TDebugEvent event);
    const TDebugEvent& OnErrorEvent() const { return FOnErrorEvent; }
    void SetOnErrorEvent(TDebugEvent event) { FOnErrorEvent = std::move(event); }
    const TWarningMessageNotify& OnWarningEvent() const { return FOnWarningEvent; }
    void SetOnWarningEvent(TWarningMessageNotify event) { FOnWarningEvent = std::move(event); }

    bool HandShake() const { return FHandShake; }
    void SetHandShake(bool value) { FHandShake = value; }
    void SetDefaultForwardNoAnswerDelay(int32_t value) { FDefaultForwardNoAnswerDelay = value; }

    // Connection
    bool Connected() const { return FConnected; }
    const QString& ServerName() const { return FServerName; }
    uint16_t ServerPort() const { return FServerPort; }
    bool LoggedIn() const { return FLoggedIn; }
    bool RemoteProcessing() const { return FRemoteProcessing; }
    // Last reply
    int32_t InvokeIdentifier() const { return FInvokeIdentifier; }
    int32_t ReasonCode() const { return FReasonCode; }
    // Operator (login reply)
    const QString& ClientReference() const { return FClientReference; }
    const QString& LoginName() const { return FLoginName; }
    const QString& Extension() const { return FExtension; }
    const QString& DDID() const { return FDDID; }
    const QString& MACAddress() const { return FMACAddress; }
    const QString& DeviceDesc() const { return FDeviceDesc; }
    const QString& PartitionIdentifier() const { return FPartitionIdentifier; }
    const QString& PartitionDesc() const { return FPartitionDesc; }
    const QString& CSSIdentifier() const { return FCSSIdentifier; }
    const QString& CSSDesc() const { return FCSSDesc; }
    int32_t Line_Index() const { return FLine_Index; }
    int32_t ExtensionPhoneType() const { return FExtensionPhoneType; }
    const QString& FullName() const { return FFullName; }
    const QString& RRG_Pkid() const { return FRRG_Pkid; }
    const QString& Role_Pkid() const { return FRole_Pkid; }
    const QString& CredentialPolicy_Pkid() const { return FCredentialPolicy_Pkid; }
    const QString& DDI() const { return FDDI; }
    const QString& VirtualDDI() const { return FVirtualDDI; }
    int32_t Security() const { return FSecurity; }
    const QString& RemoteAccessNo() const { return FRemoteAccessNo; }
    const QString& Contact_Unique_Ref() const { return FContact_Unique_Ref; }
    const QString& WebDirDefaultBranch() const { return FWebDirDefaultBranch; }
    const QString& WebDirDefaultDept() const { return FWebDirDefaultDept; }
    const QString& WebDirWindowsLogin() const { return FWebDirWindowsLogin; }
    const QString& WebDirExtension() const { return FWebDirExtension; }
    int32_t DefaultForwardNoAnswerDelay() const { return FDefaultForwardNoAnswerDelay; }
    int32_t DeviceConfiguration() const { return FDeviceConfiguration; }
    int32_t CallDeliveryMode() const { return FCallDeliveryMode; }
    bool AccountDisable() const { return FAccountDisable; }
    // Agent options (login reply)
    bool ICDInd() const { return FICDInd; }
    bool HotDeskingInd() const { return FHotDeskingInd; }
    bool SupervisorInd() const { return FSupervisorInd; }
    bool WallboardInd() const { return FWallboardInd; }
    bool WallboardDisableInd() const { return FWallboardDisableInd; }
    bool QueueStatusInd() const { return FQueueStatusInd; }
    bool SetNotReadyInd() const { return FSetNotReadyInd; }
    bool ForwardingChangeInd() const { return FForwardingChangeInd; }
    bool WEBInd() const { return FWEBInd; }
    bool ConsoleInd() const { return FConsoleInd; }
    bool CampaignInd() const { return FCampaignInd; }
    bool MailInd() const { return FMailInd; }
    bool VoiceInd() const { return FVoiceInd; }
    bool ScriptInd() const { return FScriptInd; }
    bool DisableCallControl() const { return FDisableCallControl; }
    bool BespokeAppInd() const { return FBespokeAppInd; }
    bool ClearHeldCallsInd() const { return FClearHeldCallsInd; }
    // Credentials
    bool Reset() const { return FReset; }
    int32_t ReasonType() const { return FReasonType; }
    int32_t WarningMessageCount() const { return FWarningMessageCount; }
    int64_t TimeLeft() const { return FTimeLeft; }
    // Call (call information): the record handed to agent events 30 and 40, whole; the getters read it.
    const TICDAgentCallRecord& CallRecord() const { return FCall; }
    const QString& SiblingDeviceDDID() const { return FSiblingDeviceDDID; }
    int32_t CallCategory() const { return FCall.CallCategory; }
    const QString& CallApplicationID() const { return FCall.CallApplicationID; }
    int32_t CallIdentifier() const { return FCall.CallIdentifier; }
    int32_t CallInstance() const { return FCall.CallInstance; }
    int32_t CallInstanceData() const { return FCall.CallInstanceData; }
    int32_t CallStatus() const { return FCall.CallStatus; }
    int32_t CallType() const { return FCall.CallType; }
    int32_t CallOrigin() const { return FCall.CallOrigin; }
    int32_t CallPriority() const { return FCall.CallPriority; }
    const QString& CallTrunk() const { return FCall.CallTrunk; }
    const QString& CallPort() const { return FCall.CallPort; }
    const QString& CallPortDN() const { return FCall.CallPortDN; }
    const QString& CallSourceUnique() const { return FCall.CallSourceUnique; }
    const QString& CallSourceData() const { return FCall.CallSourceData; }
    const QString& CallDestinationUnique() const { return FCall.CallDestinationUnique; }
    const QString& CallDestinationData() const { return FCall.CallDestinationData; }
    const QString& CallLastSystemQueue() const { return FCall.CallLastSystemQueue; }
    const QString& CallRoutingTag() const { return FCall.CallRoutingTag; }
    const QString& CallFilterUnique() const { return FCall.CallFilterUnique; }
    const QString& CallCLI() const { return FCall.CallCLI; }
    const QString& CallCLIName() const { return FCall.CallCLIName; }
    const QString& CallOriginal_CLI() const { return FCall.CallOriginal_CLI; }
    const QString& CallOriginal_CLIName() const { return FCall.CallOriginal_CLIName; }
    const QString& CallCLITag() const { return FCall.CallCLITag; }
    const QString& CallCLIRefData() const { return FCall.CallCLIRefData; }
    const QString& CallDDI() const { return FCall.CallDDI; }
    const QString& CallDDIName() const { return FCall.CallDDIName; }
    const QString& CallOriginal_DDI() const { return FCall.CallOriginal_DDI; }
    const QString& CallOriginal_DDIName() const { return FCall.CallOriginal_DDIName; }
    const QString& CallInstigation() const { return FCall.CallInstigation; }
    const QString& CallInstigationName() const { return FCall.CallInstigationName; }
    const QString& CallDDITag() const { return FCall.CallDDITag; }
    int32_t CallData() const { return FCall.CallData; }
    int32_t CallQueuedTime() const { return FCall.CallQueuedTime; }
    const QString& CallInstigationData() const { return FCall.CallInstigationData; }
    const QString& CallResourceGroup() const { return FCall.CallResourceGroup; }
    int32_t CallCause() const { return FCall.CallCause; }
    // The packets of the record being handled not read yet; 0 outside the event.
    int32_t CallPackets() const { return FCall.PacketsLeft(); }
    // Event
    TObject* EventObject() const { return FEventObject; }
    int32_t EventType() const { return FEventType; }
    int32_t EventStatusCode() const { return FEventStatusCode; }
    const QString& ANRUniqueRef() const { return FANRUniqueRef; }
    bool EventIndicator() const { return FEventIndicator; }
    const QString& EventAgentReference() const { return FEventAgentReference; }
    const QString& EventQueueReference() const { return FEventQueueReference; }
    const QString& EventName() const { return FEventName; }
    const QString& EventSDDID() const { return FEventSDDID; }
    const QString& EventRRG() const { return FEventRRG; }
    const QString& EventUserRRG() const { return FEventUserRRG; }
    const QString& EventLocation() const { return FEventLocation; }
    const QString& EventExtension() const { return FEventExtension; }
    const QString& EventDDID() const { return FEventDDID; }
    const QString& EventDescription() const { return FEventDescription; }
    int32_t EventInstigator() const { return FEventInstigator; }
    int32_t EventDataState() const { return FEventDataState; }
    int32_t EventItemType() const { return FEventItemType; }
    int32_t EventPriority() const { return FEventPriority; }
    const QString& EventAgentQueueInternalPhraseReference() const {
        return FEventAgentQueueInternalPhraseReference;
    }
    const QString& EventAgentQueueExternalPhraseReference() const {
        return FEventAgentQueueExternalPhraseReference;
    }
    const QString& QueueLocationRRG() const { return FQueueLocationRRG; }
    const QString& QueueLocationDDID() const { return FQueueLocationDDID; }
    const QString& EventUniqueRef() const { return FEventUniqueRef; }
    const QString& EventSecondaryUniqueRef() const { return FEventSecondaryUniqueRef; }
    const QString& EventTernaryUniqueRef() const { return FEventTernaryUniqueRef; }
    const QString& EventFourthUniqueRef() const { return FEventFourthUniqueRef; }
    bool EventCompletion_Ind() const { return FEventCompletion_Ind; }
    int32_t EventCompletion_Timeout() const { return FEventCompletion_Timeout; }
    bool EventCompletion_Required_1() const { return FEventCompletion_Required_1; }
    bool EventCompletion_Required_2() const { return FEventCompletion_Required_2; }
    bool EventCompletion_Required_3() const { return FEventCompletion_Required_3; }
    const QString& EventCompletion_Group_1() const { return FEventCompletion_Group_1; }
    const QString& EventCompletion_Group_2() const { return FEventCompletion_Group_2; }
    const QString& EventCompletion_Group_3() const { return FEventCompletion_Group_3; }

    TGenericIPClient* Client() const { return FClient.get(); }
    // The process's one crypto environment, shared by every agent: the last holder frees it.
    TCryptoEnvironment* CryptoEnvironment() const { return FCrypto.get(); }
    TRecordWalk& RecordWalk() { return FWalk; }
    static std::span<const TSentRow> SentTable();
    static const TSentRow* SentRow(uint16_t type);

    // How long an agent created without a debug sink waits before it loads the crypto library.
    static int CryptoLoadDelay();
    static void SetCryptoLoadDelay(int milliseconds);

protected:
    // Builds, numbers and sends a request record by its sent row.
    template <class TRec> int32_t SendRequest(uint16_t type, TRec& record, int32_t& invokeId);
    // The same for a record that took its invoke id (NextInvokeId) before it was built.
    template <class TRec> int32_t SendNumberedRequest(uint16_t type, TRec& record, int32_t& invokeId);
    uint32_t NextInvokeId() { return FSender.NextId(rcInvoke); }
    // The permission object as the permission information would make it; for fakes in tests.
    void SetPermissions(std::unique_ptr<TPermissions> permissions) { FPermissions = std::move(permissions); }
    // Hands one record to the framed client; tests override it to see the bytes.
    virtual bool SendRecordBytes(const QByteArray& bytes);
    // The secure handshake's first step, run on a connection when HandShake is set; the handshake fills it.
    virtual void InitiateHandShake();
    // Raises the agent event when a sink is assigned; the sink's exceptions reach the caller.
    void RaiseAgentEvent(TICDAgentEventCode event);
    bool DebugOn() const { return bool(FOnDebugEvent); }

    // The agent's one object of a record class, made on first use and kept for the agent's life. A record
    // type that shares its class with another names itself, so that each raises an object of its own.
    template <class T> T& RecordObject(uint16_t recordType = 0);
    // The row of a configuration record of fixed form: its layout reads the record (header included) into
    // the agent's one object of class T, which is raised as EventObject with aeConfiguration and the
    // record's event type; a record with another status than 2 is skipped.
    template <class T>
    TRecordRow ConfigurationRow(uint16_t type, int32_t eventType, QString handlerName = {});
    void Debug(const QString& text);
    void Error(const QString& text);

private:
    friend struct TICDAgentConfiguration; // the configuration records' rows and handlers
    void BuildRecordTable();
    void BuildConfigurationRows();
    void ServerHelloEvent(TRecordContext& record);
    void IICDProcessKeyExchangeCompletedEvent(TRecordContext& record);
    void ServerFinishEvent(TRecordContext& record);
    void HandshakeFailed(uint32_t invokeId, int32_t reason);
    // Whether a record of the server's is the one the handshake of this connection waits for; any other
    // fails it (158).
    bool HandshakeInTurn(THandshakeStep expected, uint32_t invokeId, const char* record);
    // Moves the handshake to the step; idle and failed wipe its secrets.
    void SetHandshakeStep(THandshakeStep step);
    // Gives the framed client and the crypto environment the agent's debug sink, or takes it back.
    void BindDebugSinks();
    void CallInformationEvent(TRecordContext& record, bool sibling);
    void IICDProcessDeviceCallSnapshotInfo(TRecordContext& record);
    void IICDProcessDeviceSnapshotInfo(TRecordContext& record);
    // Read or write right on the instance; false without permissions, so that nothing needing a permission is
    // seen before the permission information has come.
    bool InstanceVisible(const QString& elementRef, const QString& instanceRef) const;
    void IICDProcessLoginEvent(TRecordContext& record);
    void IICDProcessLogoutEvent(TRecordContext& record);
    void IICDProcessPasswordChangeEvent(TRecordContext& record);
    void IICDProcessPasswordExpiryEvent(TRecordContext& record);
    void IICDProcessConfirmationEvent(TRecordContext& record);
    void IICDProcessFailureEvent(TRecordContext& record);
    void IICDProcessReplyDataEvent(TRecordContext& record);
    void IICDProcessOnlineConfirmationEvent(TRecordContext& record);
    void IICDProcessAgentQueueInfoEvent(TRecordContext& record);
    void IICDProcessQueueInfoEvent(TRecordContext& record);
    void IICDProcessAgentInfoEvent(TRecordContext& record);
    void IICDProcessColleagueInfoEvent(TRecordContext& record);
    void IICDProcessColleagueQueueInfoEvent(TRecordContext& record);
    void IICDProcessAgentStatusEvent(TRecordContext& record);
    void IICDProcessNotReadyReasonCodeEvent(TRecordContext& record);
    void IICDProcessEchoReplyEvent(TRecordContext& record);
    void IICDProcessAgentForwardingInfoEvent(TRecordContext& record);
    void IICDProcessWallboardInfoEvent(TRecordContext& record);
    void IICDProcessRecordChangeEvent(TRecordContext& record);
    void FailoverEvent(TRecordContext& record);
    void IICDProcessUserTextMsgInfo(TRecordContext& record);
    void CheckOrigin(TRecordContext& record);
    void KeepAliveEvent(TRecordContext& record);
    void MarkerEvent(TRecordContext& record, TICDAgentEventCode agentEvent, int32_t eventType);
    void IICDProcessServerInformationEvent(TRecordContext& record);
    void LoadCryptoLibrary();
    bool LinkHasClient() const override { return bool(FClient); }
    bool LinkConnected() const override { return FConnected; }
    bool LinkLoggedIn() const override { return FLoggedIn; }
    bool LinkSendRecordBytes(const QByteArray& bytes) override { return SendRecordBytes(bytes); }
    bool IdleLoggedIn() const override { return FLoggedIn; }
    int32_t IdleSendActivity(int32_t& invokeId) override { return SendActivityRequest(invokeId); }
    bool IdleDebugOn() const override { return DebugOn(); }
    void IdleDebug(const QString& text) override { Debug(text); }
    void StateDebug(const QString& text) override { Debug(text); }

    TICDAgentEvent FOnICDAgentEvent;
    TDebugEvent FOnDebugEvent;
    TDebugEvent FOnErrorEvent;
    TWarningMessageNotify FOnWarningEvent;

    std::unique_ptr<TGenericIPClient> FClient;
    std::shared_ptr<TCryptoEnvironment> FCrypto;
    TRecordWalk FWalk;
    TICDRequestSender FSender{static_cast<IICDRecordLink&>(*this)};
    TICDDataPackets FDataPackets{FSender, static_cast<const TICDOperatorProperties&>(*this),
                                 static_cast<const TICDLinkProperties&>(*this)};
    // The request builders, by concern.
    std::unique_ptr<TICDCallControlRequests> FCallControl;
    std::unique_ptr<TICDDirectoryRequests> FDirectory;
    std::unique_ptr<TICDStateRequests> FState;
    // The login, logout and password change requests, and what their replies need of them.
    std::unique_ptr<TICDLoginExchange> FLogin;
    bool FHandShake = false;

    std::unique_ptr<TICDIdleTimer> FIdle;

    // The handshake of the present connection and its secrets.
    std::unique_ptr<TICDHandshake> FSecure;

    // The call of the last call information record, with its packets while it is being handled.
    TICDAgentCallRecord FCall;

    // One reused object per received record class (and record type, where a type asks for its own).
    TICDRecordObjects FRecordObjects;
    std::unique_ptr<TPermissions> FPermissions;
};

template <class TRec> int32_t TICDAgent::SendRequest(uint16_t type, TRec& record, int32_t& invokeId) {
    return FSender.SendRequest(type, record, invokeId);
}

template <class TRec> int32_t TICDAgent::SendNumberedRequest(uint16_t type, TRec& record, int32_t& invokeId) {
    return FSender.SendNumberedRequest(type, record, invokeId);
}

template <class T> T& TICDAgent::RecordObject(uint16_t recordType) {
    return FRecordObjects.Get<T>(recordType);
}

template <class T>
TRecordRow TICDAgent::ConfigurationRow(uint16_t type, int32_t eventType, QString handlerName) {
    T& object = RecordObject<T>();
    return RecordRow<T>(
        type, 2,
        [this, &object, eventType](TRecordContext& record) {
            ReadRecord(record, object);
            FInvokeIdentifier = int32_t(record.Header.InvokeId);
            FEventType = eventType;
            FEventObject = &object;
            RaiseAgentEvent(aeConfiguration);
        },
        {}, std::move(handlerName));
}
