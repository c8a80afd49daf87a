// The XML of every request the link sends, built in the shared document under the link's lock.

#include "core/DelimitedText.h"
#include "core/ExceptionHandling.h"
#include "ct_client/codes/ICDCodes.h"
#include "cti/CTIConstants.h"
#include "cti/CTIServer.h"
#include "presence/XMLEngineU.h"

#include <algorithm>

namespace {

// Delay in milliseconds before the driver details are asked for again after a failed request:
// 10000 is ten seconds. RequestCTDriverDetails hands it to the host along with the retry event.
constexpr int32_t kDriverDetailsRetryDelayMs = 10000;

// Ties the link's lock to a scope, so that the early returns and the exception paths of the
// request methods all release it. Copying is deleted because each copy would unlock once more than
// was locked. Only a reference is kept, so the link must outlive the guard.
class TCTILockGuard {
public:
    explicit TCTILockGuard(TCTIServer& link) : FLink(link) { FLink.Lock(); }
    ~TCTILockGuard() { FLink.Unlock(); }
    TCTILockGuard(const TCTILockGuard&) = delete;
    TCTILockGuard& operator=(const TCTILockGuard&) = delete;

private:
    TCTIServer& FLink;
};

// A RID can arrive as the literal word NULL, and that word must not be sent as if it were an
// identifier. Letter case is ignored but the whole text has to match: "null" gives an empty text,
// while "NULL1" passes unchanged.
QString WithoutNullRID(const QString& rid) {
    return rid.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : rid;
}

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Overwrites a text that held a secret before its memory is given back.
void WipeText(QString& text) {
    // The non-const begin() detaches a QString that shares its buffer, so the overwrite reaches
    // the secret only where this text is the sole owner. The fill must come before clear(), which
    // gives up the buffer.
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

} // namespace

// Starts each request by loading an empty root into the shared document, which drops whatever the
// previous request left there. The caller must hold the link's lock until the text has been taken
// out again. The returned node belongs to FXMLEngine and must not be used after the next
// LoadFromXML. An empty process is accepted, as GetServiceRequest shows.
TXMLNode* TCTIServer::NewRequest(const QString& event, const QString& process) {
    FXMLEngine->LoadFromXML(QStringLiteral("<CTIServer/>"));
    TXMLNode* root = FXMLEngine->DocumentElement();
    FXMLEngine->AddAttribute(root, QStringLiteral("event"), event, QString());
    FXMLEngine->AddAttribute(root, QStringLiteral("process"), process, QString());
    return root;
}

// The text is taken before the reload, since the reload replaces the tree it comes from. With
// secret set, the finished request does not remain in the shared document after the call.
QString TCTIServer::RequestText(bool secret) {
    QString xml = FXMLEngine->DocumentElement()->XML();
    if (secret) FXMLEngine->LoadFromXML(QStringLiteral("<CTIServer/>"));
    return xml;
}

// Common last step of the request methods: traces the attempt, hands the XML to CTIXMLRequest and
// traces the outcome. The caller must hold the lock. A result of 0 means success to
// RequestCTDriverDetails, and the catch blocks of the request methods use 1 for failure.
int32_t TCTIServer::SendRequest(const QString& routine, uint32_t& transNo, uint16_t eventType,
                                const QString& xml, bool traceXML) {
    const QString sending =
        QStringLiteral("SendCTIXMLRequest(") + CTIEventTypeName(eventType) + QLatin1Char(')');
    // Registration passes false because its XML carries the password; the trace then shows only
    // the event type.
    if (traceXML)
        Trace({routine, sending, QStringLiteral("XML:") + xml});
    else
        Trace({routine, sending});
    const int32_t result = CTIXMLRequest(transNo, eventType, estNone, xml);
    // Traced after the call because transNo is still 0 before it; the number is what ties this
    // request to later trace lines.
    Trace({routine, sending + QStringLiteral(" - ") + GP_GetReturnCode(result),
           QStringLiteral("Invoke:") + QString::number(transNo)});
    return result;
}

// ------------------------------------------------------------------------------------------ registration

void TCTIServer::OpenRegistration() {
    // RegistrationRequest returns no result and logs its own exceptions. If it fails before
    // sending, transNo is still 0, and that 0 replaces the number held in the pending slot.
    uint32_t transNo = 0;
    RegistrationRequest(transNo, QStringLiteral("Open"));
    FPending[cpsRegistrationOpen].store(transNo);
}

// Works like OpenRegistration but keeps its number in a slot of its own, so closing does not
// overwrite the number of the open request.
void TCTIServer::CloseRegistration() {
    uint32_t transNo = 0;
    RegistrationRequest(transNo, QStringLiteral("Close"));
    FPending[cpsRegistrationClose].store(transNo);
}

// Builds the registration with user name, password, application and filters, and keeps the
// password's stay in memory short. The order is fixed: take the text, wipe the node, empty the
// document, send, then wipe the text. Exceptions are logged here and not passed on, so a caller
// can judge the outcome only by transNo.
void TCTIServer::RegistrationRequest(uint32_t& transNo, const QString& process) {
    const QString routine = QStringLiteral("TCTIServer.RegistrationRequest");
    transNo = 0;
    Trace({routine, QStringLiteral("Process:") + process});
    TCTILockGuard guard(*this);
    // Declared outside the try block so that the wipe at the end of the method reaches it after a
    // failure too; the outer handler does not rethrow.
    QString xml;
    try {
        TXMLNode* root = NewRequest(QStringLiteral("Registration"), process);
        TXMLNode* child = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("Username"), FHost.CTIUserName(), false, child);
        TXMLNode* passwordNode = nullptr;
        // Without a stored password, or with one made only of blanks, no Password element is
        // added. The trimming serves the test alone: a password with a trailing space is sent with
        // that space.
        if (const ISecureStringPtr password = FHost.CTIPassword()) {
            IPlainStringPtr plain = password->Retrieve();
            // The plain text has to go back to its secure string on both paths. The inner handler
            // releases it and rethrows, so the outer one still logs the failure.
            try {
                // Added empty and then filled, so that no copy of the password is left on the way.
                if (!plain->ToString().trimmed().isEmpty()) {
                    FXMLEngine->AddChildNode(root, QStringLiteral("Password"), QString(), true, passwordNode);
                    if (passwordNode) passwordNode->SetSecretText(plain->ToString());
                }
            } catch (...) {
                password->Release(plain);
                throw;
            }
            password->Release(plain);
        }
        FXMLEngine->AddChildNode(root, QStringLiteral("Application"), kCTIApplicationName, false, child);
        TXMLNode* filters = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("Filters"), QString(), true, filters);
        // The notification choices are sent only when opening. A close carries the Filters element
        // without children.
        if (process == QLatin1String("Open")) {
            FXMLEngine->AddChildNode(filters, QStringLiteral("DeviceNotfy"),
                                     YesNo(FHost.DeviceNotifyEvents()), false, child);
            FXMLEngine->AddChildNode(filters, QStringLiteral("ResourceNotfy"),
                                     YesNo(FHost.ResourceNotifyEvents()), false, child);
        }
        // The password must not stay in the shared document: overwritten there before it is let go.
        xml = FXMLEngine->DocumentElement()->SecretXML();
        // The wipe must come before the reload, because the reload discards the tree this node
        // pointer belongs to. Both come before sending, so that the shared document no longer
        // holds the password while the request is on its way.
        if (passwordNode) passwordNode->WipeText();
        FXMLEngine->LoadFromXML(QStringLiteral("<CTIServer/>"));
        SendRequest(routine, transNo, epRegistration, xml, false);
    } catch (...) {
        // A failure can leave a half-built tree with the password in it, so the document is
        // emptied here as well. A second exception from that reload is swallowed; once its handler
        // ends, the first exception is current again and its message is the one logged.
        try {
            FXMLEngine->LoadFromXML(QStringLiteral("<CTIServer/>"));
        } catch (...) {
        }
        GP_LogException(QStringLiteral("\"") + routine + QStringLiteral("\",\"") + CaughtExceptionMessage() +
                        "\"");
    }
    WipeText(xml);
}

