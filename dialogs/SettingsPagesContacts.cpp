// The pages of the settings dialog that shape how contacts are shown: Alternate Numbers (the order of the
// number kinds), Field Headers (renaming the contact fields' captions) and Secondary Sort.

#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsColumnLines.h"
#include "dialogs/SettingsPageLists.h"

#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "core/gui/CtrlGrid.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using settingspages::AddColumnItem;
using settingspages::ColumnOfItem;

// Edits work on widgets only: Fill loads the display lines and the order list from the
// preferences, the two change flags record which half the operator touched, and Apply writes back
// just that half. Validate answers to ssAlternateLists while Apply answers to
// ssAlternatesAndPriorities, so checking and storing happen in different steps.
class TAlternateNumbersPage final : public TSettingsPage {
public:
    explicit TAlternateNumbersPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "AlternateNumbersTabSheet", QStringLiteral("Alternate Numbers"), 40) {
        QGroupBox* lines = AddGroup(QString(), "AlternateLinesGroupBox");
        FLines = new settingspages::TColumnLines(form, lines, QStringLiteral("Alt"), false);
        // Marks only the display lines as edited, so that reordering the list below does not cause
        // the stored columns to be rewritten, and the other way round.
        FLines->OnChanged = [this] {
            FLinesChanged = true;
            Form.Changed();
        };
        GroupLayout(lines)->addLayout(FLines->Layout());

        QGroupBox* group = AddGroup(QString(), "AlternateOrderGroupBox");
        auto* row = new QHBoxLayout;
        FOrder = new QListWidget(group);
        FOrder->setObjectName(QStringLiteral("AlternateOrderListBox"));
        FOrder->setDragDropMode(QAbstractItemView::InternalMove);
        row->addWidget(FOrder, 1);
        row->addLayout(settingspages::MoveButtons(this, FOrder, [this] {
            FOrderChanged = true;
            Form.Changed();
        }));
        GroupLayout(group)->addLayout(row);
    }

    bool Listed() const override { return Session().AlternatesAvailable; }

    void Fill() override {
        FLoading = true;
        // Gathers pointers to the shared column objects, not copies. If G_FieldColumns is null the
        // loop does not run and an empty list is offered.
        QList<TDisplayColumn*> columns;
        for (int i = 0; G_FieldColumns && i < G_FieldColumns->Count(); ++i) {
            TDisplayColumn* column = G_FieldColumns->Columns(i);
            if (column && column->IsDisplayField() && settingspages::DirectDBValidColumn(Session(), column))
                columns << column;
        }
        // Sorted by the caption the operator sees, using the locale's rules, so a renamed column
        // moves to the place of its new caption the next time the page is filled.
        std::sort(columns.begin(), columns.end(), [](TDisplayColumn* a, TDisplayColumn* b) {
            return a->DisplayCaption.localeAwareCompare(b->DisplayCaption) < 0;
        });
        FLines->SetOffered(columns);
        FLines->Show(*Prefs().AlternateNumbersColumns);
        // The second line is hidden when the classic view style is set in the preferences.
        FLines->SetSecondLineShown(!Prefs().ViewClassicStyle);
        FOrder->clear();
        const TDisplayColumnList* order = Prefs().AlternateNumbersOrder.get();
        // The order list keeps the stored sequence and is not sorted, because the position of each
        // item is the setting itself. A null order leaves the list empty.
        for (int i = 0; order && i < order->Count(); ++i)
            AddColumnItem(FOrder, order->Columns(i));
        if (FOrder->count() > 0) FOrder->setCurrentRow(0);
        FLoading = false;
        // Cleared last, so that a change notice raised while the widgets are being filled does not
        // count as an edit by the operator.
        FOrderChanged = FLinesChanged = false;
    }

    bool Validate(TSettingsStep step) override {
        // A page the operator cannot see cannot be put right: only a listed page is checked.
        if (step != ssAlternateLists || !Listed()) return true;
        // The lines' own check runs first. Only when it passes is the rule applied that at least
        // one text item must be ticked, with the refusal pointing at the first line.
        if (!FLines->Validate(this)) return false;
        if (FLines->CheckedTextCount() == 0)
            return Form.Refuse(this, FLines->FirstLine(), strMUST_DISPLAY_ATLEAST_ONE_TEXT_ITEM);
        return true;
    }

    // Each flag is cleared once its half has been stored, so applying again without further edits
    // writes nothing.
    void Apply(TSettingsStep step) override {
        if (step != ssAlternatesAndPriorities) return;
        TDBUserPreferences& prefs = Prefs();
        if (FLinesChanged) {
            TMultiLineDisplayColumnList& stored = *prefs.AlternateNumbersColumns;
            FLines->UpdateUserDisplayColumns(stored);
            // Must follow UpdateUserDisplayColumns: it is handed the stored list, which by then
            // holds the operator's new columns.
            GP_Service<IPreferenceColumns>().CopyAvailableDisplayColumns(*prefs.AvailableAlternateColumns,
                                                                         stored);
            FLinesChanged = false;
        }
        if (FOrderChanged) {
            // Rebuilds the order from top to bottom out of the column attached to each list item,
            // so the captions play no part in what is stored.
            QList<TDisplayColumn*> columns;
            for (int i = 0; i < FOrder->count(); ++i)
                columns << ColumnOfItem(FOrder->item(i));
            prefs.SetAlternateNumbersOrder(columns);
            FOrderChanged = false;
        }
    }

