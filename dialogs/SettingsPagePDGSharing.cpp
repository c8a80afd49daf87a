// The Personal Directory Groups page: the operator's own groups, and for the chosen one the operators it
// is shared with. Apply shares and unshares each group where the operator's choice differs from what the
// server holds.

#include "core/ExceptionHandling.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/PDGSharingSource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

namespace settingspages {

namespace {

// Apply's step for the sharing, after the directory pages have written theirs.
constexpr TSettingsStep kSharingStep = static_cast<TSettingsStep>(19);

// Holds one setting object for each of the operator's own groups, with the users that group is
// wanted for, while a single list of user checks on screen serves them all. Choosing another group
// first stores the checks into the setting being left and then loads those of the new one, so
// edits to several groups wait together for Apply. Fill builds both lists and the settings from
// the host's sharing source. FShown names the row whose checks are on screen, and FLoading
// separates the page's own writes to the lists from the operator's clicks.
class TPDGSharingPage final : public TSettingsPage {
public:
    explicit TPDGSharingPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "PDGSharingPage", QStringLiteral("Personal Directory Groups"), 71) {
        FSharing = AddGroup(QStringLiteral(" Sharing "), "PDGSharingGroupBox");
        QVBoxLayout* layout = GroupLayout(FSharing);
        auto* groupsLabel =
            new QLabel(QStringLiteral("Select the Personal Directory Group you wish to share:"), FSharing);
        groupsLabel->setWordWrap(true);
        layout->addWidget(groupsLabel);
        FGroups = new QListWidget(FSharing);
        FGroups->setObjectName(QStringLiteral("PDGSharingPDGsListBox"));
        FGroups->setMaximumHeight(120);
        layout->addWidget(FGroups);
        auto* usersLabel = new QLabel(
            QStringLiteral("Select the users you want to share the above Personal Directory Group with."),
            FSharing);
        usersLabel->setWordWrap(true);
        layout->addWidget(usersLabel);
        auto* unselect = new QLabel(
            QStringLiteral("Unselecting a user will remove the Personal Directory Group from their screen."),
            FSharing);
        unselect->setWordWrap(true);
        layout->addWidget(unselect);
        FUsers = new QListWidget(FSharing);
        FUsers->setObjectName(QStringLiteral("PDGSharingUsersCheckListBox"));
        layout->addWidget(FUsers);
        auto* boxes = new QHBoxLayout;
        FSelectAll = new QCheckBox(QStringLiteral("Select all"), FSharing);
        FSelectAll->setObjectName(QStringLiteral("PDGSharingSelectAllCheckBox"));
        FUnselectAll = new QCheckBox(QStringLiteral("Unselect all"), FSharing);
        FUnselectAll->setObjectName(QStringLiteral("PDGSharingUnselectAllCheckBox"));
        boxes->addWidget(FSelectAll);
        boxes->addWidget(FUnselectAll);
        boxes->addStretch(1);
        layout->addLayout(boxes);
        auto* warning =
            new QLabel(QStringLiteral("All users with access to the shared Personal Directory Group "
                                      "have the ability to edit or delete manually added contacts, "
                                      "or add new ones."),
                       FSharing);
        warning->setWordWrap(true);
        layout->addWidget(warning);

        connect(FGroups, &QListWidget::currentRowChanged, this, [this](int row) { GroupChosen(row); });
        // itemChanged also fires when code sets a flag or a check, so without the FLoading test
        // filling the list or switching groups would count as an edit.
        connect(FUsers, &QListWidget::itemChanged, this, [this] {
            if (FLoading) return;
            UpdateSelectAllBoxes();
            MarkChanged();
        });
        // clicked comes from the operator alone, not from setChecked, so UpdateSelectAllBoxes can
        // set both boxes without running these handlers again.
        connect(FSelectAll, &QCheckBox::clicked, this, [this](bool on) {
            if (!on) return;
            FUnselectAll->setChecked(false);
            // Where every user is already checked nothing has changed, and the page is not marked.
            if (SetAllUsers(true)) MarkChanged();
            UpdateSelectAllBoxes();
        });
        connect(FUnselectAll, &QCheckBox::clicked, this, [this](bool on) {
            if (!on) return;
            FSelectAll->setChecked(false);
            if (SetAllUsers(false)) MarkChanged();
            UpdateSelectAllBoxes();
        });
    }

    bool Listed() const override {
        // The host may have no sharing source at all, so the pointer is tested before the source
        // is asked whether it offers sharing.
        IPDGSharingSource* source = Form.Host().PDGSharing();
        return source && source->Offered();
    }

