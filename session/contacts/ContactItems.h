#pragma once
// The small objects that tie one item of a directory contact (a name, a keyword, an address line) to the
// contact, whether the operator may change it, the contact's keyword lists and address, the external
// sources that own contacts, and the test that marks a contact's notes as important.

#include "core/CustomSearchList.h"
#include "ct_client/DirectoryRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TCustomContactRepository;

// One item of a contact. The contact property belongs to the session's property list.
class TContactItemDetails : public TObject {
public:
    explicit TContactItemDetails(TCustomContactRepository* contact) : Contact(contact) {}

    TCustomContactRepository* Contact = nullptr; // not owned
    TContactProperty* Property = nullptr;        // not owned; nullptr for the contact itself
    int32_t Visible = 1;
    QString ItemRef;
    QString Value;

    // True when the contact's external source maps the item (or, for the contact itself, the whole
    // source) read-only.
    bool IsReadOnly() const;
};

// The sorted lists of a directory index that a keyword can be filed in.
enum TKeywordIndexList : uint8_t {
    kilNone,
    kilFirstName,
    kilLastName,
    kilKeyword,
    kilDepartment,
    kilQuickSearch
};
// The list of an index that serves keywords of that field name; kilNone for other fields.
TKeywordIndexList KeywordIndexListOf(const QString& fieldName);

class TCustomKeyword : public TObject {
public:
    explicit TCustomKeyword(TCustomContactRepository* contact);
    ~TCustomKeyword() override;
    TCustomKeyword(const TCustomKeyword&) = delete;
    TCustomKeyword& operator=(const TCustomKeyword&) = delete;

    const std::unique_ptr<TContactItemDetails> Details;
    TCustomContactRepository* const Contact; // not owned
    // Set for the keywords of a contact's quick-search items: they are filed in the quick-search list
    // only.
    bool QuickSearchItem = false;

    const QString& Text() const { return FText; }
    // Takes the text (and the item's value) when it differs.
    virtual void SetText(const QString& text);

protected:
    QString FText;
};

// A keyword that keeps its place in the directory indexes that hold its contact.
class TKeyword : public TCustomKeyword {
public:
    using TCustomKeyword::TCustomKeyword;
    // Takes the text, then refiles the keyword in every index of its contact: out of the list of its
    // field, and in again under the new text when that is not empty.
    void SetText(const QString& text) override;
};

// A contact's keywords by item reference, owning them, with the details of the list's own property.
class TKeywordList : public TSearchList<TCustomKeyword> {
public:
    // fieldName names the list's own property (a text that outlives the list); nullptr for none.
    explicit TKeywordList(TCustomContactRepository* contact, const char* fieldName = nullptr);
    // Made when first asked for, bound to the property of the list's field name: most contacts have no
    // keyword of a list, and every contact carries four lists.
    TContactItemDetails& Details();
    // The details when made; nullptr otherwise.
    TContactItemDetails* MadeDetails() const { return FDetails.get(); }
    bool IsReadOnly() { return Details().IsReadOnly(); }

private:
    TCustomContactRepository* const FContact;
    const char* const FFieldName;
    std::unique_ptr<TContactItemDetails> FDetails;
};

// The home address lines and the post code of a contact.
class TAddress : public TObject {
public:
    explicit TAddress(TCustomContactRepository* contact);
    TContactItemDetails Line1, Line2, Line3, Line4, PostCode;
};

// The field mappings of an external source, by mapping reference, owning them.
class TSourceMappingList : public TSearchList<TExtSourceMapping> {
public:
    TSourceMappingList() { SetOwnsObjects(true); }
    // The first mapping of that field name (compared upper case); nullptr when none.
    TExtSourceMapping* FindByFieldName(const QString& fieldName) const;
};

// A source that supplies contacts, with the access it gives to their fields. The access code "R" makes a
// field (or, as the source's own code, the whole contact) read-only.
class TExternalSource : public TExtSourceDetails {
public:
    TSourceMappingList Mappings;

    // Which record texts carry the codes.
    QString AccessCode() const { return Field4; }
    static QString MappingFieldName(const TExtSourceMapping& mapping) { return mapping.Field7; }
    static QString MappingAccessCode(const TExtSourceMapping& mapping) { return mapping.Field8; }
};

// The session's external sources by reference (nullptr while there is no session).
extern TSearchList<TExternalSource>* G_ExternalSourceList;

// The notes or the absent message of the contact contain one of the important-note keywords. A keyword
// made only of "*" (or only of "?") stands for those characters themselves; in any other keyword "*", "?"
// and "[set]" are wildcards. Letters are compared ignoring case.
bool ContainsImportantNoteKeyword(const QString& notes, const QString& absentMessage,
                                  const QStringList& keywords);
bool ContainsImportantNoteKeyword(const TCustomContactRepository* contact, const QStringList& keywords);
