/*
 * Runs the console's session with the CTI server: it connects and reconnects, files what the
 * server says about drivers and services, and answers look-ups for lamps. Events enter at
 * CTIServerEvent. A connection can lead to a registration, an active session to a request for
 * driver details, and the answers fill FDrivers, which FindSubscription and the monitoring checks
 * read. A lost link or an inactive session empties that list again. The link's lock guards the
 * shared XML document and the subscriptions, FDriversLock the driver list and its look-up cache;
 * where both are needed, the link's lock is taken first.
 */
#include "cti/CTIServer.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MsgBoxKinds.h"
#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "presence/XMLEngineU.h"
#include "session/calls/ForwardDevice.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QMetaObject>
#include <QObject>

#include <pugixml.hpp>

#include <algorithm>
#include <array>

namespace {

constexpr int32_t kDriverDetailsRetryMs = 10000;
// However the setting reads, a peer that accepts and drops at once is not redialled faster than this.
constexpr int32_t kMinimumReconnectDelayMs = 1000;

// Matches FSystemServices index for index: the constructor and ProcessEventSystemStatus use an
// index of that array here, so a change to one list needs the same change to the other.
const char* const kSystemServiceTypes[] = {"MBUS", "CTIServer", "Database", "Network"};

// A CTI server offers a driver per telephone system it watches: a few. Names beyond this many are not
// kept, so that a server naming ever new services does not grow the list every look-up walks.
constexpr size_t kMaxDrivers = 32;

// The element and each following sibling of the same name (case ignored), up to the first other one.
template <class F> void ForEachSameNamed(pugi::xml_node first, F&& visit) {
    // A return inside visit ends that element's turn, not the walk. Driver, driver, Other, Driver
    // gives two visits: the walk stops at Other and the last Driver is not reached. An empty first
    // node gives none.
    const QString name = QString::fromUtf8(first.name());
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (QString::fromUtf8(element.name()).compare(name, Qt::CaseInsensitive) != 0) return;
        visit(element);
    }
}

