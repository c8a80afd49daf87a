/*
 * Keeps the operator's directory preference documents in step with the plain fields copied from
 * them, and holds the records themselves. InitialiseXML must bind a root first; until then
 * RequireRoot throws, which ends in the log except in
 * TFilterSearchPreferences.SetKeepSearchResults. A mirrored setting goes from comparison to mirror
 * to XML node to UpdateDBXML, while tab positions have no mirror and are read and changed in the
 * nodes directly. Records enter through the Adopt operations, which do their check and hand-over
 * in one step on the main thread.
 */
#include "directory/DirectoryPreferences.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "platform/Messages.h"

namespace {

// A mirrored value: unchanged, nothing happens; otherwise the mirror takes it, the attribute is written and
// the record saved. A failure is logged; the mirror keeps what it was given.
template <class T, class Write>
void ChangeMirror(TXMLDirectoryPreferences* record, T& mirror, T value, const char* logName, Write write) {
    // T is deduced from the mirror and the value alike, so both must have exactly the same type.
    try {
        if (mirror == value) return;
        mirror = value;
        write(record->RequireRoot());
        record->UpdateDBXML();
    } catch (...) {
        GP_LogCaughtException(logName);
    }
}

} // namespace

// ------------------------------------------------------------------------------- TXMLDirGroupPreferences

void TXMLDirGroupPreferences::InitialiseXML() {
    try {
        // A text that fails to parse throws out of this call before FRoot or the document is
        // touched. FRoot is a plain pointer into the tree, so root and document must be replaced
        // together.
        auto bound = LoadDirectory(Data_Value);
        FRoot = bound.Root;
        SetDocument(bound.Document, bound.Root);
    } catch (...) {
        GP_LogCaughtException("TXMLDirGroupPreferences.InitialiseXML");
    }
}

// ------------------------------------------------------------------------------ TXMLDirectoryPreferences

TXMLDirectoryPreferences::TXMLDirectoryPreferences()
    : ContactSideBar(std::make_unique<TContactSideBar>(this)),
      FilterSearch(std::make_unique<TFilterSearchPreferences>(this)) {}

TXMLDirectoryPreferences::~TXMLDirectoryPreferences() {
    // The side bar and filter objects keep a plain pointer to this record and are destroyed after
    // this body; from here on RequireRoot throws instead of returning the root.
    FRoot = nullptr;
}

TXMLDirectoryPreferencesType* TXMLDirectoryPreferences::RequireRoot() const {
    if (!FRoot) throw EXMLError(QStringLiteral("No directory preferences document"));
    return FRoot;
}

void TXMLDirectoryPreferences::InitialiseXML() {
    try {
        auto bound = LoadDirectoryPreferences(Data_Value);
        FRoot = bound.Root;
        SetDocument(bound.Document, bound.Root);
        // The mirrors are set directly, not through the setters, which would save the record while
        // it is being loaded. An empty text gives Width 210, NotesHeight 230, FieldColWidth 100
        // and ValueColWidth -2 in place of the zeros the fields start with.
        FGroupsUseSameColumns = FRoot->AllUseSameFields();
        FilterSearch->FKeepSearchResults = FRoot->FilterSearchPrefs()->KeepSearchResults();
        TXMLContactPanelType* panel = FRoot->ContactPanel();
        TContactSideBar& bar = *ContactSideBar;
        bar.FVisible = panel->Visible();
        bar.FAbsentVisible = panel->AbsentVisible();
        bar.FNotesVisible = panel->NotesVisible();
        bar.FFieldColWidth = panel->FieldColWidth();
        bar.FValueColWidth = panel->ValueColWidth();
        bar.FNotesHeight = panel->NotesHeight();
        bar.FWidth = panel->Width();
    } catch (...) {
        GP_LogCaughtException("TXMLDirectoryPreferences.InitialiseXML");
    }
}

void TXMLDirectoryPreferences::SetGroupsUseSameColumns(bool value) {
    ChangeMirror(this, FGroupsUseSameColumns, value, "TXMLDirectoryPreferences.SetGroupsUseSameColumns",
                 [value](TXMLDirectoryPreferencesType* root) { root->SetAllUseSameFields(value); });
}

void TXMLDirectoryPreferences::TFilterSearchPreferences::SetKeepSearchResults(bool value) {
    // The same steps as ChangeMirror, but without its catch.
    if (FKeepSearchResults == value) return;
    FKeepSearchResults = value;
    Owner->RequireRoot()->FilterSearchPrefs()->SetKeepSearchResults(value);
    Owner->UpdateDBXML();
}

