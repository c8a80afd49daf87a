// The Contact Sidebar page of the settings dialog: whether the side bar is shown, its notes panels, and
// which status icons and contact details it lists, in which order. Written with the directory
// preferences, while the Directory page holds their record.

#include "dialogs/DirectoryGroupSettings.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsColumnLines.h"
#include "dialogs/SettingsPageLists.h"

#include "core/StringConstants.h"
#include "directory/DirectoryPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using settingspages::ColumnOfItem;

// Shows the side bar's stored state as one checkable group with two note boxes and two ordered
// check lists, one for icons and one for details. Instead of overriding Apply, it hands the form a
// callback in Fill, which writes the boxes and lists into the directory preference record and
// tells the host what to refresh. The order of the rows is the order that gets stored, so moving a
// row counts as a change just as a check does. FLoading and the form's own filling state keep
// loading from being taken for an edit.
class TContactSideBarPage final : public TSettingsPage {
public:
    explicit TContactSideBarPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "ContactSideBarTabSheet", QStringLiteral("Contact Sidebar"), 43) {
        // The display box sits on the group's top border and enables what the group holds.
        FGroup = AddGroup(QStringLiteral("Display Contact Sidebar"), "ContactSideBarGroupBox");
        FGroup->setCheckable(true);
        // clicked is not emitted by setChecked, so Fill can set this box and the two below without
        // marking the preferences as changed.
        connect(FGroup, &QGroupBox::clicked, this, [this] { PrefsChanged(); });
        QVBoxLayout* layout = GroupLayout(FGroup);
        FAbsent = new QCheckBox(QStringLiteral("Display Contact Absent Message"), FGroup);
        FAbsent->setObjectName(QStringLiteral("DisplayAbsentCheckBox"));
        FNotes = new QCheckBox(QStringLiteral("Display Contact Information"), FGroup);
        FNotes->setObjectName(QStringLiteral("DisplayNotesCheckBox"));
        layout->addWidget(FAbsent);
        layout->addWidget(FNotes);
        connect(FAbsent, &QCheckBox::clicked, this, [this] { PrefsChanged(); });
        connect(FNotes, &QCheckBox::clicked, this, [this] { PrefsChanged(); });
        auto* lists = new QHBoxLayout;
        FIcons = AddList(lists, "StatusIconsCheckListBox", QStringLiteral("Status Icons"));
        FDetails = AddList(lists, "ContactDetailsCheckListBox", QStringLiteral("Contact Details"));
        layout->addLayout(lists);
    }

    bool Listed() const override {
        // All three must hold: the feature, the right to view contacts, and a directory that is
        // ready, since the lists are built from its columns.
        return Session().ContactSideBarFeature && Session().CanViewContacts && Session().DirectoryReady;
    }

    void Fill() override {
        FFilled = Listed();
        // Cleared before the test, so that a page which is no longer listed leaves no callback
        // from an earlier fill behind.
        Form.ApplyContactSideBar = {};
        if (!FFilled) return;
        Form.ApplyContactSideBar = [this] { UpdateContactSideBarOptions(); };
        // The check lists report itemChanged for each item set up below, and PrefsChanged ignores
        // those reports while this is set.
        FLoading = true;
        QList<TDisplayColumn*> icons, details;
        // Either list may be null, which the loop condition covers. Plain columns from both lists
        // become details; image columns become icons if they come from the field columns and their
        // feature is available, and are left out otherwise.
        for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
            for (int i = 0; list && i < list->Count(); ++i) {
                TDisplayColumn* column = list->Columns(i);
                if (!column || !column->IsSideBarField()) continue;
                const auto* image = dynamic_cast<const TBmpDisplayColumn*>(column);
                if (!image)
                    details << column;
                else if (list == G_FieldColumns && image->IsFeatureAvailable())
                    icons << column;
            }
        const TXMLDirectoryPreferences* record = Form.Host().DirectoryPreferenceRecord();
        // Without a record or a side bar in it, the note boxes are clear and both lists get a null
        // stored list, which ShowChecked treats as everything chosen.
        const TXMLDirectoryPreferences::TContactSideBar* bar =
            record ? record->ContactSideBar.get() : nullptr;
        FGroup->setChecked(Form.Host().ContactSideBarShown());
        FAbsent->setChecked(bar && bar->AbsentVisible());
        FNotes->setChecked(bar && bar->NotesVisible());
        ShowChecked(FIcons, icons, bar ? &bar->IconFields : nullptr);
        ShowChecked(FDetails, details, bar ? &bar->DataFields : nullptr);
        FLoading = false;
    }

    bool Validate(TSettingsStep step) override {
        // A side bar that is switched off may have empty lists, because its fields are not written
        // then.
        if (step != ssDirectoryLists || !FFilled || !FGroup->isChecked()) return true;
        for (QListWidget* list : {FDetails, FIcons})
            if (Checked(list).isEmpty() && list->count() > 0) {
                // Makes a row current before the list is handed to Refuse, so the operator has a
                // place to start from.
                list->setCurrentRow(0);
                return Form.Refuse(this, list, strMUST_DISPLAY_ATLEAST_ONE_ITEM);
            }
        return true;
    }

