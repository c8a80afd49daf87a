/*
 * Builds display columns, derives their flags from caption and field name, and keeps the lists
 * that refer to them. The lists and the links between columns are plain pointers that free
 * nothing, so a column must outlive whatever refers to it. Changes to a TNotifyChangeList go
 * through Changed, which stays silent while a hold is counted; the two-line list puts a counter of
 * its own above those of its lines. Look-ups by caption or field name scan in list order and take
 * the first match, while the integer list stays sorted by key and is searched by halving.
 */
#include "session/model/DisplayColumn.h"

#include "core/CommonGenproc.h"
#include "core/Exception.h"
#include "core/StringConstants.h"

#include <algorithm>
#include <iterator>

namespace {

bool SameText(const QString& a, const QString& b) {
    return GP_CompareTextIgnoreCase(a.trimmed(), b.trimmed()) == 0;
}

// Compares exactly, unlike SameText: a difference in case or blanks makes the caption an unknown
// one.
bool IsOneOf(const QString& caption, std::initializer_list<const QString*> texts) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString* text) { return caption == *text; });
}

// True also promises that ContactProperty is not null, and callers dereference it on that ground.
// Icon columns and a null column give false.
bool IsTextColumnWithProperty(const TDisplayColumn* column) {
    return column && !dynamic_cast<const TBmpDisplayColumn*>(column) && column->ContactProperty;
}

// The server may pad a property's field name; the column was bound to it by the trimmed name, so every
// test of the name here trims it as well.
QString PropertyField(const IContactProperty& property) {
    return property.FieldName().trimmed();
}

} // namespace

TDisplayColumn::TDisplayColumn(uint8_t columnType, bool sortable, const QString& defaultSecondarySort,
                               const QString& fieldName, const QString& caption)
    : Sortable(sortable), DefaultSecondarySort(defaultSecondarySort), FieldName(fieldName), Caption(caption),
      ColumnType(columnType), DisplayCaption(caption) {
    // The captions are compared with the message texts of the moment.
    DisplayField = !IsOneOf(caption, {&strCONTACT_TYPE_TEXT, &strKEYWORD_TEXT, &strQUICK_SEARCH_TEXT});
    // The contact type, keyword and quick search columns skip this block, so both flags inside it
    // stay false for them.
    if (DisplayField) {
        SideBarField =
            !IsOneOf(caption, {&strPHONE_TYPE_TEXT, &strNUMBER_TEXT, &strASSISTANT_TEXT, &strALTERNATE_TEXT});
        PreDefinedField =
            IsOneOf(caption, {&strUSERFIELD1_TEXT, &strUSERFIELD2_TEXT, &strUSERFIELD3_TEXT,
                              &strJOB_TITLE_TEXT, &strCOMPANY_TEXT, &strDEPARTMENT_TEXT, &strROOM_NAME_TEXT,
                              &strSECTION_TEXT, &strLOCATION_TEXT, &strCOST_CENTER_TEXT});
    }
    // Upper-cased for the tests only; FieldName keeps its spelling. An alternate name gets the
    // same letter and index flag as its main field.
    const QString field = fieldName.toUpper();
    if (field == QLatin1String("FIRST_NAME") || field == QLatin1String("ALTERNATE_FIRST_NAME")) {
        PhoneticType = QLatin1Char('F');
        Indexed = true;
    } else if (field == QLatin1String("LAST_NAME") || field == QLatin1String("ALTERNATE_LAST_NAME")) {
        PhoneticType = QLatin1Char('L');
        Indexed = true;
    } else if (field == QLatin1String("DEPARTMENT") || field == QLatin1String("ALTERNATE_DEPARTMENT")) {
        PhoneticType = QLatin1Char('D');
        Indexed = true;
    } else if (field == QLatin1String("KEYWORD")) {
        // Indexed without a phonetic type: PhoneticType stays the null character.
        Indexed = true;
    }
}

void TDisplayColumn::SetContactProperty(IContactProperty* property) {
    // Binding the same property again does not repeat the look-up of the alternate one;
    // RefreshAlternateProperty does that.
    if (property == ContactProperty) return;
    AlternateProperty = nullptr;
    ContactProperty = property;
    RefreshAlternateProperty();
}

