/*
 * Shows the last successful and the last failed login in two groups of caption and value rows.
 * Each row starts as "N/A" and is then overwritten from the history given to the constructor,
 * which is read once and not kept. Blank texts and missing dates come out as "N/A" again through
 * OrNotAvailable and AttemptDateText.
 */
#include "dialogs/LoginHistoryForm.h"

#include "core/OleDate.h"
#include "session/environment/AgentLoginHistory.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLocale>
#include <QVBoxLayout>

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

// Text made only of spaces counts as missing; other text loses its outer spaces.
QString OrNotAvailable(const QString& text) {
    return text.trimmed().isEmpty() ? kNotAvailable : text.trimmed();
}

// Shows the whole value from its start: an edit keeps its own width and would otherwise cut a long value
// or scroll it to its end.
void SetValue(TLabelStyleEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
    // Two average characters of slack are added, and each call replaces the former minimum, so the
    // last value set decides the width.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(text) +
                          2 * edit->fontMetrics().averageCharWidth());
}

// The edit has no parent until addRow gives it to the group box that carries the form, which then
// owns it.
TLabelStyleEdit* AddRow(QFormLayout* form, const char* caption, const char* name) {
    auto* value = new TLabelStyleEdit;
    value->setObjectName(QString::fromLatin1(name));
    SetValue(value, kNotAvailable);
    form->addRow(QString::fromLatin1(caption), value);
    return value;
}

} // namespace

TLoginHistoryForm::TLoginHistoryForm(const TAgentLoginHistory& history, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginHistory"));
    setWindowTitle(QStringLiteral("Login History"));
    auto* last = new QGroupBox(QStringLiteral("Last successful login"));
    auto* lastForm = new QFormLayout(last);
    FLastDate = AddRow(lastForm, "Date:", "LastLoginDateLabel");
    FLastExtension = AddRow(lastForm, "Extension:", "LastLoginExtensionLabel");
    FLastFrom = AddRow(lastForm, "From:", "LastLoginFromLabel");
    auto* failed = new QGroupBox(QStringLiteral("Last failed login"));
    auto* failedForm = new QFormLayout(failed);
    FFailedDate = AddRow(failedForm, "Date:", "FailedLoginDateLabel");
    FFailedExtension = AddRow(failedForm, "Extension:", "FailedLoginExtensionLabel");
    FFailedFrom = AddRow(failedForm, "From:", "FailedLoginFromLabel");
    FFailedAttempts = AddRow(failedForm, "Failed attempts:", "FailedAttemptsLabel");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(last);
    layout->addWidget(failed);
    layout->addWidget(buttons);

    // Both attempts are dereferenced unchecked, so the history must hold both objects; a time of 0
    // marks a login that is not there.
    const TICDLoginAttempt& ok = *history.LastLogin;
    SetValue(FLastDate, AttemptDateText(ok.AttemptTime));
    SetValue(FLastExtension, OrNotAvailable(ok.Field5));
    SetValue(FLastFrom, OrNotAvailable(ok.AttemptFrom));
    const TICDLoginAttempt& bad = *history.LastFailedLogin;
    SetValue(FFailedDate, AttemptDateText(bad.AttemptTime));
    SetValue(FFailedExtension, OrNotAvailable(bad.Field5));
    SetValue(FFailedFrom, OrNotAvailable(bad.AttemptFrom));
    // The count belongs to a failed login the server dated.
    if (bad.AttemptTime != 0) SetValue(FFailedAttempts, QString::number(bad.AttemptCount));
}

QString TLoginHistoryForm::AttemptDateText(double attemptTime) {
    if (attemptTime == 0) return kNotAvailable;
    const QDateTime when = OleToDateTime(attemptTime);
    if (!when.isValid()) return kNotAvailable;
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0)) return date;
    return date + QLatin1Char(' ') + locale.toString(when.time(), QLocale::LongFormat);
}
