#pragma once
// The page (whisper) message attached to a call, and the response to a page that comes back with a
// recalled call. The call-handling procedures fill both from the call's data packets.

#include "core/Object.h"

#include <QString>

#include <cstdint>

class TXMLMsgPage : public TObject {
public:
    QString ClientData;
    QString MessageRef;
    const QString& Line1() const { return FLine1; }
    // Also decides Urgent: the line, trimmed, is the urgent text ("URGENT").
    void SetLine1(const QString& text);
    QString Line2, Line3, Line4;
    int32_t Priority = -1;
    int32_t Timeout = -1;
    bool Urgent() const { return FUrgent; }

    // Any line or the client data is not empty.
    bool HasContent() const;

private:
    QString FLine1;
    bool FUrgent = false;
};

class TXMLMsgResponse : public TXMLMsgPage {
public:
    TXMLMsgResponse() { Clear(); }

    QString ReplyText;
    QString OriginalSender;
    QString ReasonText;
    QString SenderName;
    QString SenderExtn;
    QString ReplyType; // "NOW", "CAMPON", "VMAIL", "TEXT", "TIMEOUT", "DISMISS", "RETRACT", "FAIL"
    int32_t TransactionRef = -1;
    QString ReplyExtn;
    bool PageError = false;

    // Empties the response's own fields; the page fields stay.
    void Clear();
    // What the operator is asked to do ("Take call now"), the reply text for "TEXT"; else empty.
    void GetResponseText(QString& text) const;
    // The status shown for the reply kind ("Page Response", "Page Timeout"); else empty.
    void GetStatusText(QString& text) const;
    // Not an error and there is a response text.
    bool HasResponse() const;
    // The responder chose what happens to the call.
    bool IsCallResponse() const;
};
