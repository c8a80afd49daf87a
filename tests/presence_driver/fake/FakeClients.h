/*
 * Plays the parts of two client interfaces, Communicator and Unified Collaboration, so that the
 * driver can be exercised without a real client. Each family starts at an API object,
 * FakeCommunicatorAPI or FakeUCAPI, which creates the top object; contacts, services, windows and
 * conversations are reached from there. A test fills the public fields before a call and reads the
 * recorded calls afterwards. The objects at the top are held by shared pointers, so a test can
 * keep working on them after the library has been handed them.
 */
#pragma once
// Scriptable instant-messaging clients for the presence driver's tests: each fake holds what a test sets
// and records what the library asked. Every member runs under one process-wide lock, so tests with several
// threads stay free of races; tests set and read fields under Lock() too once threads run.

#include "presence_driver/ClientAPI.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace fakes {

using namespace venlow;

// The mutex is recursive so that a test holding Lock can still call a fake's members on the same
// thread. With a plain mutex, that second locking would be undefined and typically hang.
std::recursive_mutex& FakeLock();
using Lock = std::lock_guard<std::recursive_mutex>;

// ---- Communicator ----------------------------------------------------------------------------------

inline const QString kServiceId = QStringLiteral("{83D4679F-B6D7-11D2-BF36-00C04FB90A03}");

// A contact with presence properties (index 0 status, 1 user status, 3 note, 4 custom string, 5 tooltip,
// 6 custom note, 8 and 9 calendar states, 10 next calendar time).
class FakeContact : public IMessengerContactAdvanced {
public:
    FakeContact(QString signinName, int32_t status);
    int32_t Blocked() override;
    QString FriendlyName() override;
    int32_t Status() override;
    QString SigninName() override;
    QVariantList PresenceProperties() override;

    void SetProperty(int index, const QVariant& value);

    int32_t BlockedValue = 0;
    QString Friendly;
    // There is no default here or for Signin's counterpart, so a contact takes both from the
    // constructor.
    int32_t StatusValue;
    QString Signin;
    QVariantList Properties;
    bool FailProperties = false;
    int PropertyReads = 0;
};

// A contact without the advanced interface.
class FakePlainContact : public IMessengerContact {
public:
    // The class derives from the basic interface alone, so a cast to IMessengerContactAdvanced
    // yields nothing and there are no presence properties to read. Blocked() always answers 0,
    // whereas FakeContact has a field for it.
    FakePlainContact(QString signinName, int32_t status)
        : Signin(std::move(signinName)), StatusValue(status) {}
    int32_t Blocked() override { return 0; }
    QString FriendlyName() override;
    int32_t Status() override;
    QString SigninName() override;

    QString Signin;
    int32_t StatusValue;
    bool FailStatus = false;
};

class FakeWindow : public IMessengerWindow {
public:
    // Being explicit, the constructor stops a bare number from turning into a window unnoticed.
    explicit FakeWindow(int32_t handle) : Handle(handle) {}
    int32_t HWND() override;
    int32_t Handle;
    bool Fail = false;
};

class FakeService : public IMessengerService {
public:
    FakeService(QString id, int32_t status) : Id(std::move(id)), StatusValue(status) {}
    QString ServiceId() override;
    int32_t MyStatus() override;
    QString Id;
    int32_t StatusValue;
};

class FakeServices : public IMessengerServices {
public:
    int32_t Count() override;
    TClientObject Item(int32_t index) override;
    std::vector<TClientObject> Items;
};

class FakeContactList : public IMessengerContacts {
public:
    void Remove(const TClientObject& contact) override;
    std::vector<TClientObject> Removed;
};

class FakeMessenger : public IMessenger3 {
public:
    FakeMessenger();
    TClientObject Window() override;
    TClientObject GetContact(const QString& signinName, const QString& serviceId) override;
    void InstantMessage(const TClientObject& contact) override;
    void AutoSignin() override;
    TClientObject MyContacts() override;
    QString MySigninName() override;
    int32_t MyStatus() override;
    TClientObject Services() override;

    // Known by sign-in name without regard to case; found with the accepted service id unless
    // OnlyWithoutService.
    void AddContact(const TClientObject& contact, const QString& signinName);

