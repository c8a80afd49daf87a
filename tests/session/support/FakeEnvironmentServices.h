/*
 * Lets a test answer for the services that the session environment looks up: it creates a fake and
 * assigns the functions it needs. A private TPort implements the interface and reads the fake's
 * public functions at the time of each call, and a TScopedService member registers that port.
 * Registration happens during construction, before the test can assign anything, so calls made in
 * between get the unset answers. Functions can be set or replaced at any later point without
 * registering again. A fake has to stay at the address where it was built, because its port refers
 * back to it and the registration points to the port.
 */
#pragma once
// Fakes of what the session environment asks of the agent, the logon download, the call model, the
// server connections and the object factories. Each fake registers its interface for its own lifetime
// (the previous registration comes back after); each answer is a function a test sets, and an unset one
// answers as nothing registered would: false, none, nothing made.

#include "core/ServiceRegistry.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironmentSlots.h"

#include <functional>
#include <memory>
#include <vector>

namespace sessiontest {

// The functions carry the names of the interface's methods. A class cannot have a data member and
// a method of the same name, so the interface is implemented by the nested TPort and not by the
// fake itself.
class FakeEnvironmentAgent {
public:
    std::function<bool()> LoggedIn;
    std::function<bool()> AgentConnected;
    // The fake neither owns nor frees the source it returns; the test keeps it alive while the
    // environment may use it.
    std::function<IPermissionSource*()> Permissions;

private:
    class TPort final : public IEnvironmentAgent {
    public:
        // Stores the reference without calling through it. The fake's functions are declared
        // before its port, so they are already constructed, though still empty, when this runs.
        explicit TPort(FakeEnvironmentAgent& fake) : F(fake) {}
        bool LoggedIn() override { return F.LoggedIn && F.LoggedIn(); }
        bool AgentConnected() override { return F.AgentConnected && F.AgentConnected(); }
        IPermissionSource* Permissions() override { return F.Permissions ? F.Permissions() : nullptr; }

    private:
        FakeEnvironmentAgent& F;
    };
    // Must stay declared before FService. Members are destroyed in reverse order, so the
    // registration ends while the port it points to still exists.
    TPort FPort{*this};
    TScopedService<IEnvironmentAgent> FService{&FPort};
};

class FakeEnvironmentDownload {
public:
    // Unset, the download counts as unfinished, so a test of what happens after logon has to make
    // this return true.
    std::function<bool()> IsLoginDownloadComplete;

private:
    class TPort final : public IEnvironmentDownload {
    public:
        explicit TPort(FakeEnvironmentDownload& fake) : F(fake) {}
        bool IsLoginDownloadComplete() override {
            return F.IsLoginDownloadComplete && F.IsLoginDownloadComplete();
        }

    private:
        FakeEnvironmentDownload& F;
    };
    TPort FPort{*this};
    TScopedService<IEnvironmentDownload> FService{&FPort};
};

class FakeEnvironmentCalls {
public:
    // Returns a fresh vector per call. Let the lambda read a list held by the test if the calls on
    // the extension should change midway.
    std::function<std::vector<TLineCallState>()> ExtensionCalls;
    std::function<void()> ResetExtension;
    std::function<bool()> QueuesInEmergency;
    std::function<void(bool loggedOut)> SetAllQueuesLoggedOut;

private:
    class TPort final : public IEnvironmentCalls {
    public:
        explicit TPort(FakeEnvironmentCalls& fake) : F(fake) {}
        std::vector<TLineCallState> ExtensionCalls() override {
            // The empty vector is spelled out because both arms of the conditional need a type,
            // and a bare {} is not allowed there.
            return F.ExtensionCalls ? F.ExtensionCalls() : std::vector<TLineCallState>();
        }
        void ResetExtension() override {
            if (F.ResetExtension) F.ResetExtension();
        }
        bool QueuesInEmergency() override { return F.QueuesInEmergency && F.QueuesInEmergency(); }
        void SetAllQueuesLoggedOut(bool loggedOut) override {
            if (F.SetAllQueuesLoggedOut) F.SetAllQueuesLoggedOut(loggedOut);
        }

    private:
        FakeEnvironmentCalls& F;
    };
    // Declared ahead of FService for the same reason as in FakeEnvironmentAgent.
    TPort FPort{*this};
    TScopedService<IEnvironmentCalls> FService{&FPort};
};

class FakeEnvironmentConnection {
public:
    std::function<bool()> IsConnectedToPublisher;

private:
    class TPort final : public IEnvironmentConnection {
    public:
        explicit TPort(FakeEnvironmentConnection& fake) : F(fake) {}
        bool IsConnectedToPublisher() override {
            return F.IsConnectedToPublisher && F.IsConnectedToPublisher();
        }

    private:
        FakeEnvironmentConnection& F;
    };
    TPort FPort{*this};
    TScopedService<IEnvironmentConnection> FService{&FPort};
};

class FakeSessionObjectFactory {
public:
    // The environment that asks is passed in, so one fake can build different objects for
    // different environments.
    std::function<TOwnedSlot<TExtensionDetails>(TLocalEnvironment&)> MakeExtension;
    std::function<TOwnedSlot<TServerConnections>(TLocalEnvironment&)> MakeServerConnections;
    std::function<TOwnedSlot<TSSOConnection>(TLocalEnvironment&)> MakeSSOConnection;

private:
    class TPort final : public ISessionObjectFactory {
    public:
        explicit TPort(FakeSessionObjectFactory& fake) : F(fake) {}
        TOwnedSlot<TExtensionDetails> MakeExtension(TLocalEnvironment& env) override {
            // A default-constructed slot is the "nothing made" answer; the three Make methods
            // share this pattern and differ in the slot's type.
            return F.MakeExtension ? F.MakeExtension(env) : TOwnedSlot<TExtensionDetails>();
        }
        TOwnedSlot<TServerConnections> MakeServerConnections(TLocalEnvironment& env) override {
            return F.MakeServerConnections ? F.MakeServerConnections(env) : TOwnedSlot<TServerConnections>();
        }
        TOwnedSlot<TSSOConnection> MakeSSOConnection(TLocalEnvironment& env) override {
            return F.MakeSSOConnection ? F.MakeSSOConnection(env) : TOwnedSlot<TSSOConnection>();
        }

    private:
        FakeSessionObjectFactory& F;
    };
    TPort FPort{*this};
    TScopedService<ISessionObjectFactory> FService{&FPort};
};

class FakeAdministratorMessageFactory {
public:
    // Ownership of the message goes to the caller, so the function makes a new one per call or
    // returns null.
    std::function<std::unique_ptr<IAdministratorMessage>(TLocalEnvironment&)> MakeAdministratorMessage;

private:
    class TPort final : public IAdministratorMessageFactory {
    public:
        explicit TPort(FakeAdministratorMessageFactory& fake) : F(fake) {}
        std::unique_ptr<IAdministratorMessage> MakeAdministratorMessage(TLocalEnvironment& env) override {
            return F.MakeAdministratorMessage ? F.MakeAdministratorMessage(env) : nullptr;
        }

    private:
        FakeAdministratorMessageFactory& F;
    };
    // As in the other fakes, the port has to outlive the registration below it.
    TPort FPort{*this};
    TScopedService<IAdministratorMessageFactory> FService{&FPort};
};

} // namespace sessiontest
