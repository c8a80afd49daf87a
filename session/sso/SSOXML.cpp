/*
 * Turns profile text into a bound document and handles the parts of it that need more than plain
 * text access: the checked port number and new domain entries.
 */
#include "session/sso/SSOXML.h"

int32_t TXMLQuorvelSSOParametersType::Port() {
    const QString text = ChildText(QStringLiteral("Port")).trimmed();
    bool ok = false;
    // " 8443 " gives 8443 after trimming; "", "84a" and "3000000000", which exceeds 32 bits, leave
    // ok false and throw.
    const int32_t value = text.toInt(&ok);
    if (!ok) throw EXMLError("\"" + text + "\" is not a valid integer value");
    return value;
}

TXMLNode* TXMLDomainsType::AddDomain(const QString& text) {
    TXMLNode* item = Add();
    item->SetText(text);
    return item;
}

TXMLNode* TXMLDomainsType::InsertDomain(int index, const QString& text) {
    TXMLNode* item = Insert(index);
    item->SetText(text);
    return item;
}

TSSOProfileDocument LoadProfileFromText(const QString& text) {
    TSSOProfileDocument result;
    result.Document = std::make_unique<TXMLDocument>();
    result.Document->LoadFromXML(text);
    if (result.Document->IsEmpty()) throw EXMLError(QStringLiteral("The profile is empty"));
    result.Profile = result.Document->BindRoot<TXMLProfileType>(QStringLiteral("Profile"));
    return result;
}
