/*
 * Adds or edits one speed dial in a dialog and hands the result to a sender function supplied by
 * the caller. The constructor builds the widgets, SetEnvironment then loads an entry or the
 * defaults for a new one, and OkButtonClick checks the texts, asks about privacy and sends. A sent
 * change sets FWaiting and leaves the dialog open until GP_CloseSpeedDialForm accepts it through
 * the pointer G_SpeedDialForm. The check and its message text are free functions that work without
 * a dialog.
 */
#include "dialogs/SpeedDialForm.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "core/gui/GestEdit.h"
#include "session/download/SpeedDialSortList.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog that waits for its confirmation; at most one is open.
TSpeedDialForm* G_SpeedDialForm = nullptr;

constexpr int32_t kSpeedDialHelpContext = 98;

// The entry listed under the key, or the one after it when that is the edited speed dial.
const TSpeedDial* ExaminedEntry(const TSearchList<TSpeedDial>& index, const QString& key,
                                const TSpeedDial* edited) {
    // Looks at the one position IndexOf reports and, when the edited speed dial sits there, at its
    // neighbour. The neighbour's key is not compared here, so callers test the other field
    // themselves. With 5 entries and the edited one at 4, 4 + 1 is not below 5 and the result is
    // nullptr.
    const int32_t at = index.IndexOf(key);
    if (at < 0) return nullptr;
    const TSpeedDial* found = index.GetItem(at);
    if (found != edited) return found;
    return at + 1 < index.GetCount() ? index.GetItem(at + 1) : nullptr;
}

} // namespace

// An entry conflicts when name and number both match. With Ann/100 listed, adding Ann/200 passes
// because 200 differs from 100, and adding Bob/100 passes because the names differ, but adding
// Ann/100 again is reported as sdcNumberInUse.
TSpeedDialCheck GP_CheckSpeedDial(const TSpeedDialSortList& list, const TSpeedDial* edited,
                                  const QString& number, const QString& name) {
    if (number.isEmpty()) return sdcNoNumber;
    if (name.isEmpty()) return sdcNoName;
    if (const TSpeedDial* byName = ExaminedEntry(*list.LabelIndex, name, edited);
        byName && byName->Number() == number)
        return sdcNumberInUse;
    if (const TSpeedDial* byNumber = ExaminedEntry(*list.NumberIndex, number, edited);
        byNumber && QString::localeAwareCompare(byNumber->Name.toLower(), name.toLower()) == 0)
        return sdcNameInUse;
    return sdcOk;
}

QString GP_SpeedDialCheckText(TSpeedDialCheck check) {
    switch (check) {
    case sdcNoNumber:
        return strMUST_ENTER_NO_FOR_SPEED_DIAL_CONTACT;
    case sdcNoName:
        return strMUST_ENTER_NAME_FOR_SPEED_DIAL_CONTACT;
    case sdcNumberInUse:
        return strSPEED_DIAL_NO_ALREADY_IN_USE;
    case sdcNameInUse:
        return strSPEED_DIAL_NAME_ALREADY_IN_USE;
    case sdcOk:
        break;
    }
    return {};
}

// The list is kept by reference and read again at OK, so it must outlive the dialog.
TSpeedDialForm::TSpeedDialForm(const TSpeedDialSortList& list, const QString& operatorRef, TSender sender,
                               QWidget* parent)
    : QDialog(parent), FList(list), FOperatorRef(operatorRef), FSender(std::move(sender)),
      FNumberEdit(new TFilterAlignEdit(this)), FNameEdit(new QLineEdit(this)),
      FCompanyEdit(new QLineEdit(this)),
      FPersonalCheckBox(new QCheckBox(QStringLiteral("Private Speed Dial"), this)) {
    setObjectName(QStringLiteral("SpeedDialForm"));
    setWindowTitle(QStringLiteral("Speed Dial"));
    FNumberEdit->setObjectName(QStringLiteral("NumberEdit"));
    FNumberEdit->setMaxLength(40);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FCompanyEdit->setObjectName(QStringLiteral("CompanyEdit"));
    FPersonalCheckBox->setObjectName(QStringLiteral("PersonalCheckBox"));

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Enter the number, name and company for this speed dial."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Number:"), FNumberEdit);
    form->addRow(QStringLiteral("Name:"), FNameEdit);
    form->addRow(QStringLiteral("Company:"), FCompanyEdit);
    layout->addLayout(form);
    layout->addWidget(FPersonalCheckBox);
    auto* note =
        new QLabel(QStringLiteral("NOTE: A private speed dial can only be viewed and changed by you."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("helpbtn"));
    layout->addWidget(buttons);
    // The button box's own accepted signal is left unconnected: OK goes through OkButtonClick,
    // which decides whether the dialog may close.
    connect(ok, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (ShowHelp) ShowHelp(kSpeedDialHelpContext);
    });
    // textEdited reports typing but not setText, so filling the fields in SetEnvironment does not
    // mark the dialog as modified. The cast gives the braced list a single element type.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(FNumberEdit), FNameEdit, FCompanyEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { EditChange(); });
    // clicked has the same property: setChecked does not emit it.
    connect(FPersonalCheckBox, &QCheckBox::clicked, this, [this] { EditChange(); });
    G_SpeedDialForm = this;
}

