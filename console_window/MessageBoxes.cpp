/*
 * Shows message boxes and turns the pressed button into a modal result, opens mail addresses
 * through the desktop and switches the wait cursor. GP_MessageBox builds the box from a bit set of
 * buttons. GP_ShowAutoMsgBox sits on top of it: the kind decides whether the text is logged,
 * whether an empty text is dropped and what follows the answer, and BringUp puts the parent window
 * in front before the box appears. GP_SendEMail uses the same box to report that no mail could be
 * started.
 */
#include "console_window/MessageBoxes.h"

#include "call_handling/WindowMessages.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/ui/ConsoleUI.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>

#include <array>
#include <map>

namespace {

// Ties a bit of the button set to its Qt button and the modal result it answers with. The order of
// kButtons is the order in which GP_MessageBox adds them.
struct TButtonRow {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard; // NoButton: a button of its own with Text
    TModalResult Result;
    const char* Text = nullptr;
};

// clang-format off
constexpr std::array kButtons = std::to_array<TButtonRow>({
    {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},  {mbAll, QMessageBox::NoButton, mrAll, "All"},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},        {mbClose, QMessageBox::Close, mrClose},
});
// clang-format on

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The buttons of an automatic box's option.
uint16_t ButtonsOfOption(uint16_t option) {
    // An option is a single choice, not a bit set: mboYesNoQuestion becomes the bits of mbYes and
    // mbNo, and an option not listed gives OK alone.
    switch (option) {
    case mboYesNoQuestion:
        return uint16_t(1u << mbYes | 1u << mbNo);
    case mboYesNoCancelQuestion:
        return uint16_t(1u << mbYes | 1u << mbNo | 1u << mbCancel);
    default:
        return uint16_t(1u << mbOK);
    }
}

void LogAutoBox(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_AutoMsgBox\",\"") + text + QLatin1Char('"'));
}

