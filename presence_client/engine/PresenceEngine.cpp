/*
 * Runs contact presence from a remote presence server and a local Skype thread through driver
 * objects. Initialise creates the server object and queues a connect; once connected it logs in,
 * and an active registration resets the retry count. Drivers record which statuses subscribe to
 * which address; incoming notifications find the driver by name and the statuses by address.
 * Losing the link sets the remote drivers to unknown, which empties the subscriptions of those
 * that were active, and asks for another connect. FDriversLock guards the driver lists, each
 * driver's FLock its own data, FServerLock the exchange of the server object.
 */
#include "presence_client/engine/PresenceEngine.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "presence/PresenceLog.h"
#include "presence/PresenceStatus.h"
#include "presence/model/PresenceContact.h"
#include "session/connection/ServerSupervision.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <algorithm>
#include <typeinfo>

namespace {

// However the setting reads, the presence server is not redialled faster than this.
constexpr int64_t kMinimumReconnectDelayMs = 1000;

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
QString YesNoOf(bool value) {
    return value ? kYes : kNo;
}

// The table follows the order of TServiceStatus, so the value is the index: 2 gives "ssActive". A
// value past the table gives its number, 9 becoming "Unknown(9)". The enum's type is unsigned, so
// no lower bound is tested. A status added to the enum needs its name here at the same place.
QString ServiceStatusText(TServiceStatus status) {
    static const char* const names[] = {"ssUnknown", "ssStartup",     "ssActive",        "ssShutdown",
                                        "ssStopped", "ssUnavailable", "ssNotConfigured", "ssSuspended"};
    return status < std::size(names) ? QString::fromLatin1(names[status])
                                     : QStringLiteral("Unknown(%1)").arg(int(status));
}

// Gives nullptr for a null status as well as for one of another kind, so callers need one test for
// both.
TCustomRefreshPresenceStatus* AsRefreshStatus(TCustomPresenceStatus* status) {
    return dynamic_cast<TCustomRefreshPresenceStatus*>(status);
}

// A range test that rests on the numbering of the driver types: remote ones must lie from
// dtXMPPonSite to dtUCMA, local ones outside.
bool IsRemoteType(int32_t type) {
    return type >= dtXMPPonSite && type <= dtUCMA;
}

QString ContactNameOf(const IPresenceContact* contact) {
    return contact ? contact->FullName() : QString();
}

// The address a subscribe step found for the status.
void TraceAddress(const QString& routine, const TCustomRefreshPresenceStatus* status) {
    GP_PresenceDetail({routine, QStringLiteral("ValidEmail:") + YesNoOf(status->AddressValid()),
                       QStringLiteral("EMail:") + status->Address()});
}

} // namespace

// DoServerKeepAlive adds one before each request and KeepAliveAnswered sets it back to zero, so
// the value is the number of keep-alives sent since the last reply.
std::atomic<int32_t>& GP_PresenceKeepAliveCount() {
    return G_KeepAliveFailCounts[kaPresenceServer];
}

// ------------------------------------------------------------------------------------------------ drivers

TPresenceDriver::TPresenceDriver(TDriverType type, const QString& name, TPresenceEngine* engine,
                                 const char* className)
    : FEngine(engine), FDriverType(type), FName(name) {
    // The other methods use FEngine without a null test, so a driver without an engine must not
    // come into being.
    if (!engine)
        throw EArgumentException(
            QStringLiteral("No presence engine specified creating %1").arg(QString::fromLatin1(className)));
}

TPresenceDriver::~TPresenceDriver() {
    GP_PresenceDetail({QStringLiteral("TPresenceDriver.Destroy"), QStringLiteral("Driver:") + FName});
    std::lock_guard guard(FLock);
    while (!FResourceGroups.empty()) {
        // The group leaves the list before it is told, so a RemoveRRGAssociation for it during
        // that call finds nothing more to erase, and the loop moves on with each round.
        TRRGDetails* group = FResourceGroups.back();
        FResourceGroups.pop_back();
        group->RemovePresenceDriver(this);
    }
    // The statuses are not owned here and may live longer than the driver, so their pointers to it
    // are cleared. One that has meanwhile moved to another driver keeps that one, hence the
    // comparison.
    for (auto& [address, list] : FSubscriptions)
        for (TCustomRefreshPresenceStatus* status : list)
            if (status->Driver() == this) status->SetDriver(nullptr);
    FSubscriptions.clear();
}

// A stopped, suspended or unavailable driver is still valid; only an unknown or unconfigured one
// is not. Whether it can serve a subscription now is a stricter question, which IsActive answers.
bool TPresenceDriver::IsValid() const {
    const TServiceStatus status = Status();
    return status != ssUnknown && status != ssNotConfigured;
}

void TPresenceDriver::AddRRGAssociation(TRRGDetails* group) {
    std::lock_guard guard(FLock);
    // AddDriver calls this for an existing driver as well, so the same group can come again; it is
    // listed once.
    if (std::find(FResourceGroups.begin(), FResourceGroups.end(), group) == FResourceGroups.end())
        FResourceGroups.push_back(group);
}

void TPresenceDriver::RemoveRRGAssociation(TRRGDetails* group) {
    if (!group) {
        GP_PresenceTrace({QStringLiteral("TPresenceDriver.RemoveRRGAssociation"),
                          QStringLiteral("DriverType:") + DriverTypeName(FDriverType),
                          QStringLiteral("No RRG specified")});
        return;
    }
    std::lock_guard guard(FLock);
    std::erase(FResourceGroups, group);
}

int32_t TPresenceDriver::ResourceGroupCount() const {
    std::lock_guard guard(FLock);
    return int32_t(FResourceGroups.size());
}

// Files the status under its address and ties it to this driver. Several statuses can share an
// address, for example two contacts with the same e-mail; the server then needs only one
// subscription for them, and each state that arrives goes to the whole list.
void TPresenceDriver::AddSubscription(TCustomRefreshPresenceStatus* status) {
    const QString address = status->Address();
    std::lock_guard guard(FLock);
    auto& list = FSubscriptions[address];
    // A status already filed changes nothing, so a repeated subscribe neither counts twice nor is
    // traced as new.
    if (std::find(list.begin(), list.end(), status) != list.end()) return;
    status->SetDriver(this);
    list.push_back(status);
    const QString routine = QStringLiteral("TPresenceDriver.AddSubscription");
    const QString driver = QStringLiteral("Driver:") + FName;
    const QString type = QStringLiteral("Type:") + DriverTypeName(FDriverType);
    const QString email = QStringLiteral("EMail:") + address;
    const QString contact = QStringLiteral("Contact:") + ContactNameOf(status->Contact());
    // Exactly one entry after the insertion means that the address was not there before.
    if (list.size() == 1)
        GP_PresenceDetail({routine, QStringLiteral("New URI"), QStringLiteral("NewSubscription"), driver,
                           type, email, contact});
    else
        GP_PresenceDetail({routine, QStringLiteral("Existing URI"), driver, type, email, contact,
                           QStringLiteral("Total subscriptions for URI:%1").arg(list.size())});
}

