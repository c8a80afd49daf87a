/*
 * Wraps attribute and child access on XML nodes so that callers need no exception handling. Each
 * helper sets its result to empty, does the work in a try block and passes a failure to
 * ReportError, which hands one line to OnError.
 */
#include "presence/XMLEngineU.h"

#include "core/ExceptionHandling.h"

namespace {

TXMLNode* RequireNode(TXMLNode* node) {
    // Turns a null node into an exception, so that it reaches OnError like other failures.
    if (!node) throw EXMLError(QStringLiteral("No node"));
    return node;
}

} // namespace

void TXMLEngine::ReportError(const char* operation) {
    // Runs inside a helper's catch block. An exception from the handler itself is swallowed here,
    // or it would escape the helper.
    try {
        const QString message = CaughtExceptionMessage(QStringLiteral("unknown exception"));
        if (OnError)
            OnError(this,
                    QStringLiteral("\"TCustomXMLEngine.%1\",\"%2\"").arg(QLatin1String(operation), message));
    } catch (...) {
    }
}

QString TXMLEngine::AddAttribute(TXMLNode* node, const QString& name, const QString& value,
                                 const QString& defaultValue) {
    QString chosen;
    try {
        chosen = value.isEmpty() ? defaultValue : value;
        // An empty value with default "0" writes and returns "0". The chosen text is returned even
        // when writing it fails.
        if (!name.isEmpty() && !chosen.isEmpty()) RequireNode(node)->SetAttribute(name, chosen);
    } catch (...) {
        ReportError("AddAttribute");
    }
    return chosen;
}

void TXMLEngine::AddChildNode(TXMLNode* node, const QString& name, const QString& text, bool allowEmpty,
                              TXMLNode*& child) {
    child = nullptr;
    try {
        if (!allowEmpty && (name.trimmed().isEmpty() || text.trimmed().isEmpty())) return;
        TXMLNode* parent = RequireNode(node);
        // Appended after the last child whatever is there already, bound as the parent would bind it.
        TXMLNodeCollectionBase children(parent, name, parent->ChildNodeClass(name));
        TXMLNode* added = children.AddNode();
        if (!text.isEmpty()) added->SetText(text);
        // Set last, so a failure in SetText leaves child at nullptr.
        child = added;
    } catch (...) {
        ReportError("AddChildNode");
    }
}

void TXMLEngine::GetAttributeText(TXMLNode* node, const QString& name, QString& text) {
    text.clear();
    try {
        // A null node is an ordinary case for the getters and is not reported.
        if (node) text = node->FindAttribute(name).value_or(QString());
    } catch (...) {
        ReportError("GetAttributeText");
    }
}

void TXMLEngine::GetChildNode(TXMLNode* node, const QString& name, TXMLNode*& child) {
    child = nullptr;
    try {
        if (node) child = node->FindChildNode(name);
    } catch (...) {
        ReportError("GetChildNode");
    }
}

void TXMLEngine::GetChildNodeText(TXMLNode* node, const QString& name, QString& text, TXMLNode*& child) {
    text.clear();
    child = nullptr;
    try {
        if (!node) return;
        child = node->FindChildNode(name);
        if (child) text = child->Text();
    } catch (...) {
        ReportError("GetChildNodeText");
    }
}