// Works from the bound property's field name, not from the column's own FieldName. Example: "
// first_name " is trimmed and upper-cased to FIRST_NAME, and ALTERNATE_FIRST_NAME is looked up.
// The old pointer is cleared first, so an unbound column or a field without an alternate ends with
// nullptr.
void TDisplayColumn::RefreshAlternateProperty() {
    AlternateProperty = nullptr;
    if (!ContactProperty) return;
    const QString field = PropertyField(*ContactProperty).toUpper();
    QString alternate;
    if (field == QLatin1String("FIRST_NAME"))
        alternate = QStringLiteral("ALTERNATE_FIRST_NAME");
    else if (field == QLatin1String("LAST_NAME"))
        alternate = QStringLiteral("ALTERNATE_LAST_NAME");
    else if (field == QLatin1String("DEPARTMENT"))
        alternate = QStringLiteral("ALTERNATE_DEPARTMENT");
    if (!alternate.isEmpty())
        AlternateProperty = GP_Service<IContactPropertySource>().FindContactProperty(alternate);
}

// Icon columns are of type 6, cannot be sorted and have no field name. The image index is read
// through the pointer at each call, so the variable behind it must outlive the column.
TBmpDisplayColumn::TBmpDisplayColumn(const QString& caption, const int32_t* imageIndexRef)
    : TDisplayColumn(6, false, QString(), QString(), caption), ImageIndexRef(imageIndexRef) {}

bool TBmpDisplayColumn::IsAvailable() const {
    if (!GP_Service<IDisplayColumnFeatures>().SessionExists()) return true;
    return IsFeatureAvailable();
}

// Goes by the exact caption, so a column whose caption matches none of these texts depends on no
// feature and is available.
bool TBmpDisplayColumn::IsFeatureAvailable() const {
    IDisplayColumnFeatures& features = GP_Service<IDisplayColumnFeatures>();
    if (Caption == strICON_USER_PRESENCE_TEXT) return false;
    if (Caption == strICON_DEFAULT_PRESENCE_TEXT) return features.IsDefaultPresenceAvailable();
    if (Caption == strICON_WHISPER_PAGE_TEXT) return features.IsPagingAvailable();
    if (Caption == strICON_CALENDAR_TEXT) return features.IsCalendarAvailable();
    if (Caption == strICON_ALTERNATES_TEXT) return features.IsAlternatesAvailable();
    return true;
}

// TNotifyChangeList

