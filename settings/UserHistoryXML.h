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
    XML_TEXT(ExtNumber)
    XML_STRICT_INTEGER(CallType)
    XML_STRICT_BOOLEAN(InternalCall)
    XML_TEXT(ContactRef)
    XML_TEXT(ContactFirstName)
    XML_TEXT(ContactLastName)
    XML_TEXT(ContactCompany)
    XML_TEXT(ContactRRG)
    XML_TEXT(RoutingTag)
    XML_TEXT(StartTime)
    XML_TEXT(StartDate)
    XML_TEXT(EndTime)
    XML_TEXT(EndDate)
    XML_STRICT_INTEGER(Occurrences)
    XML_STRICT_INTEGER(TransferType)
    XML_STRICT_INTEGER(Ended)
    XML_STRICT_INTEGER(Answered)
};

class TXMLCallHistoryType : public TXMLNodeCollection<TXMLCallType, TXMLNodeEx> {
public:
    TXMLCallHistoryType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Call")) {}
    // The owner's client reference.
    XML_TEXT(SourceRef)
};

class TXMLHistoryType : public TXMLNodeCollection<TXMLCallHistoryType, TXMLNodeEx> {
public:
    TXMLHistoryType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("CallHistory")) {}
    XML_TEXT(StructureVersion)
    // The moment of the last write, in the machine's short date and time forms.
    XML_TEXT(LastRecordedDate)
    XML_TEXT(LastRecordedTime)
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