// Returns true only when the address itself has gone, which tells CloseSubscriptions to close it
// at the server. With two statuses on one address, removing the first returns false and leaves
// one; removing the second returns true. An unknown address returns false.
bool TPresenceDriver::RemoveSubscription(const QString& address, TCustomPresenceStatus* status) {
    std::lock_guard guard(FLock);
    const auto entry = FSubscriptions.find(address);
    if (entry == FSubscriptions.end()) return false;
    auto& list = entry->second;
    if (TCustomRefreshPresenceStatus* refresh = AsRefreshStatus(status)) {
        std::erase(list, refresh);
        GP_PresenceDetail({QStringLiteral("TPresenceDriver.RemoveSubscription"),
                           QStringLiteral("Removed subscription"),
                           QStringLiteral("Remaining:%1").arg(list.size())});
        refresh->SetDriver(nullptr);
        // Others still watch the address, so its entry stays. Together with the erase below this
        // keeps empty lists out of the map.
        if (!list.empty()) return false;
    } else {
        // Without a refreshing status to single out, the address is given up as a whole and the
        // statuses still tied to this driver are released.
        for (TCustomRefreshPresenceStatus* held : list)
            if (held->Driver() == this) held->SetDriver(nullptr);
    }
    GP_PresenceDetail({QStringLiteral("TPresenceDriver.RemoveSubscription"), QStringLiteral("Removing URI"),
                       QStringLiteral("URI:") + address});
    FSubscriptions.erase(entry);
    return true;
}

int32_t TPresenceDriver::SubscriberCount(const QString& address) const {
    std::lock_guard guard(FLock);
    const auto entry = FSubscriptions.find(address);
    return entry == FSubscriptions.end() ? 0 : int32_t(entry->second.size());
}

// The caller must hold FLock. The pointers of the statuses are cleared before the lists go, since
// afterwards nothing here leads to them any more; a status that now belongs to another driver is
// left alone.
void TPresenceDriver::ClearSubscriptionsLocked() {
    for (auto& [address, list] : FSubscriptions)
        for (TCustomRefreshPresenceStatus* status : list)
            if (status->Driver() == this) status->SetDriver(nullptr);
    FSubscriptions.clear();
}

// Leaving ssActive for any other status drops the subscriptions: ssActive to ssSuspended clears
// them, ssUnknown to ssActive does not. An unchanged status returns early, so a repeated ssActive
// from the server keeps them.
void TPresenceDriver::SetDriverStatus(TServiceStatus status) {
    std::lock_guard guard(FLock);
    const TServiceStatus old = FStatus.load();
    if (old == status) return;
    GP_PresenceDetail({QStringLiteral("TPresenceDriver.SetDriverStatus"),
                       QStringLiteral("DriverType:") + DriverTypeName(FDriverType),
                       QStringLiteral("Name:") + FName, QStringLiteral("OldStatus:") + ServiceStatusText(old),
                       QStringLiteral("NewStatus:") + ServiceStatusText(status),
                       QStringLiteral("ClearSubscriptions:") + YesNoOf(old == ssActive)});
    FStatus.store(status);
    // Uses the old status read above, since FStatus already holds the new one.
    if (old == ssActive) ClearSubscriptionsLocked();
}

// Hands one notified state to each status filed under its URI. The URI has to match the address
// that AddSubscription used as key; a state for an address no longer subscribed is traced and
// dropped.
void TPresenceDriver::UpdateContactStatus(const TPresenceState& state) {
    std::lock_guard guard(FLock);
    const auto entry = FSubscriptions.find(state.URI);
    if (entry == FSubscriptions.end()) {
        GP_PresenceDetail({QStringLiteral("TPresenceDriver.UpdateContactStatus"),
                           QStringLiteral("WARNING: URI NOT FOUND"), QStringLiteral("URI:") + state.URI});
        return;
    }
    GP_PresenceDetail({QStringLiteral("TPresenceDriver.UpdateContactStatus"),
                       QStringLiteral("URI:") + state.URI,
                       QStringLiteral("Subscribed contacts:%1").arg(entry->second.size())});
    for (TCustomRefreshPresenceStatus* status : entry->second) {
        // The request counts as answered. TRemotePresenceDriver::Subscribe sets this flag and adds
        // no item while it is set, so without the reset the status could not be requested again.
        status->Subscribing.store(false);
        status->StateReceived.store(true);
        // The code and the activity texts are set inside one update, so that they count as a
        // single change.
        status->BeginUpdate();
        status->SetStatusCode(state.StateCode);
        status->ApplyActivityTexts(state.SubStates);
        status->EndUpdate();
    }
}

// The part common to the drivers: finds the address if it is still pending, files the status and
// stamps it with the current connection number. It sends nothing itself; the Skype and remote
// drivers do that after this call, with the address found here.
void TPresenceDriver::BaseSubscribe(TCustomRefreshPresenceStatus* status) {
    if (status->AddressPending()) {
        const QString address = FEngine->Host().PresenceURI(status->Contact(), FDriverType);
        status->SetAddress(address, FEngine->Host().ValidEmail(address));
    }
    // Only a status with no request under way and the code -2 is filed. This must come before
    // Subscribing is set by the remote driver, or the status would never enter the list that
    // UpdateContactStatus searches.
    if (!status->Subscribing.load() && status->StatusCode() == -2) AddSubscription(status);
    // Logged before the store, so that the line shows the number the status had.
    if (G_FullLoggingOn.load())
        GP_PresenceDetail(QStringList{QStringLiteral("TPresenceDriver.Subscribe"),
                                      QStringLiteral("Connection transaction number updated")} +
                          SubscribeFields(status) +
                          QStringList{QStringLiteral("Contact:") + ContactNameOf(status->Contact())});
    // The engine raises its number with each new connection, so a status whose stored number is
    // lower last subscribed on an earlier one.
    status->ConnectionNumber.store(FEngine->ConnectionNumber(FDriverType));
}

// Puts the status's number beside the engine's: unequal values in the trace show that the status
// has not subscribed since the latest connection.
QStringList TPresenceDriver::SubscribeFields(const TCustomRefreshPresenceStatus* status) const {
    return {QStringLiteral("Driver:") + FName, QStringLiteral("Type:") + DriverTypeName(FDriverType),
            QStringLiteral("PresenceConnectionTrans:%1").arg(status->ConnectionNumber.load()),
            QStringLiteral("EngineConnectionTrans:%1").arg(FEngine->ConnectionNumber(FDriverType))};
}

void TPresenceDriver::Subscribe(TCustomPresenceStatus* status) {
    if (TCustomRefreshPresenceStatus* refresh = AsRefreshStatus(status)) BaseSubscribe(refresh);
}

// The delay is in milliseconds from now and depends on the driver type. The time is only stored in
// the status; no timer is started here.
void TPresenceDriver::ScheduleNextRefresh(TCustomRefreshPresenceStatus* status, const QString& routine) {
    const QDateTime next =
        QDateTime::currentDateTime().addMSecs(FEngine->Host().PresenceRefreshDelay(FDriverType));
    status->SetNextRefreshTime(next);
    GP_PresenceDetail(
        {routine, QStringLiteral("Updated Next Refresh Time"),
         QStringLiteral("NextRefreshTDS:") + next.toString(QStringLiteral("dd/MM/yy hh:mm:ss.zzz"))});
}