TObject* TNotifyChangeList::Items(int index) const {
    // The negative test must come before the cast: -1 as size_t would be a huge position.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + QString::number(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

// Compares addresses, not contents, and gives the first place of an item that was added more than
// once.
int TNotifyChangeList::IndexOf(const TObject* item) const {
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

int TNotifyChangeList::Add(TObject* item) {
    FItems.push_back(item);
    Changed();
    // Counted after OnChange has run, so the result is the new item's position only if the handler
    // leaves the list as it is.
    return Count() - 1;
}

void TNotifyChangeList::Insert(int index, TObject* item) {
    // An index equal to Count is allowed and appends: with three items 3 is accepted and 4 throws.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + QString::number(index) + ")");
    FItems.insert(FItems.begin() + index, item);
    Changed();
}

void TNotifyChangeList::Delete(int index) {
    // Called only for its range check, which throws before erase can get an invalid iterator.
    Items(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

TObject* TNotifyChangeList::Extract(TObject* item) {
    const int index = IndexOf(item);
    // An item that is not in the list causes no notification.
    if (index < 0) return nullptr;
    FItems.erase(FItems.begin() + index);
    Changed();
    return item;
}

void TNotifyChangeList::Clear() {
    // Each Delete notifies by itself: clearing three items without a hold calls OnChange three
    // times, an empty list not at all. Between BeginUpdate and EndUpdate there is one call, at the
    // release.
    while (!FItems.empty())
        Delete(Count() - 1);
}

// The last release notifies even if nothing changed during the hold. A call without a matching
// BeginUpdate leaves the count at 0 and notifies too.
void TNotifyChangeList::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

void TNotifyChangeList::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// TCustomDisplayColumnList

int TCustomDisplayColumnList::IndexOfColumn(const QString& caption) const {
    // Columns casts each item without a test, so a list of this type may hold only TDisplayColumn
    // objects and no null.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Columns(i)->Caption, caption)) return i;
    return -1;
}

TDisplayColumn* TCustomDisplayColumnList::FindColumn(const QString& caption) const {
    const int index = IndexOfColumn(caption);
    return index < 0 ? nullptr : Columns(index);
}

// Icon columns have an empty field name, so a search for an empty name finds the first of them.
int TCustomDisplayColumnList::IndexOfFieldName(const QString& fieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Columns(i)->FieldName, fieldName)) return i;
    return -1;
}

// TDisplayColumnList

void TDisplayColumnList::SetPredefinedFieldCases(const QString& cases) {
    // The order of the names is the order of the characters in the cases text; moving a name would
    // give its field another field's digit.
    static const char* const kFields[] = {"FULL_JOB_TITLE",  "COMPANY_NAME", "DEPARTMENT",  "ROOM_NAME",
                                          "COMPANY_SECTION", "LOCATION",     "COST_CENTER", "USER_FIELD_1",
                                          "USER_FIELD_2",    "USER_FIELD_3"};
    for (int position = 0; position < int(std::size(kFields)); ++position) {
        const int index = IndexOfFieldName(QLatin1String(kFields[position]));
        // A field without a column still uses up its character, so the later ones keep their
        // places.
        if (index < 0) continue;
        // Example: "20" sets FULL_JOB_TITLE to 2 and COMPANY_NAME to 0. From position 2 on the
        // text has ended, and the null character fails the digit test and gives 0.
        const QChar digit = position < cases.size() ? cases.at(position) : QChar();
        Columns(index)->PredefinedCase =
            digit >= QLatin1Char('0') && digit <= QLatin1Char('9') ? uint8_t(digit.unicode() - '0') : 0;
    }
}

QString TDisplayColumnList::GetFieldsCommaText() const {
    QStringList captions;
    for (int i = 0; i < Count(); ++i)
        captions << Columns(i)->DisplayCaption.trimmed();
    return captions.join(QLatin1Char(','));
}

int32_t TDisplayColumnList::GetColumnWidth() const {
    return Count() > 0 ? 150 : 0;
}

bool TDisplayColumnList::SetDisplayCaption(const QString& text) {
    if (text.isEmpty()) return false;
    QString caption = text;
    QString shown = text;
    // Split at the first arrow: "Company->Firm->Main" looks for the caption "Company" and shows
    // "Firm->Main".
    const qsizetype arrow = text.indexOf(QLatin1String("->"));
    if (arrow >= 0) {
        caption = text.left(arrow);
        shown = text.mid(arrow + 2);
    }
    TDisplayColumn* column = FindColumn(caption);
    if (!column) return false;
    // Stored untrimmed; the look-ups by display caption and GetFieldsCommaText trim it when they
    // read it. Caption stays unchanged, so the column is still found by its original name.
    column->DisplayCaption = shown;
    column->DirectoryWidth = GetColumnWidth();
    column->AlternateWidth = GetColumnWidth();
    return true;
}

// Two columns may be given the same shown text; the first in list order is then found.
int TDisplayColumnList::IndexOfDisplayCaption(const QString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Columns(i)->DisplayCaption, text)) return i;
    return -1;
}

TDisplayColumn* TDisplayColumnList::FindByDisplayCaption(const QString& text) const {
    const int index = IndexOfDisplayCaption(text);
    return index < 0 ? nullptr : Columns(index);
}

