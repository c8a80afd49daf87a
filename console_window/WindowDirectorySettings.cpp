/*
 * Puts the directory tabs of the console window behind an interface through which settings can be
 * read and applied. Frames() wraps each directory page in an adapter that changes the live page
 * and, where the page has a preferences record, writes the search fields to it too. ReorderTabs()
 * takes such adapters in the wanted order, so a Frames() call comes first. The side bar is
 * switched through the window's own action, and a free function at the end fills its field lists
 * from the stored preferences.
 */
#include "console_window/WindowDirectorySettings.h"

#include "console_window/ConsoleWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "directory/DirectoryColumns.h"
#include "directory/DirectoryPreferences.h"
#include "directory/SearchInfo.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

// Holds only references to the area and the page, so it must not be used once the page is gone.
class TWindowDirectorySettings::TFrame final : public IDirectorySettingsFrame {
public:
    TFrame(TDirectoryArea& area, TDirectoryFrame& frame) : FArea(area), FFrame(frame) {}

    QString Caption() const override { return FArea.Pages().tabText(TabIndex()); }
    QString GroupRef() const override { return FFrame.GroupRef(); }
    // Looked up on every call, so it stays right after tabs have moved; -1 when the page is not in
    // the tab widget.
    int32_t TabIndex() const override { return FArea.Pages().indexOf(&FFrame); }
    TMultiLineDisplayColumnList& DisplayColumns() override { return FFrame.DisplayColumns(); }
    TSearchColumns& SearchColumns() override { return FFrame.SearchColumns(); }

    void SetXMLBulkUpdate(bool hold) override {
        if (TXMLDirGroupPreferences* record = FFrame.Preferences()) record->SetXMLBulkUpdate(hold);
    }

    void SetupColumns() override {
        FFrame.SetupColumns();
        FFrame.StoreColumns();
    }

    void SetupAvailableSearchFields() override {
        TSearchColumns& search = FFrame.SearchColumns();
        if (TSearchInfo* info = FFrame.SearchInfo()) info->DefaultSortColumn = search.DefaultSortColumn();
        FFrame.SetupAvailableSearchFields();
        // The edits of the new fields are enabled as the tab's state allows.
        FFrame.SetupControls(FFrame.ListView().isEnabled());
        TXMLDirGroupPreferences* record = FFrame.Preferences();
        TXMLDirectoryType* root = record ? record->Root() : nullptr;
        // The page itself is already up to date here; without a record there is just nothing to
        // store.
        if (!root) return;
        TXMLSearchFieldsType* fields = root->SearchFields();
        // Emptied first, so that the stored list holds the present fields alone and repeated calls
        // do not pile up entries.
        fields->Clear();
        fields->SetDefaultSortOrder(search.DefaultSortColumn() ? search.DefaultSortColumn()->Caption
                                                               : QString());
        // Search fields count from 1, and a position without a column stores nothing.
        for (int32_t n = 1; n <= search.SearchFieldCount && n <= TSearchColumns::kSearchFields; ++n)
            if (const TDisplayColumn* column = search.SearchField(n)) fields->Add(column->Caption);
        record->UpdateDBXML();
    }

    void RefreshCaptions(bool columns, bool searchLabels) override {
        if (columns) {
            QHeaderView* header = FFrame.ListView().header();
            header->headerDataChanged(Qt::Horizontal, 0, header->count() - 1);
        }
        if (searchLabels)
            for (int32_t n = 1; n <= TDirectoryFrame::kSearchEdits; ++n)
                if (const TDisplayColumn* column = FFrame.SearchColumns().SearchField(n))
                    if (QLabel* label = FFrame.SearchLabel(n); label->text() != column->DisplayCaption)
                        label->setText(column->DisplayCaption);
    }

    void SetTabPosition(int32_t position) override {
        const int from = TabIndex();
        // A page outside the tab widget gives -1 and is not moved. The position is stored below
        // even when the tab already stands there.
        if (from >= 0 && from != position) FArea.Pages().tabBar()->moveTab(from, position);
        const auto& source = FArea.Sources().Preferences;
        if (TDirectoryPreferences* preferences = source ? source() : nullptr)
            preferences->UpdateTabPosition(FFrame.GroupRef(), position);
    }

    TDirectoryFrame& Frame() const { return FFrame; }

private:
    TDirectoryArea& FArea;
    TDirectoryFrame& FFrame;
};

TWindowDirectorySettings::TWindowDirectorySettings(TConsoleWindow& window) : FWindow(window) {}

