/*
 * Lets the user compose a text message to a contact's number or a typed one and sends it through
 * the port. SetEnvironment fills the form for a new message; SetFailureEnvironment builds on it to
 * bring a failed request back with its error. Changes to the message choice, the free text or the
 * typed number end in UpdateFormDisplay, which works out counts, warning and button from the
 * widgets and the vendor found last, so FindVendor has to run before it. A successful send hands
 * the port a pending request with the pieces needed to refill the form, then closes the dialog.
 */
#include "dialogs/SMSForm.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The number types offered, in this order when the contact has them: mobile, home, business 1 and 2,
// pager.
constexpr int32_t kSMSNumberTypes[] = {ntMOBLE, ntHOME, ntBUSN1, ntBUSN2, ntPAGER};
constexpr int kRecipientMaxLength = 20;
// Limits the memo alone. With a chosen message of 200 characters the composed text can reach 200 +
// 3 + 1600 = 1803, the 3 being the separator.
constexpr int kFreeTextMaxLength = 1600;
// An originator of letters is sent as a name of up to 13 characters, one with digits as a number of 11.
constexpr int kAlphaOriginatorMaxLength = 13;
constexpr int kNumericOriginatorMaxLength = 11;
// Where a message node keeps its place: group index and message index (-1: the group itself).
constexpr int kGroupRole = Qt::UserRole;
constexpr int kMessageRole = Qt::UserRole + 1;

// Tests for ASCII digits, the same ones the originator's validator lets through; QChar::isDigit
// would also accept digits of other scripts.
bool HoldsDigit(const QString& text) {
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

} // namespace