private:
    settingspages::TColumnLines* FLines;
    QListWidget* FOrder;
    bool FLoading = false;
    bool FLinesChanged = false;
    bool FOrderChanged = false;
};

// Each grid row pairs a column's fixed default caption with an editable display caption. Typed
// text stays in the grid until Apply copies it into the shared column objects. Leaving passes it
// to the form earlier, so a rename can be seen in the dialog while the columns themselves are
// still unchanged.
class TFieldHeadersPage final : public TSettingsPage {
public:
    explicit TFieldHeadersPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "FieldHeadersTabSheet", QStringLiteral("Field Headers"), 87) {
        QGroupBox* group = AddGroup(QString(), "FieldHeadersGroupBox");
        FGrid = new QTableWidget(group);
        FGrid->setObjectName(QStringLiteral("ColHdrsStringGrid"));
        FGrid->setColumnCount(2);
        FGrid->setHorizontalHeaderLabels({strDEFAULT_TEXT_STR, strDISPLAY_TEXT_STR});
        FGrid->verticalHeader()->hide();
        FGrid->verticalHeader()->setDefaultSectionSize(21);
        FGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
        FGrid->setMinimumHeight(220);
        GroupLayout(group)->addWidget(FGrid);
        FRestore = new QPushButton(QStringLiteral("&Restore Defaults"), group);
        FRestore->setObjectName(QStringLiteral("RestoreDefaultHdrsButton"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(FRestore);
        GroupLayout(group)->addLayout(row);
        // Copies the defaults over the display texts in the grid alone; the columns keep their
        // renamed captions until Apply. FCarry is set so that leaving the page carries the
        // restored texts as well.
        connect(FRestore, &QPushButton::clicked, this, [this] {
            for (int r = 0; r < FGrid->rowCount(); ++r)
                FGrid->item(r, 1)->setText(FGrid->item(r, 0)->text());
            FRestore->setEnabled(false);
            FChanged = FCarry = true;
            Form.Changed();
        });
        connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            // The signal also fires when code sets an item, so Fill raises FLoading to keep its
            // own work from being taken for an edit. Changes to the fixed first column are ignored
            // too.
            if (FLoading || item->column() != 1) return;
            FChanged = FCarry = true;
            Form.Changed();
            FollowRestore();
        });
    }

    bool Listed() const override {
        return Qelcfg && Qelcfg->AllowColumnNameChange && Session().CanViewContacts;
    }

    void Fill() override {
        FLoading = true;
        FGrid->setRowCount(0);
        for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
            if (!list) continue;
            for (int i = 0; i < list->Count(); ++i) {
                TDisplayColumn* column = list->Columns(i);
                // Icon columns have no header text of their own.
                if (!column || (column->FieldName.isEmpty() && list == G_FieldColumns)) continue;
                // The assistant and alternate number columns are left out when the session has no
                // alternates, so grid rows do not line up with positions in the column lists.
                if (list == G_NumberColumns && !Session().AlternatesAvailable &&
                    (column->Caption == strASSISTANT_TEXT || column->Caption == strALTERNATE_TEXT))
                    continue;
                const int row = FGrid->rowCount();
                FGrid->insertRow(row);
                auto* fixed = new QTableWidgetItem(column->Caption);
                // Enabled but neither editable nor selectable: the default caption is a reference
                // text and the source for Restore Defaults.
                fixed->setFlags(Qt::ItemIsEnabled);
                // Ties the row to its column, since the row number alone cannot identify it.
                // Validate, Apply and Leaving all get the column back from here, so the column
                // objects must outlive the grid's rows.
                fixed->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(column)));
                FGrid->setItem(row, 0, fixed);
                FGrid->setItem(row, 1, new QTableWidgetItem(column->DisplayCaption));
            }
        }
        FGrid->resizeColumnToContents(0);
        FGrid->setColumnWidth(0, FGrid->columnWidth(0) + 20);
        FLoading = false;
        FChanged = FCarry = false;
        // Called by hand because the item handler returned early during loading and did not update
        // the button.
        FollowRestore();
    }

    // Renaming is checked whenever it is allowed, whether or not the page was visited.
    bool Validate(TSettingsStep step) override {
        if (step != ssFieldHeaders || !Qelcfg || !Qelcfg->AllowColumnNameChange) return true;
        // Rows are checked from the top and the first failure ends the check, with the cursor
        // placed on the offending cell. Spaces at the ends are dropped before the tests, so a
        // caption of blanks counts as empty.
        for (int row = 0; row < FGrid->rowCount(); ++row) {
            const QString text = FGrid->item(row, 1)->text().trimmed();
            if (text.isEmpty()) return Refuse(row, strSPECIFY_FIELD_HDR_DISPLAY_NAME);
            if (!ValidateColHdrDispName(row, text)) return false;
        }
        return true;
    }

    void Apply(TSettingsStep step) override {
        if (step != ssFieldHeaders || !Qelcfg || !Qelcfg->AllowColumnNameChange) return;
        bool any = false;
        for (int row = 0; row < FGrid->rowCount(); ++row) {
            auto* column =
                static_cast<TDisplayColumn*>(FGrid->item(row, 0)->data(Qt::UserRole).value<void*>());
            const QString text = FGrid->item(row, 1)->text().trimmed();
            // Compares the trimmed text, so adding only spaces around a caption changes nothing.
            // If no row differs, neither the preferences nor the directory is touched.
            if (column->DisplayCaption != text) {
                column->DisplayCaption = text;
                any = true;
            }
        }
        if (any) {
            Prefs().UpdateFieldHeadersSettings();
            // Every directory tab takes the new captions with the directory groups' step.
            Form.DirectoryCaptionRefresh = true;
            Form.Host().RefreshDirectory();
        }
        FChanged = false;
    }

    // Leaving the page shows the renamed headers in every list of the dialog before anything is applied.
    void Leaving() override {
        if (!FCarry) return;
        // Cleared before the loop, so leaving again without a new edit does not repeat the work.
        // The text is passed on as typed, before it has been validated or trimmed.
        FCarry = false;
        for (int row = 0; row < FGrid->rowCount(); ++row) {
            const auto* column =
                static_cast<const TDisplayColumn*>(FGrid->item(row, 0)->data(Qt::UserRole).value<void*>());
            Form.ChangeItemText(column, FGrid->item(row, 1)->text());
        }
    }