void TXMLDirectoryPreferences::TContactSideBar::SetAbsentVisible(bool value) {
    ChangeMirror(
        Owner, FAbsentVisible, value, "TXMLDirectoryPreferences.TContactSideBar.SetAbsentVisible",
        [value](TXMLDirectoryPreferencesType* root) { root->ContactPanel()->SetAbsentVisible(value); });
}

void TXMLDirectoryPreferences::TContactSideBar::SetNotesVisible(bool value) {
    ChangeMirror(
        Owner, FNotesVisible, value, "TXMLDirectoryPreferences.TContactSideBar.SetNotesVisible",
        [value](TXMLDirectoryPreferencesType* root) { root->ContactPanel()->SetNotesVisible(value); });
}

void TXMLDirectoryPreferences::TContactSideBar::SetFieldColWidth(int32_t value) {
    ChangeMirror(
        Owner, FFieldColWidth, value, "TXMLDirectoryPreferences.TContactSideBar.SetFieldColWidth",
        [value](TXMLDirectoryPreferencesType* root) { root->ContactPanel()->SetFieldColWidth(value); });
}

void TXMLDirectoryPreferences::TContactSideBar::SetValueColWidth(int32_t value) {
    // No range is checked: -2, which stands for the header's width, is stored like any other
    // number.
    ChangeMirror(
        Owner, FValueColWidth, value, "TXMLDirectoryPreferences.TContactSideBar.SetValueColWidth",
        [value](TXMLDirectoryPreferencesType* root) { root->ContactPanel()->SetValueColWidth(value); });
}

void TXMLDirectoryPreferences::TContactSideBar::SetNotesHeight(int32_t value) {
    ChangeMirror(
        Owner, FNotesHeight, value, "TXMLDirectoryPreferences.TContactSideBar.SetNotesHeight",
        [value](TXMLDirectoryPreferencesType* root) { root->ContactPanel()->SetNotesHeight(value); });
}

void TXMLDirectoryPreferences::TContactSideBar::UpdateDisplayFieldXML() {
    try {
        TXMLContactPanelType* panel = Owner->RequireRoot()->ContactPanel();
        const std::pair<TXMLFieldsType*, const TNotifyChangeList*> lists[] = {
            {panel->IconFields(), &IconFields}, {panel->DataFields(), &DataFields}};
        for (const auto& [element, columns] : lists) {
            // The old entries go first, so captions A and B leave exactly two entries, A then B.
            // The cast below is unchecked, so both lists may hold only TDisplayColumn objects.
            element->Clear();
            for (int i = 0; i < columns->Count(); ++i)
                element->Add()->SetName(static_cast<TDisplayColumn*>(columns->Items(i))->Caption);
        }
        // One save covers both elements; an exception in the loop skips it.
        Owner->UpdateDBXML();
    } catch (...) {
        GP_LogCaughtException("TXMLDirectoryPreferences.TContactSideBar.UpdateDisplayFieldXML");
    }
}

// ---------------------------------------------------------------------------------- TDirectoryPreferences

TXMLDirGroupPreferences* TDirectoryPreferences::TDirPrefsList::Items(int index) const {
    // Checked while still signed, since -1 cast to size_t would be a huge index. With three
    // records 0 to 2 pass and 3 throws.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<size_t>(index)].get();
}

void TDirectoryPreferences::TDirPrefsList::Add(std::unique_ptr<TXMLDirGroupPreferences> record) {
    // Nothing is checked here: the record must not be nullptr, because IndexOfPkid dereferences
    // the items, and AdoptGroupPreferences looks for a duplicate PKID before it adds.
    FItems.push_back(std::move(record));
}

void TDirectoryPreferences::TDirPrefsList::Clear() {
    // Popped one at a time because the vector's own clear promises no order of destruction.
    while (!FItems.empty())
        FItems.pop_back();
}

int TDirectoryPreferences::TDirPrefsList::IndexOfPkid(const QString& pkid) const {
    try {
        for (int i = 0; i < Count(); ++i)
            if (FItems[static_cast<size_t>(i)]->PKID == pkid) return i;
    } catch (...) {
        GP_LogCaughtException("TDirectoryPreferences.TDirPrefsList.IndexOfPkid");
    }
    return -1;
}

TDirectoryPreferences::~TDirectoryPreferences() {
    // Spelled out because members would otherwise go in reverse order of declaration, the "DP"
    // record first; here it goes last.
    GroupPreferences.Clear();
    AllContactsPreferences.reset();
    XMLPreferences.reset();
}

