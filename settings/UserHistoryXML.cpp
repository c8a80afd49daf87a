/*
 * Turns History text, a file or nothing into a document whose root Bind attaches as a typed node,
 * returning both together so that the root's document stays alive.
 */
#include "settings/UserHistoryXML.h"

namespace {
const QString kHistory = QStringLiteral("History");

THistoryDocument Bind(std::shared_ptr<TXMLDocument> document) {
    THistoryDocument result;
    // The root is bound first: the move below empties this pointer.
    result.Root = document->BindRoot<TXMLHistoryType>(kHistory);
    result.Document = std::move(document);
    return result;
}
} // namespace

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