TSkypePresenceDriver::TSkypePresenceDriver(const QString& name, TPresenceEngine* engine)
    : TPresenceDriver(dtSkype, name, engine, "TSkypePresenceDriver") {
    // Skype drivers start out active, so IsActive then turns on the thread's connection and the
    // user's settings. The thread's reports can change the status later through
    // SetLocalDriversActive.
    SetDriverStatus(ssActive);
}

bool TSkypePresenceDriver::IsActive() const {
    return FEngine->IsSkypeConnected() && FEngine->Settings(dtSkype).IsAllowed() && Status() == ssActive;
}

// Ignores a status of another kind and does nothing while the driver is inactive; in that case no
// next refresh time is set either. Otherwise the address is settled first, then the Skype thread
// is asked, and the next refresh is planned whether or not it was asked.
void TSkypePresenceDriver::Subscribe(TCustomPresenceStatus* status) {
    auto* skype = dynamic_cast<TSkypePresenceStatus*>(status);
    if (!skype || !IsActive()) return;
    const QString routine = QStringLiteral("TSkypePresenceDriver.Subscribe");
    IPresenceEngineHost& host = FEngine->Host();
    if (G_FullLoggingOn.load()) {
        const IPresenceContact* hint = host.HintContact();
        GP_PresenceDetail(QStringList{routine} + SubscribeFields(skype) +
                          QStringList{QStringLiteral("Contact:") + ContactNameOf(skype->Contact()),
                                      QStringLiteral("AutoFetch:") + YesNoOf(host.LocalSourceSearching()),
                                      QStringLiteral("HintVisible:") + YesNoOf(hint != nullptr),
                                      QStringLiteral("HintContact:") + ContactNameOf(hint)});
    }
    BaseSubscribe(skype);
    TraceAddress(routine, skype);
    if (skype->AddressValid()) {
        // The hint may show the contact through another object of it (a row of another list): the keys
        // tell.
        const IPresenceContact* hint = host.HintContact();
        const bool hinted = hint && skype->Contact() && hint->Key() == skype->Contact()->Key();
        // Skype is asked only during a search of the local source or for the contact whose hint is
        // showing. A refresh of any other contact just updates the bookkeeping and the next
        // refresh time.
        if (host.LocalSourceSearching() || hinted)
            if (TSkypeLocalThread* thread = FEngine->SkypeThread())
                thread->UpdatePresence(skype->Contact() ? skype->Contact()->Key() : QString(),
                                       skype->Address());
    }
    ScheduleNextRefresh(skype, routine);
}

// Needs three things at once: the user's settings allow the type, the server link is ready, and
// the server has reported this driver as active. A ready link alone is not enough, since one
// server can stand behind several drivers with different states.
bool TRemotePresenceDriver::IsActive() const {
    return FEngine->Settings(Type()).IsAllowed() && FEngine->IsServerReady() && Status() == ssActive;
}

// Files the status and adds its address to the server object's collected items. Nothing goes out
// here: SendRemoteSubscription sends what has been collected as one request.
void TRemotePresenceDriver::Subscribe(TCustomPresenceStatus* status) {
    auto* remote = dynamic_cast<TRemotePresenceStatus*>(status);
    if (!remote || !IsActive()) return;
    const QString routine = QStringLiteral("TRemotePresenceDriver.Subscribe");
    if (G_FullLoggingOn.load())
        GP_PresenceDetail(
            QStringList{routine} + SubscribeFields(remote) +
            QStringList{QStringLiteral("AlreadySubscribing:") + YesNoOf(remote->Subscribing.load()),
                        QStringLiteral("Contact:") + ContactNameOf(remote->Contact())});
    BaseSubscribe(remote);
    TraceAddress(routine, remote);
    // The same test as in BaseSubscribe, with a valid address on top. A status can therefore be
    // filed with the driver without being requested, when its address turns out to be invalid.
    if (remote->AddressValid() && !remote->Subscribing.load() && remote->StatusCode() == -2) {
        if (TPresenceServer* server = FEngine->Server())
            server->AddSubscriptionItemDirect(QString(), remote->Address(), Name());
        // Set after the item is added, so that the next refresh does not add it a second time.
        // UpdateContactStatus clears it when the state arrives.
        remote->Subscribing.store(true);
    }
    ScheduleNextRefresh(remote, routine);
}

// ----------------------------------------------------------------------------------------- server driver

TPresenceServer::TPresenceServer(bool checksumOn, TPresenceEngine& engine)
    : TPresenceClientAPI(checksumOn), FEngine(engine), FMainContext(std::make_unique<QObject>()) {
    // The client API raises its events through this one handler, which captures the server object
    // itself. Everything the engine learns from the link comes in here.
    OnClientEvent = [this](TPresenceClientAPI*, TPresenceClientEvent event) {
        ProcessPresenceServerEvent(event);
    };
}

// The code is the index: 2 gives "ICDCS_CONNECTIONLOST", 7 gives "Unknown(7)". The code is signed,
// so the lower bound has to be tested too.
QString TPresenceServer::ReasonCodeText(int32_t code) {
    static const char* const names[] = {"ICDCS_CONNECTED", "ICDCS_CONNECTIONFAIL", "ICDCS_CONNECTIONLOST",
                                        "ICDCS_DISCONNECTED", "ICDCS_DISCONNECTIONFAIL"};
    return code >= 0 && code < int32_t(std::size(names)) ? QString::fromLatin1(names[code])
                                                         : QStringLiteral("Unknown(%1)").arg(code);
}

// Dials at once, or hands the attempt to FBackoff while the spacing after a loss still runs. Does
// nothing when already connected, so a late or doubled connect request is harmless. It must run on
// the main thread, where the socket lives; ConnectServer sees to that.
void TPresenceServer::Connect(const QString& host, int32_t port) {
    if (Connected()) return;
    if (const uint64_t wait = FBackoff.Wait(); wait > 0) {
        uint32_t heldBack = 0;
        // Repeated requests during one wait would fill the trace, so a line is written only when a
        // slot is free, with the number of lines held back since.
        if (FBackoff.TakeLogSlot(heldBack))
            GP_PresenceTrace({QStringLiteral("TPresenceServer.Connect"),
                              QStringLiteral("Reconnect in %1 ms").arg(wait),
                              QStringLiteral("Losses:%1").arg(FBackoff.Losses()),
                              QStringLiteral("Suppressed:%1").arg(heldBack)});
        // Kept until the wait is over; a later Connect replaces it.
        FBackoff.Attempt([this, host, port] { Connect(host, port); });
        return;
    }
    // This call dials now; an attempt still kept from an earlier wait would otherwise dial again
    // later.
    FBackoff.Cancel();
    const int32_t addressType = GP_IsIPAddress(host) ? IPCT_ADDRESS : IPCT_NAME;
    GP_PresenceTrace(
        {QStringLiteral("TPresenceServer.Connect"), QStringLiteral("Attempts:%1").arg(FAttempts.load()),
         QStringLiteral("Connect(%1,%2,%3)")
             .arg(addressType == IPCT_ADDRESS ? QStringLiteral("IPCT_ADDRESS") : QStringLiteral("IPCT_NAME"),
                  host)
             .arg(port)});
    // Counted before the call, so that a Reconnect caused by this very attempt already sees it.
    FAttempts.fetch_add(1);
    // The port setting is a signed 32-bit number. Clamping keeps the conversion to 16 bits from
    // wrapping: 70000 becomes 65535 instead of 4464, and a negative value becomes 0.
    const int32_t result =
        TPresenceClientAPI::Connect(addressType, host, uint16_t(std::clamp(port, 0, 65535)));
    GP_PresenceTrace({QStringLiteral("TPresenceServer.DoActualConnectToPresenceServer"),
                      QStringLiteral("Connect - ") + GP_GetReturnCode(result)});
    // A failure known at once takes the same path as a later ICDCS_CONNECTIONFAIL event. Should
    // both occur, QueueConnect still accepts only one connect at a time.
    if (result != 0) Reconnect();
}