// Builds and arranges the widgets first and connects them last, so no handler runs while a widget
// it reads is still missing.
TSMSForm::TSMSForm(ISMSFormPort& port, QWidget* parent) : QDialog(parent), FPort(port) {
    setObjectName(QStringLiteral("SMSForm"));
    setWindowTitle(strSEND_SMS_TEXT);
    FVendorEdit = new QLineEdit(this);
    FVendorEdit->setObjectName(QStringLiteral("VendorEdit"));
    FVendorEdit->setReadOnly(true);
    FContactNoCombo = new QComboBox(this);
    FContactNoCombo->setObjectName(QStringLiteral("ContactNoCombo"));
    FRecipEdit = new QLineEdit(this);
    FRecipEdit->setObjectName(QStringLiteral("RecipEdit"));
    FRecipEdit->setMaxLength(kRecipientMaxLength);
    // The validator holds back what the user types or pastes. Text set from code is not refused by
    // it, though the maximum length still cuts it.
    FRecipEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+()\\-]*")), FRecipEdit));
    FContactNoMask = new QLineEdit(this);
    FContactNoMask->setObjectName(QStringLiteral("ContactNoMask"));
    FContactNoMask->setEnabled(false);
    FContactNoMask->setFrame(false);
    FContactNoMask->setFixedWidth(22);
    FContactNoMask->hide();
    FFromEdit = new QLineEdit(this);
    FFromEdit->setObjectName(QStringLiteral("FromEdit"));
    FFromEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z ()\\-]*")), FFromEdit));
    FFromEdit->setMaxLength(kAlphaOriginatorMaxLength);
    FMessagesTreeView = new QTreeWidget(this);
    FMessagesTreeView->setObjectName(QStringLiteral("MessagesTreeView"));
    FMessagesTreeView->setHeaderHidden(true);
    FMessagesTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFreeFormatMsgMemo = new QPlainTextEdit(this);
    FFreeFormatMsgMemo->setObjectName(QStringLiteral("FreeFormatMsgMemo"));
    FMsgCountNumLbl = new QLabel(QStringLiteral("0"), this);
    FMsgCountNumLbl->setObjectName(QStringLiteral("MsgCountNumLbl"));
    FCharUsedLblNum = new QLabel(QStringLiteral("0"), this);
    FCharUsedLblNum->setObjectName(QStringLiteral("CharUsedLblNum"));
    FWarningLbl = new QLabel(this);
    FWarningLbl->setObjectName(QStringLiteral("WarningLbl"));
    FWarningLbl->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    FWarningLbl->hide();
    FVendorLbl = new QLabel(QStringLiteral("Vendor:"), this);
    FVendorLbl->setObjectName(QStringLiteral("VendorLbl"));
    FToLbl = new QLabel(QStringLiteral("To:"), this);
    FToLbl->setObjectName(QStringLiteral("ToLbl"));
    FFromLbl = new QLabel(QStringLiteral("From:"), this);
    FFromLbl->setObjectName(QStringLiteral("FromLbl"));
    FSMSButton = new QPushButton(QStringLiteral("&Send"), this);
    FSMSButton->setObjectName(QStringLiteral("SMSButton"));
    FSMSButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));

    // The typed number is the number list's own text; the mask stands before it while the number typed is
    // none of the contact's.
    FContactNoCombo->setEditable(true);
    // The combo box takes ownership of the edit and shares its text from here on: changing the
    // current index also rewrites FRecipEdit.
    FContactNoCombo->setLineEdit(FRecipEdit);
    // With another policy, Enter would add a typed number to the list, and ComboIndexOf would then
    // take it for one of the contact's.
    FContactNoCombo->setInsertPolicy(QComboBox::NoInsert);
    // Comes after setLineEdit, which gives an edit without a completer a default one; that would
    // complete typed digits to a listed number.
    FContactNoCombo->setCompleter(nullptr);
    auto* to = new QHBoxLayout;
    to->setSpacing(0);
    to->addWidget(FContactNoMask);
    to->addWidget(FContactNoCombo, 1);
    auto* grid = new QGridLayout;
    grid->addWidget(FVendorLbl, 0, 0);
    grid->addWidget(FVendorEdit, 0, 1);
    grid->addWidget(FToLbl, 1, 0);
    grid->addLayout(to, 1, 1);
    grid->addWidget(FFromLbl, 2, 0);
    grid->addWidget(FFromEdit, 2, 1);
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("Messages:"), this));
    counts->addWidget(FMsgCountNumLbl);
    counts->addSpacing(12);
    counts->addWidget(new QLabel(QStringLiteral("Characters used:"), this));
    counts->addWidget(FCharUsedLblNum);
    counts->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FWarningLbl, 1);
    buttons->addWidget(FSMSButton);
    buttons->addWidget(FCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(FMessagesTreeView, 1);
    layout->addWidget(FFreeFormatMsgMemo, 1);
    layout->addLayout(counts);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(FSMSButton, &QPushButton::clicked, this, [this] { SMSButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The two tree signals differ: this one also fires for keyboard moves, while itemClicked also
    // fires for the item that is already current, so a second click can bring the focus back to
    // the memo.
    connect(FMessagesTreeView, &QTreeWidget::currentItemChanged, this, [this] { MessagesTreeViewChange(); });
    connect(FMessagesTreeView, &QTreeWidget::itemClicked, this, [this] { MessagesTreeViewClick(); });
    connect(FFreeFormatMsgMemo, &QPlainTextEdit::textChanged, this, [this] {
        // The memo holds at most its limit: a paste beyond it is cut.
        if (FFreeFormatMsgMemo->toPlainText().size() > kFreeTextMaxLength) {
            QString text = FFreeFormatMsgMemo->toPlainText();
            text.truncate(kFreeTextMaxLength);
            // Without the blocker, setPlainText would emit textChanged again from inside this
            // handler. It also puts the cursor at the start, hence the move to the end.
            const QSignalBlocker blocker(FFreeFormatMsgMemo);
            FFreeFormatMsgMemo->setPlainText(text);
            FFreeFormatMsgMemo->moveCursor(QTextCursor::End);
        }
        FreeFormatMsgMemoChange();
    });
    connect(FFromEdit, &QLineEdit::textChanged, this, [this] { FromEditChange(); });
    // textEdited reports the user's edits and not setText, so filling the form from code starts no
    // lookup here; SetEnvironment and SetFailureEnvironment do their own.
    connect(FRecipEdit, &QLineEdit::textEdited, this, [this] { RecipEditChange(); });
    // activated fires for a choice made by the user, not for setCurrentIndex. Code that moves the
    // index itself therefore calls ContactNoComboSelect as well.
    connect(FContactNoCombo, qOverload<int>(&QComboBox::activated), this, [this] {
        ContactNoComboSelect();
        ContactNoComboCloseUp();
    });
    FRecipEdit->installEventFilter(this);
}

bool TSMSForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FRecipEdit && event->type() == QEvent::KeyRelease) RecipEditKeyUp();
    return QDialog::eventFilter(watched, event);
}

