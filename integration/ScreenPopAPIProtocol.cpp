/*
 * Implements the message layer of a screen-pop client API: framing, XML bodies, and the rules that
 * decide whether a request is well formed and which permission it falls under. An incoming buffer
 * is split by SPAPIDecodeMessage into header and body, SPAPIReadRequest turns the body into plain
 * values, and SPAPICheckRequest judges those values against the message type. Outgoing bodies are
 * assembled in a TSPAPIXMLInterface and framed by SPAPIEncodeMessage. The steps do not call one
 * another, so the caller sequences them; the only mutable state kept between calls is the document
 * inside each TSPAPIXMLInterface.
 */
#include "integration/ScreenPopAPIProtocol.h"

#include "cti/CTIMessageHeader.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <sstream>

// A code without a case, 15 among them, yields a null string, which lets a caller tell "no text"
// from a real message.
QString SPAPIFailureText(int32_t code) {
    switch (code) {
    case 1:
        return QStringLiteral("Invalid client session or client is not registered");
    case 2:
        return QStringLiteral("Invalid DDI Number");
    case 3:
        return QStringLiteral("Invalid Call ID Number");
    case 4:
        return QStringLiteral("Insufficient privileges for request");
    case 5:
        return QStringLiteral("Invalid Transfer Type specified");
    case 6:
        return QStringLiteral("Invalid Digit to generate tone for");
    case 7:
        return QStringLiteral("Invalid Data Packet Label specified");
    case 8:
        return QStringLiteral("Invalid Data Packet Data specified");
    case 9:
        return QStringLiteral("Invalid recipient reference specified");
    case 10:
        return QStringLiteral("Invalid recipient type specified");
    case 11:
        return QStringLiteral("Insufficient message text specified");
    case 12:
        return QStringLiteral("Invalid completion code specified");
    case 13:
        return QStringLiteral("Invalid device state specified");
    case 14:
        return QStringLiteral("Invalid user state specified");
    case 16:
        return QStringLiteral("Invalid queue state specified");
    case 17:
        return QStringLiteral("Invalid focus request specified");
    case 18:
        return QStringLiteral("Connection error with Keldry CT Server");
    case 19:
        return QStringLiteral("Host user is not logged in, Session Inactive");
    case 20:
        return QStringLiteral("Host Device is out of service, Session Suspended");
    case 21:
        return QStringLiteral("The Keldry CT Server returned a failure message");
    case 22:
        return QStringLiteral("Client is already registered with host");
    default:
        return {};
    }
}

// The name is matched without regard to case. Each mask has one bit per permission: 0x4001 sets
// bits 0 and 14, 0x0800 bit 11 alone, 0x7FFF bits 0 to 14. Zero is reserved for an unrecognised
// name, because SPAPIIsKnownApplication tests for exactly that.
TSPAPIPermissions SPAPIPermissionsForApplication(const QString& application) {
    if (application.compare(QLatin1String("C2D"), Qt::CaseInsensitive) == 0) return 0x4001;
    if (application.compare(QLatin1String("DSKMAN"), Qt::CaseInsensitive) == 0) return 0x0800;
    if (application.compare(QLatin1String("SCREENPOP"), Qt::CaseInsensitive) == 0) return 0x7FFF;
    return 0;
}

