// The Directory page of the settings dialog: per directory tab, the columns of its two lines, its search
// fields and default display order, and the order of the tabs. Each tab is edited in a working copy
// (TTempDirectorySetting) that only Apply writes to the tab and its stored record.

#include "dialogs/DirectoryGroupSettings.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsColumnLines.h"
#include "dialogs/SettingsPageLists.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "directory/DirectoryPreferences.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using settingspages::TColumnLines;

// A disabled combo reads as no column, the same as its "None" entry, which carries a null pointer.
// Update relies on this: search fields above the chosen count are disabled, so null is stored for
// them.
TDisplayColumn* ComboColumn(const QComboBox* combo) {
    if (!combo->isEnabled() || combo->currentIndex() < 0) return nullptr;
    return static_cast<TDisplayColumn*>(combo->currentData(Qt::UserRole).value<void*>());
}

// Data goes from each directory frame into a TTempDirectorySetting in Fill, from the copy into the
// controls in SetupDirectory, and back in Update. One set of controls serves all tabs, so FShown
// tells whose copy takes the edits. An edit marks that copy Edited, Update turns this into
// Modified, and ApplyGroups applies the modified copies. Apply works by steps, and
// ssDirectoryPrefs has to come before ssDirectoryGroups, because it can set the
// DirectoryCaptionRefresh flag that the later step reads and clears.
class TDirectoryPage final : public TSettingsPage {
public:
    explicit TDirectoryPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "DirectoryTabSheet", QStringLiteral("Directory"), 86) {
        QGroupBox* groups = AddGroup(QStringLiteral(" Directory Groups "), "DirectoryGroupsGroupBox");
        auto* groupsRow = new QHBoxLayout;
        FGroups = new QListWidget(groups);
        FGroups->setObjectName(QStringLiteral("DirectoryGroupsListBox"));
        FGroups->setDragDropMode(QAbstractItemView::InternalMove);
        FGroups->setMaximumHeight(90);
        groupsRow->addWidget(FGroups, 1);
        // A move just raises the flag here; ApplyDirectoryPreferences later reads the new order
        // from the rows.
        groupsRow->addLayout(settingspages::MoveButtons(this, FGroups, [this] {
            Form.DirectoryPrefsChanged = true;
            Form.Changed();
        }));
        GroupLayout(groups)->addLayout(groupsRow);
        FAllSame = new QCheckBox(QStringLiteral("All directory groups use the same settings"), groups);
        FAllSame->setObjectName(QStringLiteral("AllGroupsSameCheckBox"));
        GroupLayout(groups)->addWidget(FAllSame);
        // setChecked does not emit clicked, so ticking the box from code, as Fill does, never
        // raises the question to the user.
        connect(FAllSame, &QCheckBox::clicked, this, [this] { AllGroupsSameCheckBoxClick(); });
        connect(FGroups, &QListWidget::currentRowChanged, this, [this] { DirectoryGroupsListBoxClick(); });

        QGroupBox* columns = AddGroup(QStringLiteral(" Display Columns "), "DirectoryColumnsGroupBox");
        FLines = new TColumnLines(form, columns, QStringLiteral("Directory"), true);
        FLines->OnChanged = [this] { GroupEdited(); };
        FLines->StopWhenLeftEmpty = this;
        GroupLayout(columns)->addLayout(FLines->Layout());

        QGroupBox* search = AddGroup(QStringLiteral(" Search Fields "), "DirectorySearchGroupBox");
        auto* grid = new QGridLayout;
        FCount = new QComboBox(search);
        FCount->setObjectName(QStringLiteral("NoOfSearchFieldsComboBox"));
        grid->addWidget(new QLabel(QStringLiteral("Number of search fields:"), search), 0, 0);
        grid->addWidget(FCount, 0, 1);
        // currentIndexChanged also fires when code sets the index, so this handler and those of
        // the combos below count on FFilling to tell filling from editing.
        connect(FCount, &QComboBox::currentIndexChanged, this, [this] { NoOfSearchFieldsComboBoxChange(); });
        for (int n = 0; n < TSearchColumns::kSearchFields; ++n) {
            auto* label = new QLabel(QStringLiteral("Search field %1:").arg(n + 1), search);
            auto* combo = new QComboBox(search);
            combo->setObjectName(QStringLiteral("SearchBasedOnComboBox%1").arg(n + 1));
            // Two fields share a grid row below the count: n = 2 lands in row 2, columns 0 and 1,
            // and n = 3 in row 2, columns 2 and 3.
            grid->addWidget(label, 1 + n / 2, (n % 2) * 2);
            grid->addWidget(combo, 1 + n / 2, (n % 2) * 2 + 1);
            FSearchLabels[size_t(n)] = label;
            FSearch[size_t(n)] = combo;
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { SearchBasedOnComboBoxChange(); });
        }
        FDefaultOrder = new QComboBox(search);
        FDefaultOrder->setObjectName(QStringLiteral("DefaultOrderComboBox"));
        grid->addWidget(new QLabel(QStringLiteral("Default display order:"), search), 4, 0);
        grid->addWidget(FDefaultOrder, 4, 1);
        connect(FDefaultOrder, &QComboBox::currentIndexChanged, this,
                [this] { SearchBasedOnComboBoxChange(); });
        GroupLayout(search)->addLayout(grid);
    }

    bool Listed() const override { return Session().CanViewContacts && Session().DirectoryReady; }

    void Fill() override {
        FCopies.clear();
        FGroups->clear();
        FShown = nullptr;
        FGroupChanged = false;
        Form.DirectoryPrefsChanged = false;
        Form.DirectoryCaptionRefresh = false;
        // The answer is kept for Validate and Apply, which go by whether the page was filled and
        // not by a later change in the session.
        FReady = Listed();
        if (!FReady) return;
        FFilling = true;
        FCount->clear();
        // There is at least one entry and no more entries than combos: a session maximum of 0
        // still offers "1".
        for (int n = 1; n <= std::clamp(Session().MaxSearchFields, 1, TSearchColumns::kSearchFields); ++n)
            FCount->addItem(QString::number(n));
        const TXMLDirectoryPreferences* record = Form.Host().DirectoryPreferenceRecord();
        FAllSame->setChecked(record ? record->GroupsUseSameColumns() : true);
        // Has to come before SetupDirectory, which shows the columns gathered here.
        FillColumnSources();
        for (IDirectorySettingsFrame* frame : Form.Host().DirectoryFrames()) {
            auto copy = std::make_unique<TTempDirectorySetting>(frame);
            const int at = std::min(frame->TabIndex(), FGroups->count());
            auto* item = new QListWidgetItem(frame->Caption());
            // The row keeps a plain pointer while FCopies owns the copy, so rows can be reordered
            // without touching FCopies. Copy finds the way back from a row to its tab.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(copy.get())));
            FGroups->insertItem(at < 0 ? FGroups->count() : at, item);
            FCopies.push_back(std::move(copy));
        }
        if (FGroups->count() > 0) {
            FGroups->setCurrentRow(0);
            // The row change above has already run DirectoryGroupsListBoxClick, but that skips
            // SetupDirectory while the shared-settings box is ticked. The call here fills the
            // controls in either case.
            FShown = Copy(0);
            SetupDirectory(*FShown);
        }
        FFilling = false;
    }

    bool Validate(TSettingsStep step) override {
        // The checks read the controls, so they concern the shown tab; with no tab shown there is
        // nothing to check.
        if (step != ssDirectoryLists || !FReady || !FShown) return true;
        return FLines->Validate(this) && ValidateSearchFields();
    }

    void Apply(TSettingsStep step) override {
        if (!FReady) return;
        if (step == ssDirectoryPrefs && Form.DirectoryPrefsChanged) ApplyDirectoryPreferences();
        if (step == ssDirectoryGroups && (FGroupChanged || Form.DirectoryCaptionRefresh)) ApplyGroups();
        if (step == ssDirectoryRefresh) {
            // No refresh is needed when the last ApplyChanges call in ApplyGroups returned true.
            // The flag is then cleared so that it does not suppress the refresh of a later Apply.
            if (!FLastRebuilt) Form.Host().RefreshDirectory();
            FLastRebuilt = false;
        }
    }