// Serves both the immediate result of SendSMS and the result code of a request that failed later.
// A code without a case, such as 11, gives an empty string.
QString TSMSForm::GetSMSErrorDescription(int32_t code) {
    switch (code) {
    case 1:
        return strINVALID_VENDOR_TEXT;
    case 2:
        return strNO_RECIPIENT;
    case 3:
        return strNO_SENDER_ERROR;
    case 4:
        return strMESSAGE_EMPTY_ERROR;
    case 5:
        return strMESSAGE_LIMIT_EXCEEDED_ERROR;
    case 6:
        return strPROBLEM_WITH_ACCOUNT_ERROR;
    case 7:
        return strINVALID_PARAMETER;
    case 8:
        return strPROBLEM_WITH_CREDIT_ERROR;
    case 9:
        return strUNKNOWN_REASON;
    case 10:
        return strINVALID_DEVICE_NUMBER;
    case 12:
        return strINVALID_REQUEST;
    case 13:
        return strCOMMUNICATION_ERROR;
    case 14:
        return strGENERAL_ERROR;
    default:
        return QString();
    }
}

// Turns the current node's two stored indexes into a message: a node holding 1 and 2 gives
// FGroups[1].Messages[2]. Null means that nothing is current or that a group node is, its message
// index being -1. The pointer leads into FGroups, so it must not be kept across RebuildMessages.
const TSMSMessageChoice* TSMSForm::SelectedMessage() const {
    const QTreeWidgetItem* item = FMessagesTreeView->currentItem();
    if (!item) return nullptr;
    const int group = item->data(0, kGroupRole).toInt();
    const int message = item->data(0, kMessageRole).toInt();
    if (group < 0 || group >= int(FGroups.size()) || message < 0 ||
        message >= int(FGroups[size_t(group)].Messages.size()))
        return nullptr;
    return &FGroups[size_t(group)].Messages[size_t(message)];
}

// Composes the text that is counted and sent. The chosen message "Running late" with "10 min" in
// the memo gives "Running late - 10 min"; an empty memo adds no separator. A message that takes no
// free text ignores whatever the memo still holds, and without a chosen message the memo is the
// whole text.
QString TSMSForm::GetMsgText() const {
    QString text;
    GP_CatchLogContinue("TSMSForm.GetMsgText", [&] {
        const QString memo = FFreeFormatMsgMemo->toPlainText();
        if (const TSMSMessageChoice* message = SelectedMessage()) {
            text = message->Text;
            if (message->FreeText && !memo.isEmpty()) text += QStringLiteral(" - ") + memo;
        } else {
            text = memo;
        }
    });
    return text;
}

