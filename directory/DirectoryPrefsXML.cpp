/*
 * Turns preference texts into documents with typed roots, and carries out the list and copy work
 * of their nodes. The load functions share BindDocument, and the two New functions are loads of an
 * empty text, so a new document and an empty stored one come out the same. ReadInteger and
 * CopyFrom work on nodes that are already bound.
 */
#include "directory/DirectoryPrefsXML.h"

namespace {

template <class T> TBoundXMLDocument<T> BindDocument(const QString& text, const QString& rootTag) {
    TBoundXMLDocument<T> bound;
    bound.Document = std::make_shared<TXMLDocument>();
    if (!text.isEmpty()) bound.Document->LoadFromXML(text);
    bound.Root = bound.Document->template BindRoot<T>(rootTag);
    return bound;
}

const QString kDirectoryPreferencesTag = QStringLiteral("DirectoryPreferences");
const QString kDirectoryTag = QStringLiteral("Directory");

} // namespace

int32_t xmlfield::ReadInteger::GetReadInteger(TXMLNode& node, const QString& name, int32_t defaultValue) {
    const std::optional<QString> text = node.FindAttribute(name);
    if (!text) return defaultValue;
    bool ok = false;
    // Blanks around the number are allowed, nothing else: " 12 " gives 12, while "12px" or
    // "3000000000", too large for 32 bits, gives the default.
    const int32_t value = text->trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

TXMLNode* TXMLString_List::Add(const QString& text) {
    TXMLNode* item = TXMLNodeList::Add();
    item->SetText(text);
    return item;
}

TXMLNode* TXMLString_List::Insert(int index, const QString& text) {
    TXMLNode* item = TXMLNodeList::Insert(index);
    item->SetText(text);
    return item;
}

void TXMLFiltersType::CopyFrom(TXMLFiltersType* source) {
    // Without this test the Clear calls below would empty the source before it is read. The items
    // are rebuilt value by value; no node is moved from the source.
    if (source == this) return;
    SetUsePhonetics(source->UsePhonetics());
    FFilter.Clear();
    for (TXMLFilterType* filter : source->Filter()->ItemList()) {
        TXMLFilterType* copy = FFilter.Add();
        copy->SetCondition(filter->Condition());
        copy->SetField(filter->Field());
        copy->SetValue(filter->Value());
    }
    FDirectoryGroup.Clear();
    for (TXMLNode* group : source->DirectoryGroup()->ItemList())
        FDirectoryGroup.Add(group->Text());
}

TBoundXMLDocument<TXMLDirectoryPreferencesType> LoadDirectoryPreferences(const QString& text) {
    return BindDocument<TXMLDirectoryPreferencesType>(text, kDirectoryPreferencesTag);
}

TBoundXMLDocument<TXMLDirectoryType> LoadDirectory(const QString& text) {
    return BindDocument<TXMLDirectoryType>(text, kDirectoryTag);
}

TBoundXMLDocument<TXMLDirectoryPreferencesType> NewDirectoryPreferences() {
    return LoadDirectoryPreferences(QString());
}

TBoundXMLDocument<TXMLDirectoryType> NewDirectory() {
    return LoadDirectory(QString());
}
