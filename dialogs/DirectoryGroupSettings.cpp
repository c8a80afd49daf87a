/*
 * Loads a working copy of a tab's columns and search fields, then writes back just the
 * differences. The constructor or CopyFrom fills the copy, and ApplyChanges compares it with the
 * frame and asks for a rebuild of the parts that changed. Code that edits the public members
 * directly must set Modified itself, or ApplyChanges skips the writes.
 */
#include "dialogs/DirectoryGroupSettings.h"

#include "core/ExceptionHandling.h"

namespace {

void CopyLine(const TCustomDisplayColumnList& from, TCustomDisplayColumnList& to) {
    to.Clear();
    for (int i = 0; i < from.Count(); ++i)
        to.Add(from.Columns(i));
}

QList<TDisplayColumn*> LineColumns(const TCustomDisplayColumnList& line) {
    QList<TDisplayColumn*> columns;
    for (int i = 0; i < line.Count(); ++i)
        columns << line.Columns(i);
    return columns;
}

} // namespace

bool GP_UpdateDisplayColumnLine(TNotifyChangeList& stored, const QList<TDisplayColumn*>& chosen) {
    bool changed = false;
    if (stored.Count() == chosen.size()) {
        for (int i = 0; i < chosen.size(); ++i)
            if (stored.Items(i) != static_cast<TObject*>(chosen[i])) {
                // Deleting before inserting at the same index keeps the count steady, so later
                // positions still line up. Stored A, B, C against chosen A, C, B becomes A, C, C
                // after position 1 and A, C, B after position 2.
                stored.Delete(i);
                stored.Insert(i, chosen[i]);
                changed = true;
            }
        return changed;
    }
    stored.Clear();
    for (TDisplayColumn* column : chosen)
        stored.Add(column);
    return true;
}

TTempDirectorySetting::TTempDirectorySetting(IDirectorySettingsFrame* frame) : Frame(frame) {
    if (!frame) return;
    CopyLine(frame->DisplayColumns().FirstLine(), Columns.FirstLine());
    CopyLine(frame->DisplayColumns().SecondLine(), Columns.SecondLine());
    SearchColumns.Assign(frame->SearchColumns());
}

void TTempDirectorySetting::CopyFrom(const TTempDirectorySetting& other, bool sameAsOthers) {
    CopyLine(other.Columns.FirstLine(), Columns.FirstLine());
    CopyLine(other.Columns.SecondLine(), Columns.SecondLine());
    SearchColumns.Assign(other.SearchColumns);
    SameAsOthers = sameAsOthers;
    // Set without comparing; if the values already match the frame's, ApplyChanges finds no
    // difference and rebuilds nothing.
    Modified = true;
}

bool TTempDirectorySetting::ApplyChanges(bool refreshCaptions) {
    bool rebuilt = false;
    if (!Frame) return rebuilt;
    GP_CatchLogContinue("TTempDirectorySetting.ApplyChanges", [&] {
        bool searchChanged = false;
        if (Modified) {
            Frame->SetXMLBulkUpdate(true);
            // The destructor ends the hold when the block is left, by an exception too; otherwise
            // the tab's saves would stay held.
            struct TRelease {
                IDirectorySettingsFrame* Frame;
                ~TRelease() { Frame->SetXMLBulkUpdate(false); }
            } release{Frame};
            TMultiLineDisplayColumnList& lines = Frame->DisplayColumns();
            lines.BeginUpdate();
            // Both results are stored before the test: with the calls inside the || a change in
            // the first line would skip the second.
            const bool first =
                GP_UpdateDisplayColumnLine(lines.FirstLine(), LineColumns(Columns.FirstLine()));
            const bool second =
                GP_UpdateDisplayColumnLine(lines.SecondLine(), LineColumns(Columns.SecondLine()));
            lines.EndUpdate();
            if (first || second) {
                Frame->SetupColumns();
                rebuilt = true;
            }
            TSearchColumns& search = Frame->SearchColumns();
            if (search.SearchFieldCount != SearchColumns.SearchFieldCount) {
                search.SearchFieldCount = SearchColumns.SearchFieldCount;
                searchChanged = true;
            }
            if (search.DefaultSortColumn() != SearchColumns.DefaultSortColumn()) {
                search.SetDefaultSortColumn(SearchColumns.DefaultSortColumn());
                searchChanged = true;
            }
            for (int32_t n = 1; n <= TSearchColumns::kSearchFields; ++n)
                if (search.SearchField(n) != SearchColumns.SearchField(n)) {
                    search.SetSearchField(n, SearchColumns.SearchField(n));
                    searchChanged = true;
                }
            if (searchChanged) Frame->SetupAvailableSearchFields();
            // Reached only when no write threw, so after an exception the copy still counts as
            // modified and a later apply goes through it again.
            Modified = false;
        }
        // Parts just rebuilt are left out: with columns rebuilt and search fields unchanged the
        // call is RefreshCaptions(false, true).
        if (refreshCaptions) Frame->RefreshCaptions(!rebuilt, !searchChanged);
    });
    return rebuilt;
}