TWindowDirectorySettings::~TWindowDirectorySettings() = default;

std::vector<IDirectorySettingsFrame*> TWindowDirectorySettings::Frames() {
    // Destroys the adapters of the previous call, so pointers handed out by it must no longer be
    // used.
    FFrames.clear();
    TDirectoryArea& area = FWindow.DirectoryArea();
    std::vector<IDirectorySettingsFrame*> frames;
    // Other kinds of page are skipped, so an adapter's place in the result can differ from its tab
    // index: with a foreign page between two directory pages, the second adapter has place 1 but
    // tab index 2.
    for (int page = 0; page < area.Pages().count(); ++page)
        if (auto* frame = dynamic_cast<TDirectoryFrame*>(area.Pages().widget(page))) {
            FFrames.push_back(std::make_unique<TFrame>(area, *frame));
            frames.push_back(FFrames.back().get());
        }
    return frames;
}

void TWindowDirectorySettings::ReorderTabs(const std::vector<IDirectorySettingsFrame*>& order) {
    GP_CatchLogContinue("TOperatorSettingsForm.ReOrderDirectoryTabPositions", [&] {
        // Going up from 0 keeps the tabs already placed where they are, as later ones come from
        // further right. With tabs A, B, C and the order C, A, B, moving C from 2 to 0 already
        // leaves A at 1 and B at 2.
        for (size_t position = 0; position < order.size(); ++position)
            order[position]->SetTabPosition(static_cast<int32_t>(position));
    });
}

TDirectoryPreferences* TWindowDirectorySettings::Preferences() const {
    const auto& source = FWindow.DirectoryArea().Sources().Preferences;
    return source ? source() : nullptr;
}

bool TWindowDirectorySettings::SideBarShown() const {
    const QAction* action = FWindow.Actions().Action("ViewContactDetailsPanelAction");
    return action && action->isChecked();
}

// Triggering flips the check, so it is done only when the state differs; otherwise asking for a
// panel already shown would hide it.
void TWindowDirectorySettings::SetSideBarShown(bool shown) {
    QAction* action = FWindow.Actions().Action("ViewContactDetailsPanelAction");
    // The action shows or hides the side bar's panel and keeps its check.
    if (action && action->isEnabled() && action->isChecked() != shown) action->trigger();
}

void TWindowDirectorySettings::RefreshSideBar() {
    // The side bar has no meta-object of its own: it is found by its class.
    for (QWidget* child : FWindow.findChildren<QWidget*>())
        if (auto* sideBar = dynamic_cast<TContactFrame*>(child)) {
            sideBar->RefreshFromDirectory();
            return;
        }
}

// Fills the lists only while both are empty, so a second call adds no duplicates. The columns must
// have been created before; without them the lists stay empty and a later call can still fill
// them.
void GP_ReadSideBarFields(TXMLDirectoryPreferences& preferences) {
    TXMLDirectoryPreferences::TContactSideBar& bar = *preferences.ContactSideBar;
    TXMLDirectoryPreferencesType* root = preferences.Root();
    if (!root || bar.DataFields.Count() > 0 || bar.IconFields.Count() > 0 || !G_FieldColumns) return;
    // Reading the lists writes nothing back.
    const bool loading = preferences.Loading;
    // The former value is put back at the end instead of false, so a load already under way stays
    // marked as one.
    preferences.Loading = true;
    GP_CatchLogContinue("TDirectoryFramesList.CreateFramesFromXML", [&] {
        TXMLContactPanelType* panel = root->ContactPanel();
        TXMLFieldsType* data = panel->DataFields();
        for (int i = 0; i < data->Count(); ++i) {
            const QString name = data->Items(i)->Name();
            TDisplayColumn* column = G_FieldColumns->FindColumn(name);
            // Number columns are asked only when no field column has the name; a name unknown to
            // both is dropped.
            if (!column && G_NumberColumns) column = G_NumberColumns->FindColumn(name);
            if (column && !GP_IsImageColumn(column) && column->IsSideBarField()) bar.DataFields.Add(column);
        }
        TXMLFieldsType* icons = panel->IconFields();
        for (int i = 0; i < icons->Count(); ++i) {
            TDisplayColumn* column = G_FieldColumns->FindColumn(icons->Items(i)->Name());
            // The mirror of the test for data fields: an image column listed there is left out,
            // and a column without an image is left out here.
            if (column && GP_IsImageColumn(column) && column->IsSideBarField()) bar.IconFields.Add(column);
        }
    });
    preferences.Loading = loading;
}