// Queues the next connect, unless the tries are used up. Without a usable setting the limit is 3.
void TPresenceServer::Reconnect() {
    int32_t limit = FEngine.Host().RemoteConnectionMaxTries();
    if (limit <= 0) limit = 3;
    GP_PresenceTrace({QStringLiteral("TPresenceServer.Reconnect"),
                      QStringLiteral("Attempts:%1").arg(FAttempts.load()),
                      QStringLiteral("MaxRetries:%1").arg(limit)});
    // The limit counts retries, so the first attempt comes on top. With a limit of 3, counts of 1,
    // 2 and 3 lead to another try and a count of 4 stops, which makes four connects in all. The
    // count starts again only with an active registration.
    if (FAttempts.load() >= limit + 1) return;
    // However the setting reads, a server that refuses or drops at once is not redialled faster than
    // this, and no sooner than the spacing of losses allows.
    const int64_t delay = std::max<int64_t>(
        {FEngine.Host().RetryConnectionDelayMS(), kMinimumReconnectDelayMs, int64_t(FBackoff.Wait())});
    // The largest of the three values wins: a setting of 500 with no wait gives 1000 ms, the same
    // setting with 8000 ms of spacing left gives 8000.
    FEngine.QueueConnect(int32_t(delay));
}

// Unknown status makes each remote driver that was active drop its subscriptions. Only a lost link
// is dialled again; after a deliberate disconnect the drivers stay offline.
void TPresenceServer::SetRemoteDriversOffline(int32_t reason) {
    FEngine.SetDriversStatus(kRemoteDriverTypes, ssUnknown);
    if (reason == ICDCS_CONNECTIONLOST) Reconnect();
}

// Can be called from any thread, since it only posts to the main thread and returns. The queued
// call is bound to FMainContext, so Qt discards it if the server object is destroyed first.
void TPresenceServer::ConnectionLost() {
    // The socket and the retry spacing are the main thread's; one report waits there at a time.
    if (FLossPosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        FMainContext.get(),
        [this] {
            // Cleared before the work, so that a loss reported while this one is being handled is
            // posted again and not swallowed.
            FLossPosted.store(false);
            // A link that still looks connected has to be closed first, and the event of that
            // closing then does the rest. With the socket already down no such event will come, so
            // the drivers are set offline directly.
            if (Connected())
                CloseDeadLink(QStringLiteral("Keep-alives unanswered"));
            else
                SetRemoteDriversOffline(ICDCS_CONNECTIONLOST);
        },
        Qt::QueuedConnection);
}

// Closes a connection that is up but no longer usable, in such a way that it is dialled again. An
// ordinary Disconnect would count as deliberate and end there.
void TPresenceServer::CloseDeadLink(const QString& why) {
    GP_CatchLogContinue("TPresenceServer.CloseDeadLink", [&] {
        if (!Connected()) return;
        Error(PresenceFields(
            {QStringLiteral("TPresenceServer.CloseDeadLink"), why, QStringLiteral("Reconnecting")}));
        // While this is set, ProcessConnectionEvent takes a disconnect for a loss. It covers just
        // the Disconnect call, so a disconnect asked for elsewhere keeps its meaning.
        FClosingDead = true;
        Disconnect();
        FClosingDead = false;
    });
}

void TPresenceServer::IntegrityFailure() {
    CloseDeadLink(QStringLiteral("A received message failed its checksum"));
}

// Called when the account data arrives, which may be after the link came up. A registration that
// is already active is left as it is.
void TPresenceServer::AccountDelivered() {
    GP_CatchLogContinue("TPresenceServer.AccountDelivered", [&] {
        if (!Connected() || Notifications().RegistrationStatus() == rsActive) return;
        GP_PresenceTrace(
            {QStringLiteral("TPresenceServer.AccountDelivered"), QStringLiteral("StartRegistration")});
        StartRegistration();
    });
}

// Sends the login with the account held at this moment. It is reached from the connected event and
// from AccountDelivered, and the test for an active registration keeps the second from logging in
// again. The result traced here is only that of sending; the server's answer arrives later as
// pceRegistration.
void TPresenceServer::StartRegistration() {
    const TRegistrationStatus registration = Notifications().RegistrationStatus();
    GP_PresenceTrace({QStringLiteral("TPresenceServer.StartRegistration"),
                      QStringLiteral("Connected:") + YesNoOf(Connected()),
                      QStringLiteral("RegistrationStatus:%1").arg(int(registration))});
    if (!Connected() || registration == rsActive) return;
    const TCredentialsInfo& credentials = *FEngine.ServerAddress().Credentials;
    uint32_t transNo = 0;
    const int32_t result =
        LoginRequest(transNo, credentials.UserName, credentials.Password(), QStringLiteral("Sorvane"));
    GP_PresenceTrace({QStringLiteral("TPresenceServer.StartRegistration"),
                      QStringLiteral("LoginRequest - ") + GP_GetReturnCode(result),
                      QStringLiteral("Invoke:%1").arg(transNo)});
}

void TPresenceServer::ProcessPresenceServerEvent(TPresenceClientEvent event) {
    // An exception from a handler is caught and logged here, so that it does not travel back into
    // the client API that raised the event.
    GP_CatchLogContinue("TPresenceServer.ProcessPresenceServerEvent", [&] {
        switch (event) {
        case pceConnection:
            ProcessConnectionEvent();
            break;
        case pceConfirmation:
        // Responses are only traced. The invoke number matches the one traced when the request was
        // sent, which is how a failure is traced back to its request.
        case pceFailure:
            GP_PresenceTrace(
                {event == pceConfirmation ? QStringLiteral("TPresenceServer.ProcessEventConfirmation")
                                          : QStringLiteral("TPresenceServer.ProcessEventFailure"),
                 QStringLiteral("Invoke:%1").arg(InvokeID()), Notifications().Response().ToString()});
            break;
        case pceKeepAliveReply:
            FEngine.KeepAliveAnswered();
            break;
        case pceRegistration:
            GP_PresenceTrace(
                {QStringLiteral("TPresenceServer.ProcessRegistrationEvent"),
                 QStringLiteral("RegistrationStatus:%1").arg(int(Notifications().RegistrationStatus()))});
            if (Notifications().RegistrationStatus() == rsActive) {
                // The link works: the tries and the spacing start again.
                FBackoff.LinkWorking();
                // Reset here and not when the socket connects: a server that accepts connections
                // but never registers the client then still uses up the tries.
                FAttempts.store(0);
                FEngine.OnRemoteServerConnected();
            }
            break;
        case pcePresenceState:
            ProcessContactStateChangeEvent();
            break;
        case pceSystemStatus:
            ProcessServiceStatusEvent();
            break;
        // The engine does nothing with these; their data can still be read from Notifications().
        case pceServerConfig:
        case pceDriverConfig:
        case pceStatistics:
            break;
        }
    });
}

