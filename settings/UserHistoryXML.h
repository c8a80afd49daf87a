#pragma once
// The History document in which the call history is stored, on the CT server and in the local file:
// "History" holds one "CallHistory" per owner (the console writes one and reads the first), which holds
// one "Call" per entry, newest first.

#include "core/CommonXMLU.h"

#include <cstdint>
#include <memory>

// One entry. Text attributes read empty when absent; an integer or Boolean attribute that does not
// convert (absent ones among them) raises EXMLError.
class TXMLCallType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString ExtNumber() { return GetAttribute(QStringLiteral("ExtNumber")); }
    void SetExtNumber(const QString& value) { SetAttribute(QStringLiteral("ExtNumber"), value); }
    int32_t CallType() { return ReadInteger(QStringLiteral("CallType")); }
    void SetCallType(int32_t value) { SetAttribute(QStringLiteral("CallType"), QString::number(value)); }
    bool InternalCall();
    void SetInternalCall(bool value) {
        SetAttribute(QStringLiteral("InternalCall"),
                     value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    QString ContactRef() { return GetAttribute(QStringLiteral("ContactRef")); }
    void SetContactRef(const QString& value) { SetAttribute(QStringLiteral("ContactRef"), value); }
    QString ContactFirstName() { return GetAttribute(QStringLiteral("ContactFirstName")); }
    void SetContactFirstName(const QString& value) {
        SetAttribute(QStringLiteral("ContactFirstName"), value);
    }
    QString ContactLastName() { return GetAttribute(QStringLiteral("ContactLastName")); }
    void SetContactLastName(const QString& value) { SetAttribute(QStringLiteral("ContactLastName"), value); }
    QString ContactCompany() { return GetAttribute(QStringLiteral("ContactCompany")); }
    void SetContactCompany(const QString& value) { SetAttribute(QStringLiteral("ContactCompany"), value); }
    QString ContactRRG() { return GetAttribute(QStringLiteral("ContactRRG")); }
    void SetContactRRG(const QString& value) { SetAttribute(QStringLiteral("ContactRRG"), value); }
    QString RoutingTag() { return GetAttribute(QStringLiteral("RoutingTag")); }
    void SetRoutingTag(const QString& value) { SetAttribute(QStringLiteral("RoutingTag"), value); }
    QString StartTime() { return GetAttribute(QStringLiteral("StartTime")); }
    void SetStartTime(const QString& value) { SetAttribute(QStringLiteral("StartTime"), value); }
    QString StartDate() { return GetAttribute(QStringLiteral("StartDate")); }
    void SetStartDate(const QString& value) { SetAttribute(QStringLiteral("StartDate"), value); }
    QString EndTime() { return GetAttribute(QStringLiteral("EndTime")); }
    void SetEndTime(const QString& value) { SetAttribute(QStringLiteral("EndTime"), value); }
    QString EndDate() { return GetAttribute(QStringLiteral("EndDate")); }
    void SetEndDate(const QString& value) { SetAttribute(QStringLiteral("EndDate"), value); }
    int32_t Occurrences() { return ReadInteger(QStringLiteral("Occurrences")); }
    void SetOccurrences(int32_t value) {
        SetAttribute(QStringLiteral("Occurrences"), QString::number(value));
    }
    int32_t TransferType() { return ReadInteger(QStringLiteral("TransferType")); }
    void SetTransferType(int32_t value) {
        SetAttribute(QStringLiteral("TransferType"), QString::number(value));
    }
    int32_t Ended() { return ReadInteger(QStringLiteral("Ended")); }
    void SetEnded(int32_t value) { SetAttribute(QStringLiteral("Ended"), QString::number(value)); }
    int32_t Answered() { return ReadInteger(QStringLiteral("Answered")); }
    void SetAnswered(int32_t value) { SetAttribute(QStringLiteral("Answered"), QString::number(value)); }

private:
    int32_t ReadInteger(const QString& name);
};

class TXMLCallHistoryType : public TXMLNodeCollection<TXMLCallType, TXMLNodeEx> {
public:
    TXMLCallHistoryType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Call")) {}
    // The owner's client reference.
    QString SourceRef() { return GetAttribute(QStringLiteral("SourceRef")); }
    void SetSourceRef(const QString& value) { SetAttribute(QStringLiteral("SourceRef"), value); }
};

class TXMLHistoryType : public TXMLNodeCollection<TXMLCallHistoryType, TXMLNodeEx> {
public:
    TXMLHistoryType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("CallHistory")) {}
    QString StructureVersion() { return GetAttribute(QStringLiteral("StructureVersion")); }
    void SetStructureVersion(const QString& value) {
        SetAttribute(QStringLiteral("StructureVersion"), value);
    }
    // The moment of the last write, in the machine's short date and time forms.
    QString LastRecordedDate() { return GetAttribute(QStringLiteral("LastRecordedDate")); }
    void SetLastRecordedDate(const QString& value) {
        SetAttribute(QStringLiteral("LastRecordedDate"), value);
    }
    QString LastRecordedTime() { return GetAttribute(QStringLiteral("LastRecordedTime")); }
    void SetLastRecordedTime(const QString& value) {
        SetAttribute(QStringLiteral("LastRecordedTime"), value);
    }
};

// The document and its bound root; the document lives while a holder keeps it.
struct THistoryDocument {
    std::shared_ptr<TXMLDocument> Document;
    TXMLHistoryType* Root = nullptr;
};

// Parses text / a file and binds its root. Throws EXMLError on text that does not parse (an empty text
// among it) or a root that is not "History".
THistoryDocument LoadHistoryXML(const QString& text);
THistoryDocument LoadHistoryXMLFile(const QString& fileName);
// A new document (version "1.0") with an empty "History".
THistoryDocument NewHistory();