// ----------------------------------------------------------------------------------------- subscriptions

void TCTIServer::AddSubscriptionDevices(TXMLNode* parent, const QString& process,
                                        const std::vector<TDeviceSubscription>& subscriptions,
                                        bool resources) {
    // Builds the list entries for both device and resource subscriptions. Only the exact text
    // "Open" counts as opening; any other process gets the closing form. The caller holds the lock
    // and has created the parent node in the current document.
    const bool open = process == QLatin1String("Open");
    const QString routine = resources ? QStringLiteral("TCTIServer.ResourceSubscriptionRequestNoLock")
                                      : QStringLiteral("TCTIServer.DeviceSubscriptionRequestNoLock");
    for (const TDeviceSubscription& s : subscriptions) {
        // Tags are recorded in lower case, so "Abc" and "ABC" are one key, and a lookup has to
        // lower its tag as well. Closing adds nothing here and takes nothing out.
        if (open) FRequestedTags.insert(s.Tag.toLower());
        Trace({routine, QStringLiteral("DN:") + s.DN, QStringLiteral("DDID:") + s.DDID,
               QStringLiteral("RID:") + s.RID, QStringLiteral("Driver:") + s.Driver,
               QStringLiteral("AvailabilityCheck:") + YesNo(s.AvailabilityCheck),
               QStringLiteral("Partition:") + s.Partition, QStringLiteral("Type:") + s.Type,
               QStringLiteral("Level:") + s.Level, QStringLiteral("Tag:") + s.Tag});
        TXMLNode* item = nullptr;
        FXMLEngine->AddChildNode(parent, QStringLiteral("DeviceID"), QString(), true, item);
        FXMLEngine->AddAttribute(item, QStringLiteral("tag"), s.Tag, QString());
        // Three of the four combinations share this form: devices on open and on close, and
        // resources on open. Closing a resource sends only tag, type and level. The registered
        // attribute is limited to opening, so a device close has SelectionType but not registered.
        if (!resources || open) {
            FXMLEngine->AddAttribute(item, QStringLiteral("type"), s.Type, QStringLiteral("normal"));
            FXMLEngine->AddAttribute(item, QStringLiteral("SelectionType"), QStringLiteral("Unrestricted"),
                                     QString());
            FXMLEngine->AddAttribute(item, QStringLiteral("level"), s.Level, QStringLiteral("Control"));
            if (open)
                FXMLEngine->AddAttribute(item, QStringLiteral("registered"), YesNo(s.AvailabilityCheck),
                                         QString());
        } else {
            FXMLEngine->AddAttribute(item, QStringLiteral("type"), s.Type, QString());
            FXMLEngine->AddAttribute(item, QStringLiteral("level"), s.Level, QString());
        }
        // An availability check asks by number alone.
        const bool byNumber = open && s.AvailabilityCheck;
        // With DDID 77 and DN 2001, an availability check on open passes an empty DDID and RID,
        // and only 2001 identifies the device. On a close the check flag is ignored and the
        // identifiers are passed as they stand, apart from a RID of NULL.
        const QString ddid = byNumber ? QString() : s.DDID;
        const QString rid = byNumber ? QString() : WithoutNullRID(s.RID);
        // A partition text can name several partitions, and each becomes a PlatformItem of its
        // own: a text that splits into two parts gives two elements. For resources one particular
        // value, kCTIUnsplitPartition, must go out in one piece and so bypasses the split.
        const QStringList partitions = resources && s.Partition == kCTIUnsplitPartition
                                           ? QStringList{s.Partition}
                                           : SplitDelimitedText(s.Partition);
        TXMLNode* child = nullptr;
        FXMLEngine->AddChildNode(item, QStringLiteral("DDID"), ddid, false, child);
        // DN stands between DDID and RID for a device but comes last, after Driver, for a
        // resource. That is why the same element is added at two places under opposite conditions.
        if (!resources) FXMLEngine->AddChildNode(item, QStringLiteral("DN"), s.DN, false, child);
        FXMLEngine->AddChildNode(item, QStringLiteral("RID"), rid, false, child);
        for (const QString& partition : partitions) {
            FXMLEngine->AddChildNode(item, QStringLiteral("PlatformItem"), partition, false, child);
            // AddChildNode has just set child to the new PlatformItem, so the attribute lands on
            // that element. It has to follow directly, before child is reused for the next one.
            FXMLEngine->AddAttribute(child, QStringLiteral("type"), QStringLiteral("PartitionID"), QString());
        }
        FXMLEngine->AddChildNode(item, QStringLiteral("Driver"), s.Driver, false, child);
        if (resources) FXMLEngine->AddChildNode(item, QStringLiteral("DN"), s.DN, false, child);
    }
}