void TPresenceServer::ProcessConnectionEvent() {
    int32_t reason = ReasonCode();
    // Traced before the code is reinterpreted below, so the trace shows what the client API really
    // reported.
    GP_PresenceTrace({QStringLiteral("TPresenceServer.ProcessConnectionEvent"), ReasonCodeText(reason)});
    // The engine closed a dead link: for what follows, the link was lost.
    if (reason == ICDCS_DISCONNECTED && FClosingDead) reason = ICDCS_CONNECTIONLOST;
    switch (reason) {
    case ICDCS_CONNECTED:
        FBackoff.LinkUp();
        // The remote drivers are not touched yet. They become active through the system status
        // that names them.
        StartRegistration();
        break;
    case ICDCS_CONNECTIONFAIL:
        // A refused connection is tried again up to the limit; it counts no loss.
        Reconnect();
        break;
    case ICDCS_CONNECTIONLOST:
        // The order matters: the delay is set before the loss is recorded, and both come before
        // SetRemoteDriversOffline, whose Reconnect reads the resulting wait.
        FBackoff.SetFirstDelay(FEngine.Host().RetryConnectionDelayMS());
        FBackoff.LinkDown();
        SetRemoteDriversOffline(reason);
        break;
    case ICDCS_DISCONNECTED:
        // A deliberate close is told to FBackoff as such and not as a loss, and the call after it
        // queues no new connect.
        FBackoff.LinkClosed();
        SetRemoteDriversOffline(reason);
        break;
    default:
        break;
    }
}

// Finds the driver named in the state and lets it update its statuses. The drivers lock is held to
// the end, so that the driver cannot be destroyed between being found and being used.
void TPresenceServer::ProcessContactStateChangeEvent() {
    const TPresenceState& state = Notifications().PresenceState();
    GP_PresenceDetail({QStringLiteral("TPresenceServer.ProcessContactStateChangeEvent"), state.ToString()});
    std::lock_guard guard(FEngine.DriversLock());
    // States tend to come in runs for one driver, so the last one is remembered to save the
    // search. The name is compared each time, and ClearDrivers makes the server forget the pointer
    // before the drivers are destroyed.
    TPresenceDriver* driver = FLastDriver.load();
    if (!driver || driver->Name() != state.Driver) {
        driver = FEngine.GetRemoteDriverByName(state.Driver);
        FLastDriver.store(driver);
    }
    if (driver)
        driver->UpdateContactStatus(state);
    else
        GP_PresenceTrace({QStringLiteral("TPresenceServer.ProcessContactStateChangeEvent"),
                          QStringLiteral("Driver not found")});
}

void TPresenceServer::ProcessServiceStatusEvent() {
    std::lock_guard guard(FEngine.DriversLock());
    // The entries the notification named: the others did not change.
    for (const TStatusObject* item : Notifications().LastServiceItems()) {
        GP_PresenceTrace({QStringLiteral("TPresenceServer.ProcessServiceStatusEvent"),
                          QStringLiteral("Title:") + item->Name, QStringLiteral("ObjectType:") + item->Type,
                          QStringLiteral("Status:") + ServiceStatusText(item->Status),
                          QStringLiteral("CauseCode:%1").arg(item->CauseCode)});
        // Other entries, such as the one of type "Server", are traced but set no driver status.
        if (item->Type.compare(QStringLiteral("Driver"), Qt::CaseInsensitive) != 0) continue;
        if (TPresenceDriver* driver = FEngine.GetRemoteDriverByName(item->Name)) {
            GP_PresenceTrace({QStringLiteral("TPresenceServer.ProcessServiceStatusEvent"),
                              QStringLiteral("Processing Driver:") + item->Name,
                              QStringLiteral("Type:") + DriverTypeName(driver->Type())});
            driver->SetDriverStatus(item->Status);
        }
    }
}

// ---------------------------------------------------------------------------------------------- settings

bool TCustomPresenceSettings::Available() const {
    // The calendar is never reachable here.
    if (FType == dtCalendar) return false;
    // False means that the user's preference counts here and is not overridden.
    return FEngine.Host().AgentLoggedIn() && FEngine.IsPresenceAvailable(false);
}

// Each source has its own measure: Skype its running connection, the remote types a ready server
// and permission, the calendar is always off. Only dtKeldry leaves the switch and is judged by
// login, its own switch and general availability.
bool TCustomPresenceSettings::IsEnabled() const {
    switch (FType) {
    case dtSkype:
        return FEngine.IsSkypeConnected();
    case dtCalendar:
        return false;
    case dtXMPPonSite:
    case dtHalcot:
    case dtUCMA:
        return FEngine.IsServerReady() && IsAllowed();
    case dtKeldry:
        break;
    }
    return FEngine.Host().AgentLoggedIn() && Enabled() && Available();
}

void TCustomPresenceSettings::SetEnabled(bool value) {
    // exchange stores the new value and returns the old one in a single step, so setting the same
    // value again refreshes nothing.
    if (FEnabled.exchange(value) == value) return;
    // The source's pictures and texts follow at once, not at each contact's next presence change.
    FEngine.Host().RefreshDirectoryList();
    if (FType == dtKeldry && !value) FEngine.Host().RemovePresenceObjects();
}

// ------------------------------------------------------------------------------------------------ engine

TPresenceEngine::TPresenceEngine(IPresenceEngineHost& host) : FHost(host) {
    // Settings exist for each type from the start, so Settings(type) can be asked before any
    // driver has been added.
    for (TDriverType type : kDriverTypes)
        FSettings[type] = std::make_unique<TCustomPresenceSettings>(*this, type);
    // The download delivers the account after login; a server connected before registers again with it.
    FServerAddress.Credentials->OnDelivered = [this] {
        // Holding the server lock keeps FreeServer from taking the server away during the call.
        // Without a server nothing is lost: the later login reads the account itself.
        std::lock_guard guard(FServerLock);
        if (TPresenceServer* server = Server()) server->AccountDelivered();
    };
}

// The order counts. The delivery handler captures this object and goes first. The Skype thread
// reports back to the engine and to its drivers, so it must have ended before the drivers are
// destroyed.
TPresenceEngine::~TPresenceEngine() {
    FServerAddress.Credentials->OnDelivered = nullptr;
    DisconnectSkype();
    ClearDrivers();
}

// The engine only borrows these two, so they have to outlive the Skype thread. Set them before
// Initialise: ActiveteLocalPresence makes its own for whichever is still null and passes them to
// the thread.
void TPresenceEngine::SetLocalPresence(ILocalPresenceLibrary* library, ILocalPresenceWait* wait) {
    FLibrary = library;
    FWait = wait;
}