private:
    TTempDirectorySetting* Copy(int row) const {
        QListWidgetItem* item = FGroups->item(row);
        return item ? static_cast<TTempDirectorySetting*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
    }
    TTempDirectorySetting* ShownCopy() const { return FShown; }

    // The columns the first line offers (sorted by caption), and the columns the search combos offer.
    void FillColumnSources() {
        QList<TDisplayColumn*> lines;
        FSearchable.clear();
        // Without G_FieldColumns the loop body does not run and both lists end up empty. The two
        // tests below are independent: a column may be offered for the lines, for the combos, for
        // both or for neither.
        for (int i = 0; G_FieldColumns && i < G_FieldColumns->Count(); ++i) {
            TDisplayColumn* column = G_FieldColumns->Columns(i);
            if (!column || !column->IsAvailable()) continue;
            if (column->IsDisplayField() && settingspages::DirectDBValidColumn(Session(), column))
                lines << column;
            if (IsSearchable(column) && column->Caption != strPHONE_TYPE_TEXT &&
                column->Caption != strTITLE_TEXT && settingspages::DirectDBValidIndex(Session(), column))
                FSearchable << column;
        }
        const auto byCaption = [](TDisplayColumn* a, TDisplayColumn* b) {
            return a->DisplayCaption.localeAwareCompare(b->DisplayCaption) < 0;
        };
        std::sort(lines.begin(), lines.end(), byCaption);
        std::sort(FSearchable.begin(), FSearchable.end(), byCaption);
        FLines->SetOffered(lines);
    }

    static bool IsSearchable(const TDisplayColumn* column) {
        if (!settingspages::IsTextColumn(column)) return false;
        // A text column normally needs a field name to be searched. Number, keyword and quick
        // search are let in by caption, even with an empty field name.
        return !column->FieldName.isEmpty() || column->Caption == strNUMBER_TEXT ||
               column->Caption == strKEYWORD_TEXT || column->Caption == strQUICK_SEARCH_TEXT;
    }

    void AddComboColumn(QComboBox* combo, TDisplayColumn* column) {
        combo->addItem(column->DisplayCaption, QVariant::fromValue(static_cast<void*>(column)));
        // In "DIRECT" a column the database cannot search by an index is drawn grey.
        if (!settingspages::DirectDBValidIndex(Session(), column))
            combo->setItemData(combo->count() - 1, palette().color(QPalette::Disabled, QPalette::Text),
                               Qt::ForegroundRole);
    }

    // Without a stored column the first entry is selected: "None" when withNone is set, otherwise
    // the first column in caption order.
    void FillCombo(QComboBox* combo, TDisplayColumn* stored, bool withNone, bool defaultOrder) {
        combo->clear();
        if (withNone) combo->addItem(strNONE_TEXT, QVariant::fromValue(static_cast<void*>(nullptr)));
        for (TDisplayColumn* column : FSearchable) {
            if (defaultOrder &&
                (column->Caption == strKEYWORD_TEXT || column->Caption == strQUICK_SEARCH_TEXT))
                continue;
            AddComboColumn(combo, column);
        }
        int at = stored ? combo->findData(QVariant::fromValue(static_cast<void*>(stored))) : -1;
        // A stored column that is not on offer, for example one without an index in "DIRECT", is
        // appended instead of dropped. Otherwise showing the tab and editing something else would
        // replace it with the first entry.
        if (stored && at < 0) {
            AddComboColumn(combo, stored);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at >= 0 ? at : 0);
    }

    void SetupDirectory(TTempDirectorySetting& copy) {
        // The earlier value is put back at the end, not false, because Fill and
        // DirectoryGroupsListBoxClick call this with the flag already set and go on relying on it.
        const bool filling = FFilling;
        FFilling = true;
        const int count = copy.SearchColumns.GetSearchFieldCount();
        // A stored count outside the offered range selects the last entry: with three entries, a
        // stored 5 gives index 2 and shows "3".
        FCount->setCurrentIndex(count - 1 >= 0 && count - 1 < FCount->count() ? count - 1
                                                                              : FCount->count() - 1);
        FLines->Show(copy.Columns);
        FLines->SetSecondLineShown(!Prefs().ViewClassicStyle);
        for (int n = 1; n <= TSearchColumns::kSearchFields; ++n)
            FillCombo(FSearch[size_t(n - 1)], copy.SearchColumns.SearchField(n), true, false);
        FillCombo(FDefaultOrder, copy.SearchColumns.DefaultSortColumn(), false, true);
        // Called directly because the combo sends no signal when its index stays the same. It also
        // has to follow the FillCombo calls, so that fields above the count end up disabled and on
        // "None".
        NoOfSearchFieldsComboBoxChange();
        FFilling = filling;
    }

    bool Quiet() const { return FFilling || Form.Filling(); }

    // Every user edit of the lines, the search fields or the default order ends here.
    // FGroupChanged lets ApplyGroups run at all, while Edited tells Update which copy the controls
    // have to be read into.
    void GroupEdited() {
        if (Quiet()) return;
        Form.Changed();
        FGroupChanged = true;
        if (TTempDirectorySetting* copy = ShownCopy()) copy->Edited = true;
    }

    void NoOfSearchFieldsComboBoxChange() {
        const int count = FCount->currentIndex() + 1;
        for (int n = 1; n <= TSearchColumns::kSearchFields; ++n) {
            QComboBox* combo = FSearch[size_t(n - 1)];
            // The first field stays enabled whenever a count is selected, even if CanChange
            // refuses. With a count of 2 and changes allowed, fields 1 and 2 are enabled and the
            // rest are not.
            const bool on = (count >= n && CanChange()) || (n == 1 && count > 0);
            combo->setEnabled(on);
            FSearchLabels[size_t(n - 1)]->setEnabled(on);
            // Lowering the count discards the higher choices. Raising it again shows "None" there,
            // which ValidateSearchFields refuses until a column is picked.
            if (!on) combo->setCurrentIndex(0);
        }
        GroupEdited();
    }

    void SearchBasedOnComboBoxChange() { GroupEdited(); }

    void DirectoryGroupsListBoxClick() {
        TTempDirectorySetting* chosen = Copy(FGroups->currentRow());
        // Copies are compared, not row numbers, since a move can give the shown tab another row
        // while the controls already belong to it.
        if (!chosen || chosen == FShown) return;
        const bool filling = FFilling;
        FFilling = true;
        // Must run while the controls still hold the previous tab's values; SetupDirectory below
        // overwrites them.
        if (TTempDirectorySetting* previous = ShownCopy()) Update(*previous);
        FShown = chosen;
        if (!FAllSame->isChecked()) SetupDirectory(*chosen);
        FFilling = filling;
    }

    // The page's controls read back into the copy when they were edited for it.
    void Update(TTempDirectorySetting& copy) {
        if (!copy.Edited) return;
        GP_CatchLogContinue("TTempDirectorySetting.Update", [&] {
            FLines->UpdateUserDisplayColumns(copy.Columns);
            TSearchColumns& search = copy.SearchColumns;
            if (search.SearchFieldCount != FCount->currentIndex() + 1)
                search.SearchFieldCount = FCount->currentIndex() + 1;
            if (search.DefaultSortColumn() != ComboColumn(FDefaultOrder))
                search.SetDefaultSortColumn(ComboColumn(FDefaultOrder));
            for (int n = 1; n <= TSearchColumns::kSearchFields; ++n)
                if (search.SearchField(n) != ComboColumn(FSearch[size_t(n - 1)]))
                    search.SetSearchField(n, ComboColumn(FSearch[size_t(n - 1)]));
            // The flags change last, so if reading a control throws, the copy stays Edited and the
            // next Update tries again.
            copy.Edited = false;
            copy.Modified = true;
        });
    }

    void AllGroupsSameCheckBoxClick() {
        if (Quiet()) return;
        TTempDirectorySetting* shown = ShownCopy();
        if (FAllSame->isChecked() && shown) {
            QString caption;
            for (int row = 0; row < FGroups->count(); ++row)
                if (Copy(row) == shown) caption = FGroups->item(row)->text();
            const QString question =
                QString(strCONFIGURE_DIR_GROUPS_THE_SAME).replace(QStringLiteral("%s"), caption) +
                QStringLiteral("\n\n") + strSURE_TO_CONTINUE;
            // Ticking overwrites the other tabs' copies, so it is confirmed first, naming the tab
            // whose settings will spread. A refusal returns before anything is marked as changed.
            if (!Form.Confirm(question)) {
                const QSignalBlocker quiet(FAllSame);
                FAllSame->setChecked(false);
                return;
            }
        }
        if (shown) {
            // Brings pending edits into the shown copy first, because CopyFrom takes its values
            // from the copy and not from the controls.
            Update(*shown);
            for (const auto& copy : FCopies)
                if (copy.get() != shown) copy->CopyFrom(*shown, FAllSame->isChecked());
            FGroupChanged = true;
        }
        Form.Changed();
        Form.DirectoryPrefsChanged = true;
    }

    bool ValidateSearchFields() {
        for (int n = 1; n <= TSearchColumns::kSearchFields; ++n) {
            QComboBox* combo = FSearch[size_t(n - 1)];
            if (!combo->isEnabled()) continue;
            TDisplayColumn* column = ComboColumn(combo);
            if (!column) return Form.Refuse(this, combo, strYOU_MUST_SPECIFY_SEARCH_FIELD);
            // Comparing with the earlier fields is enough to find each duplicate and points at the
            // later one: with columns A, B, A the third combo is refused.
            for (int earlier = 1; earlier < n; ++earlier)
                if (ComboColumn(FSearch[size_t(earlier - 1)]) == column)
                    return Form.Refuse(this, combo,
                                       QString(strSEARCH_FIELD_ALREADY_USED)
                                           .replace(QStringLiteral("%s"), combo->currentText()));
        }
        return true;
    }

    void ApplyDirectoryPreferences() {
        TXMLDirectoryPreferences* record = Form.Host().DirectoryPreferenceRecord();
        // Bulk update brackets all changes to the record. It is switched off after the guarded
        // block, not inside it, so an exception in there cannot skip that line.
        if (record) record->SetXMLBulkUpdate(true);
        GP_CatchLogContinue("TOperatorSettingsForm.ApplyChanges", [&] {
            if (record && FAllSame->isChecked() != record->GroupsUseSameColumns()) {
                record->SetGroupsUseSameColumns(FAllSame->isChecked());
                // Makes ApplyGroups run and apply every copy, including those not marked Modified.
                if (FAllSame->isChecked()) Form.DirectoryCaptionRefresh = true;
            }
            std::vector<IDirectorySettingsFrame*> order;
            // The row order is the new tab order; copies without a frame have no tab to place and
            // are left out.
            for (int row = 0; row < FGroups->count(); ++row)
                if (TTempDirectorySetting* copy = Copy(row); copy && copy->Frame)
                    order.push_back(copy->Frame);
            Form.Host().ReorderDirectoryTabs(order);
            if (Form.ApplyContactSideBar) Form.ApplyContactSideBar();
        });
        if (record) record->SetXMLBulkUpdate(false);
        Form.DirectoryPrefsChanged = false;
    }

    void ApplyGroups() {
        TTempDirectorySetting* shown = ShownCopy();
        // The shown tab's edits may still be in the controls alone, so they are read back before
        // any copy is spread or applied.
        if (shown) Update(*shown);
        if (shown && FAllSame->isChecked())
            for (const auto& copy : FCopies)
                if (copy.get() != shown) copy->CopyFrom(*shown, true);
        const bool refresh = Form.DirectoryCaptionRefresh;
        for (int row = 0; row < FGroups->count(); ++row) {
            TTempDirectorySetting* copy = Copy(row);
            // Each applied copy overwrites FLastRebuilt, so the ssDirectoryRefresh step sees the
            // result of the last one in row order.
            if (copy && (copy->Modified || refresh)) FLastRebuilt = copy->ApplyChanges(refresh);
        }
        if (refresh) Form.Host().UpdateContactSideBarFields();
        FGroupChanged = false;
        Form.DirectoryCaptionRefresh = false;
    }

    QListWidget* FGroups;
    QCheckBox* FAllSame;
    TColumnLines* FLines;
    QComboBox* FCount;
    std::array<QComboBox*, TSearchColumns::kSearchFields> FSearch{};
    std::array<QLabel*, TSearchColumns::kSearchFields> FSearchLabels{};
    QComboBox* FDefaultOrder;
    QList<TDisplayColumn*> FSearchable;
    // Owns the copies. Held by unique_ptr, they keep their addresses when the vector grows, which
    // the row pointers and FShown depend on.
    std::vector<std::unique_ptr<TTempDirectorySetting>> FCopies;
    // Points into FCopies, so it must be reset whenever that is cleared.
    TTempDirectorySetting* FShown = nullptr;
    bool FReady = false;
    bool FFilling = false;
    bool FGroupChanged = false;
    bool FLastRebuilt = false;
};

} // namespace

namespace settingspages {

TSettingsPage* NewDirectoryPage(TOperatorSettingsForm& form) {
    return new TDirectoryPage(form);
}

} // namespace settingspages
