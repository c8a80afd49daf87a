/*
 * Puts replaceable answers behind the five service interfaces that reply handling calls. A call
 * arrives at a fake's private TService, which runs the public std::function of the same name; each
 * starts out holding a lambda, so TService needs no check for an empty one. Creating a fake does
 * not register it: the registry points to its TService from Register() until the fake is
 * destroyed. Functions are read at each call, so a test may assign them before or after
 * Register(). A registered fake must stay at its address, because the registry and TService both
 * refer to it.
 */
#pragma once
// Fakes of the reply handling's services: each holds one std::function per method, named as the method and
// answering what the interface's absent form answers until a test assigns it. FakeReplyServices holds one
// of each and registers them all for its lifetime once Register() is called.

#include "FakeRegistration.h"
#include "session/core/ConfirmationHandling.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace sessiontest {

// As the functions take the names of the interface's methods, a nested class has to implement the
// interface.
class FakeReplyConnection {
public:
    // The default builds a temporary TAbsent for the call, so nothing carries over from one call
    // to the next. To silence a method assign an empty lambda, not nullptr: an empty std::function
    // throws std::bad_function_call when TService calls it.
    std::function<void()> ProcessLogoutFailure = [] { IReplyConnection::TAbsent().ProcessLogoutFailure(); };
    std::function<void()> ProcessServerInfoFailure = [] {
        IReplyConnection::TAbsent().ProcessServerInfoFailure();
    };
    std::function<void()> ProcessServerDetailsFailure = [] {
        IReplyConnection::TAbsent().ProcessServerDetailsFailure();
    };
    std::function<void()> ProcessLoginFailure = [] { IReplyConnection::TAbsent().ProcessLoginFailure(); };
    std::function<void()> ClearLostConnectionState = [] {
        IReplyConnection::TAbsent().ClearLostConnectionState();
    };
    std::function<void()> LoginDialogEnableControls = [] {
        IReplyConnection::TAbsent().LoginDialogEnableControls();
    };
    std::function<void()> MouseOn = [] { IReplyConnection::TAbsent().MouseOn(); };

    // Safe to call again: FakeRegistration ends its former registration before it makes the new
    // one, so the two do not stack.
    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IReplyConnection {
        explicit TService(FakeReplyConnection& fake) : Fake(fake) {}
        void ProcessLogoutFailure() override { Fake.ProcessLogoutFailure(); }
        void ProcessServerInfoFailure() override { Fake.ProcessServerInfoFailure(); }
        void ProcessServerDetailsFailure() override { Fake.ProcessServerDetailsFailure(); }
        void ProcessLoginFailure() override { Fake.ProcessLoginFailure(); }
        void ClearLostConnectionState() override { Fake.ClearLostConnectionState(); }
        void LoginDialogEnableControls() override { Fake.LoginDialogEnableControls(); }
        void MouseOn() override { Fake.MouseOn(); }
        FakeReplyConnection& Fake;
    };
    // Must stay declared before FRegistration, so that on destruction the registration is
    // withdrawn first, while the service it points to still exists.
    TService FService{*this};
    FakeRegistration<IReplyConnection> FRegistration;
};

// Same build as FakeReplyConnection, except that two of its functions take arguments, which the
// default lambdas hand on to TAbsent.
class FakeReplyDownload {
public:
    std::function<void(bool ready)> SetContactSourceReady = [](bool ready) {
        IReplyDownload::TAbsent().SetContactSourceReady(ready);
    };
    std::function<void()> StartLogonDownload = [] { IReplyDownload::TAbsent().StartLogonDownload(); };
    std::function<void()> HandOnReceivedPreferences = [] {
        IReplyDownload::TAbsent().HandOnReceivedPreferences();
    };
    // The text is a reference valid for the call; a function that checks it later stores a QString
    // copy.
    std::function<void(const QString& reasonText)> ProcessDownloadFailure = [](const QString& reasonText) {
        IReplyDownload::TAbsent().ProcessDownloadFailure(reasonText);
    };
    std::function<void()> ClearAdministratorMessage = [] {
        IReplyDownload::TAbsent().ClearAdministratorMessage();
    };

    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IReplyDownload {
        explicit TService(FakeReplyDownload& fake) : Fake(fake) {}
        void SetContactSourceReady(bool ready) override { Fake.SetContactSourceReady(ready); }
        void StartLogonDownload() override { Fake.StartLogonDownload(); }
        void HandOnReceivedPreferences() override { Fake.HandOnReceivedPreferences(); }
        void ProcessDownloadFailure(const QString& reasonText) override {
            Fake.ProcessDownloadFailure(reasonText);
        }
        void ClearAdministratorMessage() override { Fake.ClearAdministratorMessage(); }
        FakeReplyDownload& Fake;
    };
    // Comes before FRegistration for the order of destruction, as in FakeReplyConnection.
    TService FService{*this};
    FakeRegistration<IReplyDownload> FRegistration;
};