private:
    QListWidget* AddList(QHBoxLayout* row, const char* name, const QString& caption) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, FGroup));
        auto* line = new QHBoxLayout;
        auto* list = new QListWidget(FGroup);
        list->setObjectName(QLatin1String(name));
        list->setDragDropMode(QAbstractItemView::InternalMove);
        line->addWidget(list, 1);
        line->addLayout(settingspages::MoveButtons(this, list, [this] { PrefsChanged(); }));
        column->addLayout(line, 1);
        row->addLayout(column, 1);
        // Reports checks set by code as well, hence FLoading around the filling in Fill.
        connect(list, &QListWidget::itemChanged, this, [this] { PrefsChanged(); });
        return list;
    }

    // The stored columns lead, checked, in stored order; the rest follow by caption. Nothing stored means
    // every field the side bar may show, in the columns' own order.
    static void ShowChecked(QListWidget* list, QList<TDisplayColumn*> columns,
                            const TNotifyChangeList* stored) {
        // columns is taken by value because it is sorted and rearranged here. Take A, B, C, D by
        // caption with C, A stored: C moves to the front, A lands behind it, and the list shows C
        // and A checked, then B and D unchecked.
        list->clear();
        QList<TDisplayColumn*> chosen;
        // The cast is not checked at run time, so the stored list must hold display columns.
        for (int i = 0; stored && i < stored->Count(); ++i)
            chosen << static_cast<TDisplayColumn*>(stored->Items(i));
        // Copied before the sort, so the default choice keeps the order in which Fill collected
        // the columns.
        if (chosen.isEmpty()) chosen = columns;
        std::sort(columns.begin(), columns.end(), [](TDisplayColumn* a, TDisplayColumn* b) {
            return a->DisplayCaption.localeAwareCompare(b->DisplayCaption) < 0;
        });
        int placed = 0;
        for (TDisplayColumn* column : chosen) {
            const int at = columns.indexOf(column);
            // placed counts the rows already settled at the front. A stored column that is not
            // offered gives -1 and a repeated one gives an index below placed, so both are skipped
            // and no settled row is disturbed.
            if (at >= placed) columns.move(at, placed++);
        }
        for (int i = 0; i < columns.size(); ++i)
            settingspages::AddColumnItem(list, columns[i])
                ->setCheckState(i < placed ? Qt::Checked : Qt::Unchecked);
        if (list->count() > 0) list->setCurrentRow(0);
    }

    // Walks the rows from top to bottom, so the result carries the operator's order as well as the
    // choice.
    static QList<TDisplayColumn*> Checked(const QListWidget* list) {
        QList<TDisplayColumn*> columns;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) columns << ColumnOfItem(list->item(i));
        return columns;
    }

    void PrefsChanged() {
        // Two guards are needed: FLoading covers this page's own Fill, and Filling covers the time
        // in which the form as a whole is loading.
        if (FLoading || Form.Filling()) return;
        Form.DirectoryPrefsChanged = true;
        Form.Changed();
    }

    // Runs through the callback set in Fill. While the side bar is switched off its notes and
    // fields keep their stored values, and the visibility alone is brought up to date.
    void UpdateContactSideBarOptions() {
        IOperatorSettingsHost& host = Form.Host();
        TXMLDirectoryPreferences* record = host.DirectoryPreferenceRecord();
        const bool shown = FGroup->isChecked();
        if (shown && record) {
            TXMLDirectoryPreferences::TContactSideBar& bar = *record->ContactSideBar;
            // Compared before the two setters run; afterwards the record would equal the boxes and
            // the host would not be told.
            const bool notesChanged =
                bar.NotesVisible() != FNotes->isChecked() || bar.AbsentVisible() != FAbsent->isChecked();
            bar.SetNotesVisible(FNotes->isChecked());
            bar.SetAbsentVisible(FAbsent->isChecked());
            if (notesChanged) host.UpdateContactSideBarNotes();
            // Both results are taken before they are tested, because calling the two updates
            // inside the condition would skip the details whenever the icons had changed.
            const bool icons = GP_UpdateDisplayColumnLine(bar.IconFields, Checked(FIcons));
            const bool details = GP_UpdateDisplayColumnLine(bar.DataFields, Checked(FDetails));
            if (icons || details) {
                bar.UpdateDisplayFieldXML();
                host.UpdateContactSideBarFields();
            }
        }
        // Stands outside the record's block, so hiding the side bar works without a record, and
        // the host is called just when the state differs.
        if (host.ContactSideBarShown() != shown) host.SetContactSideBarVisible(shown);
    }

    QGroupBox* FGroup;
    QCheckBox* FAbsent;
    QCheckBox* FNotes;
    QListWidget* FIcons;
    QListWidget* FDetails;
    // Keeps Validate from judging lists that the last Fill did not load because the page was not
    // listed.
    bool FFilled = false;
    bool FLoading = false;
};

} // namespace

namespace settingspages {

TSettingsPage* NewContactSideBarPage(TOperatorSettingsForm& form) {
    return new TContactSideBarPage(form);
}

} // namespace settingspages