void TSMSForm::SetLabelColour(QLabel* label, bool red) {
    // An empty style sheet gives the label its inherited colour back.
    label->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

void TSMSForm::ShowWarning(const QString& text) {
    FWarningLbl->setText(text);
    FWarningLbl->show();
}

void TSMSForm::EnableMemo(bool enabled) {
    FFreeFormatMsgMemo->setEnabled(enabled);
}

// Compares the exact text, so "0123-456" does not find "0123456". Gives the first match, or -1 for
// an empty or unlisted number.
int TSMSForm::ComboIndexOf(const QString& number) const {
    if (number.isEmpty()) return -1;
    for (int i = 0; i < FContactNoCombo->count(); ++i)
        if (FContactNoCombo->itemText(i) == number) return i;
    return -1;
}

// Looks up the vendor for a contact; callers pass null when the typed number is none of the
// contact's. It leaves counts and warning alone, so each caller follows it with UpdateFormDisplay.
void TSMSForm::FindVendor(TCustomContactRepository* contact) {
    GP_CatchLogContinue("TSMSForm.GetVendorProfile", [&] {
        FVendorRef = FPort.VendorReference(contact);
        QString name;
        // The name is asked for only with a non-empty reference. FVendorRef can be set while
        // FHasVendor is false, so test the flag before using the reference.
        FHasVendor = !FVendorRef.isEmpty() && FPort.VendorName(FVendorRef, name);
        FVendorEdit->setText(FHasVendor ? name : QString());
    });
}

void TSMSForm::UpdateFormDisplay() {
    GP_CatchLogContinue("TSMSForm.UpdateFormDisplay", [&] {
        const QString text = GetMsgText();
        // The port counts the parts by vendor, so without a vendor or a text the count is 0 and
        // the port is not asked.
        const int32_t parts = FHasVendor && !text.isEmpty() ? FPort.NoOfSMS(FVendorRef, text) : 0;
        // Counts the composed text, not the memo: "Running late - 10 min" shows 12 + 3 + 6 = 21.
        FCharUsedLblNum->setText(QString::number(text.size()));
        FMsgCountNumLbl->setText(QString::number(parts));
        if (FHasVendor) {
            // Takes down only the vendor warning; a send error stays up. isHidden is used because
            // isVisible is also false while the dialog itself is not yet shown.
            if (!FWarningLbl->isHidden() && FWarningLbl->text() == strINVALID_VENDOR_TEXT)
                FWarningLbl->hide();
            SetLabelColour(FVendorLbl, false);
        } else {
            FVendorEdit->clear();
            ShowWarning(strINVALID_VENDOR_TEXT);
            SetLabelColour(FVendorLbl, true);
        }
        // Only an empty text disables the button. A missing vendor or recipient still reaches
        // SendSMS, whose result code then supplies the warning.
        FSMSButton->setEnabled(!text.isEmpty());
    });
}

// Refills the tree from the port. The nodes store positions in FGroups, so the vector and the
// nodes must be replaced together.
void TSMSForm::RebuildMessages() {
    // Clearing and filling the tree can change the current item, and the handler would then read a
    // half-built tree against FGroups.
    const QSignalBlocker blocker(FMessagesTreeView);
    FMessagesTreeView->clear();
    FGroups = FPort.MessageGroups();
    for (size_t g = 0; g < FGroups.size(); ++g) {
        const TSMSMessageGroup& group = FGroups[g];
        auto* node = new QTreeWidgetItem(FMessagesTreeView, QStringList{group.Caption});
        node->setData(0, kGroupRole, int(g));
        node->setData(0, kMessageRole, -1);
        for (size_t m = 0; m < group.Messages.size(); ++m) {
            auto* child = new QTreeWidgetItem(node, QStringList{group.Messages[m].Caption});
            child->setData(0, kGroupRole, int(g));
            child->setData(0, kMessageRole, int(m));
        }
        node->setExpanded(group.Expanded);
    }
}

// Resets the form for a new message, so the same dialog can be used again. The contact pointer is
// kept in FContact for later vendor lookups and for the pending request, so the contact must stay
// alive that long.
void TSMSForm::SetEnvironment(TCustomContactRepository* contact, const QString& number) {
    GP_CatchLogContinue("TSMSForm.SetEnvironment", [&] {
        FContact = contact;
        {
            // Clearing with signals on would run UpdateFormDisplay against the previous vendor and
            // message choice.
            const QSignalBlocker memo(FFreeFormatMsgMemo);
            FFreeFormatMsgMemo->clear();
        }
        FSMSButton->setEnabled(false);
        FWarningLbl->hide();
        SetLabelColour(FFromLbl, false);
        SetLabelColour(FToLbl, false);
        setWindowTitle(strSEND_SMS_TEXT);
        FRecipEdit->clear();
        FContactNoMask->hide();
        FContactNoCombo->clear();
        if (contact) {
            const int32_t preferred = QelStartupCfg ? QelStartupCfg->SMSDefaultNum : 0;
            int selected = -1;
            for (const int32_t type : kSMSNumberTypes) {
                const TPhoneDisplayObject* phone = contact->Phones().Phone(type);
                if (!phone || phone->NumberText().isEmpty()) continue;
                FContactNoCombo->addItem(FPort.NumberTypeImage(type), phone->NumberText(), type);
                // The index counts the numbers added, not the types tried. If the preferred type
                // is missing it stays -1 and the first entry is taken: with home and pager present
                // and mobile preferred, home is selected.
                if (type == preferred) selected = FContactNoCombo->count() - 1;
            }
            if (FContactNoCombo->count() > 0) {
                FContactNoCombo->setCurrentIndex(selected >= 0 ? selected : 0);
                ContactNoComboSelect();
            }
        }
        // The number passed in is a fallback, used when there is no contact or the contact has
        // none of the offered numbers.
        if (FContactNoCombo->count() == 0) FRecipEdit->setText(number);
        FFromEdit->setText(G_DBUserPreferences ? G_DBUserPreferences->SMSDisplayName : QString());
        RebuildMessages();
        if (FMessagesTreeView->topLevelItemCount() > 0 && !FMessagesTreeView->currentItem()) {
            // Silent because the first node is a group: MessagesTreeViewChange would find no
            // message there and close the memo.
            const QSignalBlocker blocker(FMessagesTreeView);
            FMessagesTreeView->setCurrentItem(FMessagesTreeView->topLevelItem(0));
        }
        FMessagesTreeView->setEnabled(FMessagesTreeView->topLevelItemCount() > 0);
        // The free text is open until a message that takes none is chosen.
        EnableMemo(true);
        FindVendor(contact);
        UpdateFormDisplay();
    });
}

// Refills the form from a failed request. SetEnvironment goes first because it clears everything;
// the request's sender, number, free text and message are then laid over its defaults.
void TSMSForm::SetFailureEnvironment(const TSMSRequest& request) {
    GP_CatchLogContinue("TSMSForm.SetFailureEnvironment", [&] {
        SetEnvironment(request.Contact, request.ToNumber);
        FFromEdit->setText(request.FromText);
        FRecipEdit->setText(request.ToNumber);
        {
            const QSignalBlocker memo(FFreeFormatMsgMemo);
            FFreeFormatMsgMemo->setPlainText(request.FreeText);
        }
        if (!request.MessageRef.isEmpty()) {
            for (QTreeWidgetItemIterator it(FMessagesTreeView); *it; ++it) {
                const int g = (*it)->data(0, kGroupRole).toInt();
                const int m = (*it)->data(0, kMessageRole).toInt();
                // The iterator visits group nodes too; their index of -1 has to be skipped before
                // it is used on Messages. If no message has the reference any more, the first
                // group stays current and the memo open.
                if (m < 0 || FGroups[size_t(g)].Messages[size_t(m)].Reference != request.MessageRef) continue;
                const QSignalBlocker blocker(FMessagesTreeView);
                FMessagesTreeView->setCurrentItem(*it);
                // The selection was made with signals blocked, so the memo's state is set here
                // instead of by MessagesTreeViewChange.
                EnableMemo(FGroups[size_t(g)].Messages[size_t(m)].FreeText);
                break;
            }
        }
        // Shown first, then hidden again by ContactNoComboSelect if the number is listed, so it
        // remains for a number that is none of the contact's.
        FContactNoMask->show();
        if (const int at = ComboIndexOf(request.ToNumber); at >= 0) {
            FContactNoCombo->setCurrentIndex(at);
            ContactNoComboSelect();
        }
        // Replaces the lookup SetEnvironment made with the contact, since the request may have
        // gone to a number outside the contact's list.
        FindVendor(ComboIndexOf(request.ToNumber) >= 0 ? FContact : nullptr);
        UpdateFormDisplay();
        // Has to come last: UpdateFormDisplay may put up the vendor warning or take it down, and
        // either would displace the reason for the failure.
        ShowWarning(GetSMSErrorDescription(request.ResultCode));
    });
}

// Sends the composed text. On a non-zero result the form stays open with its content and no
// request is recorded; on zero the request is handed over and the dialog accepted.
void TSMSForm::SMSButtonClick() {
    GP_CatchLogContinue("TSMSForm.SMSButtonClick", [&] {
        FWarningLbl->hide();
        SetLabelColour(FFromLbl, false);
        SetLabelColour(FToLbl, false);
        // Read once, so the text sent and the text recorded in the request are the same.
        const QString text = GetMsgText();
        int32_t invokeID = 0;
        const int32_t result = FPort.SendSMS(invokeID, FHasVendor ? FVendorRef : QString(), text,
                                             FFromEdit->text(), FRecipEdit->text());
        if (result != 0) {
            ShowWarning(GetSMSErrorDescription(result));
            // Codes 2 and 3 concern the recipient and the sender, so the matching label turns red
            // as well; both were reset above for this attempt.
            if (result == 2) SetLabelColour(FToLbl, true);
            if (result == 3) SetLabelColour(FFromLbl, true);
            return;
        }
        auto request = std::make_unique<TSMSRequest>();
        request->InvokeID = invokeID;
        request->Contact = FContact;
        request->VendorRef = FHasVendor ? FVendorRef : QString();
        request->FromText = FFromEdit->text();
        request->ToNumber = FRecipEdit->text();
        // The free text and the message reference are kept beside the composed text because
        // SetFailureEnvironment restores memo and tree separately, and the joined text could not
        // be split reliably.
        request->FreeText = FFreeFormatMsgMemo->toPlainText();
        if (const TSMSMessageChoice* message = SelectedMessage()) request->MessageRef = message->Reference;
        request->MessageText = text;
        FPort.AddPendingRequest(std::move(request));
        accept();
    });
}

// Opens the memo for a message that takes free text and closes it for another message or a group.
// Closing keeps the memo's text, which is there again when a suitable message is chosen.
void TSMSForm::MessagesTreeViewChange() {
    GP_CatchLogContinue("TSMSForm.MessagesTreeViewChange", [&] {
        const TSMSMessageChoice* message = SelectedMessage();
        if (message && message->FreeText)
            EnableMemo(true);
        else if (FFreeFormatMsgMemo->isEnabled())
            EnableMemo(false);
        UpdateFormDisplay();
    });
}

void TSMSForm::MessagesTreeViewClick() {
    GP_CatchLogContinue("TSMSForm.MessagesTreeViewClick", [&] {
        const TSMSMessageChoice* message = SelectedMessage();
        // Posted: the tree finishes its click before the memo takes the focus.
        if (message && message->FreeText)
            QTimer::singleShot(0, this, [this] {
                // The form is the timer's context object, so the call is dropped if the form is
                // destroyed first.
                GP_CatchLogContinue("TSMSForm.WMMemoSetFocus", [&] { FFreeFormatMsgMemo->setFocus(); });
            });
        UpdateFormDisplay();
    });
}

void TSMSForm::FreeFormatMsgMemoChange() {
    UpdateFormDisplay();
}

// Runs on each change of the originator, from code too. Lowering the limit cuts text already
// there: "Room 7 Office", 13 characters with a digit, becomes "Room 7 Offi". Once no digit is
// left, 13 are allowed again.
void TSMSForm::FromEditChange() {
    GP_CatchLogContinue("TSMSForm.FromEditChange", [&] {
        FFromEdit->setMaxLength(HoldsDigit(FFromEdit->text()) ? kNumericOriginatorMaxLength
                                                              : kAlphaOriginatorMaxLength);
    });
}

// Repeats the vendor lookup on each edit. With 0123456 listed, typing 012345 looks up without a
// contact, and adding the 6 brings the contact back.
void TSMSForm::RecipEditChange() {
    GP_CatchLogContinue("TSMSForm.RecipEditChange", [&] {
        FindVendor(ComboIndexOf(FRecipEdit->text()) >= 0 ? FContact : nullptr);
        UpdateFormDisplay();
    });
}

// Shows the mask, then lets ContactNoComboSelect hide it if the text is a listed number; the combo
// box's current entry is moved to that number too.
void TSMSForm::RecipEditKeyUp() {
    GP_CatchLogContinue("TSMSForm.RecipEditKeyUp", [&] {
        FContactNoMask->show();
        if (const int at = ComboIndexOf(FRecipEdit->text()); at >= 0) {
            FContactNoCombo->setCurrentIndex(at);
            ContactNoComboSelect();
        }
    });
}

// The common last step whenever a listed number is taken, by choice or by typing it in full: the
// edit shows it and the mask goes.
void TSMSForm::ContactNoComboSelect() {
    GP_CatchLogContinue("TSMSForm.ContactNoComboSelect", [&] {
        FRecipEdit->setText(FContactNoCombo->currentText());
        FContactNoMask->hide();
    });
}

void TSMSForm::ContactNoComboCloseUp() {
    FRecipEdit->setFocus();
}
