/*
 * Shows why the phone cannot take calls and lets the operator leave only through the Logout
 * button, which closes the notice once the ILogoutChecks raise no objection. Closing by the window
 * system is governed by FCloseAllowed: the Alt+F4 key press clears it, and the next closeEvent
 * refuses and sets it again. SetEnvironment can be called repeatedly to change the reason and
 * picture.
 */
#include "dialogs/ChangedPhoneSettingsForm.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

// The window flags ask for a title bar without a close button. The two labels start without a
// parent; the layout gives them to the form when they are added.
TChangedPhoneSettingsForm::TChangedPhoneSettingsForm(ILogoutChecks& checks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FChecks(checks),
      FReason(new QLabel(strCALL_FORWARDING_SET)), FImage(new QLabel),
      FLogout(new QPushButton(QStringLiteral("&Logout"), this)) {
    setObjectName(QStringLiteral("PhoneSettingsChangedForm"));
    setWindowTitle(QStringLiteral("Phone Settings Have Changed"));
    QFont bold = FReason->font();
    bold.setBold(true);
    FReason->setObjectName(QStringLiteral("ReasonLabel"));
    FReason->setFont(bold);
    auto* label = new QLabel(QStringLiteral(
        "You will not be able to answer any more calls unless you change your phone settings."));
    label->setObjectName(QStringLiteral("Label1"));
    label->setFont(bold);
    label->setWordWrap(true);
    FImage->setObjectName(QStringLiteral("Image1"));
    FLogout->setObjectName(QStringLiteral("LogoutButton"));
    FLogout->setDefault(true);
    connect(FLogout, &QPushButton::clicked, this, &TChangedPhoneSettingsForm::LogoutButtonClick);
    auto* layout = new QGridLayout(this);
    layout->addWidget(FImage, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(FReason, 0, 1);
    layout->addWidget(label, 1, 1);
    layout->addWidget(FLogout, 2, 1, Qt::AlignRight);
    setMinimumWidth(380);
    SetEnvironment(strCALL_FORWARDING_SET);
}

void TChangedPhoneSettingsForm::SetEnvironment(const QString& reason) {
    FReason->setText(reason);
    // The picture depends on comparing the whole text, so any wording other than
    // strDO_NOT_DISTURB_SET gets the warning picture.
    FDoNotDisturb = reason == strDO_NOT_DISTURB_SET;
    const QStyle::StandardPixmap picture =
        FDoNotDisturb ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning;
    FImage->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
    // Drops a refusal left by an Alt+F4 that no close event followed.
    FCloseAllowed = true;
}

void TChangedPhoneSettingsForm::LogoutButtonClick() {
    bool close = false;
    GP_CatchLogContinue("TChangedPhoneSettingsForm.LogoutButtonClick", [&] {
        // The order matters: evaluation stops at the first refusal, so the operator sees one
        // message at most and is not asked about pending changes while calls are still up. If a
        // check throws, close remains false and the notice stays.
        close = !FChecks.ActiveOrHeldCalls() && !FChecks.RestrictedLogout() &&
                FChecks.IgnorePendingChanges() != 7;
    });
    if (close) accept();
}

void TChangedPhoneSettingsForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        FCloseAllowed = false;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The base closeEvent is not called, because it works through reject, which does nothing in this
// class; the window would stay visible and the event be ignored even when closing is allowed.
void TChangedPhoneSettingsForm::closeEvent(QCloseEvent* event) {
    if (FCloseAllowed)
        event->accept();
    else
        event->ignore();
    FCloseAllowed = true;
}
