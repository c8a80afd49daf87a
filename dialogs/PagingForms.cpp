/*
 * Two modal dialogs for sending a page: a picker that chooses a page group, and the paging dialog
 * that puts a message together and sends it. The paging dialog builds its message tree once from
 * the groups given to the constructor; SetEnvironment then supplies the call and the recipient and
 * brings back an earlier page about that call. Changes of selection or text run SetButtonStates,
 * which decides what can be sent. The sending itself is left to the SendPage and ParkAndPage
 * callbacks, and the dialog closes with acceptance when they return true. CandidateGroups and
 * PickGroup let the operator swap the recipient for a group.
 */
#include "dialogs/PagingForms.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/LocalCall.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each tree item carries its position in FMessages through these two roles, so a lookup needs no
// search and does not depend on captions being unique.
constexpr int kPagingMessageRole = Qt::UserRole + 1; // index of the message in its group, -1 a group
constexpr int kPagingGroupRole = Qt::UserRole + 2;

void PagingTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TPagingForm.%1\",\"%2\"").arg(routine, text));
}

} // namespace

// ---- Group picker -----------------------------------------------------------------------------------------

TSelectPageGroupForm::TSelectPageGroupForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectPageGroupForm"));
    setWindowTitle(QStringLiteral("Internal Page"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Page Group"), this));
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("PageListView"));
    // Sorting means that a row number says nothing about the position in FGroups; the item data
    // set in SetEnvironment makes that link.
    FList->setSortingEnabled(true);
    layout->addWidget(FList, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FOk = new QPushButton(QStringLiteral("&OK"), this);
    FOk->setObjectName(QStringLiteral("PageButton"));
    FOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(FOk);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(FOk, &QPushButton::clicked, this, [this] { PageButtonClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FList, &QListWidget::itemSelectionChanged, this, [this] { SetOkState(); });
    // A double click counts as OK, but under the same condition as the button.
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] {
        if (FOk->isEnabled()) PageButtonClick();
    });
    Warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    resize(300, 320);
}

void TSelectPageGroupForm::SetEnvironment(const std::vector<TPagingGroupChoice>& groups) {
    GP_CatchLogContinue("TPageForm.SetEnvironment", [&] {
        // The copy is what Selected looks up later, so it has to match the indexes stored in the
        // items below.
        FGroups = groups;
        FList->clear();
        for (size_t i = 0; i < groups.size(); ++i) {
            auto* item = new QListWidgetItem(groups[i].Name);
            // The index is that of the unsorted input. For groups "Ward" and "Admin" the list
            // shows "Admin" first, and that item stores 1.
            item->setData(Qt::UserRole, int(i));
            FList->addItem(item);
        }
        FOk->setEnabled(FList->count() > 0);
        if (FList->count() > 0) {
            // Preselecting the first row in sorted order lets Enter confirm at once, since OK is
            // the default button.
            FList->setCurrentRow(0);
            FList->setFocus();
        }
    });
}

void TSelectPageGroupForm::SetOkState() {
    FOk->setEnabled(!FList->selectedItems().isEmpty());
}

// Returns an empty choice when nothing is selected or the stored index is out of range; callers
// recognise it by its empty Reference.
TPagingGroupChoice TSelectPageGroupForm::Selected() const {
    const QList<QListWidgetItem*> items = FList->selectedItems();
    if (items.isEmpty()) return {};
    const int index = items.first()->data(Qt::UserRole).toInt();
    return index >= 0 && index < int(FGroups.size()) ? FGroups[size_t(index)] : TPagingGroupChoice{};
}

void TSelectPageGroupForm::PageButtonClick() {
    GP_CatchLogContinue("TPageForm.PageButtonClick", [&] {
        // The test is on the reference, so a listed group that has none is turned down just like a
        // missing selection, and the dialog stays open.
        if (!Selected().Reference.isEmpty()) {
            accept();
            return;
        }
        if (Warn) Warn(QStringLiteral("You must specify a page group."));
        FList->setFocus();
    });
}

// ---- Paging -----------------------------------------------------------------------------------------------

QTreeWidgetItem* GP_PagingTreeTabTarget(const QTreeWidget& tree, QTreeWidgetItem* current, bool backwards) {
    // A null result means that there is nowhere to go inside the tree, and eventFilter then lets
    // the key pass on.
    if (!current) return nullptr;
    // itemBelow follows the visible rows, so the messages of a collapsed group are stepped over.
    if (!backwards) return tree.itemBelow(current);
    QTreeWidgetItem* previous = tree.itemAbove(current);
    // Going back never stops on the first group's own row. From that group's first message the
    // result is null, so Shift+Tab leaves the tree there.
    return previous && previous != tree.topLevelItem(0) ? previous : nullptr;
}