bool SameText(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

int32_t CodeOf(const QString& text) {
    bool ok = false;
    // Text that is no whole number gives -1, as does an empty one, and -1 falls to the unknown
    // reason in ReasonTextOfCause: " 61 " gives 61, "6a" gives -1.
    const int32_t value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

QString ReasonTextOfCause(int32_t code) {
    switch (code) {
    case 53:
    case 65:
    case 66:
        return strINVALID_CALL;
    case 54:
        return strINVALID_PARAMETER;
    case 61:
        return strTIME_OUT;
    case 63:
        return strINVALID_DESTINATION;
    case 67:
    case 68:
        return strINVALID_STATE;
    case 71:
        return strCT_ERROR;
    case 100:
    case 101:
        return strNUMBER_NOT_FOUND;
    default:
        return strUNKNOWN_REASON;
    }
}

} // namespace

int32_t ICTIServerHost::KeepAliveMaxFailCount() {
    // Without a loaded configuration the limit is 3; CTIKeepAliveRequest closes the link once more
    // requests than the limit are unanswered.
    return Qelcfg ? int32_t(Qelcfg->CTIServerKeepaliveMaxFailCount) : 3;
}

int32_t ICTIServerHost::SubscriptionCloseDelaySeconds() {
    return Qelcfg ? Qelcfg->GetCTIServerSubscriptionCloseDelay() : 0;
}

bool ICTIServerHost::BLFFollowsLineState() {
    return G_DBUserPreferences && G_DBUserPreferences->DefaultBLFToLineState;
}

TCTIServer::TCTIServer(ICTIServerHost& host, bool checksumOn, TCloseWalks walks)
    : TICDCTIPlugin(checksumOn), FHost(host), FXMLEngine(std::make_unique<TXMLEngine>()),
      FMainContext(std::make_unique<QObject>()),
      FCloseThread(std::make_unique<TCloseSubscriptionThread>(*this)) {
    for (size_t i = 0; i < FSystemServices.size(); ++i)
        FSystemServices[i].ServiceName = QLatin1String(kSystemServiceTypes[i]);
    FXMLEngine->OnError = [this](TXMLEngine*, const QString& text) {
        Debug(QStringLiteral("\"TCTIServer.OnXMLEngineError\",") + text);
    };
    OnCTIEvent = [this](TICDCTIPlugin*, TCTIEvent event, const QString& xml) { CTIServerEvent(event, xml); };
    // Zero marks a free slot, which is why a reply with invoke number 0 is not matched against the
    // slots.
    for (auto& slot : FPending)
        slot.store(0);
    GP_RegisterService<ICTILink>(this);
    GP_RegisterService<IPreferenceCTI>(this);
    // Started last, because the thread has a reference to this object and the slots, handler and
    // services should be in place before it runs.
    if (walks == cwOwnThread) FCloseThread->Start();
}

TCTIServer::~TCTIServer() {
    // The thread holds a reference to this object, so it goes first, while the members it might
    // use still exist. The event handler is taken away before the drivers are cleared, so that an
    // event raised from then on doesn't reach CTIServerEvent.
    FCloseThread.reset();
    GP_UnregisterService<ICTILink>(this);
    GP_UnregisterService<IPreferenceCTI>(this);
    OnCTIEvent = nullptr;
    ClearDriverList();
}

void TCTIServer::Trace(std::initializer_list<QString> fields) {
    if (OnDebugEvent) Debug(Fields(fields));
}

void TCTIServer::Lock() {
    if (FLock.try_lock()) return;
    // Counted, so that a second waiter is still seen once the first got the lock.
    ++FLockWaiters;
    FLock.lock();
    --FLockWaiters;
}

void TCTIServer::Unlock() {
    FLock.unlock();
}

// ---------------------------------------------------------------------------------------------- session

void TCTIServer::Connect() {
    GP_CatchLogContinue("TCTIServer.Connect", [&] {
        // Cleared first, so that this attempt can queue the next one if it fails; QueueReconnect
        // does nothing while the flag is set.
        FReconnectQueued.store(false);
        // The latch is set from a started ICDConnect until a connection event reports something
        // other than connected, so a second call in between doesn't dial again.
        if (FConnectLatch.load()) return;
        const QString host = FHost.CTIServerHost().trimmed();
        const int32_t port = FHost.CTIServerPort();
        if (host.isEmpty()) {
            Trace({QStringLiteral("TCTIServer.Connect"), QStringLiteral("No Server Specified")});
            return;
        }
        if (Connected()) {
            Trace({QStringLiteral("TCTIServer.Connect"), QStringLiteral("Already Connected")});
            return;
        }
        // While the back-off still has time to run, the attempt is handed to it and nothing is
        // dialled. Connect can be called repeatedly during the wait, so the trace line needs a log
        // slot and shows how many were held back.
        if (const uint64_t wait = FBackoff.Wait(); wait > 0) {
            uint32_t heldBack = 0;
            if (FBackoff.TakeLogSlot(heldBack))
                Trace({QStringLiteral("TCTIServer.Connect"), QStringLiteral("Reconnect in %1 ms").arg(wait),
                       QStringLiteral("Losses:%1").arg(FBackoff.Losses()),
                       QStringLiteral("Suppressed:%1").arg(heldBack)});
            // Kept until the wait is over; a later Connect replaces it.
            FBackoff.Attempt([this] { Connect(); });
            return;
        }
        FBackoff.Cancel();
        const bool isAddress = GP_IsIPAddress(host);
        Trace({QStringLiteral("TCTIServer.Connect"),
               QStringLiteral("ICDConnect(%1,%2,%3)")
                   .arg(isAddress ? QStringLiteral("IPCT_ADDRESS") : QStringLiteral("IPCT_NAME"), host)
                   .arg(port)});
        // A port outside 1 to 65535 counts as a failed attempt and leads to QueueReconnect, like a
        // refusal by ICDConnect. Without the test the cast would turn 70000 into 4464 and dial the
        // wrong port.
        const int32_t result = port > 0 && port <= 0xFFFF
                                   ? ICDConnect(isAddress ? IPCT_ADDRESS : IPCT_NAME, host, uint16_t(port))
                                   : 1;
        Trace({QStringLiteral("TCTIServer.Connect"),
               QStringLiteral("ICDConnect - ") + QString::number(result)});
        FConnectLatch.store(result == 0);
        if (result != 0) QueueReconnect();
    });
}

void TCTIServer::QueueReconnect() {
    // The exchange tests and sets in one step, so two threads reporting a failure together queue
    // one event. The next Connect or a successful connection clears the flag.
    if (FReconnectQueued.exchange(true)) return;
    // The longest of the three wins: a setting of 500 with no back-off gives 1000 ms, a setting of
    // 5000 with 8000 ms of back-off left gives 8000.
    const int64_t delay = std::max<int64_t>(
        {FHost.RetryConnectionDelayMs(), kMinimumReconnectDelayMs, int64_t(FBackoff.Wait())});
    FHost.AddOfflineEvent(retCTIServerConnect, int32_t(delay));
}

void TCTIServer::CloseDeadLink(const QString& why) {
    GP_CatchLogContinue("TCTIServer.CloseDeadLink", [&] {
        if (!Connected()) return;
        Error(Fields({QStringLiteral("TCTIServer.CloseDeadLink"), why, QStringLiteral("Reconnecting")}));
        // Set around the disconnect, so that ProcessEventConnection treats a disconnected event
        // raised inside this call as a lost link, clears the drivers and reconnects. Without it
        // the event would count as a close on request and the link would stay down.
        FClosingDead = true;
        ICDDisconnect();
        FClosingDead = false;
    });
}

void TCTIServer::IntegrityFailure() {
    CloseDeadLink(QStringLiteral("A received message failed its checksum"));
}

void TCTIServer::AccountDelivered() {
    GP_CatchLogContinue("TCTIServer.AccountDelivered", [&] {
        // Covers a link that came up while on-demand BLF was not yet enabled:
        // ProcessEventConnection then skipped the registration, and it is made up for here. An
        // active session is left alone.
        if (!Connected() || SessionState() == cssActive || !FHost.OnDemandBLFEnabled()) return;
        Trace({QStringLiteral("TCTIServer.AccountDelivered"), QStringLiteral("OpenRegistration")});
        OpenRegistration();
    });
}

void TCTIServer::CTIServerEvent(TCTIEvent event, const QString& xml) {
    GP_CatchLogContinue("TCTIServer.CTIServerEvent", [&] {
        switch (event) {
        case ctiConnection:
            ProcessEventConnection();
            break;
        case ctiConfirmation:
            ProcessEventConfirmation();
            break;
        case ctiFailure:
            ProcessEventFailure(xml);
            break;
        case ctiKeepAliveReply:
            // Besides restarting the count, the zero tells a close already queued by
            // CTIKeepAliveRequest that an answer has come.
            FUnansweredKeepAlives.store(0);
            FBackoff.LinkWorking();
            FHost.KeepAliveAnswered();
            break;
        case ctiSystemStatus:
            ProcessEventSystemStatus(xml);
            break;
        case ctiSession:
            ProcessEventSession(xml);
            break;
        case ctiSystemService:
            ProcessEventSystemService(xml);
            break;
        default:
            RouteNotification(event, xml);
            break;
        }
    });
    // The shared document is reloaded for every message; once it is handled, no node of it is held.
    Lock();
    FXMLEngine->ReleaseDetached();
    Unlock();
}

bool TCTIServer::Requested(const QString& tag) const {
    // Tags are looked up in lower case, so one filed in any other case would not be found.
    return FRequestedTags.count(tag.toLower()) > 0;
}

size_t TCTIServer::DocumentNodeCount() {
    Lock();
    const size_t count = FXMLEngine->NodeCount();
    Unlock();
    return count;
}

void TCTIServer::ProcessEventConnection() {
    int32_t reason = ReasonCode();
    Trace({QStringLiteral("TCTIServer.ProcessEventConnection"),
           QStringLiteral("ReasonCode:") + CTIReasonCodeName(reason)});
    // The console closed a dead link: for what follows, the link was lost.
    if (reason == ICDCS_DISCONNECTED && FClosingDead) reason = ICDCS_CONNECTIONLOST;
    // Gets the reason as changed above, so a dead link closed by the console counts as a loss in
    // the back-off and not as a deliberate close.
    NoteConnectionState(reason);
    // Any other outcome opens the latch, without which the next Connect would return at once.
    FConnectLatch.store(reason == ICDCS_CONNECTED);
    if (reason != ICDCS_CONNECTED) FSessionState.store(cssUnknown);
    switch (reason) {
    case ICDCS_CONNECTED:
        FReconnectQueued.store(false);
        if (FHost.OnDemandBLFEnabled()) OpenRegistration();
        break;
    case ICDCS_CONNECTIONFAIL:
    case ICDCS_CONNECTIONLOST:
        ClearDriverList();
        QueueReconnect();
        break;
    default:
        break; // closed on request, or a failed close: the link stays down
    }
}

void TCTIServer::NoteConnectionState(int32_t reason) {
    // Answers owed by the old link must not count against the new one.
    FUnansweredKeepAlives.store(0);
    switch (reason) {
    case ICDCS_CONNECTED:
        FBackoff.LinkUp();
        break;
    case ICDCS_CONNECTIONLOST:
        FBackoff.SetFirstDelay(FHost.RetryConnectionDelayMs());
        FBackoff.LinkDown();
        break;
    case ICDCS_DISCONNECTED:
        FBackoff.LinkClosed();
        break;
    default:
        break; // a refused connection counts nothing
    }
}

int32_t TCTIServer::CTIKeepAliveRequest(int32_t& transaction) {
    uint32_t number = 0;
    const bool wasConnected = Connected();
    // Counted as the session's keep-alive check counts: before the send, cleared by the answer.
    const int32_t unanswered = wasConnected ? ++FUnansweredKeepAlives : 0;
    const int32_t result = KeepAliveRequest(number);
    transaction = int32_t(number);
    const int32_t limit = FHost.KeepAliveMaxFailCount();
    if (wasConnected && (result != 0 || unanswered > limit)) {
        const QString why = result != 0 ? QStringLiteral("The keep-alive could not be sent")
                                        : QStringLiteral("No answer to %1 keep-alives").arg(unanswered);
        // Called from the runtime event thread; the socket is the main thread's. An answer that arrives
        // meanwhile keeps the link.
        QMetaObject::invokeMethod(
            FMainContext.get(),
            [this, why, sent = result == 0] {
                // Decided when the queued call runs, on the thread FMainContext belongs to. A
                // request that could not be sent closes the link whatever the counter says, as no
                // answer to it can come. Qt drops the call if FMainContext is gone by then, so it
                // doesn't run on a destroyed server.
                if (sent && FUnansweredKeepAlives.load() == 0) return;
                CloseDeadLink(why);
            },
            Qt::QueuedConnection);
    }
    return result;
}

// ------------------------------------------------------------------------------------- replies by slot

void TCTIServer::ProcessEventConfirmation() {
    const uint32_t invoke = InvokeID();
    Trace({QStringLiteral("TCTIServer.ProcessEventConfirmation"),
           QStringLiteral("Invoke:") + QString::number(invoke)});
    if (invoke == 0) return;
    // The exchange finds the request's slot and frees it in one step, so a reply is matched at
    // most once even if another thread is using the slots.
    for (size_t i = 0; i < FPending.size(); ++i) {
        // Set anew for each slot, because a failed exchange overwrites it with what the slot
        // holds.
        uint32_t expected = invoke;
        if (!FPending[i].compare_exchange_strong(expected, 0)) continue;
        if (i == cpsGroupPickup) FHost.SetPickupConfirmed(true);
        return;
    }
}

void TCTIServer::ProcessEventFailure(const QString& xml) {
    const uint32_t invoke = InvokeID();
    QString causeCode, causeDesc, errorText, platformError;
    Lock();
    // An exception is caught so that the Unlock below is reached; the texts read before it are
    // still used, and a missing cause ends as the unknown reason.
    try {
        if (TXMLNode* root = LoadNotification(QStringLiteral("TCTIServer.EventFailureReasonFromXML"), xml)) {
            TXMLNode* child = nullptr;
            FXMLEngine->GetChildNodeText(root, QStringLiteral("Cause"), causeDesc, child);
            FXMLEngine->GetAttributeText(child, QStringLiteral("code"), causeCode);
            FXMLEngine->GetChildNodeText(root, QStringLiteral("Error"), errorText, child);
            FXMLEngine->GetChildNodeText(root, QStringLiteral("PlatformError"), platformError, child);
        }
    } catch (...) {
        Trace({QStringLiteral("TCTIServer.EventFailureReasonFromXML"), CaughtExceptionMessage(),
               QStringLiteral("XML:") + xml});
    }
    Unlock();
    Trace({QStringLiteral("TCTIServer.ProcessEventFailure"),
           QStringLiteral("Invoke:") + QString::number(invoke), QStringLiteral("Cause:") + causeCode,
           QStringLiteral("CauseDesc:") + causeDesc, QStringLiteral("Error:") + errorText,
           QStringLiteral("PlatformError:") + platformError});
    const QString reason = ReasonTextOfCause(CodeOf(causeCode));
    if (invoke == 0) return;
    int slot = -1;
    // The search ends at the first match and leaves slot at -1 when the failed request is in none
    // of them; the failure is then traced but not shown.
    for (size_t i = 0; i < FPending.size() && slot < 0; ++i) {
        uint32_t expected = invoke;
        if (FPending[i].compare_exchange_strong(expected, 0)) slot = int(i);
    }
    QString message;
    switch (slot) {
    case cpsDriverDetails:
        FHost.AddOfflineEvent(retCTIServerDriverDetailsRetry, kDriverDetailsRetryMs);
        break;
    case cpsDNDDevice:
    case cpsDNDResource:
        message = strSET_DND_FAILURE;
        FHost.FeatureRequestFailed();
        break;
    case cpsCallForward:
        message = strSET_CALL_FWD_FAILURE;
        FHost.FeatureRequestFailed();
        break;
    case cpsGroupPickup:
        FHost.SetPickupConfirmed(false);
        message = strUNABLE_TO_GROUPPICKUP_CALL;
        break;
    default:
        break;
    }
    if (message.isEmpty()) return;
    if (!reason.isEmpty()) message += strDUE_TO_REASON + reason;
    // Shown with the link's lock released above, so an open message box doesn't hold up threads
    // that want it.
    GP_DisplayMsgBox(message, mboOK, mbkPlain, QString());
}

// ----------------------------------------------------------------------------------------- notifications

TXMLNode* TCTIServer::LoadNotification(const QString& routine, const QString& xml) {
    // The node belongs to the shared document and lasts until the next load, so the caller holds
    // the link's lock from here until it has finished with the node.
    return LoadNotificationRoot(routine, xml) ? FXMLEngine->DocumentElement() : nullptr;
}

pugi::xml_node TCTIServer::LoadNotificationRoot(const QString& routine, const QString& xml) {
    try {
        FXMLEngine->LoadFromXML(xml);
        return FXMLEngine->DocumentDOMElement();
    } catch (...) {
        Trace({routine, CaughtExceptionMessage(), QStringLiteral("XML:") + xml});
        return pugi::xml_node();
    }
}

void TCTIServer::ProcessEventSession(const QString& xml) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventSession");
    QString status, cause, code;
    bool found = false;
    Lock();
    try {
        TXMLNode* session = nullptr;
        FXMLEngine->GetChildNode(LoadNotification(routine, xml), QStringLiteral("Session"), session);
        if (session) {
            found = true;
            TXMLNode* child = nullptr;
            FXMLEngine->GetChildNodeText(session, QStringLiteral("Status"), status, child);
            FXMLEngine->GetChildNodeText(session, QStringLiteral("Cause"), cause, child);
            FXMLEngine->GetAttributeText(child, QStringLiteral("code"), code);
        }
    } catch (...) {
        Trace({routine, CaughtExceptionMessage(), QStringLiteral("XML:") + xml});
    }
    Unlock();
    if (!found) {
        Trace({routine, QStringLiteral("Invalid XML - Session node not found")});
        return;
    }
    Trace({routine, QStringLiteral("Status:") + status, QStringLiteral("Cause:") + cause,
           QStringLiteral("CauseCode:") + code});
    // Case is ignored, and any word but these three gives cssUnknown, which clears the drivers
    // below just as an inactive or suspended session does.
    const TCTISessionState state = SameText(status, "Active")      ? cssActive
                                   : SameText(status, "Inactive")  ? cssInactive
                                   : SameText(status, "Suspended") ? cssSuspended
                                                                   : cssUnknown;
    FSessionState.store(state);
    if (state == cssActive) {
        FBackoff.LinkWorking();
        Lock();
        // Kept if it exists, so that a repeated active status doesn't free an object that
        // GetRRGUnavailableBLF has already given out.
        if (!FRRGUnavailable) FRRGUnavailable = std::make_unique<TOnDemandUnavailableRRGResource>();
        Unlock();
        Trace({routine, QStringLiteral("RequestCTDriverDetails")});
        RequestCTDriverDetails();
    } else {
        ClearDriverList();
    }
}