    void Fill() override {
        GP_CatchLogContinue("TOperatorSettingsForm.LoadPDGSharingSettings", [this] {
            // Set before the clears, because emptying FGroups can report a new current row and
            // GroupChosen would then work on settings that are being thrown away.
            FLoading = true;
            FUsers->clear();
            FGroups->clear();
            FSettings.clear();
            FUserRefs.clear();
            FShown = -1;
            IPDGSharingSource* source = Form.Host().PDGSharing();
            if (!source || !source->Offered()) {
                // This early way out must drop the flag too, or later clicks in the lists would be
                // ignored.
                FLoading = false;
                return;
            }
            for (const TPDGSharingUser& user : source->Users()) {
                auto* item = new QListWidgetItem(user.Name, FUsers);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                // Pushed in the same pass as the list item, so that row i of FUsers and
                // FUserRefs[i] are the same user.
                FUserRefs.push_back(user.Ref);
            }
            const QString current = source->CurrentGroup();
            int select = -1;
            for (const TPDGSharingGroup& group : source->OwnGroups()) {
                // Asks the source once for each pair of user and group: 3 groups and 10 users make
                // 30 SharedWith calls. The flags follow the order of FUserRefs, which is also the
                // row order of the checks.
                std::vector<bool> shared;
                for (const QString& user : FUserRefs)
                    shared.push_back(source->SharedWith(user, group.GroupRef));
                FSettings.push_back(std::make_unique<TPDGSharingSetting>(group.GroupRef, FUserRefs, shared));
                new QListWidgetItem(group.Caption, FGroups);
                // The item was just appended, so its row is the last one. If the current group is
                // not among the operator's own, select stays at -1 and the first row is chosen
                // below.
                if (group.GroupRef == current) select = FGroups->count() - 1;
            }
            const bool both = FUsers->count() > 0 && FGroups->count() > 0;
            TOperatorSettingsForm::SetControlState(FSharing, both);
            // Dropped before a row is chosen, since GroupChosen does nothing while it is set.
            FLoading = false;
            if (both) {
                FGroups->setCurrentRow(select >= 0 ? select : 0);
                // setCurrentRow gives no signal when that row is already current, so the group is
                // also loaded directly. If the signal did come, row equals FShown by now and this
                // call returns at once.
                GroupChosen(FGroups->currentRow());
            } else {
                SetAllUsers(false);
            }
        });
    }

    void Apply(TSettingsStep step) override {
        if (step != kSharingStep || !FChanged) return;
        IPDGSharingSource* source = Form.Host().PDGSharing();
        if (!source) return;
        // The checks on screen reach their setting when the operator changes group or here;
        // without this call the last group's edits would be missed.
        StoreShown();
        // A failed share or unshare stops that group's changes and keeps them for the next Apply.
        for (const auto& setting : FSettings)
            if (setting->Modified()) setting->ApplyChanges(source->Server());
        // Settings that are still modified after the attempt keep the flag up, so the next Apply
        // does not return early and tries them again.
        FChanged =
            std::any_of(FSettings.begin(), FSettings.end(), [](const auto& s) { return s->Modified(); });
    }

private:
    // The shown group's setting takes the users' checks.
    void StoreShown() {
        // With no edit since the group was shown there is nothing to take over, and the setting
        // keeps the wanted users it has.
        if (FShown < 0 || FShown >= int(FSettings.size()) || !FEdited) return;
        std::vector<bool> wanted;
        for (int i = 0; i < FUsers->count(); ++i)
            wanted.push_back(FUsers->item(i)->checkState() == Qt::Checked);
        FSettings[size_t(FShown)]->SetWanted(wanted);
        FEdited = false;
    }

    void GroupChosen(int row) {
        // Choosing the shown row again must not reload it, as that would replace unsaved checks
        // with the stored ones.
        if (FLoading || row == FShown) return;
        // Must run before FShown moves on, otherwise the old group's checks would be written into
        // the new group's setting.
        StoreShown();
        FShown = row;
        FLoading = true;
        if (row >= 0 && row < int(FSettings.size())) {
            const std::vector<bool>& wanted = FSettings[size_t(row)]->Wanted();
            // A user beyond the end of the wanted flags is shown unchecked rather than read past
            // the vector.
            for (int i = 0; i < FUsers->count(); ++i)
                FUsers->item(i)->setCheckState(i < int(wanted.size()) && wanted[size_t(i)] ? Qt::Checked
                                                                                           : Qt::Unchecked);
        }
        FLoading = false;
        UpdateSelectAllBoxes();
    }

    // Every user checked or unchecked; true when any changed.
    bool SetAllUsers(bool checked) {
        bool changed = false;
        // The earlier value is put back at the end instead of false, so a call made during loading
        // does not end the loading state.
        const bool wasLoading = FLoading;
        FLoading = true;
        for (int i = 0; i < FUsers->count(); ++i) {
            const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
            if (FUsers->item(i)->checkState() == state) continue;
            FUsers->item(i)->setCheckState(state);
            changed = true;
        }
        FLoading = wasLoading;
        return changed;
    }

    void UpdateSelectAllBoxes() {
        // With no users, 0 checked would equal both the count and zero, and both boxes would be
        // ticked. For 5 users, 5 checks tick Select all, 0 tick Unselect all, and 2 leave both
        // clear.
        if (FUsers->count() == 0) return;
        int checked = 0;
        for (int i = 0; i < FUsers->count(); ++i)
            checked += FUsers->item(i)->checkState() == Qt::Checked ? 1 : 0;
        FSelectAll->setChecked(checked == FUsers->count());
        FUnselectAll->setChecked(checked == 0);
    }

    void MarkChanged() {
        // Without a shown group there is no setting that could take the edit, and changes made
        // while the form fills are not the operator's.
        if (FShown < 0 || Form.Filling()) return;
        FEdited = true;
        FChanged = true;
        Form.Changed();
    }

    QGroupBox* FSharing = nullptr;
    QListWidget* FGroups = nullptr;
    QListWidget* FUsers = nullptr;
    QCheckBox* FSelectAll = nullptr;
    QCheckBox* FUnselectAll = nullptr;
    std::vector<QString> FUserRefs;
    // Row i of FGroups belongs to FSettings[i]; Fill adds to both in the same loop.
    std::vector<std::unique_ptr<TPDGSharingSetting>> FSettings;
    int FShown = -1;
    bool FLoading = false;
    // Concerns the checks now on screen and falls once StoreShown has taken them, while FChanged
    // covers the whole page until Apply.
    bool FEdited = false;
    bool FChanged = false;
};

} // namespace

TSettingsPage* NewPDGSharingPage(TOperatorSettingsForm& form) {
    return new TPDGSharingPage(form);
}

} // namespace settingspages