// Clears the flag on text columns bound to a property outside the kept names. Columns for the kept
// names, icon columns and unbound columns keep the flag they have. Run it before MarkIndexed,
// whose marks on other fields it would remove.
void TDisplayColumnList::ClearIndexed() {
    static const QStringList kept = {"FIRST_NAME", "ALTERNATE_FIRST_NAME", "LAST_NAME", "ALTERNATE_LAST_NAME",
                                     "DEPARTMENT", "ALTERNATE_DEPARTMENT", "KEYWORD"};
    for (int i = 0; i < Count(); ++i) {
        TDisplayColumn* column = Columns(i);
        if (IsTextColumnWithProperty(column) &&
            !kept.contains(PropertyField(*column->ContactProperty), Qt::CaseInsensitive))
            column->Indexed = false;
    }
}

// Compares with the bound property's name, so a column has to be bound before it can be marked.
// The given name is not trimmed here, and only the first match is marked; an unknown name changes
// nothing.
void TDisplayColumnList::MarkIndexed(const QString& columnName) {
    for (int i = 0; i < Count(); ++i) {
        TDisplayColumn* column = Columns(i);
        if (IsTextColumnWithProperty(column) &&
            PropertyField(*column->ContactProperty).compare(columnName, Qt::CaseInsensitive) == 0) {
            column->Indexed = true;
            return;
        }
    }
}

// Finds the column as MarkIndexed does, by its bound property, so it too has no effect on unbound
// columns.
void TDisplayColumnList::MarkInDatabase(const QString& columnName) {
    for (int i = 0; i < Count(); ++i) {
        TDisplayColumn* column = Columns(i);
        if (IsTextColumnWithProperty(column) &&
            PropertyField(*column->ContactProperty).compare(columnName, Qt::CaseInsensitive) == 0) {
            column->InDatabase = true;
            return;
        }
    }
}

// Each column keeps the alternate property it found earlier, so this must run when the directory's
// properties are replaced; otherwise the columns would go on using the old pointers.
void TDisplayColumnList::RefreshAlternateProperties() {
    for (int i = 0; i < Count(); ++i)
        Columns(i)->RefreshAlternateProperty();
}

// TSecondarySortList

QString TSecondarySortList::SetSecondarySort(const QString& caption, const QString& secondaryCaption) {
    if (caption.isEmpty()) return QString();
    TDisplayColumn* column = FindColumn(caption);
    if (!column) return QString();
    TDisplayColumn* secondary = FindColumn(secondaryCaption);
    // An unknown secondary caption falls back: the last-name column takes the company column,
    // other columns take the last-name column.
    if (!secondary) {
        const bool isLastName = SameText(column->Caption, strLAST_NAME_TEXT);
        secondary = FindColumn(isLastName ? strCOMPANY_TEXT : strLAST_NAME_TEXT);
    }
    // Without the fallback column in this list, the column keeps the link it had.
    if (!secondary) return QString();
    column->SecondarySortColumn = secondary;
    // The link is already set here, so an empty result can mean "linked to the default" as well as
    // "not linked". The captions are compared exactly, case included.
    if (column->DefaultSecondarySort == secondary->Caption) return QString();
    // Built from the columns' own captions, so the spelling and blanks of the arguments do not
    // reach the result.
    return column->Caption + QLatin1Char('=') + secondary->Caption;
}

void TSecondarySortList::SetupDefaultSecondarySorts() {
    for (int i = 0; i < Count(); ++i) {
        TDisplayColumn* column = Columns(i);
        // A column without a default gets the same fallback as in SetSecondarySort. The text
        // returned below is not used; only the link counts here.
        QString secondary = column->DefaultSecondarySort;
        if (secondary.isEmpty())
            secondary = SameText(column->Caption, strLAST_NAME_TEXT) ? strCOMPANY_TEXT : strLAST_NAME_TEXT;
        SetSecondarySort(column->Caption, secondary);
    }
}

// The first column of the type decides. Icon columns share type 6, so for that type the answer
// comes from whichever such column stands first.
uint8_t TSecondarySortList::GetSecondarySortType(uint8_t columnType) const {
    for (int i = 0; i < Count(); ++i) {
        const TDisplayColumn* column = Columns(i);
        if (column->ColumnType == columnType)
            return column->SecondarySortColumn ? column->SecondarySortColumn->ColumnType : 1;
    }
    return 1;
}

// TMultiLineDisplayColumnList