namespace {

// A row does not store its event type; its position in the table stands for it.
struct TSPAPIEventRow {
    const char* Name;
    TSPAPIPermissions Needs;
};

constexpr TSPAPIPermissions SpapiHostNeeds =
    SPAPIPermissionBit(pmSetDevice) | SPAPIPermissionBit(pmSetUser) | SPAPIPermissionBit(pmSetQueue);
constexpr TSPAPIPermissions SpapiColleagueNeeds = SpapiHostNeeds | SPAPIPermissionBit(pmMessaging);
// Bits 0 to 8 written as a literal, so unlike the masks above it does not follow the enumerators
// if their order changes.
constexpr TSPAPIPermissions SpapiCallNeeds = 0x01FF; // pmMakeCall to pmModifyCallData

// Types 100 to 114 in order.
constexpr TSPAPIEventRow SpapiEventRows[] = {
    {"HostLoginStatus", SpapiHostNeeds},
    {"ClientStatus", SPAPIPermissionBit(pmSetUser)},
    {"ClientQueue", SPAPIPermissionBit(pmSetQueue)},
    {"UnavailableReasonCode", SPAPIPermissionBit(pmSetUser)},
    {"SystemQueue", SPAPIPermissionBit(pmSetQueue)},
    {"ColleagueInfo", SpapiColleagueNeeds},
    {"ColleagueQueueInfo", SpapiColleagueNeeds},
    {"DeviceState", SPAPIPermissionBit(pmSetDevice)},
    {"CallInfo", SpapiCallNeeds},
    {"Message", SPAPIPermissionBit(pmMessaging)},
    {"CallCompletionCode", SPAPIPermissionBit(pmSetUser)},
    {"DeviceCallState", SPAPIPermissionBit(pmSetDevice)},
    {"HostPermissions", SpapiHostNeeds},
    {"OtherDeviceState", SPAPIPermissionBit(pmSetDevice)},
    {"NewConnection", 0},
};

// The offset from the first type is the row index: type 108 gives 108 - 100 = 8, the CallInfo row.
// The caller must pass a type from 100 to 114, and a new type needs its row at the matching
// position or the later names and masks shift.
const TSPAPIEventRow& SpapiEventRow(TSPAPIEventType type) {
    return SpapiEventRows[type - spevHostLoginStatus];
}

} // namespace

const char* SPAPIEventName(TSPAPIEventType type) {
    return SpapiEventRow(type).Name;
}

TSPAPIPermissions SPAPIEventNeeds(TSPAPIEventType type) {
    return SpapiEventRow(type).Needs;
}

// Rests on recognised applications having at least one permission bit; one added with an empty
// mask would count as unknown.
bool SPAPIIsKnownApplication(const QString& application) {
    return SPAPIPermissionsForApplication(application) != 0;
}

// The same 8-byte header and UTF-16LE body as the CTI server link's messages, with signed fields.
QByteArray SPAPIEncodeMessage(const TSPAPIMsgHeader& header, const QString& body) {
    // The casts keep the bit pattern, so a negative value survives the trip: an InvokeID of -1
    // travels as 0xFFFFFFFF and SPAPIDecodeMessage casts it back to -1.
    return CTIEncodeMessage({uint16_t(header.MsgType), uint16_t(header.MsgKind), uint32_t(header.InvokeID)},
                            body);
}

// On failure the result is false, the body is empty and the header keeps whatever the caller had
// in it, so the header may be read only after true.
bool SPAPIDecodeMessage(const char* data, uint32_t size, TSPAPIMsgHeader& header, QString& body) {
    body.clear();
    TXMLMsgHeader wire;
    if (!CTIDecodeHeader(data, size, wire)) return false;
    header.MsgType = int16_t(wire.EventType);
    header.MsgKind = int16_t(wire.EventSubType);
    header.InvokeID = int32_t(wire.TransNo);
    // Takes the whole buffer again, header included, not a pointer moved past the header.
    body = CTIDecodeXML(data, size);
    return true;
}

namespace {

const char* const RootName = "ScreenPopAPI";

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Used by the methods that write: the root element is created on first need. A root that was
// loaded from text is kept whatever its name, so additions go under it.
pugi::xml_node Root(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    if (!root) root = doc.append_child(RootName);
    return root;
}

// Used by the methods that read, so it never creates a root. Only direct children of the root are
// searched and the first match wins; an empty document or a missing name gives a null node, which
// tests as false.
pugi::xml_node Child(const pugi::xml_document& doc, const QString& name) {
    const pugi::xml_node root = doc.document_element();
    if (!root) return {};
    return root.child(Utf8(name).c_str());
}

} // namespace

TSPAPIXMLInterface::TSPAPIXMLInterface() : FDocument(std::make_unique<pugi::xml_document>()) {}
// Defaulted here because destroying the held document needs the complete pugi::xml_document type,
// which this file includes.
TSPAPIXMLInterface::~TSPAPIXMLInterface() = default;