void TCTIServer::ProcessEventSystemService(const QString& xml) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventSystemService");
    if (xml.isEmpty()) {
        Trace({routine, QStringLiteral("Empty XML")});
        return;
    }
    Lock();
    try {
        TXMLNode* root = LoadNotification(routine, xml);
        QString type;
        TXMLNode* drivers = nullptr;
        TXMLNode* driver = nullptr;
        // In this chain the later branches fetch a value before the comma and test it after, so
        // the first missing part is traced and the rest is skipped.
        if (!root || root->NodeName() != QLatin1String("CTIServer")) {
            Trace({routine, QStringLiteral("CTI Server node not found")});
        } else if (FXMLEngine->GetAttributeText(root, QStringLiteral("type"), type),
                   type != QLatin1String("Driver")) {
            Trace({routine, QStringLiteral("Invalid type:") + type});
        } else if (FXMLEngine->GetChildNode(root, QStringLiteral("Drivers"), drivers), !drivers) {
            Trace({routine, QStringLiteral("Invalid XML - Drivers node not found")});
        } else if (FXMLEngine->GetChildNode(drivers, QStringLiteral("Driver"), driver), !driver) {
            Trace({routine, QStringLiteral("Invalid XML - Driver node not found")});
        } else {
            ForEachSameNamed(driver->DOMNode(), [&](pugi::xml_node element) {
                const QString name = QString::fromUtf8(element.attribute("Name").value());
                const QString number = QString::fromUtf8(element.attribute("Number").value());
                if (name.isEmpty()) {
                    Trace({routine, QStringLiteral("Invalid driver - no name specified")});
                    return;
                }
                TDriverRef info;
                {
                    std::lock_guard guard(FDriversLock);
                    // The list stays sorted by name, so this is both where the driver would be and
                    // where a new one goes in. A name already there keeps its record, with its
                    // services and subscriptions, and gets the new number.
                    auto at =
                        std::lower_bound(FDrivers.begin(), FDrivers.end(), name,
                                         [](const TDriverRef& d, const QString& n) { return d->Name() < n; });
                    if (at != FDrivers.end() && (*at)->Name() == name)
                        info = *at;
                    else if (FDrivers.size() < kMaxDrivers)
                        info = *FDrivers.insert(at, std::make_shared<TCTDriverInfo>(name));
                    if (info) {
                        info->Number = number;
                        // Number 1 makes the driver the default, which GetCTDriverDetails returns
                        // for an empty or unknown name.
                        if (number.trimmed() == QLatin1String("1")) FDefaultDriver = info;
                    }
                }
                if (!info) {
                    Trace({routine, QStringLiteral("Driver limit reached:") + name});
                    return;
                }
                Trace({routine, QStringLiteral("DriverInfo"), QStringLiteral("Name:") + name,
                       QStringLiteral("Number:") + number});
                const pugi::xml_node monitor = element.child("Monitor");
                // Without a Monitor node the flags keep their earlier values, which for a new
                // driver are off.
                if (!monitor) {
                    Trace({routine, QStringLiteral("Monitor node not found")});
                    return;
                }
                const auto readFlags = [&](const char* kind, std::array<std::atomic<bool>, 3>& flags) {
                    const pugi::xml_node node = monitor.child(kind);
                    if (!node) {
                        Trace({routine, QLatin1String(kind) + QStringLiteral(" node not found")});
                        return false;
                    }
                    // The order matches TMonitorLevel, so the index is the level. The exact text
                    // Yes sets a flag; a missing element reads as empty text and clears it.
                    static const char* const kLevels[] = {"Control", "Monitor", "Status"};
                    for (int level = 0; level < 3; ++level)
                        flags[level].store(QString::fromUtf8(node.child(kLevels[level]).text().get()) ==
                                           QLatin1String("Yes"));
                    const auto yesNo = [&](int level) {
                        return flags[level].load() ? QStringLiteral("Yes") : QStringLiteral("No");
                    };
                    Trace({routine, QStringLiteral("DriverInfo"),
                           QLatin1String(kind) + QStringLiteral("Monitoring"),
                           QStringLiteral("Status:") + yesNo(2), QStringLiteral("Monitor:") + yesNo(1),
                           QStringLiteral("Control:") + yesNo(0)});
                    return true;
                };
                if (readFlags("Resource", info->ResourceMonitoring))
                    readFlags("Device", info->DeviceMonitoring);
            });
        }
    } catch (...) {
        Trace({routine, CaughtExceptionMessage(), QStringLiteral("XML:") + xml});
    }
    Unlock();
}