class FakeReplySSO {
public:
    // Assign a lambda that counts or sets a flag to see whether a reply reported the realm
    // failure; the default leaves no trace in the fake.
    std::function<void()> SSORealmFailed = [] { IReplySSO::TAbsent().SSORealmFailed(); };

    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IReplySSO {
        explicit TService(FakeReplySSO& fake) : Fake(fake) {}
        void SSORealmFailed() override { Fake.SSORealmFailed(); }
        FakeReplySSO& Fake;
    };
    TService FService{*this};
    FakeRegistration<IReplySSO> FRegistration;
};

// The defaults are written out as empty lambdas and do not call TAbsent. If the absent form of
// IReplyWindow ever does more than nothing, they have to be changed by hand to keep matching it.
class FakeReplyWindow {
public:
    std::function<void()> CurrentCallListClick = [] {};
    // This and the next three functions share one signature, so assigning a lambda to the wrong
    // one compiles; a test that checks several should record which one was called.
    std::function<void(const QString& text)> SetLastParkLocation = [](const QString&) {};
    std::function<void(const QString& text)> SetLastCallParkedForEdit = [](const QString&) {};
    std::function<void(const QString& text)> SetDialingBoxText = [](const QString&) {};
    // Receives the number and places no call, so a test can check what would have been dialled.
    std::function<void(const QString& number)> PostMakeCall = [](const QString&) {};

    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IReplyWindow {
        explicit TService(FakeReplyWindow& fake) : Fake(fake) {}
        void CurrentCallListClick() override { Fake.CurrentCallListClick(); }
        void SetLastParkLocation(const QString& text) override { Fake.SetLastParkLocation(text); }
        void SetLastCallParkedForEdit(const QString& text) override { Fake.SetLastCallParkedForEdit(text); }
        void SetDialingBoxText(const QString& text) override { Fake.SetDialingBoxText(text); }
        void PostMakeCall(const QString& number) override { Fake.PostMakeCall(number); }
        FakeReplyWindow& Fake;
    };
    TService FService{*this};
    FakeRegistration<IReplyWindow> FRegistration;
};

// Like the window fake, it spells out its defaults: false for the three functions that return an
// answer, nothing for the rest. They too have to be kept in step with TAbsent by hand.
class FakeReplyDialogs {
public:
    // The result goes back to reply handling unchanged. A test of the path where the dialog
    // answers true has to set this, as the default is false for any invokeId.
    std::function<bool(int32_t invokeId, const QString& reference)> AddContactHandleConfirmation =
        [](int32_t, const QString&) { return false; };
    std::function<bool(int32_t invokeId, const QString& reasonText)> AddContactHandleFailure =
        [](int32_t, const QString&) { return false; };
    std::function<void()> PassphraseChangeConfirmed = [] {};
    std::function<void()> PassphraseChangeFailed = [] {};
    // Returns an answer, unlike PersonalDirGroupTakeReference, which takes the same argument; a
    // lambda that fits one cannot simply be reused if the test needs the true result here.
    std::function<bool(const QString& reference)> ContactEditingTakeReference = [](const QString&) {
        return false;
    };
    std::function<void(const QString& reference)> PersonalDirGroupTakeReference = [](const QString&) {};
    std::function<void()> CloseSpeedDialWindow = [] {};
    std::function<void()> StatusWindowFWDFailure = [] {};

    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IReplyDialogs {
        explicit TService(FakeReplyDialogs& fake) : Fake(fake) {}
        bool AddContactHandleConfirmation(int32_t invokeId, const QString& reference) override {
            // Both arguments are passed on as they came; matching the invokeId to a request is
            // left to the test's function.
            return Fake.AddContactHandleConfirmation(invokeId, reference);
        }
        bool AddContactHandleFailure(int32_t invokeId, const QString& reasonText) override {
            return Fake.AddContactHandleFailure(invokeId, reasonText);
        }
        void PassphraseChangeConfirmed() override { Fake.PassphraseChangeConfirmed(); }
        void PassphraseChangeFailed() override { Fake.PassphraseChangeFailed(); }
        bool ContactEditingTakeReference(const QString& reference) override {
            return Fake.ContactEditingTakeReference(reference);
        }
        void PersonalDirGroupTakeReference(const QString& reference) override {
            Fake.PersonalDirGroupTakeReference(reference);
        }
        void CloseSpeedDialWindow() override { Fake.CloseSpeedDialWindow(); }
        void StatusWindowFWDFailure() override { Fake.StatusWindowFWDFailure(); }
        FakeReplyDialogs& Fake;
    };
    // The service is built first and destroyed last, so the registry does not point to a dead
    // object.
    TService FService{*this};
    FakeRegistration<IReplyDialogs> FRegistration;
};

// One fake of each reply service.
struct FakeReplyServices {
    FakeReplyConnection Connection;
    FakeReplyDownload Download;
    FakeReplySSO SSO;
    FakeReplyWindow Window;
    FakeReplyDialogs Dialogs;

    // Until this runs, functions can be assigned but the registry does not lead to these fakes.
    // Each member registers a different interface, so the order of the five calls does not matter.
    // A test that wants just one service replaced can call that member's own Register() instead,
    // for example Window.Register().
    void Register() {
        Connection.Register();
        Download.Register();
        SSO.Register();
        Window.Register();
        Dialogs.Register();
    }
};

} // namespace sessiontest
