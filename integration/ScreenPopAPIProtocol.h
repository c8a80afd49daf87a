#pragma once
// The screen-pop API's wire format: the 8-byte message header, the XML bodies, the failure codes and
// the permission sets that an application name grants.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace pugi {
class xml_document;
}

struct TSPAPIMsgHeader {
    int16_t MsgType = 0;
    int16_t MsgKind = 0;
    int32_t InvokeID = 0;
};

constexpr int SPAPI_HEADER_SIZE = 8;
constexpr int16_t SPAPI_KIND_REQUEST = 1;
constexpr int16_t SPAPI_KIND_REPLY = 2;
constexpr int16_t SPAPI_KIND_EVENT = 4;

constexpr int16_t SPAPI_KEEPALIVE = 1;
constexpr int16_t SPAPI_FAILURE = 2;
constexpr int16_t SPAPI_REGISTRATION = 10;
constexpr int16_t SPAPI_MAKECALL = 11;
constexpr int16_t SPAPI_ANSWERCALL = 12;
constexpr int16_t SPAPI_CLEARCALL = 13;
constexpr int16_t SPAPI_HOLDCALL = 14;
constexpr int16_t SPAPI_RETRIEVECALL = 15;
constexpr int16_t SPAPI_TRANSFERCALL = 16;
constexpr int16_t SPAPI_RECORDCALL = 17;
constexpr int16_t SPAPI_GENERATETONE = 18;
constexpr int16_t SPAPI_AMENDCALLDATA = 19;
constexpr int16_t SPAPI_DELETECALLDATA = 20;
constexpr int16_t SPAPI_SETDEVICESTATE = 21;
constexpr int16_t SPAPI_SENDMESSAGE = 22;
constexpr int16_t SPAPI_SENDCOMPLETIONCODE = 23;
constexpr int16_t SPAPI_SETUSERSTATE = 24;
constexpr int16_t SPAPI_SETQUEUESTATE = 25;
constexpr int16_t SPAPI_SETFOCUS = 26;
constexpr int16_t SPAPI_HYBRIDCALL = 27;
constexpr int16_t SPAPI_ACCEPTQUEUECALL = 28;
constexpr int16_t SPAPI_CONFERENCECALL = 29;

// Failure codes of the Failure reply (15 is not used).
enum TSPAPIFailureCode : int32_t {
    spfNone = 0,
    spfInvalidSession = 1,
    spfInvalidDDI = 2,
    spfInvalidCallID = 3,
    spfInsufficientPrivileges = 4,
    spfInvalidTransferType = 5,
    spfInvalidDigit = 6,
    spfInvalidLabel = 7,
    spfInvalidData = 8,
    spfInvalidRecipientRef = 9,
    spfInvalidRecipientType = 10,
    spfInsufficientMessageText = 11,
    spfInvalidCompletionCode = 12,
    spfInvalidDeviceState = 13,
    spfInvalidUserState = 14,
    spfInvalidQueueState = 16,
    spfInvalidFocusRequest = 17,
    spfConnectionError = 18,
    spfSessionInactive = 19,
    spfSessionSuspended = 20,
    spfServerFailure = 21,
    spfAlreadyRegistered = 22,
};

QString SPAPIFailureText(int32_t code);

enum TSPAPIPermission : uint8_t {
    pmMakeCall,
    pmAnswerCall,
    pmClearCall,
    pmHoldCall,
    pmRetrieveCall,
    pmTransferCall,
    pmRecordCall,
    pmGenTone,
    pmModifyCallData,
    pmMessaging,
    pmSetDevice,
    pmSetUser,
    pmSetQueue,
    pmSetFocus,
    pmHybridCall,
};
using TSPAPIPermissions = uint16_t;

