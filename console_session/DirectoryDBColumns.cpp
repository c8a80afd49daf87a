/*
 * Turns the display columns of the field and number lists into column descriptions for the
 * directory database, looked up by display column. Build must run before the look-ups find
 * anything, and running it again invalidates the pointers handed out earlier. Each column is kept
 * in both sort directions, so a later change of its order needs no rebuild.
 */
#include "console_session/DirectoryDBColumns.h"

#include "ct_client/DirectoryRecords.h"
#include "session/model/DisplayColumn.h"
#include "settings/PreferenceServices.h"

namespace {

// The names' alternate-name properties, which the phonetic table files under the column's letter.
QString AlternateNameProperty(const TDisplayColumn& column) {
    if (column.AlternateProperty) return column.AlternateProperty->FieldName();
    // Without an alternate property set, the three names match in any letter case: last_name gives
    // ALTERNATE_LAST_NAME.
    for (const char* name : {"FIRST_NAME", "LAST_NAME", "DEPARTMENT"})
        if (column.FieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("ALTERNATE_") + QString::fromLatin1(name);
    return QString();
}

} // namespace

void TDBColumnCatalogue::Build() {
    FColumns.clear();
    FByDisplay.clear();
    FReversed.clear();
    FReversedByDisplay.clear();
    std::vector<const TDisplayColumn*> display;
    for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
        if (list)
            for (int i = 0; i < list->Count(); ++i)
                display.push_back(list->Columns(i));
    for (const TDisplayColumn* column : display) {
        // The maps keep the addresses of these elements, so the containers must not move them
        // while growing.
        TDBColumn& db = FColumns.emplace_back();
        db.Caption = column->Caption;
        db.FieldType = column->GetColumnType();
        db.PropertyName = column->FieldName;
        if (const auto* property = dynamic_cast<const TContactProperty*>(column->ContactProperty))
            db.PropertyRef = property->PropertyRef;
        db.AlternatePropertyName = AlternateNameProperty(*column);
        db.PhoneticType = column->PhoneticType;
        db.Indexed = column->Indexed;
        // The indexed fields with a field of their own are what a quick search looks in.
        db.AllFields = column->Indexed && !column->FieldName.isEmpty();
        db.SortDescending = !column->SortAscending;
        FByDisplay[column] = &db;
    }
    // A separate pass, as a secondary sort column may come later in the lists; it precedes the
    // reversed copies so that they carry the link too.
    for (const TDisplayColumn* column : display)
        if (column->SecondarySortColumn)
            FByDisplay[column]->SecondarySort = Find(column->SecondarySortColumn);
    for (const TDisplayColumn* column : display) {
        TDBColumn& reversed = FReversed.emplace_back(*FByDisplay[column]);
        reversed.SortDescending = !reversed.SortDescending;
        FReversedByDisplay[column] = &reversed;
    }
}

const TDBColumn* TDBColumnCatalogue::FindSorted(const TDisplayColumn* column) const {
    const TDBColumn* found = Find(column);
    // The entry holds the direction seen by Build: built ascending, its SortDescending is false;
    // once the column's SortAscending turns false the two are equal and the reversed copy is
    // returned.
    if (!found || found->SortDescending != column->SortAscending) return found;
    const auto reversed = FReversedByDisplay.find(column);
    return reversed == FReversedByDisplay.end() ? found : reversed->second;
}

const TDBColumn* TDBColumnCatalogue::Find(const TDisplayColumn* column) const {
    const auto found = FByDisplay.find(column);
    return found == FByDisplay.end() ? nullptr : found->second;
}

// Walks FColumns alone, so no reversed copy is listed.
std::vector<const TDBColumn*> TDBColumnCatalogue::ContactFieldColumns() const {
    std::vector<const TDBColumn*> columns;
    for (const TDBColumn& column : FColumns)
        if (column.AllFields) columns.push_back(&column);
    return columns;
}