private:
    bool Refuse(int row, const QString& text) {
        FGrid->setCurrentCell(row, 1);
        return Form.Refuse(this, FGrid, text);
    }

    // A display text may not match another column's default caption or another row's display text,
    // ignoring case. With a column whose default is "Name", no other column may be called "name",
    // even if the first is now shown as "Full Name". A column may always use its own default as
    // far as the first test goes.
    bool ValidateColHdrDispName(int row, const QString& text) {
        const TDisplayColumn* own =
            static_cast<TDisplayColumn*>(FGrid->item(row, 0)->data(Qt::UserRole).value<void*>());
        // Walks the full column lists instead of the grid, so the defaults of columns that have no
        // row here are reserved as well.
        for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
            for (int i = 0; list && i < list->Count(); ++i) {
                const TDisplayColumn* column = list->Columns(i);
                if (column != own && column->Caption.trimmed().compare(text, Qt::CaseInsensitive) == 0)
                    return Refuse(row, strYOU_CANT_USE_DEF_FIELD_HEADER_TEXT + QLatin1Char('\r') +
                                           strENTER_ANOTHER_FIELD_HEADER_DISPLAY_TEXT);
            }
        }
        // The cursor goes to the other row. If rows 2 and 5 hold the same text, row 2 is checked
        // first and finds the match, so the operator lands on row 5.
        for (int other = 0; other < FGrid->rowCount(); ++other)
            if (other != row && FGrid->item(other, 1)->text().trimmed().toLower() == text.toLower())
                return Refuse(other, strFIELD_HEADER_DISPLAY_MUST_BE_UNIQUE + QLatin1Char('\r') +
                                         strENTER_DISPLAY_TEXT_NOT_IN_USE);
        return true;
    }

    // The button is enabled only while some display text differs from its default and changes are
    // allowed.
    void FollowRestore() {
        bool differs = false;
        for (int row = 0; row < FGrid->rowCount(); ++row)
            differs = differs || FGrid->item(row, 0)->text() != FGrid->item(row, 1)->text();
        FRestore->setEnabled(differs && CanChange());
    }

    QTableWidget* FGrid;
    QPushButton* FRestore;
    bool FLoading = false;
    bool FChanged = false;
    bool FCarry = false; // edited since the headers were last carried into the other pages
};