TMultiLineDisplayColumnList::TMultiLineDisplayColumnList()
    : FFirstLine(std::make_unique<TCustomDisplayColumnList>()),
      FSecondLine(std::make_unique<TCustomDisplayColumnList>()) {
    // Both callbacks hold this object's address, so it must stay where it was built. Giving a line
    // another OnChange would cut it off from this object.
    FFirstLine->OnChange = [this](TNotifyChangeList*) { LineChanged(); };
    FSecondLine->OnChange = [this](TNotifyChangeList*) { LineChanged(); };
}

void TMultiLineDisplayColumnList::BeginUpdate() {
    ++FUpdateCount;
    FFirstLine->BeginUpdate();
    FSecondLine->BeginUpdate();
}

void TMultiLineDisplayColumnList::EndUpdate() {
    // The lines release first while this object still holds, so a bulk change notifies once.
    FFirstLine->EndUpdate();
    FSecondLine->EndUpdate();
    // With a single hold the lines reach 0 and call LineChanged while this count is still 1, which
    // stays silent; only then does it drop to 0 for the one notification below.
    if (FUpdateCount > 0) --FUpdateCount;
    LineChanged();
}

void TMultiLineDisplayColumnList::LineChanged() {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// TCustomIntSearchList

void TCustomIntSearchList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("List index out of bounds (" + QString::number(index) + ")");
}

int TCustomIntSearchList::Add(int32_t key, TObject* object) {
    // Finds the first entry with a greater key. With keys 1, 3, 3, 5 a new 3 goes to position 3,
    // before the 5, and 3 is returned. A new 7 is appended and gives -1, which is no failure: the
    // entry is stored.
    const auto place = std::upper_bound(FItems.begin(), FItems.end(), key,
                                        [](int32_t k, const TCustomIntSearchValue& v) { return k < v.Key; });
    if (place == FItems.end()) {
        FItems.push_back({key, object});
        return -1;
    }
    // Taken before the insertion, which makes the iterator invalid.
    const int index = static_cast<int>(place - FItems.begin());
    FItems.insert(place, {key, object});
    return index;
}

int TCustomIntSearchList::IndexOf(int32_t key) const {
    const auto place = std::lower_bound(FItems.begin(), FItems.end(), key,
                                        [](const TCustomIntSearchValue& v, int32_t k) { return v.Key < k; });
    // The search stops at the first key that is not smaller. With keys 1, 3, 3, 5 a search for 3
    // gives 1, the first of the equal ones; a search for 4 stops at the 5 and gives -1.
    if (place == FItems.end() || place->Key != key) return -1;
    return static_cast<int>(place - FItems.begin());
}

// The order is by key and says nothing about objects, so each entry has to be looked at in turn.
int TCustomIntSearchList::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[static_cast<size_t>(i)].Object == object) return i;
    return -1;
}

TObject* TCustomIntSearchList::GetObject(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Object;
}

void TCustomIntSearchList::SetObject(int index, TObject* object) {
    CheckIndex(index);
    // Key and place stay as they are, so the order holds. To give an object another key, delete
    // the entry and add it again.
    FItems[static_cast<size_t>(index)].Object = object;
}

int32_t TCustomIntSearchList::GetKey(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Key;
}

void TCustomIntSearchList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TCustomIntSearchList::Clear() {
    while (!FItems.empty())
        FItems.pop_back();
}

// TDisplayOrderList

int TDisplayOrderList::AddEntry(const QString& text, int32_t key, TObject* object) {
    // The result is the position in the text list; the position in the integer index is a separate
    // one and is not returned.
    const int index = Add(text, object);
    FIntIndex.Add(key, object);
    return index;
}

void TDisplayOrderList::DeleteEntry(int index) {
    // The two lists order their entries differently, so the partner is found by its object, not by
    // the index. An object should therefore be entered only once. It is read before the text entry
    // is deleted, as the index no longer points to it afterwards.
    const int intIndex = FIntIndex.IndexOfObject(GetObject(index));
    if (intIndex >= 0) FIntIndex.Delete(intIndex);
    Delete(index);
}