// The override replaces only the user's presence preference; login, loaded preferences and the
// right to view contacts are needed in any case. Five or more disabled presence types also turn
// presence off.
bool TPresenceEngine::IsPresenceAvailable(bool overridePreference) const {
    return FHost.AgentLoggedIn() && FHost.UserPreferencesExist() &&
           (FHost.PresencePreference() || overridePreference) && FHost.CanViewContacts() &&
           FHost.DisabledPresenceTypeCount() < 5;
}

// The drivers have to be added before this call: both steps look for them and start nothing for a
// source that has none.
void TPresenceEngine::Initialise() {
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.Initialise")});
    if (!IsPresenceAvailable(false)) {
        GP_PresenceTrace(
            {QStringLiteral("TPresenceEngine.Initialise"),
             QStringLiteral("Not allowed to display presence - presence will not be initialised")});
        return;
    }
    ActivateRemoteServer();
    ActiveteLocalPresence();
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.Initialise - Done")});
}

// Asks the status update queue for a connect after the delay. True means that this call queued it;
// false means there is no queue, a connect is already waiting, or the queue refused.
bool TPresenceEngine::QueueConnect(int32_t delayMS) {
    IStatusUpdateQueue* queue = FQueue.load();
    if (!queue) return false;
    // Test and set are one step, so of two threads asking together only one queues. ConnectServer
    // clears the flag when the event is carried out.
    if (FConnectQueued.exchange(true)) {
        GP_PresenceTrace({QStringLiteral("TPresenceEngine.QueueConnect"), QStringLiteral("Already queued")});
        return false;
    }
    if (!queue->AddOfflineEvent(retPresenceServerConnect, delayMS)) {
        // No event will come to clear the flag, so it is taken back here; otherwise each later
        // request would be turned away as already queued.
        FConnectQueued.store(false);
        return false;
    }
    return true;
}

void TPresenceEngine::ActivateRemoteServer() {
    const QString routine = QStringLiteral("TPresenceEngine.ActivateRemoteServer");
    GP_PresenceTrace({routine, QStringLiteral("Already created:") + YesNoOf(Server() != nullptr),
                      QStringLiteral("Already Connected:") + YesNoOf(Server() && Server()->Connected())});
    // A repeated call keeps the existing server object and at most asks for a connect.
    if (Server()) {
        if (!Server()->Connected()) QueueConnect(FHost.PresenceStartupTriggerDelay());
        return;
    }
    if (FServerAddress.Host.isEmpty() || FServerAddress.Port == 0) {
        GP_PresenceTrace(
            {routine, QStringLiteral(
                          "WARNING: WILL NOT ACTIVATE REMOTE PRESENCE AS SERVER NAME WAS NOT CONFIGURED.")});
        return;
    }
    bool anyRemote = false;
    {
        // It is enough that a remote driver has been added, whatever its status: that status comes
        // from the server, which is only now being created.
        std::lock_guard guard(FDriversLock);
        for (TDriverType type : {dtXMPPonSite, dtHalcot, dtUCMA})
            anyRemote = anyRemote || !FDrivers[type].empty();
    }
    if (!anyRemote) {
        GP_PresenceTrace(
            {routine, QStringLiteral("Remote Presence Server not configured - no valid remote drivers")});
        return;
    }
    {
        // Set up before it is published: other threads may use it from then on.
        auto server = std::make_unique<TPresenceServer>(FHost.DataIntegrityCheck(), *this);
        ApplyServerLogging(*server);
        std::lock_guard guard(FServerLock);
        // From here on Server() returns the object. FServer is the pointer others read,
        // FServerOwner keeps the object alive; both change together under the lock.
        FServer.store(server.get());
        FServerOwner = std::move(server);
    }
    GP_PresenceTrace({routine, QStringLiteral("RemoteServerCreated")});
    QueueConnect(FHost.PresenceStartupTriggerDelay());
}

// Starts the Skype thread when the source is wanted and not yet running, and asks for its end when
// it is no longer wanted. It can be called again after a change of settings.
void TPresenceEngine::ActiveteLocalPresence() {
    const auto wanted = [this](TDriverType type) {
        return IsPresenceAvailable(false) && !FHost.PresenceTypeDisabled(type) && HasValidDriver(type);
    };
    const bool skypeWanted = wanted(dtSkype);
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.ActiveteLocalPresence"),
                      QStringLiteral("local Skype - valid drivers:") + YesNoOf(skypeWanted),
                      QStringLiteral("Local Skype - already created:") + YesNoOf(FSkypeThread != nullptr)});
    if (!skypeWanted) {
        // The thread is not stopped on the spot: stopping means waiting for it to finish, so this
        // is left to the queue's event.
        if (FSkypeThread)
            if (IStatusUpdateQueue* queue = FQueue.load()) queue->AddOfflineEvent(retTerminateSkypeThread, 0);
        return;
    }
    if (FSkypeThread) return;
    if (!FLibrary) {
        // Made only if SetLocalPresence gave none, and kept in a member because the thread holds a
        // reference to it.
        FOwnLibrary = std::make_unique<TVantrooLibraryLink>();
        FLibrary = FOwnLibrary.get();
    }
    if (!FWait) {
        FOwnWait = std::make_unique<TLocalPresenceWait>();
        FWait = FOwnWait.get();
    }
    ILocalPresenceHost& self = *this;
    FSkypeThread =
        std::make_unique<TSkypeLocalThread>(self, *FLibrary, *FWait, FHost.SkypeConnectionMaxTries());
    FSkypeThread->start();
}

// Returns the driver of this type and name, creating it if needed, and ties it to the group. A
// missing group, an empty name or a type disabled by the user gives nullptr; a number outside the
// known types, or a new calendar or Keldry driver, throws.
IPresenceDriver* TPresenceEngine::AddDriver(int32_t driverType, const QString& name, TRRGDetails* group) {
    const QString routine = QStringLiteral("TPresenceEngine.AddDriver");
    if (!group) {
        GP_PresenceTrace({routine, QStringLiteral("No RRG specified")});
        return nullptr;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        GP_PresenceTrace({routine, QStringLiteral("No driver details specified")});
        return nullptr;
    }
    // Checked before the cast, because the type is then used as an index into FDrivers.
    if (driverType < 0 || driverType > dtKeldry)
        throw EArgumentOutOfRangeException(
            QStringLiteral("TPresenceEngine.AddDriver: Invalid driver type: %1").arg(driverType));
    const auto type = TDriverType(driverType);
    if (FHost.PresenceTypeDisabled(type)) {
        GP_PresenceTrace({routine, QStringLiteral("DriverType:") + DriverTypeName(type),
                          QStringLiteral("DriverName:") + name,
                          QStringLiteral("Driver disabled in user config file")});
        return nullptr;
    }
    // Held over both the search and the insertion, so that two threads adding the same name cannot
    // create two drivers.
    std::lock_guard guard(FDriversLock);
    TPresenceDriver* driver = FindDriverByName(type, name);
    if (driver) {
        GP_PresenceTrace({routine, QStringLiteral("DriverType:") + DriverTypeName(type),
                          QStringLiteral("DriverName:") + name,
                          QStringLiteral("Status:") + ServiceStatusText(driver->Status()),
                          QStringLiteral("Driver already exists")});
    } else {
        std::unique_ptr<TPresenceDriver> made;
        switch (type) {
        case dtSkype:
            made = std::make_unique<TSkypePresenceDriver>(name, this);
            break;
        case dtXMPPonSite:
            made = std::make_unique<TXMPPonSitePresenceDriver>(name, this);
            break;
        case dtHalcot:
            made = std::make_unique<THalcotPresenceDriver>(name, this);
            break;
        case dtUCMA:
            made = std::make_unique<TUCMAPresenceDriver>(name, this);
            break;
        case dtCalendar:
        case dtKeldry:
            throw EArgumentOutOfRangeException(
                QStringLiteral("TPresenceEngine.AddDriver: Driver not supported: %1")
                    .arg(DriverTypeName(type)));
        }
        // The server may have reported this driver before it was added here, and later
        // notifications handle only the entries they name. Taking over the known status now keeps
        // the driver from waiting for the next change.
        if (Server()) {
            const auto& items = Server()->Notifications().ServiceItems();
            if (const auto item = items.find(name); item != items.end()) {
                GP_PresenceTrace({routine, QStringLiteral("Setting driver status")});
                made->SetDriverStatus(item->second->Status);
            }
        }
        // Taken before the move, which leaves made empty. The list owns the driver, so the
        // returned pointer lasts until ClearDrivers.
        driver = made.get();
        FDrivers[type].push_back(std::move(made));
        GP_PresenceTrace({routine, QStringLiteral("DriverType:") + DriverTypeName(type),
                          QStringLiteral("DriverName:") + name, QStringLiteral("Driver added")});
    }
    // Done for new and existing drivers alike: one driver can serve several groups.
    driver->AddRRGAssociation(group);
    return driver;
}

