#pragma once
// The console's message boxes and the e-mail hand-over: the modal message dialog with the platform's
// button set and modal results, the automatic boxes the session asks for by kind, and a "mailto:" link
// opened with the desktop's mail program.

#include "core/MsgBoxKinds.h"
#include "session/ui/FormsUI.h"

#include <QString>
#include <QUrl>

#include <cstdint>

class QWidget;

// Buttons as a bit set, bit n for button n: Yes 0, No 1, OK 2, Cancel 3, Abort 4, Retry 5, Ignore 6,
// All 7, No to all 8, Yes to all 9, Help 10, Close 11.
enum TMsgDlgBtn : uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
// The modal results of the buttons; 0 when the box could not be shown.
enum TModalResult : int32_t {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// Shows the modal dialog and returns the modal result of the button pressed; closing the box gives the
// cancel button's result. An empty button set shows OK.
int32_t GP_MessageBox(QWidget* parent, const QString& text, const QString& caption, TMsgDlgType type,
                      uint16_t buttons, TMsgDlgBtn defaultButton = mbOK, TMsgDlgBtn cancelButton = mbCancel);

// OK, Yes, All or Yes to all.
bool GP_PositiveAnswer(int32_t modalResult);

// The automatic box of that kind; kinds without a box of their own here (the out-of-service notice, the
// phone settings notice) are left to the forms that show them. The reconnect question reports its answer
// through GP_MsgBoxAnswered; the pass-phrase expiry question posts the pass-phrase change on a positive
// answer.
void GP_ShowAutoMsgBox(QWidget* parent, const QString& text, uint16_t buttons, TMsgBoxKind kind,
                       const QString& caption);

// The "mailto:" link of an address with an optional subject; invalid for an address that is empty or
// holds a line break (which would add mail headers). The address is the link's path and the subject a
// query item, both percent-encoded as a whole.
QUrl GP_MailToUrl(const QString& address, const QString& subject);
// Opens the link with the desktop's mail program; when there is none (or the address is refused), tells
// the operator that no mail program is set up. True when the link was handed over.
bool GP_SendEMail(QWidget* parent, const QString& address, const QString& subject);

// The busy cursor over the whole application, and the normal one again; neither nests.
void GP_MouseOff();
void GP_MouseOn();