// For callers that already hold the link's lock, such as the closing of unused subscriptions.
// Exceptions are not caught here; they go to the caller, which must log them and release the lock.
int32_t TCTIServer::DeviceSubscriptionRequestNoLock(uint32_t& transNo, const QString& process,
                                                    const std::vector<TDeviceSubscription>& subscriptions) {
    const QString routine = QStringLiteral("TCTIServer.DeviceSubscriptionRequestNoLock");
    transNo = 0;
    Trace({routine, QStringLiteral("Process:") + process});
    TXMLNode* root = NewRequest(QStringLiteral("Device.Subscription"), process);
    // CloseAll names no devices, so the list is ignored and no Devices element is sent. Every
    // other process gets the element, even with an empty list.
    if (process != QLatin1String("CloseAll")) {
        Trace({routine, QStringLiteral("TotalSubscriptions:") + QString::number(subscriptions.size())});
        TXMLNode* devices = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("Devices"), QString(), true, devices);
        AddSubscriptionDevices(devices, process, subscriptions, false);
    }
    return SendRequest(routine, transNo, epDeviceSubscription, RequestText(false), true);
}

// Resource counterpart of DeviceSubscriptionRequestNoLock, with the same need for a held lock and
// the same passing on of exceptions.
int32_t TCTIServer::ResourceSubscriptionRequestNoLock(uint32_t& transNo, const QString& process,
                                                      const std::vector<TDeviceSubscription>& subscriptions) {
    const QString routine = QStringLiteral("TCTIServer.ResourceSubscriptionRequestNoLock");
    transNo = 0;
    Trace({routine, QStringLiteral("Process:") + process,
           QStringLiteral("TotalSubscriptions:") + QString::number(subscriptions.size())});
    TXMLNode* root = NewRequest(QStringLiteral("Resource.Subscription"), process);
    // Here the list decides, not the process: an empty one leaves the Resources element out
    // altogether, whatever the process is.
    if (!subscriptions.empty()) {
        TXMLNode* resources = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("Resources"), QString(), true, resources);
        AddSubscriptionDevices(resources, process, subscriptions, true);
    }
    return SendRequest(routine, transNo, epResourceSubscription, RequestText(false), true);
}