// Takes the statuses off their drivers and closes, in one request, the remote addresses that
// nobody watches any longer. A types value of 0 means no filter.
void TPresenceEngine::CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                         TDriverTypes types) {
    QString xml;
    QXmlStreamWriter writer(&xml);
    bool started = false;
    for (TCustomPresenceStatus* status : statuses) {
        if (!status || (types != 0 && !(types & DriverTypeBit(status->DriverType())))) continue;
        TCustomRefreshPresenceStatus* refresh = AsRefreshStatus(status);
        if (!refresh) {
            GP_PresenceDetail({QStringLiteral("TPresenceEngine.CloseSubscriptions"),
                               QStringLiteral("Invalid Type:") + GP_ClassNameOf(typeid(*status))});
            continue;
        }
        auto* driver = dynamic_cast<TPresenceDriver*>(refresh->Driver());
        if (!driver) continue;
        const QString address = refresh->Address();
        GP_PresenceDetail({QStringLiteral("TPresenceEngine.CloseSubscriptions"),
                           QStringLiteral("RemoveSubscription"),
                           QStringLiteral("DriverType:") + DriverTypeName(driver->Type()),
                           QStringLiteral("Email:") + address});
        // True comes back only for the last status of an address. If two statuses of one address
        // are in the list, the first is skipped and the second writes the single URI element.
        // Skype addresses end here, since the server does not know them.
        if (!driver->RemoveSubscription(address, refresh) || !driver->IsRemote() || address.isEmpty())
            continue;
        // The enclosing elements are written with the first address that needs closing, so a call
        // with only local or still shared addresses builds no document.
        if (!started) {
            started = true;
            writer.writeStartElement(QStringLiteral("PresenceServer"));
            writer.writeAttribute(QStringLiteral("sessionid"),
                                  Server() ? Server()->Notifications().SessionID() : QString());
            writer.writeAttribute(QStringLiteral("event"), QStringLiteral("Event.Subscription"));
            writer.writeAttribute(QStringLiteral("process"), QStringLiteral("Close"));
            writer.writeStartElement(QStringLiteral("Users"));
        }
        writer.writeStartElement(QStringLiteral("URI"));
        writer.writeAttribute(QStringLiteral("driver"), driver->Name());
        writer.writeAttribute(QStringLiteral("address"), address);
        writer.writeEndElement();
    }
    // Nothing to close at the server; the local bookkeeping above is already done.
    if (!started) return;
    writer.writeEndElement();
    writer.writeEndElement();
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.CloseSubscriptions"),
                      QStringLiteral("SendCustomXML(epSubscription,estRequest,") + xml});
    uint32_t transNo = 0;
    // 16 is epSubscription. If the server is not ready the request is not sent and the result is
    // 2; the subscriptions have been removed locally all the same.
    const int32_t result = SendCustomXML(16, xml, transNo);
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.CloseSubscriptions"),
                      QStringLiteral("SendCustomXML - ") + GP_GetReturnCode(result),
                      QStringLiteral("Invoke: %1").arg(transNo)});
}

// Sends the addresses collected by TRemotePresenceDriver::Subscribe as one "Open" request. With
// nothing collected or the server not ready it returns without touching the items, so a later call
// can still send them.
void TPresenceEngine::SendRemoteSubscription() {
    if (!Server() || Server()->GetSubscriptionCount() == 0 || !IsServerReady()) return;
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.SendRemoteSubscription"),
                      QStringLiteral("SendSubscriptionRequest"),
                      QStringLiteral("Requesting:%1").arg(Server()->GetSubscriptionCount())});
    uint32_t transNo = 0;
    const int32_t result = Server()->SendSubscriptionRequest(transNo, QStringLiteral("Open"), false);
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.SendRemoteSubscription"),
                      QStringLiteral("SendSubscriptionRequest - ") + GP_GetReturnCode(result),
                      QStringLiteral("Invoke: %1").arg(transNo)});
}

void TPresenceEngine::UpdateServerLogging() {
    if (TPresenceServer* server = Server()) ApplyServerLogging(*server);
}

// Error lines need normal logging, debug and communication lines full logging on top. An empty
// handler turns a kind off. Called again through UpdateServerLogging, it brings an existing server
// into line with changed switches.
void TPresenceEngine::ApplyServerLogging(TPresenceServer& server) {
    const bool trace = G_LoggingOn.load();
    // Full logging counts only while logging as a whole is on.
    const bool full = trace && G_FullLoggingOn.load();
    const TPresenceDebugEvent toLog = [](TPresenceClientAPI*, const QString& line) {
        GP_WriteTraceLog(line);
    };
    server.OnErrorEvent = trace ? toLog : nullptr;
    server.OnDebugEvent = full ? toLog : nullptr;
    server.SetOnCommsDebugEvent(full ? toLog : nullptr);
}

// The status update thread asks for these, but the client's socket lives on the main thread.
void TPresenceEngine::ConnectServer() {
    // Cleared before the connect and not after: an attempt that fails at once calls Reconnect,
    // whose QueueConnect would otherwise find the flag still set and drop the retry.
    FConnectQueued.store(false);
    if (Server())
        platform::Synchronize([this] { Server()->Connect(FServerAddress.Host, FServerAddress.Port); });
}

void TPresenceEngine::DisconnectServer() {
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.DisconnectServer"),
                      QStringLiteral("ValidPresenceServer:") + YesNoOf(Server() != nullptr)});
    if (!Server() || !Server()->Connected()) return;
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.DisconnectServer"), QStringLiteral("Disconnect")});
    int32_t result = 1;
    // Synchronize returns once the main thread has run the call, so result can be captured by
    // reference and read afterwards.
    platform::Synchronize([&] { result = Server()->Disconnect(); });
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.DisconnectServer"), GP_GetReturnCode(result)});
}