    int32_t Status = 2; // signed in
    QString MySignin = QStringLiteral("operator@example.com");
    bool SignInSucceeds = false;
    bool OnlyWithoutService = false;
    // This pointer and ContactList have no initialiser here, unlike the members of the API fakes,
    // so what they start with is up to the constructor.
    std::shared_ptr<FakeServices> ServiceList;
    std::shared_ptr<FakeContactList> ContactList;
    TClientObject WindowObject;
    // The map itself compares keys with regard to case. Matching without regard to case therefore
    // depends on how names are stored and looked up, so register contacts through AddContact()
    // rather than writing here directly.
    std::map<QString, TClientObject> Contacts;
    // A vector keeps repeated requests and their order, so a test can check which service id was
    // tried first for a name.
    std::vector<std::pair<QString, QString>> GetContactCalls;
    std::vector<TClientObject> InstantMessages;
    int AutoSigninCalls = 0;
};

class FakeMessengerPrivate : public IMessengerPrivate {
public:
    // The service id is a QVariant here but a QString in FakeMessenger::GetContact(), and Added
    // keeps the variant, so a test can also check its type.
    void AddContact(const QString& signinName, const QVariant& serviceId) override;
    std::vector<std::pair<QString, QVariant>> Added;
};

class FakeCommunicatorAPI : public ICommunicatorAPI {
public:
    std::shared_ptr<IMessenger3> CreateMessenger() override;
    std::shared_ptr<IMessengerPrivate> CreateMessengerPrivate() override;

    bool Available = true;
    // Made together with the API object, so a test can prepare the messenger before the library
    // first asks for one.
    std::shared_ptr<FakeMessenger> Messenger = std::make_shared<FakeMessenger>();
    std::shared_ptr<FakeMessengerPrivate> Private = std::make_shared<FakeMessengerPrivate>();
    int CreateCalls = 0;
};

// ---- Unified Collaboration -------------------------------------------------------------------------

class FakeUCContact : public IUCContact {
public:
    QVariant GetContactInformation(int32_t type) override;
    std::map<int32_t, QVariant> Info;
    // The elements have the same type as the keys of Info, so one kind of information can fail
    // while the others still answer.
    std::set<int32_t> Failing;
    std::vector<int32_t> Reads;
};

class FakeUCContactManager : public IUCContactManager {
public:
    TClientObject GetContactByUri(const QString& uri) override;
    // Unlike FakeMessenger there is no helper to add a contact: the test writes the key itself,
    // and the map tells upper from lower case.
    std::map<QString, TClientObject> Contacts;
    std::vector<QString> Lookups;
};

class FakeUCClient : public IUCClient {
public:
    int32_t State() override;
    TClientObject ContactManager() override;
    int32_t StateValue = 3;
    bool FailState = false;
    std::shared_ptr<FakeUCContactManager> Manager = std::make_shared<FakeUCContactManager>();
};

// Nothing is added to the interface, so a test learns only whether a window came back.
class FakeConversationWindow : public IUCConversationWindow {};

class FakeAutomation : public IUCAutomation {
public:
    // Conversations has room for the modality and the participants only, so the two contexts
    // cannot be checked afterwards.
    TClientObject StartConversation(int32_t modality, const QStringList& participants,
                                    const QVariant& context1, const QVariant& context2) override;
    bool OpensWindow = true;
    std::vector<std::pair<int32_t, QStringList>> Conversations;
};

class FakeOfficeIntegration : public IUCOfficeIntegration {
public:
    QString GetAuthenticationInfo(const QString& version) override;
    TClientObject GetInterface(const QString& version, int32_t kind) override;

    // The version whose probe answers with the authentication information; others answer something else.
    QString MatchingVersion = QStringLiteral("15.0.0.0");
    // Together with MatchingVersion this gives a version three possible outcomes: it matches,
    // answers something else, or fails.
    std::set<QString> FailingVersions;
    std::shared_ptr<FakeUCClient> Client = std::make_shared<FakeUCClient>();
    std::shared_ptr<FakeAutomation> Automation = std::make_shared<FakeAutomation>();
    std::vector<QString> Probes;
    // Kept apart from Probes because an interface query also carries a kind. Comparing the two
    // shows which version was used after the probing.
    std::vector<std::pair<QString, int32_t>> InterfaceQueries;
};

class FakeUCAPI : public IUCCollaborationAPI {
public:
    std::shared_ptr<IUCOfficeIntegration> CreateOfficeIntegration() override;
    bool Available = true;
    // Every creation hands out this object.
    std::shared_ptr<FakeOfficeIntegration> OfficeIntegration = std::make_shared<FakeOfficeIntegration>();
    int CreateCalls = 0;
};

} // namespace fakes
