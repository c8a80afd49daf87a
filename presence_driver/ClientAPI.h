#pragma once
// The instant-messaging clients as the library sees them: what it uses of the Communicator API and of the
// Unified Collaboration API, as abstract interfaces. A backend of each API creates the client's objects;
// the default backends report that no such client exists, as on every Linux desktop, and tests install
// scriptable ones.
//
// Client calls fail by throwing (EClientError and the like); the callers catch at the places the library
// logs them. An object "taken as" another interface is a dynamic cast: nothing when it is not one.

#include "core/Exception.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace venlow {

// A call into the client failed (or the client's class does not exist).
class EClientError : public Exception {
public:
    using Exception::Exception;
};

// A value from the client could not be converted into the type asked for.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// A member was called on an object that is not there.
class ENilReference : public Exception {
public:
    using Exception::Exception;
};

// Root of every client object.
class IClientObject {
public:
    virtual ~IClientObject() = default;
};
using TClientObject = std::shared_ptr<IClientObject>;

template <class T> std::shared_ptr<T> Query(const TClientObject& object) {
    return std::dynamic_pointer_cast<T>(object);
}

// The object, or ENilReference naming what was missing.
template <class T> T& Deref(const std::shared_ptr<T>& object, const char* what) {
    if (!object) throw ENilReference(QStringLiteral("Access violation: no %1").arg(QLatin1String(what)));
    return *object;
}

// Conversions of client values: numbers as 64-bit integers, texts, dates as OLE Automation dates.
int64_t VariantToInt64(const QVariant& value);
QString VariantToText(const QVariant& value);
double VariantToOleDate(const QVariant& value);
uint32_t Low32(int64_t value);

// --- Communicator API -------------------------------------------------------------------------------

class IMessengerContact : public IClientObject {
public:
    virtual int32_t Blocked() = 0; // non-zero is true
    virtual QString FriendlyName() = 0;
    virtual int32_t Status() = 0;
    virtual QString SigninName() = 0;
};

class IMessengerContactAdvanced : public IMessengerContact {
public:
    // One element per presence property, by index.
    virtual QVariantList PresenceProperties() = 0;
};

class IMessengerWindow : public IClientObject {
public:
    virtual int32_t HWND() = 0;
};

class IMessengerService : public IClientObject {
public:
    virtual QString ServiceId() = 0;
    virtual int32_t MyStatus() = 0;
};

class IMessengerServices : public IClientObject {
public:
    virtual int32_t Count() = 0;
    virtual TClientObject Item(int32_t index) = 0;
};

class IMessengerContacts : public IClientObject {
public:
    virtual void Remove(const TClientObject& contact) = 0;
};

class IMessenger3 : public IClientObject {
public:
    virtual TClientObject Window() = 0;
    virtual TClientObject GetContact(const QString& signinName, const QString& serviceId) = 0;
    // Opens an instant-message window with the contact.
    virtual void InstantMessage(const TClientObject& contact) = 0;
    virtual void AutoSignin() = 0;
    virtual TClientObject MyContacts() = 0;
    virtual QString MySigninName() = 0;
    virtual int32_t MyStatus() = 0;
    virtual TClientObject Services() = 0;
};

class IMessengerPrivate : public IClientObject {
public:
    virtual void AddContact(const QString& signinName, const QVariant& serviceId) = 0;
};

// Creates the Communicator client's objects; throws when it cannot.
class ICommunicatorAPI {
public:
    virtual ~ICommunicatorAPI() = default;
    // Creating the messenger object starts the client when it is not running.
    virtual std::shared_ptr<IMessenger3> CreateMessenger() = 0;
    virtual std::shared_ptr<IMessengerPrivate> CreateMessengerPrivate() = 0;
};

// --- Unified Collaboration API ----------------------------------------------------------------------

class IUCContact : public IClientObject {
public:
    // Contact information by type number.
    virtual QVariant GetContactInformation(int32_t type) = 0;
};

class IUCContactManager : public IClientObject {
public:
    virtual TClientObject GetContactByUri(const QString& uri) = 0;
};

class IUCClient : public IClientObject {
public:
    virtual int32_t State() = 0; // 3 is signed in
    virtual TClientObject ContactManager() = 0;
};

class IUCConversationWindow : public IClientObject {};

class IUCAutomation : public IClientObject {
public:
    virtual TClientObject StartConversation(int32_t modality, const QStringList& participants,
                                            const QVariant& context1, const QVariant& context2) = 0;
};

class IUCOfficeIntegration : public IClientObject {
public:
    virtual QString GetAuthenticationInfo(const QString& version) = 0;
    // Kind 1 the client, kind 2 the automation.
    virtual TClientObject GetInterface(const QString& version, int32_t kind) = 0;
};

// Creates the Unified Collaboration client's objects; throws when it cannot.
class IUCCollaborationAPI {
public:
    virtual ~IUCCollaborationAPI() = default;
    virtual std::shared_ptr<IUCOfficeIntegration> CreateOfficeIntegration() = 0;
};

// The backends in use. Setting nullptr restores the default, which has no client.
std::shared_ptr<ICommunicatorAPI> CommunicatorAPI();
std::shared_ptr<IUCCollaborationAPI> UCCollaborationAPI();
void SetCommunicatorAPI(std::shared_ptr<ICommunicatorAPI> api);
void SetUCCollaborationAPI(std::shared_ptr<IUCCollaborationAPI> api);

} // namespace venlow