void TCTIServer::ProcessEventSystemStatus(const QString& xml) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventSystemStatus");
    std::vector<QString> stopped;
    Lock();
    try {
        TXMLNode* service = nullptr;
        FXMLEngine->GetChildNode(LoadNotification(routine, xml), QStringLiteral("Service"), service);
        if (!service) {
            Trace({routine, QStringLiteral("Invalid XML - Service node not found")});
        } else {
            ForEachSameNamed(service->DOMNode(), [&](pugi::xml_node element) {
                const QString type = QString::fromUtf8(element.attribute("type").value());
                const QString name = QString::fromUtf8(element.attribute("name").value());
                const QString status = QString::fromUtf8(element.child("Status").text().get());
                const pugi::xml_node causeNode = element.child("Cause");
                TCustomServiceStatus* target = nullptr;
                TDriverRef driver;
                if (SameText(type, "CTLink") || SameText(type, "DRM")) {
                    driver = GetCTDriverDetails(name);
                    if (!driver) {
                        // A status can arrive before the driver's details. The record is then
                        // created here with its name alone, and ProcessEventSystemService later
                        // finds it under the same name and adds number and flags.
                        std::lock_guard guard(FDriversLock);
                        if (FDrivers.size() < kMaxDrivers) {
                            driver = std::make_shared<TCTDriverInfo>(name);
                            auto at = std::lower_bound(
                                FDrivers.begin(), FDrivers.end(), name,
                                [](const TDriverRef& d, const QString& n) { return d->Name() < n; });
                            FDrivers.insert(at, driver);
                        }
                    }
                    if (!driver) {
                        Trace({routine, QStringLiteral("Driver limit reached:") + name});
                        return;
                    }
                    target = SameText(type, "CTLink") ? &driver->CTLink : &driver->DRM;
                } else {
                    for (size_t i = 0; i < FSystemServices.size(); ++i)
                        if (SameText(type, kSystemServiceTypes[i])) target = &FSystemServices[i];
                }
                if (!target) {
                    Trace({routine, QStringLiteral("System service ignored:") + type});
                    return;
                }
                target->ServiceName = name;
                const bool changed = target->SetStatus(status);
                Trace({routine, QStringLiteral("ServiceType:") + type, QStringLiteral("ServiceName:") + name,
                       QStringLiteral("Status:") + status,
                       QStringLiteral("Cause:") + QString::fromUtf8(causeNode.attribute("code").value()),
                       QStringLiteral("Description:") + QString::fromUtf8(causeNode.text().get())});
                // Applies to driver services, and only when the code moved. Active to Stopped, 1
                // to 4, frees the placeholder and puts the name on the list; a repeated Stopped
                // does nothing. A first status of Initialize counts as well, since it moves the
                // code from 0 to 2.
                if (driver && changed) {
                    driver->ServiceChanged(target->Code());
                    if (target->Code() != sscActive) stopped.push_back(name);
                }
            });
        }
        // Sent once the walk is over: a request rebuilds the document the walk reads.
        for (const QString& name : stopped)
            CloseAllOfStoppedService(name);
    } catch (...) {
        Trace({routine, CaughtExceptionMessage(), QStringLiteral("XML:") + xml});
    }
    Unlock();
}

