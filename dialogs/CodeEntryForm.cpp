/*
 * Asks the operator for a code and makes sure it is not given up by accident. Cancel, Escape and
 * the close box all lead to DoesUserWantToCancel, and the window closes only after a Yes. FAsked
 * carries that answer from closeEvent to done, so the question comes once. CloseUnasked lets the
 * console end the dialog without asking, even while the question is open; FClosedUnasked then
 * stops the other paths from changing the result until SetEnvironment prepares the form again.
 */
#include "dialogs/CodeEntryForm.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The expression is built once and shared by the field's validator and GP_CodeTextAcceptable, so
// typing and checking follow the same rule. Empty text is acceptable.
const QRegularExpression& CodePattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9#*]{0,17}$"));
    return pattern;
}

void CodeFormTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TCodeForm.%1\",\"%2\"").arg(routine, text));
}

} // namespace

bool GP_CodeTextAcceptable(const QString& text) {
    return CodePattern().match(text).hasMatch();
}

TCodeForm::TCodeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CodeForm"));
    setWindowTitle(QStringLiteral("Code Required"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    FCodeTypeLabel = new QLabel(this);
    FCodeTypeLabel->setObjectName(QStringLiteral("CodeTypeLabel"));
    FCodeTypeLabel->setWordWrap(true);
    layout->addWidget(FCodeTypeLabel);
    FCode = new QLineEdit(this);
    FCode->setObjectName(QStringLiteral("CodeFilterAlignEdit"));
    // Matches the upper bound of 17 in CodePattern; change both together.
    FCode->setMaxLength(17);
    FCode->setValidator(new QRegularExpressionValidator(CodePattern(), FCode));
    // The code is a secret of the operator's: it is not shown to onlookers.
    FCode->setEchoMode(QLineEdit::Password);
    layout->addWidget(FCode);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    FQuestion = [this](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, this);
        // An Enter pressed without reading keeps the code window open.
        box.setDefaultButton(QMessageBox::No);
        // Kept, so that the console's own close takes the question away with the window.
        FQuestionBox = &box;
        return box.exec() == QMessageBox::Yes;
    };
}

void TCodeForm::SetEnvironment(const QString& codeKind, TLocalCall*) {
    GP_CatchLogContinue("TCodeForm.SetEnvironment", [&] {
        setWindowTitle(QStringLiteral("Code Required"));
        FCodeTypeLabel->setText(QStringLiteral("Please enter your %1.").arg(codeKind));
        FCode->clear();
        FCode->setFocus();
        // Makes the form usable again after CloseUnasked; with the flag still set, done would
        // return without closing.
        FClosedUnasked = false;
    });
}

// Appends the closing "#": "1234" becomes "1234#", an empty field gives "#" alone, and a full
// field gives 18 characters.
QString TCodeForm::GetCode() const {
    return FCode->text().trimmed() + QLatin1Char('#');
}

bool TCodeForm::DoesUserWantToCancel() {
    bool yes = false;
    GP_CatchLogContinue("TCodeForm.DoesUserWantToCancel", [&] {
        // Without a question function the answer is No, so the window stays open.
        yes = FQuestion &&
              FQuestion(QStringLiteral("Confirm"),
                        QStringLiteral("If you continue you will not be able to enter your code and "
                                       "the call will be cleared.\n\nAre you sure you want to "
                                       "continue?"));
        // The console closed the window while the operator was being asked: nothing is given up.
        if (FClosedUnasked) {
            yes = false;
            return;
        }
        if (yes)
            CodeFormTrace("DoesUserWantToCancel", QStringLiteral("Clear Call"));
        else
            FCode->setFocus();
    });
    return yes;
}

// QDialog's accept and reject both end here, so this one place covers OK, Cancel and Escape.
void TCodeForm::done(int result) {
    // Closed by the console already: its result stands.
    if (FClosedUnasked) return;
    // OK, and the results the main window gives when the code no longer matters, close at once.
    if (result == QDialog::Rejected && !FAsked) {
        if (!DoesUserWantToCancel()) return;
    }
    // Cleared so that a later Cancel on the reused form asks again.
    FAsked = false;
    QDialog::done(result);
}

void TCodeForm::CloseUnasked(int result) {
    GP_CatchLogContinue("TCodeForm.FormCloseQuery", [&] {
        // A form that is not showing is left alone; setting the flag for it would block its next
        // ordinary close.
        if (FClosedUnasked || !isVisible()) return;
        FClosedUnasked = true;
        if (FQuestionBox) FQuestionBox->done(QMessageBox::No);
        // Calls the base directly, because this class's done returns at once when FClosedUnasked
        // is set.
        QDialog::done(result);
    });
}

void TCodeForm::closeEvent(QCloseEvent* event) {
    if (FClosedUnasked) {
        event->accept();
        return;
    }
    if (!DoesUserWantToCancel()) {
        event->ignore();
        return;
    }
    // The answer is given: the close box's reject does not ask again.
    FAsked = true;
    event->accept();
    // The base handler calls reject, which reaches done with FAsked set and closes the window as
    // rejected.
    QDialog::closeEvent(event);
}