TSpeedDialForm::~TSpeedDialForm() {
    // A dialog created later may have taken the pointer over; then it is left alone.
    if (G_SpeedDialForm == this) G_SpeedDialForm = nullptr;
}

void TSpeedDialForm::SetEnvironment(const TSpeedDial* entry, bool numeric, bool vioc) {
    setProperty("helpContext", kSpeedDialHelpContext);
    FNumberEdit->SetValidChars(numeric ? QStringLiteral("[0,1,2,3,4,5,6,7,8,9,(,), ,-,+,.,#,*]")
                                       : QStringLiteral("[]"));
    FEntry = entry;
    FEntryReference = entry ? entry->Reference : QString();
    FEntryPrivate = entry && !entry->Owner.isEmpty();
    if (entry) {
        FPersonalCheckBox->setChecked(FEntryPrivate);
        FNameEdit->setText(entry->Name.trimmed());
        FNumberEdit->setText(entry->Number().trimmed());
        FCompanyEdit->setText(entry->Company.trimmed());
    } else {
        FPersonalCheckBox->setChecked(true);
    }
    if (vioc)
        FPersonalCheckBox->setFocus(Qt::OtherFocusReason);
    else
        FNumberEdit->setFocus(Qt::OtherFocusReason);
    // Edits made before this call no longer count; OK on untouched entries closes without a check
    // or a send.
    FModified = false;
}

bool TSpeedDialForm::AskYesNo(const QString& caption, const QString& text) {
    if (Ask) return Ask(caption, text);
    // No is the default button, so pressing Enter declines.
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void TSpeedDialForm::Inform(const QString& text) {
    if (Tell) return Tell(text);
    QMessageBox::information(this, windowTitle(), text);
}

void TSpeedDialForm::OkButtonClick() {
    GP_CatchLogContinue("TSpeedDialForm.OkButtonClick", [&] {
        // A change is already on its way; a further click must not send it twice.
        if (FWaiting) return;
        if (!FModified) {
            accept();
            return;
        }
        const QString number = FNumberEdit->text().trimmed();
        const QString name = FNameEdit->text().trimmed();
        const QString company = FCompanyEdit->text().trimmed();
        // The edited speed dial may have gone from the list since the dialog opened.
        const TSpeedDial* edited = FEntryReference.isEmpty() ? nullptr : FList.Find(FEntryReference);
        // With edited null the check treats the texts as a new speed dial, while the change below
        // still carries the original reference.
        const TSpeedDialCheck check = GP_CheckSpeedDial(FList, edited, number, name);
        if (check != sdcOk) {
            // Focus moves before the message is shown, so the operator comes back to the field
            // that has to be corrected.
            if (check == sdcNoNumber || check == sdcNumberInUse)
                FNumberEdit->setFocus(Qt::OtherFocusReason);
            else
                FNameEdit->setFocus(Qt::OtherFocusReason);
            Inform(GP_SpeedDialCheckText(check));
            return;
        }
        const bool personal = FPersonalCheckBox->isChecked();
        // A new speed dial asks too; editing a private one that stays private does not.
        if (FEntryReference.isEmpty() || personal != FEntryPrivate) {
            const QString caption = personal ? strPERSONAL_SPEED_DIAL_TITLE : strPUBLIC_SPEED_DIAL_TITLE;
            const QString message = personal ? strPERSONAL_SPEED_DIAL_MESSAGE : strPUBLIC_SPEED_DIAL_MESSAGE;
            if (!AskYesNo(caption, message + QStringLiteral("\r\n\r\n") + strSURE_TO_CONTINUE)) return;
        }
        const TSpeedDialChange change{FEntryReference, personal ? FOperatorRef : QString(), number, name,
                                      company};
        // An unset sender counts as a failure, as does a non-zero result; FWaiting stays false, so
        // OK can be tried again.
        if (!FSender || FSender(change) != 0) {
            Inform(strUNABLE_TO_AMEND_SPEED_DIAL);
            return;
        }
        // The confirmation closes the dialog; a refusal is reported by the session and leaves it open.
        FWaiting = true;
    });
}

void GP_CloseSpeedDialForm() {
    if (G_SpeedDialForm) G_SpeedDialForm->accept();
}