void TCTIServer::CloseAllOfStoppedService(const QString& serviceName) {
    // The service went down: the server is asked to drop every resource subscription of the driver.
    TDeviceSubscription control;
    control.Driver = serviceName;
    control.Level = QStringLiteral("Control");
    // Copied after the driver's name is set, so the two entries differ in the level alone.
    TDeviceSubscription status = control;
    status.Level = QStringLiteral("Status");
    uint32_t transNo = 0;
    ResourceSubscriptionRequest(transNo, QStringLiteral("CloseAll"), {control, status});
}

// ----------------------------------------------------------------------------------------------- drivers

void TCTIServer::ClearDriverList() {
    Lock();
    std::vector<TDriverRef> drivers;
    {
        std::lock_guard guard(FDriversLock);
        // Emptied in one step, so a look-up from another thread sees either the full list or none.
        // Default and cache go with it, as a cached reference would keep handing out a driver that
        // is no longer listed.
        drivers.swap(FDrivers);
        FDefaultDriver.reset();
        FCachedDriver.reset();
        FCachedName.clear();
    }
    // The lamps go here, on the main thread and under the lock; readers that still hold a driver keep
    // only its empty shell until they let go.
    for (const TDriverRef& driver : drivers)
        driver->ClearSubscriptionList();
    FRRGUnavailable.reset();
    Unlock();
    // Gives up the references held here after the unlock, so a driver destroyed by this doesn't
    // hold up the lock.
    drivers.clear();
}