// Works on FCopy, a private copy of the sort list in which a grid row number is also the entry's
// index. Picks and restored defaults change the copy; Apply alone writes it to G_SecondarySortList
// and the preferences.
class TSecondarySortPage final : public TSettingsPage {
public:
    explicit TSecondarySortPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "SecondarySortTabSheet", QStringLiteral("Secondary Sort"), 103) {
        QGroupBox* group = AddGroup(QString(), "SecondarySortGroupBox");
        FGrid = new TCtrlGrid(group);
        FGrid->setObjectName(QStringLiteral("SecondarySortGrid"));
        FGrid->SetColCount(2);
        FGrid->Column(0).Heading = strSORT_COLUMN_STR;
        FGrid->Column(1).Heading = strSECONDARY_SORT_COLUMN_STR;
        FGrid->Column(1).ButtonStyle = gcsComboBox;
        FGrid->ColumnsChanged();
        FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        FGrid->setMinimumHeight(220);
        // A column cannot be its own secondary sort, so the row's own entry is left out of its
        // pick list.
        FGrid->OnGetPickListItems = [this](int32_t, int32_t row, QStringList& items) {
            for (int i = 0; i < int(FCopy.size()); ++i)
                if (i != row) items << FCopy[i].Caption;
        };
        FGrid->OnComboItemSelected = [this](int32_t, int32_t row, const QString&, int32_t index) {
            // The list leaves out the row's own entry.
            const int chosen = index >= row ? index + 1 : index;
            FCopy[row].Secondary = chosen;
            if (FCopy[chosen].Name != FCopy[row].LiveSecondary) FRestore->setEnabled(CanChange());
            FChanged = true;
            Form.Changed();
        };
        GroupLayout(group)->addWidget(FGrid);
        FRestore = new QPushButton(QStringLiteral("&Restore Defaults"), group);
        FRestore->setObjectName(QStringLiteral("RestoreDefSortButton"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(FRestore);
        GroupLayout(group)->addLayout(row);
        // Defaults are held by name and turned back into indexes here, then the grid is redrawn
        // from the copy.
        connect(FRestore, &QPushButton::clicked, this, [this] {
            for (TEntry& entry : FCopy)
                entry.Secondary = IndexOf(entry.DefaultSecondary);
            Populate();
            FRestore->setEnabled(false);
            FChanged = true;
            Form.Changed();
        });
    }

    bool Listed() const override { return Session().LoggedIn && Session().CanViewContacts; }

    void CaptionRenamed(const TDisplayColumn* column, const QString& text) override {
        // Matches on the default caption, which a rename leaves alone. Picks are stored as
        // indexes, so they survive the new text, and redrawing updates both the column's own row
        // and any row that uses it as secondary.
        for (TEntry& entry : FCopy)
            if (entry.Name == column->Caption) entry.Caption = text;
        Populate();
    }

    void Fill() override {
        FCopy.clear();
        bool differs = false;
        for (int i = 0; G_SecondarySortList && i < G_SecondarySortList->Count(); ++i) {
            const TDisplayColumn* column = G_SecondarySortList->Columns(i);
            TEntry entry;
            entry.Name = column->Caption;
            entry.Caption = column->DisplayCaption;
            entry.DefaultSecondary = column->DefaultSecondarySort;
            entry.LiveSecondary =
                column->SecondarySortColumn ? column->SecondarySortColumn->Caption : QString();
            // Only a column that has a live secondary sort can count as differing from its
            // default.
            differs =
                differs || (column->SecondarySortColumn && entry.DefaultSecondary != entry.LiveSecondary);
            FCopy.push_back(entry);
        }
        // Needs a second pass, because a column may sort by one that comes later in the list and
        // IndexOf finds only entries already in FCopy.
        for (TEntry& entry : FCopy)
            entry.Secondary = IndexOf(entry.LiveSecondary);
        Populate();
        FRestore->setEnabled(differs && Session().LoggedIn);
        FChanged = false;
    }

    void Apply(TSettingsStep step) override {
        if (step != ssSecondarySort || !FChanged || !G_SecondarySortList) return;
        QStringList pairs;
        for (const TEntry& entry : FCopy) {
            // An entry without a secondary column has no index to look up, so it is passed over.
            if (entry.Secondary < 0) continue;
            const QString text =
                G_SecondarySortList->SetSecondarySort(entry.Name, FCopy[entry.Secondary].Name);
            if (!text.isEmpty()) pairs << text;
        }
        Prefs().SecondarySort = pairs;
        FChanged = false;
        // The directory's lists take the new order before they are drawn again.
        GP_Service<IDirectoryIndexes>().SecondarySortsChanged();
        Form.Host().RefreshDirectory();
    }

private:
    // Name is the default caption and serves as the key; Caption is what the grid shows. Secondary
    // is an index into FCopy, with -1 for none, so entries must not be reordered or removed once
    // it is set.
    struct TEntry {
        QString Name;
        QString Caption;
        QString DefaultSecondary;
        QString LiveSecondary;
        int Secondary = -1;
    };

    int IndexOf(const QString& name) const {
        for (int i = 0; i < int(FCopy.size()); ++i)
            if (FCopy[i].Name == name) return i;
        return -1;
    }

    // Redraws the whole grid from FCopy, showing an empty cell where there is no secondary column.
    // Call it after any change to captions or picks made outside the grid.
    void Populate() {
        FGrid->SetRowCount(int32_t(FCopy.size()));
        for (int row = 0; row < int(FCopy.size()); ++row) {
            FGrid->SetCell(0, row, FCopy[row].Caption);
            FGrid->SetCell(1, row,
                           FCopy[row].Secondary >= 0 ? FCopy[FCopy[row].Secondary].Caption : QString());
        }
    }

    TCtrlGrid* FGrid;
    QPushButton* FRestore;
    std::vector<TEntry> FCopy;
    bool FChanged = false;
};

} // namespace

namespace settingspages {

// The page classes above are local to this file, so other code gets them only through this
// function. The pages are appended in the order written here, after whatever the caller has
// already put in the vector.
void AddContactPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages) {
    pages.push_back(NewDirectoryPage(form));
    pages.push_back(NewContactSideBarPage(form));
    pages.push_back(new TAlternateNumbersPage(form));
    pages.push_back(new TFieldHeadersPage(form));
    pages.push_back(new TSecondarySortPage(form));
}

} // namespace settingspages
