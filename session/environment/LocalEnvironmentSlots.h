#pragma once
// The objects the session environment owns whose classes come from elsewhere: the operator's extension,
// the server connections and the single sign-on connection (session classes of their own), and the
// administrator message (kept by the dialogs, so reached through an interface declared here). Each is
// made by a factory registered at start-up, so the environment needs only their declarations.

#include "core/ServiceRegistry.h"

#include <QString>

#include <functional>
#include <memory>

class TLocalEnvironment;
class TExtensionDetails;
class TServerConnections;
class TSSOConnection;

// Frees an object of a class the owner only declares: the deleter is taken where the class is complete.
template <class T> struct TSlotDeleter {
    void (*Delete)(T*) = nullptr;
    void operator()(T* object) const {
        if (Delete) Delete(object);
    }
};
template <class T> using TOwnedSlot = std::unique_ptr<T, TSlotDeleter<T>>;

// Takes ownership of an object for a slot; call where T is complete.
template <class T> TOwnedSlot<T> MakeOwnedSlot(std::unique_ptr<T> object) {
    return TOwnedSlot<T>(object.release(), TSlotDeleter<T>{[](T* o) { delete o; }});
}

// The administrator message: lines of kind "CMABL" or "CMAAL" by block number, assembled into one text.
class IAdministratorMessage {
public:
    virtual ~IAdministratorMessage() = default;
    virtual void AddText(int32_t blockNo, const QString& text, const QString& kind) = 0;
    // The text shown after login ("CMAAL") and the one shown before the login window ("CMABL").
    virtual QString GetText() const = 0;
    virtual QString GetBeforeLoginText() const = 0;
    // Asks the CT server for the message unless that request is pending.
    virtual void RequestText() = 0;
    virtual void Clear() = 0;
};

// How the environment makes the session's objects; without a factory a slot stays empty.
class ISessionObjectFactory {
public:
    static constexpr const char* ServiceName = "ISessionObjectFactory";
    class TAbsent;
    virtual ~ISessionObjectFactory() = default;
    virtual TOwnedSlot<TExtensionDetails> MakeExtension(TLocalEnvironment& env) = 0;
    virtual TOwnedSlot<TServerConnections> MakeServerConnections(TLocalEnvironment& env) = 0;
    virtual TOwnedSlot<TSSOConnection> MakeSSOConnection(TLocalEnvironment& env) = 0;
};

class ISessionObjectFactory::TAbsent final : public ISessionObjectFactory {
public:
    TOwnedSlot<TExtensionDetails> MakeExtension(TLocalEnvironment&) override {
        return TOwnedSlot<TExtensionDetails>();
    }
    TOwnedSlot<TServerConnections> MakeServerConnections(TLocalEnvironment&) override {
        return TOwnedSlot<TServerConnections>();
    }
    TOwnedSlot<TSSOConnection> MakeSSOConnection(TLocalEnvironment&) override {
        return TOwnedSlot<TSSOConnection>();
    }
};

// How the environment makes the administrator message; without a factory it has none.
class IAdministratorMessageFactory {
public:
    static constexpr const char* ServiceName = "IAdministratorMessageFactory";
    class TAbsent;
    virtual ~IAdministratorMessageFactory() = default;
    virtual std::unique_ptr<IAdministratorMessage> MakeAdministratorMessage(TLocalEnvironment& env) = 0;
};

class IAdministratorMessageFactory::TAbsent final : public IAdministratorMessageFactory {
public:
    std::unique_ptr<IAdministratorMessage> MakeAdministratorMessage(TLocalEnvironment&) override {
        return nullptr;
    }
};