TCustomBLFResource* TCTIServer::FindSubscription(const QString& driverName, const QString& tag,
                                                 const QString& ddid, const QString& dn) {
    if (tag.isEmpty() || !Connected()) return nullptr;
    Lock();
    TCustomBLFResource* found = nullptr;
    try {
        // An unknown name gives the default driver, so this is empty only when nothing matches and
        // no default is set. The available drivers are then searched in name order and the first
        // hit counts; otherwise the resolved driver alone is searched.
        const TDriverRef resolved = GetCTDriverDetails(driverName);
        const std::vector<TDriverRef> drivers = Drivers();
        if (!resolved) {
            for (const TDriverRef& driver : drivers)
                if (IsAvailable(*driver) && (found = driver->FindSubscription(tag, ddid, dn))) break;
        } else if (IsAvailable(*resolved)) {
            found = resolved->FindSubscription(tag, ddid, dn);
        }
        // With no hit, the placeholder of the resolved driver, or else of the last one in the
        // list, is returned. An unavailable driver gives none, so the result can be nullptr.
        const TDriverRef fallback = resolved ? resolved : drivers.empty() ? nullptr : drivers.back();
        if (!found && fallback && IsAvailable(*fallback)) found = fallback->UnknownPlaceholder();
    } catch (...) {
        GP_LogException(QStringLiteral("\"TCTIServer.FindSubscription\",\"") + CaughtExceptionMessage() +
                        "\"");
        found = nullptr;
    }
    Unlock();
    return found;
}

