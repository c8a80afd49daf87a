#pragma once
// What the dialog tests share: the message table and sandboxed settings, a host that records what the
// dialogs ask of the session, a forms port that records the message dialogs and answers as told, running
// a modal dialog to its end from inside the test, and saving pictures of the dialogs.

#include "BuildFolders.h"
#include "TestSupport.h"
#include "support/TestScreens.h"

#include "core/StringConstants.h"
#include "dialogs/DialogsHost.h"
#include "session/ui/FormsUI.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dialogstest {

inline QString PlainText(const ISecureStringPtr& secret) {
    if (!secret) return QStringLiteral("<none>");
    IPlainStringPtr plain = secret->Retrieve();
    QString copy(plain->ToString().constData(), plain->ToString().size());
    secret->Release(plain);
    return copy;
}

class RecordingHost final : public IDialogsHost {
public:
    bool LoggedIn() const override { return IsLoggedIn; }
    void Login(const QString& loginName, const ISecureStringPtr& passphrase, const QString& extension,
               const QString& macAddress, int32_t lineNo) override {
        Calls << QStringLiteral("Login(%1,%2,%3,%4,%5)")
                     .arg(loginName, PlainText(passphrase), extension, macAddress)
                     .arg(lineNo);
    }
    bool RequestRealmDetails(const QString& upn) override {
        Calls << QStringLiteral("RequestRealmDetails(%1)").arg(upn);
        return RealmResult;
    }
    void ResetSSOStage() override { Calls << QStringLiteral("ResetSSOStage"); }
    void ContinueLogin(const QString& macAddress, int32_t lineNo) override {
        Calls << QStringLiteral("ContinueLogin(%1,%2)").arg(macAddress).arg(lineNo);
    }
    void ResetLoginState() override { Calls << QStringLiteral("ResetLoginState"); }
    QString BeforeLoginText() const override { return Before; }
    QString AfterLoginText() const override { return After; }
    int32_t SendPassphraseChange(int32_t& invokeId, const ISecureStringPtr& current,
                                 const ISecureStringPtr& next) override {
        Calls << QStringLiteral("SendPassphraseChange(%1,%2)").arg(PlainText(current), PlainText(next));
        invokeId = 77;
        // The server's answer arrives while the dialog waits.
        if (Answer) QTimer::singleShot(0, Answer);
        return SendResult;
    }
    int32_t FailureReason() const override { return Reason; }
    void ContinueInterruptedLogin() override { Calls << QStringLiteral("ContinueInterruptedLogin"); }
    void Logout() override { Calls << QStringLiteral("Logout"); }

    bool IsLoggedIn = false;
    bool RealmResult = true;
    QString Before, After;
    int32_t SendResult = 0;
    int32_t Reason = 0;
    std::function<void()> Answer;
    QStringList Calls;
};

// The forms part of the UI port: the message dialogs are recorded and answered with Answer.
class RecordingForms final : public IFormsUI {
public:
    RecordingForms() { GP_RegisterService<IFormsUI>(this); }
    ~RecordingForms() override { GP_RegisterService<IFormsUI>(nullptr); }
    void PostToMainWindow(TMainWindowMessage, uintptr_t, intptr_t) override {}
    bool IsShuttingDown() const override { return false; }
    void AutoMsgBox(const QString&, uint16_t, TMsgBoxKind, const QString&) override {}
    int32_t MessageDialog(const QString& text, TMsgDlgType, uint16_t) override {
        Dialogs << text;
        return Answer;
    }
    bool FormVisible(TConsoleForm) const override { return false; }
    QStringList VisibleForms() const override { return {}; }
    void CloseForm(const QString&) override {}
    IConsoleForm* Form(TConsoleForm, bool) override { return nullptr; }

    QStringList Dialogs;
    int32_t Answer = 1;
};

// The message table and the two settings objects, fresh for each test.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FMessages = std::make_unique<TStringConstantsForm>(nullptr);
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
    }
    void TearDown() override {
        QelStartupCfg.reset();
        Qelcfg.reset();
        FMessages.reset();
    }

    // Runs fn once the next modal dialog is up, so that a test can act in it and end it.
    static void WhenModal(std::function<void(QWidget*)> fn) {
        QTimer::singleShot(0, [fn = std::move(fn)] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr) << "no modal dialog";
            fn(modal);
        });
    }

    static void SaveScreen(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(
            widget, testsupport::BuildPath(QStringLiteral("test-screens")), name));
    }

    testsupport::SandboxedProfile FProfile;

private:
    std::unique_ptr<TStringConstantsForm> FMessages;
};

} // namespace dialogstest
