#include "settings/UserHistoryXML.h"

namespace {
const QString kHistory = QStringLiteral("History");

THistoryDocument Bind(std::shared_ptr<TXMLDocument> document) {
    THistoryDocument result;
    result.Root = document->BindRoot<TXMLHistoryType>(kHistory);
    result.Document = std::move(document);
    return result;
}
} // namespace

int32_t TXMLCallType::ReadInteger(const QString& name) {
    const QString text = GetAttribute(name);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) throw EXMLError("'" + text + "' is not a valid integer value for " + name);
    return value;
}

bool TXMLCallType::InternalCall() {
    const QString text = GetAttribute(QStringLiteral("InternalCall")).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok) throw EXMLError("'" + text + "' is not a valid boolean value for InternalCall");
    return number != 0;
}

THistoryDocument LoadHistoryXML(const QString& text) {
    auto document = std::make_shared<TXMLDocument>();
    document->LoadFromXML(text);
    return Bind(std::move(document));
}

THistoryDocument LoadHistoryXMLFile(const QString& fileName) {
    auto document = std::make_shared<TXMLDocument>();
    document->LoadFromFile(fileName);
    return Bind(std::move(document));
}

THistoryDocument NewHistory() {
    return Bind(std::make_shared<TXMLDocument>());
}