TOnDemandUnavailableRRGResource* TCTIServer::GetRRGUnavailableBLF() {
    Lock();
    // The state is tested too, because ProcessEventSession changes it before ClearDriverList frees
    // the object.
    TOnDemandUnavailableRRGResource* placeholder =
        SessionState() == cssActive ? FRRGUnavailable.get() : nullptr;
    Unlock();
    return placeholder;
}

TCTIServer::TDriverRef TCTIServer::GetCTDriverDetails(const QString& name) {
    try {
        std::lock_guard guard(FDriversLock);
        if (name.isEmpty()) return FDefaultDriver;
        // Holds the last name asked for and its result, so asking again for the same name needs no
        // walk.
        if (FCachedDriver && name.compare(FCachedName, Qt::CaseInsensitive) == 0) return FCachedDriver;
        // Starts from the default, so an unknown name gives that driver if there is one, and the
        // result is cached under the name asked for. The walk goes name by name because the list
        // is sorted by exact case while a match ignores case.
        TDriverRef found = FDefaultDriver;
        for (const TDriverRef& driver : FDrivers)
            if (driver->Name().compare(name, Qt::CaseInsensitive) == 0) {
                found = driver;
                break;
            }
        if (found) {
            FCachedName = name;
            FCachedDriver = found;
        } else {
            FCachedName.clear();
            FCachedDriver.reset();
        }
        return found;
    } catch (...) {
        GP_LogException(QStringLiteral("\"TCTIServer.GetCTDriverDetails\",\"") + CaughtExceptionMessage() +
                        "\"");
        // The guard in the try block was released when the exception left it, so locking again
        // here doesn't wait on itself.
        std::lock_guard guard(FDriversLock);
        return FDefaultDriver;
    }
}