void BringUp(QWidget* parent) {
    if (!parent) return;
    QWidget* window = parent->window();
    // Raising alone would leave a minimized window minimized.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    // A dialog the operator is answering (the login dialog after a refused login) stays above the window:
    // the box comes up over it, and it is there again once the box is answered.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace

int32_t GP_MessageBox(QWidget* parent, const QString& text, const QString& caption, TMsgDlgType type,
                      uint16_t buttons, TMsgDlgBtn defaultButton, TMsgDlgBtn cancelButton) {
    int32_t result = mrNone;
    GP_CatchLogContinue("GP_MessageBox", [&] {
        QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
        box.setObjectName(QStringLiteral("MessageBox"));
        // Keeps Qt from reading a text with tags in it as rich text.
        box.setTextFormat(Qt::PlainText);
        if (buttons == 0) buttons = uint16_t(1u << mbOK);
        std::map<const QAbstractButton*, const TButtonRow*> rows;
        QAbstractButton* defaultWidget = nullptr;
        QAbstractButton* escapeWidget = nullptr;
        for (const TButtonRow& row : kButtons) {
            if (!(buttons & (1u << row.Button))) continue;
            QAbstractButton* widget = row.Standard == QMessageBox::NoButton
                                          ? box.addButton(QString::fromLatin1(row.Text), QMessageBox::YesRole)
                                          : box.addButton(row.Standard);
            // The widget is the key for finding the result later, since exec does not return a
            // TModalResult.
            rows[widget] = &row;
            if (row.Button == defaultButton) defaultWidget = widget;
            if (row.Button == cancelButton) escapeWidget = widget;
        }
        if (auto* push = qobject_cast<QPushButton*>(defaultWidget)) box.setDefaultButton(push);
        // Closing the box answers with the cancel button.
        if (escapeWidget) box.setEscapeButton(escapeWidget);
        box.exec();
        // A click that is not found answers as the cancel button; without a cancel button the
        // result stays mrNone.
        const auto clicked = rows.find(box.clickedButton());
        if (clicked != rows.end())
            result = clicked->second->Result;
        else if (escapeWidget)
            result = rows[escapeWidget]->Result;
    });
    return result;
}

bool GP_PositiveAnswer(int32_t modalResult) {
    return modalResult == mrOk || modalResult == mrYes || modalResult == mrAll || modalResult == mrYesToAll;
}

void GP_ShowAutoMsgBox(QWidget* parent, const QString& text, uint16_t buttons, TMsgBoxKind kind,
                       const QString& caption) {
    GP_CatchLogContinue("GP_AutoMsgBox", [&] {
        const uint16_t shown = ButtonsOfOption(buttons);
        const QString title = caption.isEmpty() ? QStringLiteral("Sorvane") : caption;
        switch (kind) {
        case mbkPlain:
        case mbkMaximizedPlain:
            if (text.isEmpty()) return;
            // The maximized kind is shown the same way but leaves no log entry.
            if (kind == mbkPlain) LogAutoBox(text);
            BringUp(parent);
            GP_MessageBox(parent, text, title, mtInformation, shown);
            return;
        case mbkReconnectPublisher: {
            if (text.isEmpty()) return;
            BringUp(parent);
            const int32_t answer = GP_MessageBox(parent, text, title, mtInformation, shown);
            // Passes on the answer whether positive or not; an empty text returns above without
            // any report.
            GP_MsgBoxAnswered(kind, answer);
            return;
        }
        case mbkPassphraseChanged:
            // Unlike the other kinds shown here, an empty text does not stop this one.
            LogAutoBox(text);
            BringUp(parent);
            GP_MessageBox(parent, text, title, mtInformation, shown);
            return;
        case mbkPassphraseExpiry:
            if (text.isEmpty()) return;
            LogAutoBox(text);
            BringUp(parent);
            // With the OK-only set, OK also counts as positive and posts the request for the
            // passphrase change; without a parent nothing is posted.
            if (GP_PositiveAnswer(GP_MessageBox(parent, text, title, mtWarning, shown)) && parent)
                GP_PostWindowMessage(parent->window(), TMainWindowMessage::PassphraseChange);
            return;
        case mbkExtensionOutOfService:
        case mbkPhoneSettingsChanged:
        case mbkModalForm:
            // Shown by their own forms.
            return;
        }
    });
}

// Gives an empty URL for a blank address or one with a line break inside; breaks at the ends are
// trimmed off first.
QUrl GP_MailToUrl(const QString& address, const QString& subject) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QLatin1Char('\n')))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes a percent sign as itself, so an address containing %20 is not turned into
    // one with a space.
    url.setPath(trimmed, QUrl::DecodedMode);
    if (!subject.isEmpty()) {
        QUrlQuery query;
        // Every reserved character of the subject is encoded, so that "&" or "=" in a caller's name
        // cannot start another header field.
        query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
        url.setQuery(query);
    }
    return url;
}

// True means only that the system accepted the URL, not that mail was sent. A rejected address
// gives the same message as a failed open, because openUrl is then not tried.
bool GP_SendEMail(QWidget* parent, const QString& address, const QString& subject) {
    bool sent = false;
    GP_CatchLogContinue("GP_SendEMail", [&] {
        const QUrl url = GP_MailToUrl(address, subject);
        sent = url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url);
        if (!sent)
            GP_MessageBox(parent, strNO_DEFAULT_EMAIL_CLIENT_ERROR, QStringLiteral("Sorvane"), mtInformation,
                          uint16_t(1u << mbOK));
    });
    return sent;
}

void GP_MouseOff() {
    GP_CatchLogContinue("GP_MouseOff", [] {
        // Replacing the current override instead of adding one keeps repeated calls from stacking
        // cursors.
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    });
}

// Removes every override, so one call undoes any number of GP_MouseOff calls as well as cursors
// set elsewhere. An inner pair of calls therefore also ends the outer wait.
void GP_MouseOn() {
    GP_CatchLogContinue("GP_MouseOn", [] {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    });
}