// Entry for callers without the lock: takes it, runs the NoLock form and turns an exception into a
// logged error and a result of 1. transNo is cleared first, so a request that fails while being
// built leaves 0 and not a stale number.
int32_t TCTIServer::DeviceSubscriptionRequest(uint32_t& transNo, const QString& process,
                                              const std::vector<TDeviceSubscription>& subscriptions) {
    transNo = 0;
    TCTILockGuard guard(*this);
    try {
        return DeviceSubscriptionRequestNoLock(transNo, process, subscriptions);
    } catch (...) {
        GP_LogException(QStringLiteral("\"TCTIServer.DeviceSubscriptionRequest\",\"") +
                        CaughtExceptionMessage() + "\"");
        return 1;
    }
}

int32_t TCTIServer::ResourceSubscriptionRequest(uint32_t& transNo, const QString& process,
                                                const std::vector<TDeviceSubscription>& subscriptions) {
    transNo = 0;
    TCTILockGuard guard(*this);
    try {
        return ResourceSubscriptionRequestNoLock(transNo, process, subscriptions);
    } catch (...) {
        GP_LogException(QStringLiteral("\"TCTIServer.ResourceSubscriptionRequest\",\"") +
                        CaughtExceptionMessage() + "\"");
        return 1;
    }
}

