#pragma once
// The XML document in which the CTI server link and the presence-server client build their requests and
// read their notifications. Its helpers never raise and never create a node by looking for it: a failure
// is reported through OnError and leaves the out values empty, so the caller goes on as if the node were
// absent. No lock of its own: each owner serialises the use of its one document.

#include "core/XMLDocument.h"

#include <QString>

#include <functional>

class TXMLEngine;

// Sender and a line of two double-quoted fields: "TCustomXMLEngine.<operation>" and the error's message.
using TXMLEngineErrorEvent = std::function<void(TXMLEngine* sender, const QString& text)>;

class TXMLEngine : public TXMLDocument {
public:
    TXMLEngine() = default;

    // Sets the attribute to the value, or to the default when the value is empty; nothing is written when
    // the name or the chosen text is empty. Returns the chosen text.
    QString AddAttribute(TXMLNode* node, const QString& name, const QString& value,
                         const QString& defaultValue);
    // Appends a child element when allowEmpty is set or when both the name and the text are not blank; the
    // text, when not empty, becomes the child's text. child is nullptr when nothing was added.
    void AddChildNode(TXMLNode* node, const QString& name, const QString& text, bool allowEmpty,
                      TXMLNode*& child);
    // The attribute's value; empty when the node is nullptr or has no such attribute.
    void GetAttributeText(TXMLNode* node, const QString& name, QString& text);
    // The node's first child element of that name; nullptr when the node is nullptr or has none.
    void GetChildNode(TXMLNode* node, const QString& name, TXMLNode*& child);
    // GetChildNode, and the child's text when it was found.
    void GetChildNodeText(TXMLNode* node, const QString& name, QString& text, TXMLNode*& child);

    TXMLEngineErrorEvent OnError;

private:
    void ReportError(const char* operation);
};