// Builds the controls, the message tree and the connections, then restores the stored size.
// SetEnvironment still has to run to give the dialog a recipient and its first button states. The
// tree items refer to FMessages by index, so that list must keep its order while the dialog lives.
TPagingForm::TPagingForm(std::vector<TPagingMessageGroup> messages, QWidget* parent)
    : QDialog(parent), FMessages(std::move(messages)) {
    setObjectName(QStringLiteral("PagingForm"));
    setWindowTitle(QStringLiteral("Paging"));
    setMinimumHeight(350);
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    auto* form = new QFormLayout(box);
    auto* toRow = new QHBoxLayout;
    FToEdit = new QLineEdit(box);
    FToEdit->setObjectName(QStringLiteral("ToEdit"));
    FToEdit->setReadOnly(true);
    FSelectGroup = new QPushButton(QStringLiteral("&Select Group"), box);
    FSelectGroup->setObjectName(QStringLiteral("SelectGroupButton"));
    toRow->addWidget(FToEdit, 1);
    toRow->addWidget(FSelectGroup);
    form->addRow(QStringLiteral("To:"), toRow);
    FNameEdit = new QLineEdit(box);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameEdit->setMaxLength(40);
    form->addRow(QStringLiteral("Name:"), FNameEdit);
    FCompanyEdit = new QLineEdit(box);
    FCompanyEdit->setObjectName(QStringLiteral("CompanyEdit"));
    FCompanyEdit->setMaxLength(40);
    form->addRow(QStringLiteral("Company:"), FCompanyEdit);
    FUrgent = new QCheckBox(QStringLiteral("URGENT!"), box);
    FUrgent->setObjectName(QStringLiteral("UrgentCheckBox"));
    form->addRow(QString(), FUrgent);
    FTree = new QTreeWidget(box);
    FTree->setObjectName(QStringLiteral("MessagesTreeView"));
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->addRow(FTree);
    FMemo = new QLineEdit(box);
    FMemo->setObjectName(QStringLiteral("FreeFormatMsgMemo"));
    FMemo->setMaxLength(100);
    form->addRow(QStringLiteral("Free format message:"), FMemo);
    layout->addWidget(box, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FPark = new QPushButton(QStringLiteral("&Park/Page"), this);
    FPark->setObjectName(QStringLiteral("ParkButton"));
    FPage = new QPushButton(QStringLiteral("P&age"), this);
    FPage->setObjectName(QStringLiteral("PageButton"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton* button : {FPark, FPage, cancel}) {
        // With auto-default left on, whichever of these buttons has the focus would become the
        // default one; SetButtonStates assigns the default itself.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);

    // Top-level nodes are made in the order of FMessages, with children in the order of Messages.
    // SetEnvironment relies on this when it uses tree positions as indexes.
    for (const TPagingMessageGroup& group : FMessages) {
        auto* node = new QTreeWidgetItem(FTree, {group.Name});
        // The -1 fails the range check in SelectedMessage, so a selected group row counts as no
        // message.
        node->setData(0, kPagingMessageRole, -1);
        // The distance of the element from the start of the vector is its index: the third group
        // gets 2.
        node->setData(0, kPagingGroupRole, int(&group - FMessages.data()));
        for (size_t i = 0; i < group.Messages.size(); ++i) {
            auto* leaf = new QTreeWidgetItem(node, {group.Messages[i].Caption});
            leaf->setData(0, kPagingMessageRole, int(i));
            leaf->setData(0, kPagingGroupRole, int(&group - FMessages.data()));
        }
        node->setExpanded(group.Expanded);
    }
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { SetButtonStates(); });
    // Clicking a message that takes free text moves the focus to the memo, so the operator can
    // type straight away.
    connect(FTree, &QTreeWidget::itemClicked, this, [this] {
        if (const TPagingMessageChoice* message = SelectedMessage(); message && message->FreeText)
            FMemo->setFocus();
    });
    // A double click takes the same action as the default button: Park/Page when it is offered and
    // enabled, otherwise Page. On a group row both are disabled and nothing happens.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FPark->isVisibleTo(this) && FPark->isEnabled())
            ParkButtonClick();
        else if (FPage->isEnabled())
            PageButtonClick();
    });
    connect(FMemo, &QLineEdit::textChanged, this, [this] { SetButtonStates(); });
    connect(FPage, &QPushButton::clicked, this, [this] { PageButtonClick(); });
    connect(FPark, &QPushButton::clicked, this, [this] { ParkButtonClick(); });
    connect(FSelectGroup, &QPushButton::clicked, this, [this] { SelectGroupButtonClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The standard picker is the initial value of PickGroup. Cancelling it yields an empty choice,
    // which SelectGroupButtonClick takes as no change.
    PickGroup = [this](const std::vector<TPagingGroupChoice>& groups) {
        TSelectPageGroupForm picker(this);
        picker.SetEnvironment(groups);
        return picker.exec() == QDialog::Accepted ? picker.Selected() : TPagingGroupChoice{};
    };
    // The filter sees Tab before the tree does; without it Qt would use the key to move the focus
    // to the next control.
    FTree->installEventFilter(this);
    setSizeGripEnabled(true);
    // This size remains when no preference is stored. Height and width are replaced separately
    // below, each if its stored value is above zero.
    resize(460, 480);
    // The size the operator last gave the dialog.
    GP_CatchLogContinue("TPagingForm.FormCreate", [&] {
        const auto* saved = G_DBUserPreferences ? G_DBUserPreferences->PageWindow.get() : nullptr;
        if (!saved) return;
        if (saved->Height() > 0) {
            PagingTrace("FormCreate",
                        QStringLiteral("Setting Up Page Form \"Height:%1").arg(saved->Height()));
            // A stored height of 200 becomes 350, the minimum set at the top of the constructor.
            resize(width(), std::max(saved->Height(), minimumHeight()));
        }
        if (saved->Width() > 0) {
            PagingTrace("FormCreate", QStringLiteral("Setting Up Page Form Width:%1").arg(saved->Width()));
            resize(std::max(saved->Width(), minimumSizeHint().width()), height());
        }
    });
}

void TPagingForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Sizes the operator gives the shown dialog are kept for the next one.
    if (!isVisible()) return;
    GP_CatchLogContinue("TPagingForm.WMExitSizeMove", [&] {
        auto* saved = G_DBUserPreferences ? G_DBUserPreferences->PageWindow.get() : nullptr;
        // An unchanged size is not written again, and without loaded preferences nothing is kept.
        if (!saved || (saved->Height() == height() && saved->Width() == width())) return;
        PagingTrace("WMExitSizeMove",
                    QStringLiteral("Page Form Size\",\"Height:%1\",\"Width:%2").arg(height()).arg(width()));
        // Height and width are set inside one update bracket, so they belong to the same change of
        // the preference.
        saved->BeginUpdate();
        saved->SetHeight(height());
        saved->SetWidth(width());
        saved->EndUpdate();
    });
}

bool TPagingForm::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects and anything but a key press in the tree go to the base class.
    if (watched != FTree || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning false hands the key to the tree, so arrows, Enter and letters work as usual.
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    // A VIOC operator's keys keep their usual meaning.
    if (G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole()) return false;
    bool handled = false;
    GP_CatchLogContinue("TPagingForm.NewTreeViewWndProc", [&] {
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both forms are
        // accepted.
        const bool backwards = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        if (QTreeWidgetItem* next = GP_PagingTreeTabTarget(*FTree, FTree->currentItem(), backwards)) {
            FTree->setCurrentItem(next);
            handled = true;
        }
    });
    // False at either end of the tree lets Qt go on with its normal focus change, so the operator
    // is not held inside the tree.
    return handled;
}

// Works for group rows and message rows alike, since both carry the group role. The pointer
// returned points into FMessages and is not owned by the caller.
const TPagingMessageGroup* TPagingForm::GroupOf(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    const int group = item->data(0, kPagingGroupRole).toInt();
    return group >= 0 && group < int(FMessages.size()) ? &FMessages[size_t(group)] : nullptr;
}

// Gives null for no current item, for a group row and for an index out of range, so a non-null
// result also means that GroupOf finds a group for the current item.
const TPagingMessageChoice* TPagingForm::SelectedMessage() const {
    const QTreeWidgetItem* item = FTree->currentItem();
    const TPagingMessageGroup* group = GroupOf(item);
    if (!group) return nullptr;
    const int index = item->data(0, kPagingMessageRole).toInt();
    return index >= 0 && index < int(group->Messages.size()) ? &group->Messages[size_t(index)] : nullptr;
}

// Prepares the dialog for one call and recipient; call may be null. The order matters: contact
// fields come first so that an earlier page can overwrite them, and the buttons come last because
// they depend on the selected message, the memo and whether Park/Page is shown.
void TPagingForm::SetEnvironment(TLocalCall* call, const TPagingTarget& target, bool isGroup) {
    GP_CatchLogContinue("TPagingForm.SetEnvironment", [&] {
        FCall = call;
        if (call) {
            // Without remote party information the two edits keep what they hold.
            if (const TCustomCallObject::TCTIInfo* party = call->GetRemotePartyInfo()) {
                QString name, company;
                party->GetContactField(0, name);
                party->GetContactField(1, company);
                FNameEdit->setText(name);
                FCompanyEdit->setText(company);
            }
            // A consultation that failed hands its page to the call it was made from.
            if (call->Status() == ICDAC_STATUS_FAILED && call->LinkedCall())
                if (auto* linked = dynamic_cast<TLocalCall*>(call->LinkedCall())) FCall = linked;
        }
        // Cleared before the earlier page is looked at, so its free text is not wiped again.
        FMemo->clear();
        // FCall may by now be the linked call, and then it is that call's page which is offered.
        if (FCall && !FCall->PageMessage->MessageRef.isEmpty()) {
            // The earlier page about the call is offered again.
            const TXMLMsgPage& earlier = *FCall->PageMessage;
            for (int g = 0; g < FTree->topLevelItemCount(); ++g) {
                QTreeWidgetItem* node = FTree->topLevelItem(g);
                const TPagingMessageGroup& group = FMessages[size_t(g)];
                for (size_t i = 0; i < group.Messages.size(); ++i) {
                    // The message is recognised by its reference. If the reference is no longer in
                    // the tree nothing is selected here, and the fallback further down picks the
                    // first message.
                    if (group.Messages[i].Reference != earlier.MessageRef) continue;
                    node->setExpanded(true);
                    FTree->setCurrentItem(node->child(int(i)));
                    if (group.Messages[i].FreeText) FMemo->setText(earlier.ClientData.trimmed());
                    // Pushes the outer counter to its limit, so the break below ends both loops at
                    // the first match.
                    g = FTree->topLevelItemCount();
                    break;
                }
            }
            FUrgent->setChecked(earlier.Line1().trimmed() == QLatin1String("URGENT"));
            if (!earlier.Line2.trimmed().isEmpty()) FNameEdit->setText(earlier.Line2.trimmed());
            if (!earlier.Line3.trimmed().isEmpty()) FCompanyEdit->setText(earlier.Line3.trimmed());
        }
        FNameEdit->setFocus();
        FTarget = target;
        // The parameter overrides whatever flag the target brought along, so title, recipient text
        // and sending agree.
        FTarget.IsGroup = isGroup;
        setWindowTitle(isGroup ? QStringLiteral("Paging Group") : QStringLiteral("Paging Individual"));
        ShowTarget();
        // Applies when no message is current yet. A first group without messages is selected
        // itself, which leaves the page buttons disabled.
        if (!FTree->currentItem() && FTree->topLevelItemCount() > 0) {
            QTreeWidgetItem* first = FTree->topLevelItem(0);
            FTree->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
        }
        // A data item is paged about without a call.
        if (FCall && FCall->Instance == ICDAC_INSTANCE_DATA) FCall = nullptr;
        // Park/Page needs both a call and FServiceQueue. Visibility is settled before
        // SetButtonStates, which reads it to enable the button and choose the default.
        FPark->setVisible(FCall && FServiceQueue);
        SetButtonStates();
    });
}

// A group shows its name. A person shows as "Reception (204)" for contact name "Reception" and
// number "204", or as the bare number when there is no name.
void TPagingForm::ShowTarget() {
    if (FTarget.IsGroup)
        FToEdit->setText(FTarget.GroupName);
    else
        FToEdit->setText(FTarget.ContactName.isEmpty() ? FTarget.Number
                                                       : FTarget.ContactName + QStringLiteral(" (") +
                                                             FTarget.Number + QLatin1Char(')'));
}

// Builds the page from the controls without changing them. With no message selected the result is
// a default page, which the click handlers test with HasContent before sending.
TXMLMsgPage TPagingForm::GetPageMessage() const {
    TXMLMsgPage page;
    GP_CatchLogContinue("TPagingForm.GetPageMessage", [&] {
        const TPagingMessageChoice* message = SelectedMessage();
        if (!message) return;
        const TPagingMessageGroup* group = GroupOf(FTree->currentItem());
        page.MessageRef = message->Reference;
        page.Priority = message->Priority;
        page.Timeout = group ? group->Timeout : -1;
        page.SetLine1(FUrgent->isChecked() ? QStringLiteral("URGENT") : QString());
        page.Line2 = FNameEdit->text().trimmed();
        page.Line3 = FCompanyEdit->text().trimmed();
        QString text = message->Text.trimmed();
        const QString memo = FMemo->text().trimmed();
        if (message->FreeText && !memo.isEmpty()) {
            if (!text.isEmpty()) text += QStringLiteral(" - ");
            text += FMemo->text();
            page.ClientData = FMemo->text();
        }
        page.Line4 = text;
    });
    return page;
}

// A page needs some text: either the message's own or, where it accepts free text, the memo's.
// Whitespace alone does not count on either side.
bool TPagingForm::PagePossible() const {
    const TPagingMessageChoice* message = SelectedMessage();
    if (!message) return false;
    // A disabled memo can still hold text typed for another message; that text must not make this
    // one sendable.
    const QString memo = FMemo->isEnabled() ? FMemo->text().trimmed() : QString();
    return !(memo + message->Text.trimmed()).isEmpty();
}

void TPagingForm::SetButtonStates() {
    GP_CatchLogContinue("TPagingForm.SetButtonStates", [&] {
        const TPagingMessageChoice* message = SelectedMessage();
        // Has to come before PagePossible, which reads the memo's enabled state.
        FMemo->setEnabled(message && message->FreeText);
        const bool possible = PagePossible();
        FPage->setEnabled(possible);
        // Shown with the window: asked before the window is first shown too.
        FPark->setEnabled(possible && FPark->isVisibleTo(this));
        // At most one of the two becomes the default, with Park/Page taking precedence, so Enter
        // does what a double click in the tree does.
        FPark->setDefault(FPark->isEnabled());
        FPage->setDefault(!FPark->isEnabled() && FPage->isEnabled());
    });
}

// Sends the page without parking. A missing recipient or message is traced and the dialog stays
// open.
void TPagingForm::PageButtonClick() {
    GP_CatchLogContinue("TPagingForm.PageButtonClick", [&] {
        // Zero is passed on as the call ID when the page is not about a call.
        int32_t callID = 0;
        if (FCall) {
            FCall->PageResponse->Clear();
            callID = FCall->CallID;
        }
        if (FTarget.IsEmpty()) {
            PagingTrace("PerformPage", QStringLiteral("No paging recipient available."));
            return;
        }
        const TXMLMsgPage page = GetPageMessage();
        if (!page.HasContent()) {
            PagingTrace("PageButtonClick", QStringLiteral("No paging message."));
            return;
        }
        // The dialog closes when the callback reports success; with no callback or a false result
        // it stays open with the entries intact.
        if (SendPage && SendPage(page, FTarget, callID)) accept();
    });
}

// Unlike a plain page this needs a call, which is passed to the callback together with the page
// and the recipient. Each missing item is traced under its own text, and the dialog stays open.
void TPagingForm::ParkButtonClick() {
    GP_CatchLogContinue("TPagingForm.ParkButtonClick", [&] {
        const auto missing = [](const char* text) {
            PagingTrace("ParkButtonClick", QString::fromLatin1(text));
        };
        if (!FCall) return missing("No call object");
        if (FTarget.IsEmpty()) return missing("No paging recipient available");
        if (!SelectedMessage()) return missing("No message item selected.");
        const TXMLMsgPage page = GetPageMessage();
        if (!page.HasContent()) return missing("No paging message.");
        if (ParkAndPage && ParkAndPage(page, FTarget, FCall)) accept();
    });
}

void TPagingForm::SelectGroupButtonClick() {
    GP_CatchLogContinue("TPagingForm.SelectGroupButtonClick", [&] {
        if (!CandidateGroups || !PickGroup) return;
        // The present recipient is passed along, so the groups offered can depend on it.
        const TPagingGroupChoice chosen = PickGroup(CandidateGroups(FTarget));
        if (chosen.Reference.isEmpty()) return;
        // Starting from an empty target drops the previous person's name and number, which would
        // otherwise travel along with the group.
        FTarget = TPagingTarget{};
        FTarget.IsGroup = true;
        FTarget.GroupRef = chosen.Reference;
        FTarget.GroupName = chosen.Name;
        setWindowTitle(QStringLiteral("Paging Group"));
        ShowTarget();
    });
}