int32_t TCTIServer::OpenDeviceSubscription(const std::vector<TDeviceSubscription>& subscriptions) {
    uint32_t transNo = 0;
    const int32_t result = DeviceSubscriptionRequest(transNo, QStringLiteral("Open"), subscriptions);
    // The number is stored whatever the result was, so after a failure during building the slot
    // holds 0. The result itself goes back to the caller, who decides what follows.
    FPending[cpsDeviceSubscriptionOpen].store(transNo);
    return result;
}

int32_t TCTIServer::OpenResourceSubscription(const std::vector<TDeviceSubscription>& subscriptions) {
    uint32_t transNo = 0;
    const int32_t result = ResourceSubscriptionRequest(transNo, QStringLiteral("Open"), subscriptions);
    FPending[cpsResourceSubscriptionOpen].store(transNo);
    return result;
}

// --------------------------------------------------------------------------------------------- services

int32_t TCTIServer::GetServiceRequest(uint32_t& transNo, const QString& request) {
    const QString routine = QStringLiteral("TCTIServer.GetServiceRequest");
    transNo = 0;
    Trace({routine, QStringLiteral("Request:") + request});
    TCTILockGuard guard(*this);
    try {
        // This event has no process of its own, so an empty one is passed. What is wanted travels
        // in the Request element, for example "Driver" for the driver details.
        TXMLNode* root = NewRequest(QStringLiteral("GetService"), QString());
        TXMLNode* child = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("Request"), request, false, child);
        return SendRequest(routine, transNo, epGetService, RequestText(false), true);
    } catch (...) {
        GP_LogException(QStringLiteral("\"") + routine + QStringLiteral("\",\"") + CaughtExceptionMessage() +
                        "\"");
        return 1;
    }
}

// Asks for the driver details and arranges its own retry: any nonzero result queues an event with
// the host for ten seconds later. Nothing here limits the number of retries.
void TCTIServer::RequestCTDriverDetails() {
    uint32_t transNo = 0;
    const int32_t result = GetServiceRequest(transNo, QStringLiteral("Driver"));
    FPending[cpsDriverDetails].store(transNo);
    if (result != 0) FHost.AddOfflineEvent(retCTIServerDriverDetailsRetry, kDriverDetailsRetryDelayMs);
}

// ------------------------------------------------------------------------------------ features and calls

TCTIServer::TDriverRef TCTIServer::UsableDriver(const QString& routine, const QString& driverName) {
    // Gives the driver only if it is known and currently available, otherwise null. The trace
    // tells the two refusals apart: a driver that was found is reported as unavailable, one that
    // was not as invalid. The callers answer null by returning 1 with transNo still 0 and nothing
    // sent.
    TDriverRef driver = GetCTDriverDetails(driverName);
    if (driver && IsAvailable(*driver)) return driver;
    Trace({routine,
           (driver ? QStringLiteral("CTDriver unavailable:") : QStringLiteral("Invalid CTDriver:")) +
               driverName,
           QStringLiteral("CTI Processing currrently unavailable")});
    return nullptr;
}

int32_t TCTIServer::SetDeviceFeatureRequest(uint32_t& transNo, const QString& driverName, const QString& data,
                                            const QString& status, const QString& subType,
                                            const QString& feature, const TCTIDeviceIdentity& device) {
    return FeatureRequest(false, transNo, driverName, data, status, subType, feature, device);
}

int32_t TCTIServer::SetResourceFeatureRequest(uint32_t& transNo, const QString& driverName,
                                              const QString& data, const QString& status,
                                              const QString& subType, const QString& feature,
                                              const TCTIDeviceIdentity& resource) {
    return FeatureRequest(true, transNo, driverName, data, status, subType, feature, resource);
}

