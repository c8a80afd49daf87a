/*
 * A small modal editor for call notes whose keys are caught before the text edit sees them.
 * SetEnvironment prepares the dialog for one action and party, setting the caption, the help page
 * and the starting text; the event filter or the buttons then close it, and the caller reads the
 * result with Notes(). Notes() returns the text after a cancel as well, so the caller has to look
 * at the dialog's result first.
 */
#include "dialogs/HoldNotesForm.h"

#include "core/ExceptionHandling.h"
#include "core/HelpOpener.h"
#include "core/LoggingFrontEnd.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Both parts are trimmed first, so a blank name counts as none: "Ann" and "204" give "Ann (204)",
// " " and "204" give "204".
QString GP_HoldFormPartyText(const QString& number, const QString& name) {
    const QString trimmedName = name.trimmed();
    const QString trimmedNumber = number.trimmed();
    if (trimmedName.isEmpty()) return trimmedNumber;
    if (trimmedNumber.isEmpty()) return trimmedName;
    return trimmedName + QStringLiteral(" (%1)").arg(trimmedNumber);
}

THoldForm::THoldForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HoldForm"));
    setWindowTitle(QStringLiteral("Hold Call"));
    auto* layout = new QVBoxLayout(this);
    FHeldNotes = new QPlainTextEdit(this);
    FHeldNotes->setObjectName(QStringLiteral("HeldNotes"));
    // Tab leaves the notes for the buttons instead of typing a tab character.
    FHeldNotes->setTabChangesFocus(true);
    FHeldNotes->installEventFilter(this);
    layout->addWidget(FHeldNotes, 1);
    auto* hint = new QLabel(QStringLiteral("Press Ctrl+Enter for a new line."), this);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(this);
    FOkBtn = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("helpbtn"));
    connect(help, &QPushButton::clicked, this, [this] {
        // FHelpContext is read at the click, so the page is that of the latest SetEnvironment.
        GP_CatchLogContinue("THoldForm.helpbtnClick", [this] { GP_OpenHelpContext(FHelpContext); });
    });
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(380, 220);
}

void THoldForm::SetEnvironment(const QString& number, const QString& name, THoldNotesAction action,
                               const QString& notes) {
    GP_CatchLogContinue("THoldForm.SetEnvironment", [&] {
        QString title;
        switch (action) {
        case hnaPark:
            title = QStringLiteral("Park Call");
            FHelpContext = 85;
            break;
        case hnaPersonalPark:
            title = QStringLiteral("Personal Call Park");
            FHelpContext = 85;
            break;
        default:
            title = QStringLiteral("Hold Call");
            FHelpContext = 75;
            break;
        }
        const QString party = GP_HoldFormPartyText(number, name);
        // Without a party the title stands alone, with no empty brackets.
        setWindowTitle(party.isEmpty() ? title : title + QStringLiteral(" - [%1]").arg(party));
        FHeldNotes->setPlainText(notes);
        // Setting the text puts the cursor at the start; moved to the end, typing continues the
        // existing notes.
        FHeldNotes->moveCursor(QTextCursor::End);
        FHeldNotes->setFocus();
    });
}

QString THoldForm::Notes() const {
    return FHeldNotes->toPlainText();
}

bool THoldForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FHeldNotes && event->type() == QEvent::KeyPress) {
        // Returning true keeps the key from the edit, which would otherwise scroll or insert a
        // line itself. A repeated Page Up or Page Down falls through and scrolls.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The hold key of a keyboard block: its first press only, never its auto-repeat.
        if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && !key->isAutoRepeat()) {
            accept();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Only Ctrl is tested: Shift+Enter closes the dialog like Enter alone. The new line
            // replaces selected text, as typing would.
            if (key->modifiers() & Qt::ControlModifier) {
                FHeldNotes->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
