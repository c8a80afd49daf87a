/*
 * Stands in for both chat clients in memory: tests script the answers through plain fields, and
 * the library reaches the same objects through the client interfaces. The two API classes are the
 * roots and return the same messenger or office integration each time, so a test can change state
 * or read the recorded calls at any point. Scripted failures are thrown as EClientError. The
 * methods share one lock, because calls may come from more than one thread.
 */
#include "FakeClients.h"

namespace fakes {

// Recursive, so a thread that already holds the lock can call another fake without deadlocking.
std::recursive_mutex& FakeLock() {
    static std::recursive_mutex lock;
    return lock;
}

// ---- Communicator ----------------------------------------------------------------------------------

FakeContact::FakeContact(QString signinName, int32_t status)
    : Friendly(signinName), StatusValue(status), Signin(std::move(signinName)) {
    // Fills slots 0 to 10, so those indexes exist from the start; slots not set below stay invalid
    // variants.
    for (int i = 0; i <= 10; ++i)
        Properties.append(QVariant());
    // The status is held twice, here and in StatusValue. Later changes to one do not reach the
    // other, so a test can tell which one was read.
    Properties[0] = status;
    Properties[1] = 0;
    Properties[8] = 0;
    Properties[9] = 0;
    Properties[10] = -1.0;
}

int32_t FakeContact::Blocked() {
    Lock guard(FakeLock());
    return BlockedValue;
}

QString FakeContact::FriendlyName() {
    Lock guard(FakeLock());
    return Friendly;
}

int32_t FakeContact::Status() {
    Lock guard(FakeLock());
    return StatusValue;
}

QString FakeContact::SigninName() {
    Lock guard(FakeLock());
    return Signin;
}

QVariantList FakeContact::PresenceProperties() {
    Lock guard(FakeLock());
    // Counted before the possible throw, so failed reads count as well.
    ++PropertyReads;
    if (FailProperties) throw EClientError(QStringLiteral("presence properties unavailable"));
    return Properties;
}

void FakeContact::SetProperty(int index, const QVariant& value) {
    Lock guard(FakeLock());
    // The list does not grow here, so the index must be one of the slots the constructor made.
    Properties[index] = value;
}

QString FakePlainContact::FriendlyName() {
    Lock guard(FakeLock());
    // A plain contact has no friendly name of its own and gives the sign-in name instead.
    return Signin;
}

int32_t FakePlainContact::Status() {
    Lock guard(FakeLock());
    // Only the status fails; both names can still be read.
    if (FailStatus) throw EClientError(QStringLiteral("status unavailable"));
    return StatusValue;
}

QString FakePlainContact::SigninName() {
    Lock guard(FakeLock());
    return Signin;
}

int32_t FakeWindow::HWND() {
    Lock guard(FakeLock());
    if (Fail) throw EClientError(QStringLiteral("window gone"));
    return Handle;
}

QString FakeService::ServiceId() {
    Lock guard(FakeLock());
    return Id;
}

int32_t FakeService::MyStatus() {
    Lock guard(FakeLock());
    return StatusValue;
}

int32_t FakeServices::Count() {
    Lock guard(FakeLock());
    return static_cast<int32_t>(Items.size());
}

TClientObject FakeServices::Item(int32_t index) {
    Lock guard(FakeLock());
    // Zero-based. A negative index becomes a huge size_t, so at() rejects it with
    // std::out_of_range just like one past the end.
    return Items.at(static_cast<size_t>(index));
}

void FakeContactList::Remove(const TClientObject& contact) {
    Lock guard(FakeLock());
    // Only recorded: the messenger's own contacts are untouched, so a removed contact can still be
    // looked up.
    Removed.push_back(contact);
}

FakeMessenger::FakeMessenger()
    : ServiceList(std::make_shared<FakeServices>()), ContactList(std::make_shared<FakeContactList>()),
      WindowObject(std::make_shared<FakeWindow>(4242)) {
    // One service is there by default, so a caller that asks for a service id first finds one.
    ServiceList->Items.push_back(std::make_shared<FakeService>(kServiceId, 2));
}

TClientObject FakeMessenger::Window() {
    Lock guard(FakeLock());
    return WindowObject;
}

TClientObject FakeMessenger::GetContact(const QString& signinName, const QString& serviceId) {
    Lock guard(FakeLock());
    GetContactCalls.emplace_back(signinName, serviceId);
    // Makes a lookup that names a service fail, so the contact is found only by a call with an
    // empty service id. Both calls are recorded.
    if (OnlyWithoutService && !serviceId.isEmpty()) return nullptr;
    const auto found = Contacts.find(signinName.toLower());
    return found == Contacts.end() ? nullptr : found->second;
}

void FakeMessenger::InstantMessage(const TClientObject& contact) {
    Lock guard(FakeLock());
    InstantMessages.push_back(contact);
}

void FakeMessenger::AutoSignin() {
    Lock guard(FakeLock());
    ++AutoSigninCalls;
    // The status changes before the call returns; without the flag the attempt is counted and
    // nothing else happens.
    if (SignInSucceeds) Status = 2;
}

TClientObject FakeMessenger::MyContacts() {
    Lock guard(FakeLock());
    return ContactList;
}

QString FakeMessenger::MySigninName() {
    Lock guard(FakeLock());
    return MySignin;
}

int32_t FakeMessenger::MyStatus() {
    Lock guard(FakeLock());
    return Status;
}

TClientObject FakeMessenger::Services() {
    Lock guard(FakeLock());
    return ServiceList;
}

void FakeMessenger::AddContact(const TClientObject& contact, const QString& signinName) {
    Lock guard(FakeLock());
    // Adding the same name in another case replaces the earlier contact.
    Contacts[signinName.toLower()] = contact;
}

void FakeMessengerPrivate::AddContact(const QString& signinName, const QVariant& serviceId) {
    Lock guard(FakeLock());
    // Only recorded; the messenger does not learn of the contact.
    Added.emplace_back(signinName, serviceId);
}

std::shared_ptr<IMessenger3> FakeCommunicatorAPI::CreateMessenger() {
    Lock guard(FakeLock());
    // Failed attempts count too, which lets tests see retries. CreateMessengerPrivate below keeps
    // no count.
    ++CreateCalls;
    if (!Available) throw EClientError(QStringLiteral("Class not registered"));
    return Messenger;
}

std::shared_ptr<IMessengerPrivate> FakeCommunicatorAPI::CreateMessengerPrivate() {
    Lock guard(FakeLock());
    if (!Available) throw EClientError(QStringLiteral("Class not registered"));
    return Private;
}

// ---- Unified Collaboration -------------------------------------------------------------------------

QVariant FakeUCContact::GetContactInformation(int32_t type) {
    Lock guard(FakeLock());
    Reads.push_back(type);
    // A failing type throws, while a type that was never set gives an invalid variant, so both
    // kinds of missing value can be tested.
    if (Failing.count(type) != 0) throw EClientError(QStringLiteral("information %1 unavailable").arg(type));
    const auto found = Info.find(type);
    return found == Info.end() ? QVariant() : found->second;
}

TClientObject FakeUCContactManager::GetContactByUri(const QString& uri) {
    Lock guard(FakeLock());
    Lookups.push_back(uri);
    // An exact match: neither case nor a "sip:" prefix is evened out, so the caller must pass the
    // address as it was added.
    const auto found = Contacts.find(uri);
    return found == Contacts.end() ? nullptr : found->second;
}

int32_t FakeUCClient::State() {
    Lock guard(FakeLock());
    if (FailState) throw EClientError(QStringLiteral("client state unavailable"));
    return StateValue;
}

TClientObject FakeUCClient::ContactManager() {
    Lock guard(FakeLock());
    return Manager;
}

TClientObject FakeAutomation::StartConversation(int32_t modality, const QStringList& participants,
                                                const QVariant& context1, const QVariant& context2) {
    Lock guard(FakeLock());
    // Recorded before the checks, so a conversation that fails or opens no window is still listed.
    Conversations.emplace_back(modality, participants);
    // Both contexts must be passed as invalid variants.
    if (context1.isValid() || context2.isValid()) throw EClientError(QStringLiteral("unexpected context"));
    if (!OpensWindow) return nullptr;
    return std::make_shared<FakeConversationWindow>();
}

QString FakeOfficeIntegration::GetAuthenticationInfo(const QString& version) {
    Lock guard(FakeLock());
    Probes.push_back(version);
    if (FailingVersions.count(version) != 0) throw EClientError(QStringLiteral("version not supported"));
    // With an empty MatchingVersion no real version text matches, so each probe that does not
    // throw gets the other answer.
    return version == MatchingVersion ? QStringLiteral("<authenticationinfo><version/></authenticationinfo>")
                                      : QStringLiteral("<other/>");
}

TClientObject FakeOfficeIntegration::GetInterface(const QString& version, int32_t kind) {
    Lock guard(FakeLock());
    InterfaceQueries.emplace_back(version, kind);
    // The version is recorded but not checked: the kind alone decides, 1 for the client and 2 for
    // the automation object.
    if (kind == 1) return Client;
    if (kind == 2) return Automation;
    return nullptr;
}

std::shared_ptr<IUCOfficeIntegration> FakeUCAPI::CreateOfficeIntegration() {
    Lock guard(FakeLock());
    ++CreateCalls;
    if (!Available) throw EClientError(QStringLiteral("Class not registered"));
    return OfficeIntegration;
}

} // namespace fakes