// A device is named by its DDID and always carries a destination; a resource by its RID, and only what
// is set.
int32_t TCTIServer::FeatureRequest(bool resource, uint32_t& transNo, const QString& driverName,
                                   const QString& data, const QString& status, const QString& subType,
                                   const QString& feature, const TCTIDeviceIdentity& target) {
    // The routine name follows the public method that was called, so traces and logged errors show
    // SetDeviceFeatureRequest or SetResourceFeatureRequest and not this shared method.
    const QString routine = resource ? QStringLiteral("TCTIServer.SetResourceFeatureRequest")
                                     : QStringLiteral("TCTIServer.SetDeviceFeatureRequest");
    transNo = 0;
    TCTILockGuard guard(*this);
    try {
        // Checked before the shared document is touched; the guard releases the lock on this
        // return too.
        if (!UsableDriver(routine, driverName)) return 1;
        if (resource)
            Trace({routine, QStringLiteral("CTDriver:") + driverName, QStringLiteral("Feature:") + feature,
                   QStringLiteral("SubType:") + subType, QStringLiteral("Status:") + status,
                   QStringLiteral("DeviceID:") + target.DDID, QStringLiteral("ResourceID:") + target.RID,
                   QStringLiteral("Data:") + data});
        else
            Trace({routine, QStringLiteral("CTDriver:") + driverName, QStringLiteral("Feature:") + feature,
                   QStringLiteral("SubType:") + subType, QStringLiteral("Status:") + status,
                   QStringLiteral("DeviceID:") + target.DDID, QStringLiteral("DN:") + target.DN,
                   QStringLiteral("ResourceID:") + target.RID, QStringLiteral("Data:") + data});
        TXMLNode* root =
            NewRequest(resource ? QStringLiteral("Request.Resource") : QStringLiteral("Request.Device"),
                       QStringLiteral("Set"));
        TXMLNode* node = nullptr;
        // The element is called Device for a resource as well. The two kinds differ in the event
        // name on the root, in the RID or DDID attribute and in the event type passed when
        // sending.
        FXMLEngine->AddChildNode(root, QStringLiteral("Device"), QString(), true, node);
        FXMLEngine->AddAttribute(node, QStringLiteral("process"), QStringLiteral("Feature"), QString());
        if (resource)
            FXMLEngine->AddAttribute(node, QStringLiteral("RID"), WithoutNullRID(target.RID), QString());
        else
            FXMLEngine->AddAttribute(node, QStringLiteral("DDID"), target.DDID, QString());
        FXMLEngine->AddAttribute(node, QStringLiteral("Driver"), driverName, QString());
        TXMLNode* child = nullptr;
        FXMLEngine->AddChildNode(node, QStringLiteral("Event"), feature, false, child);
        FXMLEngine->AddChildNode(node, QStringLiteral("Type"), subType, false, child);
        // The flag keeps the element even when the data is empty. A device request for do not
        // disturb has no data and still carries an empty Destination.
        FXMLEngine->AddChildNode(node, QStringLiteral("Destination"), data, !resource, child);
        FXMLEngine->AddChildNode(node, QStringLiteral("Status"), status, false, child);
        return SendRequest(routine, transNo, resource ? CTI_REQUEST_RESOURCE : epDeviceRequest,
                           RequestText(false), true);
    } catch (...) {
        GP_LogException(QStringLiteral("\"") + routine + QStringLiteral("\",\"") + CaughtExceptionMessage() +
                        "\"");
        return 1;
    }
}

// Do not disturb goes out as the feature DND without data or subtype. The status does the
// switching: Add turns it on, Delete turns it off.
int32_t TCTIServer::SetDeviceDoNotDisturb(const QString& driverName, const TCTIDeviceIdentity& device,
                                          bool on) {
    uint32_t transNo = 0;
    const int32_t result = SetDeviceFeatureRequest(transNo, driverName, QString(),
                                                   on ? QStringLiteral("Add") : QStringLiteral("Delete"),
                                                   QString(), QStringLiteral("DND"), device);
    FPending[cpsDNDDevice].store(transNo);
    return result;
}

// Same request as for a device, but addressed by RID and tracked in its own pending slot, so the
// two kinds do not overwrite each other's number.
int32_t TCTIServer::SetResourceDoNotDisturb(const QString& driverName, const TCTIDeviceIdentity& resource,
                                            bool on) {
    uint32_t transNo = 0;
    const int32_t result = SetResourceFeatureRequest(transNo, driverName, QString(),
                                                     on ? QStringLiteral("Add") : QStringLiteral("Delete"),
                                                     QString(), QStringLiteral("DND"), resource);
    FPending[cpsDNDResource].store(transNo);
    return result;
}