constexpr TSPAPIPermissions SPAPIPermissionBit(TSPAPIPermission p) {
    return TSPAPIPermissions(1u << p);
}
// The events (kind 4, invoke id 0), by message type.
enum TSPAPIEventType : int16_t {
    spevHostLoginStatus = 100,
    spevClientStatus = 101,
    spevClientQueue = 102,
    spevUnavailableReasonCode = 103,
    spevSystemQueue = 104,
    spevColleagueInfo = 105,
    spevColleagueQueueInfo = 106,
    spevDeviceState = 107,
    spevCallInfo = 108,
    spevMessage = 109,
    spevCallCompletionCode = 110,
    spevDeviceCallState = 111,
    spevHostPermissions = 112,
    spevOtherDeviceState = 113,
    spevNewConnection = 114,
};
// The event's name as its root attribute Event gives it.
const char* SPAPIEventName(TSPAPIEventType type);
// The permissions of which a client must hold at least one to receive the event; 0: none needed.
TSPAPIPermissions SPAPIEventNeeds(TSPAPIEventType type);

// The set an application name grants (case ignored); 0 for a name that is not one of the three.
TSPAPIPermissions SPAPIPermissionsForApplication(const QString& application);
// True for "C2D", "DSKMAN" and "SCREENPOP" (case ignored).
bool SPAPIIsKnownApplication(const QString& application);

// Keyword values compare without regard to case.
inline bool SPAPIIsKeyword(const QString& value, const char* keyword) {
    return value.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// Header plus body (UTF-16LE, no BOM, no terminator).
QByteArray SPAPIEncodeMessage(const TSPAPIMsgHeader& header, const QString& body);
// False when the payload is shorter than the header; the body drops an odd last byte.
bool SPAPIDecodeMessage(const char* data, uint32_t size, TSPAPIMsgHeader& header, QString& body);

// The one XML document through which bodies are read and written. Every operation leaves the document
// as it was when it fails.
class TSPAPIXMLInterface {
public:
    TSPAPIXMLInterface();
    ~TSPAPIXMLInterface();
    TSPAPIXMLInterface(const TSPAPIXMLInterface&) = delete;
    TSPAPIXMLInterface& operator=(const TSPAPIXMLInterface&) = delete;

    // The serialised document, without a declaration.
    QString XMLString() const;
    // Loads the text; a text that does not parse leaves the document empty.
    void SetXMLString(const QString& text);
    void Clear();
    QString GetString(const QString& name, const QString& defaultValue = {}) const;
    // Decimal integer; the default when absent, empty or not a number.
    int32_t GetInteger(const QString& name, int32_t defaultValue) const;
    // True when the root has a direct child of that name.
    bool HasElement(const QString& name) const;
    void AddElement(const QString& name, const QString& text);
    void SetRootAttribute(const QString& name, const QString& value);
    void AddDataPacket(const QString& label, const QString& data);
    void AddPermission(const QString& code, const QString& description, bool create, bool del, bool read,
                       bool write);

private:
    std::unique_ptr<pugi::xml_document> FDocument;
};

// The values of one request as its body gives them, with the defaults of the protocol.
struct TSPAPIRequestValues {
    QString Destination, AuthCode, AccountCode, TransferType, Digit, Label, Data, MessageType, RecipientRef,
        RecipientType, MessageText, Code1, Code2, Code3, Scope, State, Reason, Queue, QueueID, AlwaysOnTop,
        Minimized, DND, CFWD, MWI;
    int32_t CallID = -1;
    int32_t SecondaryCallID = -1;
};

// Reads the elements of a request of the given type from a body.
TSPAPIRequestValues SPAPIReadRequest(TSPAPIXMLInterface& xml, const QString& body);
// The element checks of a request type (11 to 29) in their order: the first failing code, or spfNone.
TSPAPIFailureCode SPAPICheckRequest(int16_t msgType, const TSPAPIRequestValues& values);
// The permission a request type needs; false for a type that is not a request (11 to 29).
bool SPAPIRequestPermission(int16_t msgType, TSPAPIPermission& permission);
// True for the request types that a suspended session refuses with failure 20.
bool SPAPIRequestNeedsDevice(int16_t msgType);
// Request type names ("MakeCall" ...), empty for other types.
QString SPAPIRequestName(int16_t msgType);
// A body as it may be logged: the text of every AuthCode and AccountCode element (any letter case)
// reads "--removed--".
QString SPAPIMaskBody(const QString& body);
