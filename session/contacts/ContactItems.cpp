/*
 * Decides whether contact fields may be edited, keeps keyword texts in step with the search
 * indexes and tests notes for important words. A text change is stored in the keyword and its
 * details first, then passed to the contact's indexes under the list chosen from the field name.
 * Source mappings are looked up by normalised field name, which the read-only test relies on.
 */
#include "session/contacts/ContactItems.h"

#include "core/ExceptionHandling.h"
#include "core/MatchesMask.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"

TSearchList<TExternalSource>* G_ExternalSourceList = nullptr;

bool TContactItemDetails::IsReadOnly() const {
    const TExternalSource* source = Contact ? Contact->GetExternalSource() : nullptr;
    if (!source) return false;
    // Without a property the question concerns the contact as a whole, so the source's own code
    // decides. With one, only the mapping of that field counts: an unmapped field is not read-only
    // even if the source has "R".
    if (!Property) return source->AccessCode() == QLatin1String("R");
    const TExtSourceMapping* mapping =
        source->Mappings.FindByFieldName(Property->FieldName.trimmed().toUpper());
    return mapping && TExternalSource::MappingAccessCode(*mapping) == QLatin1String("R");
}

// Alternate names share the list of the main field, so a search finds both. The comparison is
// exact, so "last_name" gives kilNone and is not indexed.
TKeywordIndexList KeywordIndexListOf(const QString& fieldName) {
    if (fieldName == QLatin1String("FIRST_NAME") || fieldName == QLatin1String("ALTERNATE_FIRST_NAME"))
        return kilFirstName;
    if (fieldName == QLatin1String("LAST_NAME") || fieldName == QLatin1String("ALTERNATE_LAST_NAME"))
        return kilLastName;
    if (fieldName == QLatin1String("KEYWORD")) return kilKeyword;
    if (fieldName == QLatin1String("DEPARTMENT") || fieldName == QLatin1String("ALTERNATE_DEPARTMENT"))
        return kilDepartment;
    return kilNone;
}

TCustomKeyword::TCustomKeyword(TCustomContactRepository* contact)
    : Details(std::make_unique<TContactItemDetails>(contact)), Contact(contact) {}

TCustomKeyword::~TCustomKeyword() = default;

void TCustomKeyword::SetText(const QString& text) {
    if (text == FText) return;
    FText = text;
    Details->Value = text;
}

void TKeyword::SetText(const QString& text) {
    // Only the storing is skipped for an unchanged text; the refiling below still runs, so setting
    // the same text again files the keyword by its current property and quick-search flag.
    if (text != FText) TCustomKeyword::SetText(text);
    if (!Contact || Contact->Indexes.empty()) return;
    // A quick-search item lives in the quick-search lists only; the others in the list of their field.
    const TKeywordIndexList list =
        QuickSearchItem ? kilQuickSearch
                        : (Details->Property ? KeywordIndexListOf(Details->Property->FieldName) : kilNone);
    if (list == kilNone) return;
    for (IContactIndex* index : Contact->Indexes)
        index->RefileKeyword(this, list, FText);
}

TKeywordList::TKeywordList(TCustomContactRepository* contact, const char* fieldName)
    : FContact(contact), FFieldName(fieldName) {
    SetOwnsObjects(true);
}

TContactItemDetails& TKeywordList::Details() {
    // Built on first use and then kept. The property is looked up only at that moment, so the
    // properties list has to exist before the first call.
    if (!FDetails) {
        FDetails = std::make_unique<TContactItemDetails>(FContact);
        if (FFieldName && G_ContactPropertiesList)
            FDetails->Property = G_ContactPropertiesList->FindByName(QString::fromLatin1(FFieldName));
    }
    return *FDetails;
}

TAddress::TAddress(TCustomContactRepository* contact)
    : Line1(contact), Line2(contact), Line3(contact), Line4(contact), PostCode(contact) {}

TExtSourceMapping* TSourceMappingList::FindByFieldName(const QString& fieldName) const {
    TReadGuard guard(*this);
    // Both sides are trimmed and upper-cased, so " last_name " finds "LAST_NAME"; the first match
    // wins.
    const QString wanted = fieldName.trimmed().toUpper();
    for (int i = 0; i < GetCount(); ++i) {
        TExtSourceMapping* mapping = GetItem(i);
        if (TExternalSource::MappingFieldName(*mapping).trimmed().toUpper() == wanted) return mapping;
    }
    return nullptr;
}

bool ContainsImportantNoteKeyword(const QString& notes, const QString& absentMessage,
                                  const QStringList& keywords) {
    if (keywords.isEmpty()) return false;
    const QString first = notes.trimmed();
    const QString second = absentMessage.trimmed();
    if (first.isEmpty() && second.isEmpty()) return false;
    // Joined into one text, so a mask may span both parts: "vip*call" matches the notes "vip" with
    // the absent message "please call".
    const QString text = first + QLatin1Char(' ') + second;
    auto onlyOf = [](const QString& keyword, QChar c) {
        return !keyword.isEmpty() &&
               std::all_of(keyword.begin(), keyword.end(), [c](QChar k) { return k == c; });
    };
    for (const QString& keyword : keywords) {
        QString pattern = keyword;
        // A keyword made up only of wildcards is taken literally, as it would otherwise match
        // nearly any text: "**" becomes "[*][*]" and requires two asterisks in a row. Mixed
        // keywords such as "a?b" keep their wildcards.
        if (onlyOf(keyword, QLatin1Char('*')))
            pattern = QStringLiteral("[*]").repeated(keyword.size());
        else if (onlyOf(keyword, QLatin1Char('?')))
            pattern = QStringLiteral("[?]").repeated(keyword.size());
        if (MatchesMask(text, QLatin1Char('*') + pattern + QLatin1Char('*'))) return true;
    }
    return false;
}

bool ContainsImportantNoteKeyword(const TCustomContactRepository* contact, const QStringList& keywords) {
    // A null contact counts as having no important note.
    return contact && ContainsImportantNoteKeyword(contact->Notes, contact->AbsentMessage, keywords);
}
