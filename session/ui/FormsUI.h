#pragma once
// The forms part of the console UI port: messages posted to the main window, the message boxes and
// dialogs, and the secondary forms. Every method runs on the main thread, except PostToMainWindow, which
// any thread may call.

#include "core/MsgBoxKinds.h"
#include "core/ServiceRegistry.h"
#include "session/ui/ConsoleNames.h"
#include "session/ui/MainWindowMessages.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The kinds of the modal message dialog.
enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A secondary form the session fills through the port's form registry; the session casts it to the
// form's own interface (the duplicate-device form, the login window).
class IConsoleForm {
public:
    virtual ~IConsoleForm() = default;
};

class IFormsUI {
public:
    static constexpr const char* ServiceName = "IFormsUI";
    class TAbsent;
    virtual ~IFormsUI() = default;

    // Posts a window message to the main window (any thread); it runs there later.
    virtual void PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) = 0;
    // Closing the console has been confirmed.
    virtual bool IsShuttingDown() const = 0;
    // The message box of that kind (what GP_DisplayMsgBox shows), on the main thread.
    virtual void AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) = 0;
    // The modal message dialog; the button pressed (1 OK, 6 Yes, 7 No, 2 Cancel).
    virtual int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) = 0;

    virtual bool FormVisible(TConsoleForm form) const = 0;
    // The open forms: the names of the visible ones in screen order (ConsoleFormName tells the session's
    // own), and closing one of them by that name (cancel result).
    virtual QStringList VisibleForms() const = 0;
    virtual void CloseForm(const QString& formName) = 0;
    // The form registry: the form, made first when create is set and the form can be made on demand;
    // nullptr when it does not exist. The port owns it.
    virtual IConsoleForm* Form(TConsoleForm form, bool create) = 0;

    void CloseForm(TConsoleForm form) { CloseForm(ConsoleFormName(form)); }

    // By number, until every caller names them by their values.
    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        PostToMainWindow(static_cast<TMainWindowMessage>(msg), wParam, lParam);
    }
    void AutoMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& text2) {
        AutoMsgBox(text, option, static_cast<TMsgBoxKind>(kind), text2);
    }
};

// No window: nothing is posted or shown, a dialog is cancelled, no form is open or exists, and closing
// has not been asked for.
class IFormsUI::TAbsent final : public IFormsUI {
public:
    void PostToMainWindow(TMainWindowMessage /*msg*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) override {}
    bool IsShuttingDown() const override { return false; }
    void AutoMsgBox(const QString& /*text*/, uint16_t /*option*/, TMsgBoxKind /*kind*/,
                    const QString& /*text2*/) override {}
    int32_t MessageDialog(const QString& /*text*/, TMsgDlgType /*type*/, uint16_t /*buttons*/) override {
        return 2;
    }
    bool FormVisible(TConsoleForm /*form*/) const override { return false; }
    QStringList VisibleForms() const override { return {}; }
    void CloseForm(const QString& /*formName*/) override {}
    IConsoleForm* Form(TConsoleForm /*form*/, bool /*create*/) override { return nullptr; }
};