void TPresenceEngine::FreeServer() {
    // Declared outside the locked block, so the server is destroyed only after the lock is
    // released. Threads waiting for the lock then find a null pointer and need not sit out the
    // destructor.
    std::unique_ptr<TPresenceServer> gone;
    {
        std::lock_guard guard(FServerLock);
        FServer.store(nullptr);
        gone = std::move(FServerOwner);
    }
}

void TPresenceEngine::DisconnectSkype() {
    if (!FSkypeThread) return;
    GP_PresenceTrace({QStringLiteral("TPresenceEngine.DisconnectSkype"),
                      QStringLiteral("FSkypeEngineThread: terminate/destroy")});
    // Interruption is only a request, so the thread has to be waited for: a QThread must not be
    // destroyed while it runs. The caller blocks until then.
    FSkypeThread->requestInterruption();
    FSkypeThread->wait();
    FSkypeThread.reset();
    GP_PresenceTrace(
        {QStringLiteral("TPresenceEngine.DisconnectSkype"), QStringLiteral("FSkypeEngineThread destroyed")});
}

// No calendar thread is ever started: the calendar source counts as disabled.
void TPresenceEngine::DisconnectCalendar() {}

// Returns 0 without a connected server and then leaves the count alone, so time spent offline does
// not look like unanswered keep-alives. The lock keeps the server from being freed during the
// request.
int32_t TPresenceEngine::DoServerKeepAlive() {
    std::lock_guard guard(FServerLock);
    if (!Server() || !Server()->Connected()) return 0;
    // Counted before sending, so that a quick reply cannot reset the count first and leave this
    // request standing as unanswered.
    GP_PresenceKeepAliveCount().fetch_add(1);
    GP_PresenceDetail(
        {QStringLiteral("TPresenceEngine.DoServerKeepAlive"), QStringLiteral("KeepAliveRequest")});
    uint32_t transNo = 0;
    const int32_t result = Server()->KeepAliveRequest(transNo);
    GP_PresenceDetail({QStringLiteral("TPresenceEngine.DoServerKeepAlive"),
                       QStringLiteral("KeepAliveRequest - ") + GP_GetReturnCode(result),
                       QStringLiteral("Invoke: %1").arg(transNo)});
    return result;
}

void TPresenceEngine::KeepAliveAnswered() {
    GP_PresenceKeepAliveCount().store(0);
}

// The lock is held only briefly, since ConnectionLost just posts the work to the main thread.
void TPresenceEngine::ServerConnectionLost() {
    std::lock_guard guard(FServerLock);
    if (Server()) Server()->ConnectionLost();
}

// Returns 2 without sending when the server is not ready, and transNo then keeps the caller's
// value. The sub-type 1 is estRequest.
int32_t TPresenceEngine::SendCustomXML(uint16_t eventType, const QString& xml, uint32_t& transNo) {
    if (!IsServerReady()) return 2;
    return Server()->SendXMLRequest(transNo, eventType, 1, xml, false);
}

void TPresenceEngine::OnRemoteServerConnected() {
    // fetch_add returns the number before the increase, so 1 is added to trace the new one. The
    // higher number marks the subscriptions stamped earlier as belonging to a previous connection.
    GP_PresenceTrace({QStringLiteral("Remote Connection Trans:%1").arg(FRemoteConnection.fetch_add(1) + 1)});
}
void TPresenceEngine::OnSkypeConnected() {
    GP_PresenceTrace({QStringLiteral("Skype Connection Trans:%1").arg(FSkypeConnection.fetch_add(1) + 1)});
}
void TPresenceEngine::OnCalendarConnected() {
    GP_PresenceTrace(
        {QStringLiteral("Calendar Connection Trans:%1").arg(FCalendarConnection.fetch_add(1) + 1)});
}

bool TPresenceEngine::IsServerReady() {
    return Server() && Server()->IsReady();
}

// An existing thread is not enough; it must have reached its initialised state.
bool TPresenceEngine::IsSkypeConnected() const {
    return FSkypeThread && FSkypeThread->GetState() == TSkypeLocalThread::eiInitialised;
}

// The remote types share one number because they share one server link. A type without a
// connection of its own gives 0.
int32_t TPresenceEngine::ConnectionNumber(TDriverType type) {
    if (IsRemoteType(type)) return FRemoteConnection.load();
    if (type == dtCalendar) return FCalendarConnection.load();
    if (type == dtSkype) return FSkypeConnection.load();
    return 0;
}

// AddDriver and the server's notification handlers already hold the drivers lock when they come
// here, so it has to be one that the same thread can take again. The pointer stays good only while
// the driver is in the list.
TPresenceDriver* TPresenceEngine::FindDriverByName(TDriverType type, const QString& name) const {
    std::lock_guard guard(FDriversLock);
    for (const auto& driver : FDrivers[type])
        if (driver->Name() == name) return driver.get();
    return nullptr;
}

// Notifications carry a name but no type, so the remote types are searched in this order and the
// first match wins. A name used under two remote types would reach only the first.
TPresenceDriver* TPresenceEngine::GetRemoteDriverByName(const QString& name) const {
    for (TDriverType type : {dtXMPPonSite, dtHalcot, dtUCMA})
        if (TPresenceDriver* driver = FindDriverByName(type, name)) return driver;
    return nullptr;
}

bool TPresenceEngine::HasValidDriver(TDriverType type) const {
    std::lock_guard guard(FDriversLock);
    return std::any_of(FDrivers[type].begin(), FDrivers[type].end(),
                       [](const auto& d) { return d->IsValid(); });
}

bool TPresenceEngine::IsAnyDriverActive() const {
    std::lock_guard guard(FDriversLock);
    for (TDriverType type : {dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA})
        for (const auto& driver : FDrivers[type])
            if (driver->IsActive()) return true;
    return false;
}

// Each type is one bit of the set. A driver that was active loses its subscriptions with any other
// status, so this call also empties them for the whole set.
void TPresenceEngine::SetDriversStatus(TDriverTypes types, TServiceStatus status) {
    std::lock_guard guard(FDriversLock);
    for (TDriverType type : kDriverTypes)
        if (types & DriverTypeBit(type))
            for (const auto& driver : FDrivers[type])
                driver->SetDriverStatus(status);
}

void TPresenceEngine::ClearDrivers() {
    std::lock_guard guard(FDriversLock);
    // The server remembers the last driver it used; that pointer must go before the object it
    // points to.
    if (Server()) Server()->ForgetLastDriver();
    for (auto& list : FDrivers)
        while (!list.empty())
            list.pop_back();
}

void TPresenceEngine::LocalSourceConnected(TDriverType type) {
    if (type == dtSkype) OnSkypeConnected();
    if (type == dtCalendar) OnCalendarConnected();
}

// Losing the local connection sets the drivers to unknown, which also drops their subscriptions;
// the statuses have to subscribe again once the source is back.
void TPresenceEngine::SetLocalDriversActive(TDriverType type, bool active) {
    SetDriversStatus(DriverTypeBit(type), active ? ssActive : ssUnknown);
}