QString TSPAPIXMLInterface::XMLString() const {
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, and the XML declaration is left out, so the
    // result starts directly with the content.
    FDocument->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

void TSPAPIXMLInterface::SetXMLString(const QString& text) {
    FDocument->reset();
    const QByteArray utf8 = text.toUtf8();
    // The parser works on its own copy, so the local UTF-8 buffer may go away afterwards. After a
    // parse error pugixml keeps the part of the tree it had read; the reset drops it, so malformed
    // text reads as an empty document and not as half a request.
    if (!FDocument->load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8))
        FDocument->reset();
}

void TSPAPIXMLInterface::Clear() {
    FDocument->reset();
}

// The default stands for a missing element only. An element that is present but empty returns an
// empty string, a difference SPAPICheckRequest relies on for CFWD.
QString TSPAPIXMLInterface::GetString(const QString& name, const QString& defaultValue) const {
    const pugi::xml_node child = Child(*FDocument, name);
    if (!child) return defaultValue;
    return QString::fromUtf8(child.text().get());
}

int32_t TSPAPIXMLInterface::GetInteger(const QString& name, int32_t defaultValue) const {
    const pugi::xml_node child = Child(*FDocument, name);
    if (!child) return defaultValue;
    bool ok = false;
    // Surrounding blanks are accepted, but the rest must be a decimal number that fits 32 bits: "
    // 42 " gives 42, while "0x10", "12a", an empty element and 9999999999 give the default.
    // Callers therefore cannot tell a bad number from a missing one.
    const int32_t value = QString::fromUtf8(child.text().get()).trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TSPAPIXMLInterface::HasElement(const QString& name) const {
    return bool(Child(*FDocument, name));
}

// Appends without looking for an existing element of that name; after two calls with one name both
// are written out, but GetString and GetInteger see the first. Markup characters in the text are
// escaped on saving.
void TSPAPIXMLInterface::AddElement(const QString& name, const QString& text) {
    pugi::xml_node child = Root(*FDocument).append_child(Utf8(name).c_str());
    child.text().set(Utf8(text).c_str());
}

void TSPAPIXMLInterface::SetRootAttribute(const QString& name, const QString& value) {
    pugi::xml_node root = Root(*FDocument);
    const std::string key = Utf8(name);
    // An existing attribute is reused, so setting a name twice replaces the value; a repeated
    // attribute would make the XML ill-formed.
    pugi::xml_attribute attr = root.attribute(key.c_str());
    if (!attr) attr = root.append_attribute(key.c_str());
    attr.set_value(Utf8(value).c_str());
}

// Packets share one DataPackets container, created by the first call. A repeated label adds
// another packet and does not replace the earlier one.
void TSPAPIXMLInterface::AddDataPacket(const QString& label, const QString& data) {
    pugi::xml_node root = Root(*FDocument);
    pugi::xml_node packets = root.child("DataPackets");
    if (!packets) packets = root.append_child("DataPackets");
    pugi::xml_node packet = packets.append_child("DataPacket");
    packet.append_child("Label").text().set(Utf8(label).c_str());
    packet.append_child("Data").text().set(Utf8(data).c_str());
}

// Follows the same container pattern as AddDataPacket, with the four rights written as the words
// TRUE or FALSE.
void TSPAPIXMLInterface::AddPermission(const QString& code, const QString& description, bool create, bool del,
                                       bool read, bool write) {
    pugi::xml_node root = Root(*FDocument);
    pugi::xml_node list = root.child("Permissions");
    if (!list) list = root.append_child("Permissions");
    pugi::xml_node p = list.append_child("Permission");
    const auto flag = [](bool b) { return b ? "TRUE" : "FALSE"; };
    p.append_child("Code").text().set(Utf8(code).c_str());
    p.append_child("Description").text().set(Utf8(description).c_str());
    p.append_child("Create").text().set(flag(create));
    p.append_child("Delete").text().set(flag(del));
    p.append_child("Read").text().set(flag(read));
    p.append_child("Write").text().set(flag(write));
}

// Reads the full set of fields whatever the message type, leaving it to SPAPICheckRequest to
// decide which ones matter. The passed interface serves as scratch space: its former content is
// lost and it comes back empty. A body that fails to parse yields the defaults throughout.
TSPAPIRequestValues SPAPIReadRequest(TSPAPIXMLInterface& xml, const QString& body) {
    xml.SetXMLString(body);
    TSPAPIRequestValues v;
    const auto s = [&xml](const char* name, const QString& def = {}) {
        return xml.GetString(QString::fromLatin1(name), def);
    };
    v.Destination = s("Destination");
    v.AuthCode = s("AuthCode");
    v.AccountCode = s("AccountCode");
    v.TransferType = s("TransferType");
    v.Digit = s("Digit");
    v.Label = s("Label");
    v.Data = s("Data");
    v.MessageType = s("MessageType", QStringLiteral("NORMAL"));
    v.RecipientRef = s("RecipientRef");
    v.RecipientType = s("RecipientType");
    v.MessageText = s("MessageText");
    v.Code1 = s("Code1");
    v.Code2 = s("Code2");
    v.Code3 = s("Code3");
    v.Scope = s("Scope", QStringLiteral("NONE"));
    v.State = s("State");
    v.Reason = s("Reason");
    v.Queue = s("Queue");
    v.QueueID = s("QueueID");
    v.AlwaysOnTop = s("AlwaysOnTop");
    v.Minimized = s("Minimized");
    v.DND = s("DND");
    // The default is a marker for "no CFWD element", since an empty element is a different request
    // from a missing one.
    v.CFWD = s("CFWD", QStringLiteral("CFWD"));
    v.MWI = s("MWI");
    // -1 marks a missing or unreadable call ID, so a client that sends -1 literally is treated as
    // having sent none.
    v.CallID = xml.GetInteger(QStringLiteral("CallID"), -1);
    v.SecondaryCallID = xml.GetInteger(QStringLiteral("SecondaryCallID"), -1);
    // The values are copies, so they outlive the document, and the caller can build its next body
    // from an empty one.
    xml.Clear();
    return v;
}

namespace {

bool OnOffOrEmpty(const QString& value) {
    return value.isEmpty() || SPAPIIsKeyword(value, "ON") || SPAPIIsKeyword(value, "OFF");
}

} // namespace

// Checks stop at the first failure, so their order decides which code is reported when several
// fields are wrong. Only the form of the request is judged, not permissions or whether a call
// exists. Message types without a case, registration included, pass with spfNone.
TSPAPIFailureCode SPAPICheckRequest(int16_t msgType, const TSPAPIRequestValues& v) {
    switch (msgType) {
    case SPAPI_MAKECALL:
    case SPAPI_HYBRIDCALL:
        return v.Destination.isEmpty() ? spfInvalidDDI : spfNone;
    case SPAPI_ANSWERCALL:
    case SPAPI_CLEARCALL:
    case SPAPI_HOLDCALL:
    case SPAPI_RETRIEVECALL:
    case SPAPI_RECORDCALL:
        return v.CallID == -1 ? spfInvalidCallID : spfNone;
    case SPAPI_TRANSFERCALL:
        if (!SPAPIIsKeyword(v.TransferType, "BLIND") && !SPAPIIsKeyword(v.TransferType, "CONSULT") &&
            !SPAPIIsKeyword(v.TransferType, "DIRECT") && !SPAPIIsKeyword(v.TransferType, "CONFERENCE"))
            return spfInvalidTransferType;
        if (v.CallID == -1) return spfInvalidCallID;
        // Only DIRECT needs the second call ID. DIRECT with CallID 5 and SecondaryCallID -1 fails
        // here, whereas BLIND with the same IDs goes on to the destination check.
        if (SPAPIIsKeyword(v.TransferType, "DIRECT") && v.SecondaryCallID == -1) return spfInvalidCallID;
        return v.Destination.isEmpty() ? spfInvalidDDI : spfNone;
    case SPAPI_GENERATETONE:
        if (v.CallID == -1) return spfInvalidCallID;
        return v.Digit.isEmpty() ? spfInvalidDigit : spfNone;
    case SPAPI_AMENDCALLDATA:
        if (v.CallID == -1) return spfInvalidCallID;
        if (v.Label.isEmpty()) return spfInvalidLabel;
        return v.Data.isEmpty() ? spfInvalidData : spfNone;
    case SPAPI_DELETECALLDATA:
        if (v.CallID == -1) return spfInvalidCallID;
        return v.Label.isEmpty() ? spfInvalidLabel : spfNone;
    case SPAPI_SETDEVICESTATE:
        // At least one of the three settings must be given. A body holding just an empty CFWD
        // element passes, because its value "" differs from the marker "CFWD"; a body with none of
        // the three is refused.
        if (v.DND.isEmpty() && v.CFWD == QLatin1String("CFWD") && v.MWI.isEmpty())
            return spfInvalidDeviceState;
        if (!OnOffOrEmpty(v.DND) || !OnOffOrEmpty(v.MWI)) return spfInvalidDeviceState;
        return spfNone;
    case SPAPI_SENDMESSAGE:
        if (!SPAPIIsKeyword(v.RecipientType, "SYSTEM") && !SPAPIIsKeyword(v.RecipientType, "QUEUE") &&
            !SPAPIIsKeyword(v.RecipientType, "AGENT"))
            return spfInvalidRecipientType;
        // SYSTEM messages need no recipient reference; QUEUE and AGENT must name one.
        if (v.RecipientRef.isEmpty() && !SPAPIIsKeyword(v.RecipientType, "SYSTEM"))
            return spfInvalidRecipientRef;
        return v.MessageText.isEmpty() ? spfInsufficientMessageText : spfNone;
    case SPAPI_SENDCOMPLETIONCODE:
        return v.Code1.isEmpty() && v.Code2.isEmpty() && v.Code3.isEmpty() ? spfInvalidCompletionCode
                                                                           : spfNone;
    case SPAPI_SETUSERSTATE:
        return SPAPIIsKeyword(v.State, "AVAILABLE") || SPAPIIsKeyword(v.State, "UNAVAILABLE") ||
                       SPAPIIsKeyword(v.State, "WORKREADY")
                   ? spfNone
                   : spfInvalidUserState;
    case SPAPI_SETQUEUESTATE:
        if (v.State.isEmpty() || v.Queue.isEmpty()) return spfInvalidQueueState;
        return SPAPIIsKeyword(v.State, "UNAVAILABLE") || SPAPIIsKeyword(v.State, "AVAILABLE")
                   ? spfNone
                   : spfInvalidQueueState;
    case SPAPI_SETFOCUS:
        return v.AlwaysOnTop.isEmpty() || v.Minimized.isEmpty() ? spfInvalidFocusRequest : spfNone;
    case SPAPI_ACCEPTQUEUECALL:
        // A missing queue ID is reported with the same code as a missing call ID.
        return v.CallID == -1 || v.QueueID.isEmpty() ? spfInvalidCallID : spfNone;
    case SPAPI_CONFERENCECALL:
        return v.CallID == -1 || v.SecondaryCallID == -1 ? spfInvalidCallID : spfNone;
    default:
        return spfNone;
    }
}

// Writes permission only when it returns true. False means that no permission is mapped to the
// type, so the caller must test the result before using the output.
bool SPAPIRequestPermission(int16_t msgType, TSPAPIPermission& permission) {
    switch (msgType) {
    case SPAPI_MAKECALL:
        permission = pmMakeCall;
        return true;
    case SPAPI_ANSWERCALL:
        permission = pmAnswerCall;
        return true;
    case SPAPI_CLEARCALL:
        permission = pmClearCall;
        return true;
    case SPAPI_HOLDCALL:
        permission = pmHoldCall;
        return true;
    case SPAPI_RETRIEVECALL:
        permission = pmRetrieveCall;
        return true;
    case SPAPI_TRANSFERCALL:
        permission = pmTransferCall;
        return true;
    case SPAPI_RECORDCALL:
        permission = pmRecordCall;
        return true;
    case SPAPI_GENERATETONE:
        permission = pmGenTone;
        return true;
    case SPAPI_AMENDCALLDATA:
    case SPAPI_DELETECALLDATA:
        permission = pmModifyCallData;
        return true;
    case SPAPI_SETDEVICESTATE:
        permission = pmSetDevice;
        return true;
    case SPAPI_SENDMESSAGE:
        permission = pmMessaging;
        return true;
    case SPAPI_SENDCOMPLETIONCODE:
        permission = pmAnswerCall;
        return true;
    case SPAPI_SETUSERSTATE:
        permission = pmSetUser;
        return true;
    case SPAPI_SETQUEUESTATE:
        permission = pmSetQueue;
        return true;
    case SPAPI_SETFOCUS:
        permission = pmSetFocus;
        return true;
    case SPAPI_HYBRIDCALL:
        permission = pmHybridCall;
        return true;
    case SPAPI_ACCEPTQUEUECALL:
        permission = pmAnswerCall;
        return true;
    case SPAPI_CONFERENCECALL:
        permission = pmTransferCall;
        return true;
    default:
        return false;
    }
}

bool SPAPIRequestNeedsDevice(int16_t msgType) {
    // The range test relies on the call requests from MakeCall to GenerateTone having consecutive
    // numbers; the three later call requests lie outside that run and are named singly.
    return (msgType >= SPAPI_MAKECALL && msgType <= SPAPI_GENERATETONE) || msgType == SPAPI_HYBRIDCALL ||
           msgType == SPAPI_ACCEPTQUEUECALL || msgType == SPAPI_CONFERENCECALL;
}

QString SPAPIRequestName(int16_t msgType) {
    // Indexed by distance from SPAPI_REGISTRATION, so the order must follow the message numbers:
    // an offset of 8 gives GenerateTone. A request type added after ConferenceCall needs both a
    // name here and a new upper bound in the check below.
    static const char* const names[] = {
        "Registration",   "MakeCall",       "AnswerCall",  "ClearCall",          "HoldCall",
        "RetrieveCall",   "TransferCall",   "RecordCall",  "GenerateTone",       "AmendCallData",
        "DeleteCallData", "SetDeviceState", "SendMessage", "SendCompletionCode", "SetUserState",
        "SetQueueState",  "SetFocus",       "HybridCall",  "AcceptQueueCall",    "ConferenceCall"};
    if (msgType < SPAPI_REGISTRATION || msgType > SPAPI_CONFERENCECALL) return {};
    return QString::fromLatin1(names[msgType - SPAPI_REGISTRATION]);
}

// Returns a copy in which the content of AuthCode and AccountCode elements is replaced. It works
// on text instead of parsed XML, so malformed bodies are covered too.
QString SPAPIMaskBody(const QString& body) {
    // Group 1 is the start tag with any attributes and group 5 the end tag; \2 requires the end
    // tag to carry the same name. The lazy content match stops at the nearest such end tag, and
    // the dot option lets it span line breaks.
    static const QRegularExpression element(
        QStringLiteral("(<(AuthCode|AccountCode)(\\s[^>]*)?>)(.*?)(</\\2\\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString masked = body;
    // The expression engine refuses a text with a lone surrogate outright and would leave the codes in it:
    // the log's copy takes the replacement character for each.
    for (qsizetype i = 0; i < masked.size(); ++i) {
        const QChar c = masked.at(i);
        // A proper pair is stepped over as a whole, so characters outside the basic plane stay
        // intact and only unpaired halves are replaced. Each replacement is one unit for one, so
        // the length and the index remain valid.
        if (c.isHighSurrogate() && i + 1 < masked.size() && masked.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            masked[i] = QChar::ReplacementCharacter;
        }
    }
    // Keeps both tags and swaps the content for a fixed marker: <AuthCode>1234</AuthCode> becomes
    // <AuthCode>--removed--</AuthCode>, which does not show how long the code was.
    masked.replace(element, QStringLiteral("\\1--removed--\\5"));
    // An element left open (a malformed body) hides everything after its start tag.
    static const QRegularExpression open(
        QStringLiteral("<(AuthCode|AccountCode)(\\s[^>]*)?>(?!--removed--<)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = open.match(masked);
    // One match is enough, since everything after it is dropped: a body ending in <AuthCode>12
    // becomes <AuthCode>--removed--.
    if (m.hasMatch()) masked = masked.left(m.capturedEnd()) + QStringLiteral("--removed--");
    return masked;
}