int32_t TCTIServer::SetCallForward(const QString& driverName, const TCTIDeviceIdentity& device, bool clear,
                                   int32_t kind, const QString& destination) {
    QString subType;
    // The kind is settled before anything is sent. An unknown value is traced and returns 1, and
    // the pending slot keeps its former number.
    switch (kind) {
    case cfkAlways:
        subType = QStringLiteral("Always");
        break;
    case cfkNoAnswer:
        subType = QStringLiteral("NoAnswer");
        break;
    case cfkOnBusy:
        subType = QStringLiteral("OnBusy");
        break;
    default:
        Trace({QStringLiteral("TCTIServer.SetCallForward"), QStringLiteral("Invalid forward type"),
               QStringLiteral("DeviceID:") + device.DDID, QStringLiteral("DN:") + device.DN,
               QStringLiteral("ResourceID:") + device.RID});
        return 1;
    }
    uint32_t transNo = 0;
    // Setting a forward on busy to 2001 gives the feature Forward, type OnBusy, status Add and
    // destination 2001. Clearing it differs only in the status, Delete; the destination is still
    // passed along as given.
    const int32_t result = SetDeviceFeatureRequest(transNo, driverName, destination,
                                                   clear ? QStringLiteral("Delete") : QStringLiteral("Add"),
                                                   subType, QStringLiteral("Forward"), device);
    FPending[cpsCallForward].store(transNo);
    return result;
}

// Sends a feature for one call, named by its device and call number together. It follows the same
// course as FeatureRequest: lock, driver check, build, send, with 1 as the result of a refusal or
// an exception.
int32_t TCTIServer::CallSetRequest(uint32_t& transNo, const TCTICallIdentity& call, const QString& subType,
                                   const QString& feature, const QString& data) {
    const QString routine = QStringLiteral("TCTIServer.CallSetRequest");
    transNo = 0;
    TCTILockGuard guard(*this);
    try {
        if (!UsableDriver(routine, call.DriverName)) return 1;
        const TCTIDeviceIdentity& device = call.Device;
        Trace({routine, QStringLiteral("Feature:") + feature, QStringLiteral("SubType:") + subType,
               QStringLiteral("DDID:") + device.DDID, QStringLiteral("DN:") + device.DN,
               QStringLiteral("ResourceID:") + device.RID, QStringLiteral("Destination:") + data,
               QStringLiteral("CallID:") + QString::number(call.CallID)});
        TXMLNode* root = NewRequest(QStringLiteral("CallRequest"), QStringLiteral("Set"));
        TXMLNode* primary = nullptr;
        TXMLNode* child = nullptr;
        FXMLEngine->AddChildNode(root, QStringLiteral("primaryDeviceID"), QString(), true, primary);
        FXMLEngine->AddChildNode(primary, QStringLiteral("DDID"), device.DDID, false, child);
        FXMLEngine->AddChildNode(primary, QStringLiteral("DN"), device.DN, false, child);
        FXMLEngine->AddChildNode(primary, QStringLiteral("RID"), WithoutNullRID(device.RID), false, child);
        FXMLEngine->AddChildNode(root, QStringLiteral("Feature"), feature, false, child);
        FXMLEngine->AddChildNode(root, QStringLiteral("Type"), subType, false, child);
        // The call number is written as decimal text; the device elements above say whose call it
        // is.
        FXMLEngine->AddChildNode(root, QStringLiteral("primaryCallID"), QString::number(call.CallID), false,
                                 child);
        FXMLEngine->AddChildNode(root, QStringLiteral("primaryData"), data, false, child);
        return SendRequest(routine, transNo, epCallRequest, RequestText(false), true);
    } catch (...) {
        GP_LogException(QStringLiteral("\"") + routine + QStringLiteral("\",\"") + CaughtExceptionMessage() +
                        "\"");
        return 1;
    }
}

// Picks up a call for the operator: the call's own device is the primary one, and the operator's
// extension goes along as the data. There is no subtype.
int32_t TCTIServer::GroupPickupCall(const TCTICallIdentity& call) {
    uint32_t transNo = 0;
    const int32_t result =
        CallSetRequest(transNo, call, QString(), QStringLiteral("Pickup"), FHost.OperatorExtension());
    FPending[cpsGroupPickup].store(transNo);
    return result;
}