std::vector<TCTIServer::TDriverRef> TCTIServer::Drivers() const {
    // Gives out a copy, so the caller walks it without FDriversLock; its references keep the
    // records alive even if ClearDriverList runs meanwhile.
    std::lock_guard guard(FDriversLock);
    return FDrivers;
}

void TCTIServer::RefreshCFwdDevices() {
    if (!Connected()) return;
    const QString routine = QStringLiteral("TCTIServer.RefreshCFwdDevices");
    Lock();
    // Unlocks on each way out, an exception included, since this method has no catch of its own.
    struct TUnlock {
        TCTIServer* Server;
        ~TUnlock() { Server->Unlock(); }
    } unlock{this};
    Trace({routine, QStringLiteral("Started")});
    for (const TDriverRef& driver : Drivers()) {
        if (!IsAvailable(*driver)) continue;
        Trace({routine, QStringLiteral("Driver:") + driver->Name()});
        for (const auto& [tag, object] : driver->Subscriptions.ByTag()) {
            std::array<QString, 3> destinations;
            bool any = false;
            // The three destinations are read before the writes below change them. A kind without
            // a forward device leaves its text empty and is skipped there.
            for (int32_t kind = 0; kind < 3; ++kind) {
                if (TForwardDevice* forward = object->ForwardDevice(kind))
                    destinations[size_t(kind)] = forward->Destination();
                any = any || !destinations[size_t(kind)].isEmpty();
            }
            if (!any) continue;
            Trace({routine, QStringLiteral("Refreshing Subscription:") + object->ContactName()});
            for (int32_t kind = 0; kind < 3; ++kind) {
                const QString& destination = destinations[size_t(kind)];
                if (destination.isEmpty()) continue;
                // Passes through empty, so that the second call brings a different value and not a
                // repeat of the same one.
                object->SetForwardDestination(kind, QString());
                object->SetForwardDestination(kind, destination);
            }
        }
    }
    Trace({routine, QStringLiteral("Completed")});
}

bool TCTIServer::IsAvailable(const TCTDriverInfo& driver) const {
    return SessionState() == cssActive && driver.ServicesActive();
}

bool TCTIServer::AllowMonitorResources(const QString& driverName, int32_t level) {
    const TDriverRef driver = GetCTDriverDetails(driverName);
    // The range test comes before the array is indexed, as -1 would become a huge size_t. Level 0
    // is control, 1 monitor and 2 status. An unknown name is answered for the default driver.
    if (!driver || !IsAvailable(*driver) || level < 0 || level > 2) return false;
    return driver->ResourceMonitoring[size_t(level)].load();
}

bool TCTIServer::AllowMonitorDevices(const QString& driverName, int32_t level) {
    const TDriverRef driver = GetCTDriverDetails(driverName);
    if (!driver || !IsAvailable(*driver) || level < 0 || level > 2) return false;
    // With Yes for Status alone in the driver's Device node, level 2 gives true and levels 0 and 1
    // give false.
    return driver->DeviceMonitoring[size_t(level)].load();
}
