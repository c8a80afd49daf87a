/*
 * Holds the rules for page messages and their replies: whether a page is urgent or has content,
 * and which texts a reply shows. The texts are chosen from ReplyType by exact, case-sensitive
 * comparison, and an unknown type gives an empty text. HasResponse builds on GetResponseText, so a
 * change there also changes what counts as a response.
 */
#include "session/calls/XMLMsgPage.h"

#include "core/StringConstants.h"

void TXMLMsgPage::SetLine1(const QString& text) {
    FLine1 = text;
    // Decided anew on each call, so an ordinary line set later takes the urgency back; FLine1
    // keeps its spaces.
    FUrgent = text.trimmed() == strURGENT_TEXT;
}

// Priority, timeout and message reference do not count as content, but a line of spaces does.
bool TXMLMsgPage::HasContent() const {
    return !FLine1.isEmpty() || !Line2.isEmpty() || !Line3.isEmpty() || !Line4.isEmpty() ||
           !ClientData.isEmpty();
}

void TXMLMsgResponse::Clear() {
    ReplyText.clear();
    OriginalSender.clear();
    ReasonText.clear();
    SenderName.clear();
    SenderExtn.clear();
    ReplyType.clear();
    ReplyExtn.clear();
    // -1 marks that no transaction is set, matching the field's initial value.
    TransactionRef = -1;
    PageError = false;
}

void TXMLMsgResponse::GetResponseText(QString& text) const {
    if (ReplyType == QLatin1String("NOW"))
        text = strTAKE_CALL_NOW_TEXT;
    else if (ReplyType == QLatin1String("CAMPON"))
        text = strQUEUE_CALL_NOW_TEXT;
    else if (ReplyType == QLatin1String("VMAIL"))
        text = strSEND_TO_VMAIL_TEXT;
    else if (ReplyType == QLatin1String("TIMEOUT"))
        text = strPAGE_TIMEOUT_TEXT;
    else if (ReplyType == QLatin1String("DISMISS"))
        text = strPAGE_DISMISSED_TEXT;
    else if (ReplyType == QLatin1String("RETRACT"))
        text = strPAGE_RECLAIMED_TEXT;
    else if (ReplyType == QLatin1String("TEXT"))
        text = ReplyText;
    else
        text.clear();
}

void TXMLMsgResponse::GetStatusText(QString& text) const {
    // The three call choices share one status here, while GetResponseText tells them apart.
    if (ReplyType == QLatin1String("TEXT") || IsCallResponse())
        text = strPAGE_RESPONSE_TEXT;
    else if (ReplyType == QLatin1String("DISMISS"))
        text = strPAGE_DISMISSED_TEXT;
    else if (ReplyType == QLatin1String("TIMEOUT"))
        text = strPAGE_TIMEOUT_TEXT;
    else if (ReplyType == QLatin1String("RETRACT"))
        text = strPAGE_RECLAIMED_TEXT;
    else if (ReplyType == QLatin1String("FAIL"))
        text = strPAGE_ERROR_TEXT;
    else
        text.clear();
}

bool TXMLMsgResponse::HasResponse() const {
    if (PageError) return false;
    QString text;
    // "FAIL" has no response text, and neither has "TEXT" with an empty reply, so both count as no
    // response even without PageError.
    GetResponseText(text);
    return !text.isEmpty();
}

bool TXMLMsgResponse::IsCallResponse() const {
    return ReplyType == QLatin1String("NOW") || ReplyType == QLatin1String("CAMPON") ||
           ReplyType == QLatin1String("VMAIL");
}