TXMLTabPositionsType* TDirectoryPreferences::TabPositions() const {
    // The callers rely on this throw: once TabPositions has returned, they use XMLPreferences
    // without testing it.
    if (!XMLPreferences) throw EXMLError(QStringLiteral("No directory preferences"));
    return XMLPreferences->RequireRoot()->TabPositions();
}

TXMLTabPositionType* TDirectoryPreferences::GetTabPosition(const QString& reference) {
    try {
        for (TXMLTabPositionType* item : TabPositions()->ItemList())
            if (item->UniqueReference() == reference) return item;
    } catch (...) {
        GP_LogCaughtException("TDirectoryPreferences.GetTabPosition");
    }
    return nullptr;
}

TXMLTabPositionType* TDirectoryPreferences::NewTabPosition(const QString& reference, int32_t position) {
    try {
        TXMLTabPositionType* item = TabPositions()->Add();
        item->SetUniqueReference(reference);
        item->SetPosition(position);
        XMLPreferences->UpdateDBXML();
        return item;
    } catch (...) {
        GP_LogCaughtException("TDirectoryPreferences.NewTabPosition");
    }
    return nullptr;
}

void TDirectoryPreferences::UpdateTabPosition(const QString& reference, int32_t position) {
    try {
        // With no "DP" record the lookup logs its failure and gives nullptr, then NewTabPosition
        // logs its own, and nothing changes.
        if (TXMLTabPositionType* item = GetTabPosition(reference)) {
            item->SetPosition(position);
            XMLPreferences->UpdateDBXML();
        } else {
            NewTabPosition(reference, position);
        }
    } catch (...) {
        GP_LogCaughtException("TDirectoryPreferences.UpdateTabPosition");
    }
}

void TDirectoryPreferences::DeleteTabPosition(const QString& reference) {
    try {
        TXMLTabPositionType* item = GetTabPosition(reference);
        if (!item) return;
        // Read before Remove, since the item is not to be used once it has left the collection.
        const int32_t removed = item->Position();
        TXMLTabPositionsType* positions = TabPositions();
        if (positions->Remove(item) < 0) return;
        // Closes the gap: with positions 0, 1, 2 and 3, removing 1 turns 2 into 1 and 3 into 2,
        // while 0 stays. The nodes need not be in position order, so every remaining one is
        // compared.
        for (TXMLTabPositionType* other : positions->ItemList()) {
            const int32_t position = other->Position();
            if (position > removed) other->SetPosition(position - 1);
        }
        XMLPreferences->UpdateDBXML();
    } catch (...) {
        GP_LogCaughtException("TDirectoryPreferences.DeleteTabPosition");
    }
}

namespace {

// The held record was added by this console and its add is not answered yet: the server's copy tells its
// reference, which the held record takes (keeping its own, newer, document). True when it did.
bool TakeServersReference(TICDUserPreferencesDetails* held, const TICDUserPreferencesDetails& arrived) {
    // An empty PKID on the held record is the sign that its add is unanswered; a reference it
    // already has is not overwritten.
    if (!held || !held->PKID.isEmpty() || arrived.PKID.isEmpty()) return false;
    held->PKID = arrived.PKID;
    held->UnconfirmedAdd = 0;
    return true;
}

} // namespace

bool TDirectoryPreferences::AdoptXMLPreferences(std::unique_ptr<TXMLDirectoryPreferences> record) {
    bool adopted = false;
    platform::Synchronize([&] {
        // Comes before the test below because a held record must learn its reference even though
        // the arrived one is then dropped: held with an empty PKID and arrived with 42, the held
        // one ends with 42 and the result is false.
        if (record) TakeServersReference(XMLPreferences.get(), *record);
        if (XMLPreferences || !record) return;
        XMLPreferences = std::move(record);
        adopted = true;
    });
    return adopted;
}

void TDirectoryPreferences::AdoptAllContactsPreferences(std::unique_ptr<TXMLDirGroupPreferences> record) {
    platform::Synchronize([&] {
        // A record being saved is not swapped for the server's copy of it.
        if (record && TakeServersReference(AllContactsPreferences.get(), *record)) return;
        // A replaced record is freed here, so pointers to it end with this line; a nullptr record
        // empties the slot.
        AllContactsPreferences = std::move(record);
    });
}

bool TDirectoryPreferences::AdoptGroupPreferences(std::unique_ptr<TXMLDirGroupPreferences> record) {
    bool adopted = false;
    platform::Synchronize([&] {
        // The lookup and the Add share one main-thread call, so two loads of the same PKID cannot
        // both pass the test.
        if (!record || GroupPreferences.IndexOfPkid(record->PKID) >= 0) return;
        GroupPreferences.Add(std::move(record));
        adopted = true;
    });
    return adopted;
}
