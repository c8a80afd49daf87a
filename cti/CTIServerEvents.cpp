// What the server reports about the numbers the console subscribed: subscription results, status of
// resources and devices, and calls. Each handler runs on the main thread under the link's lock.

#include "core/ExceptionHandling.h"
#include "cti/CTIServer.h"
#include "presence/BLFPresenceWindow.h"
#include "presence/XMLEngineU.h"
#include "presence/model/PhoneRow.h"

#include <pugixml.hpp>

#include <cstring>
#include <initializer_list>
#include <memory>

#include <strings.h>

namespace {

// A missing attribute and an empty one both come back as an empty text, because pugixml answers
// with an empty value for a null attribute. That also holds for a null node, so callers can pass a
// child that was not found.
QString AttributeOf(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

// Reads the first child of that name. A missing child gives an empty text, just as an empty
// element does, so the handlers test with isEmpty() alone.
QString ChildTextOf(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.child(name).text().get());
}

// Gives the fallback for empty text, for anything that is not a whole number and for values beyond
// 32 bits. " 61 " gives 61; with a fallback of -1, "" and "6x" both give -1.
int32_t NumberOf(const QString& text, int32_t otherwise) {
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    return ok ? value : otherwise;
}

bool Is(const QString& text, const char* word) {
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Is() on pugixml's UTF-8 text without making a QString of it: ASCII text compares letter by letter (its
// case folding stays within ASCII); other text goes the QString way.
bool Is(const char* text, const char* word) {
    // Works on unsigned characters, so a byte of 0x80 or more cannot turn negative and slip past
    // the range test.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // Up to the first difference the characters are ASCII and stand where they stand in UTF-16.
    for (size_t i = 0;; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Starts over on the whole text, not from this byte, and leaves case folding beyond ASCII
        // to Qt.
        if (c >= 0x80) return Is(QString::fromUtf8(text), word);
        // Also settles texts of different length: "Ad" against "Add" compares the terminator with
        // 'd' at index 2 and returns false. The loop therefore stops before it reads past the end
        // of either string.
        if (lower(c) != lower(static_cast<unsigned char>(word[i]))) return false;
        // Both strings end here, since the terminator of the text just compared equal to the
        // character of the word.
        if (!c) return true;
    }
}

// An attribute or child element a notification names, read without a QString made for it: its text is
// pugixml's and lives as long as the document's content.
struct TNamed {
    const char* Name;
    const char* Value = nullptr;

    // Turns the null of a missing field into an empty string, so Is() and the QString conversions
    // can read it without a test of their own.
    const char* Text() const { return Value ? Value : ""; }
    // Missing and present but empty count the same here, as they do with AttributeOf() and
    // ChildTextOf().
    bool IsEmpty() const { return !Value || !*Value; }
    QString ToString() const { return QString::fromUtf8(Text()); }
};

// The names of a notification's fields differ mostly in their first letter: that is looked at in place.
bool SameName(const char* name, const char* wanted) {
    // The match is exact in case, like pugixml's own lookup by name. Reading the first character
    // is fine for unnamed nodes too, as pugixml gives an empty name for them, not null.
    return name[0] == wanted[0] && std::strcmp(name, wanted) == 0;
}

// Each named attribute's value, the first of its name as attribute() finds it, in one walk over the
// attributes (attribute() walks them again for every name).
void ReadAttributes(const pugi::xml_node& node, std::initializer_list<TNamed*> named) {
    // Entries whose name does not occur keep their null Value. The order of the attributes in the
    // element does not matter.
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        for (TNamed* n : named)
            if (!n->Value && SameName(attribute.name(), n->Name)) {
                n->Value = attribute.value();
                // One attribute fills at most one entry, so the rest of the list need not be
                // compared.
                break;
            }
}

// Each named child's text, the first child of its name as child() finds it, in one walk over the
// children; the Status child itself too when asked for.
void ReadChildTexts(const pugi::xml_node& node, std::initializer_list<TNamed*> named,
                    pugi::xml_node* statusNode = nullptr) {
    // Text nodes directly under the element have an empty name and so match no entry.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        for (TNamed* n : named)
            if (!n->Value && SameName(child.name(), n->Name)) {
                n->Value = child.text().get();
                // Set together with the entry's text, so the node and the text come from the same
                // Status element even when there are several. Without a Status child, the caller's
                // node stays null.
                if (statusNode && std::strcmp(n->Name, "Status") == 0) *statusNode = child;
                break;
            }
}

// Sets the text to the UTF-8 value unless it holds that already: most notifications repeat what the
// lamp has, and replacing it would free the old text only to allocate the same again.
void Assign(QString& text, const TNamed& value) {
    // The view comparison works across UTF-16 and UTF-8, so the unchanged case builds no QString.
    // A missing value compares as empty and clears a text that was set before.
    if (!QAnyStringView::equal(text, QUtf8StringView(value.Text()))) text = value.ToString();
}

// The elements of the root named like the first, up to the first of another name, walked in place (the
// handlers leave the document as it is). The names are ASCII: compared as bytes, without a text made for
// each.
class TElements {
public:
    // Only the pointer to the name is kept, so the name has to outlive the walk; the handlers pass
    // literals. The first element is looked up by exact case, the ones after it without regard to
    // case.
    TElements(const pugi::xml_node& root, const char* name) : FFirst(root.child(name)), FName(name) {}

    class TIterator {
    public:
        TIterator(pugi::xml_node element, const char* name) : FElement(element), FName(name) {}
        const pugi::xml_node& operator*() const { return FElement; }
        TIterator& operator++() {
            FElement = FElement.next_sibling();
            // Turning the element into a null node is what ends the loop, since end() holds a null
            // node as well. With the children Device, Device, Resource, Device the walk gives the
            // first two and does not reach the last.
            if (FElement && strcasecmp(FElement.name(), FName) != 0) FElement = pugi::xml_node();
            return *this;
        }
        // Compares the node handles, not their content: two equal elements at different places
        // differ, and two null nodes are equal.
        bool operator!=(const TIterator& other) const { return FElement != other.FElement; }

    private:
        pugi::xml_node FElement;
        const char* FName;
    };

    TIterator begin() const { return {FFirst, FName}; }
    TIterator end() const { return {pugi::xml_node(), FName}; }
    // True when the root has no child of that name or is null itself. The handlers trace this as
    // invalid XML, and their loop then runs zero times.
    bool empty() const { return !FFirst; }

private:
    pugi::xml_node FFirst;
    const char* FName;
};

TElements ElementsOf(const pugi::xml_node& root, const char* name) {
    return TElements(root, name);
}

// A linear search, kept short by the device limit per number. The DDID must match exactly, case
// included, and may be passed as a QString or as UTF-8 without conversion. Gives nullptr when the
// resource has no such device.
TCustomBLFDevice* DeviceOf(const TCustomBLFResource& resource, QAnyStringView ddid) {
    const int32_t count = resource.DeviceCount();
    for (int32_t i = 0; i < count; ++i) {
        TCustomBLFDevice* device = resource.Device(i);
        if (QAnyStringView::equal(device->DDID(), ddid)) return device;
    }
    return nullptr;
}

// A device the server names under a subscribed number is kept up to this many per number: a phone
// number has a handful of devices, and a server that invents new ones must not grow the console (nor
// the walks over them) without end.
constexpr int32_t kMaxDevicesPerNumber = 64;

// A new device under the owner; nullptr, when the number has its share of devices already.
TCustomBLFDevice* NewDevice(TCustomBLFResource& owner, const QString& ddid, const QString& rid) {
    // Tested before the allocation, so a refused device leaves nothing behind. With 63 devices one
    // more is accepted; with 64 the caller gets nullptr and has to skip the element.
    if (owner.DeviceCount() >= kMaxDevicesPerNumber) return nullptr;
    auto* device = new TOnDemandBLFDevice;
    device->SetDDID(ddid);
    device->RID = rid;
    // The owner receives the device with DDID and RID already set. From here on the device belongs
    // to the owner's list, which it leaves again when it is deleted.
    owner.AddDevice(device);
    return device;
}

// The retries and the clear mark an inactive subscription result asks for (known: the RID is filed
// already); false when a result for a new RID is dropped.
bool InactiveMarks(bool known, int32_t cause, int32_t& retries, bool& clearRID) {
    // Leaves both outputs alone unless a case sets them, so callers start with 0 and false, and 0
    // retries means "do not touch the count". A new RID with cause 61 gets 2 retries, a known one
    // 0; cause 102 gives 2 or 3; cause 100 sets only the clear mark. Any other cause, including
    // the -1 of a missing one, is accepted only for a known RID.
    switch (cause) {
    case 61:
        if (!known) retries = 2;
        return true;
    case 102:
        retries = known ? 3 : 2;
        return true;
    case 100:
        clearRID = true;
        return true;
    default:
        return known;
    }
}

// The tag now names another RID than the object filed under it: the rows and calls of the tag that show
// the old object (or, for devices, one of its devices) show the new one.
void RepointRowsOfTag(const TSubscriptionsList& subscriptions, const QString& tag, const QString& rid,
                      TCustomBLFResource& fresh, bool devicesOfOld) {
    // Has to run before the tag is filed under the new object, while the lookup by tag can still
    // give the old one. Nothing happens when the tag is not filed yet or its object already has
    // this RID.
    TOnDemandBLFResource* old = subscriptions.FindByTag(tag);
    if (!old || old->RID == rid) return;
    std::vector<TCustomBLFResource*> shown;
    if (devicesOfOld)
        for (int32_t i = 0; i < old->DeviceCount(); ++i)
            shown.push_back(old->Device(i));
    else
        shown.push_back(old);
    // The objects were gathered first, so the loop does not walk the old resource's device list
    // while rows are moved.
    for (TCustomBLFResource* from : shown) {
        // A copy: each row leaves the list it is taken from.
        const std::vector<TCustomBLFResource::TAssociate> associates = from->Associates();
        for (const TCustomBLFResource::TAssociate& associate : associates) {
            // The old object may be shown for other tags too; those rows and calls stay where they
            // are. Tags are compared here without regard to case.
            if (TCustomBLFResource::GetAssociateKey(associate.Object).compare(tag, Qt::CaseInsensitive) != 0)
                continue;
            // A row takes precedence over a call when an associate has both; one with neither is
            // left alone.
            if (associate.Row)
                associate.Row->ShowBLFResource(&fresh);
            else if (associate.Call)
                associate.Call->SetBLFResource(&fresh);
        }
    }
}

} // namespace

TCTIServer::TDriverRef TCTIServer::DriverOrTrace(const QString& routine, const QString& driverName,
                                                 const QString& notProcessed) {
    // An unknown driver is traced whether or not Tracing() is on, and the empty reference goes
    // back to the caller, which skips the element.
    TDriverRef driver = GetCTDriverDetails(driverName);
    if (!driver) Trace({routine, QStringLiteral("No CTI driver found:") + driverName, notProcessed});
    return driver;
}

// Parses one notification and hands its root to the matching handler, all between one Lock() and
// Unlock(). Handlers may throw: the exception ends here, traced with the whole XML. Elements
// handled before it keep their effect, and the ones after it in the same notification are not
// processed.
void TCTIServer::RouteNotification(TCTIEvent event, const QString& xml) {
    // Literals: no text is allocated for a name only a failure traces.
    QString name;
    switch (event) {
    case ctiDeviceStatus:
        name = QStringLiteral("TCTIServer.ProcessEventDeviceStatus");
        break;
    case ctiCall:
        name = QStringLiteral("TCTIServer.ProcessEventCall");
        break;
    case ctiDeviceSubscription:
        name = QStringLiteral("TCTIServer.ProcessEventDeviceSubscription");
        break;
    case ctiResourceStatus:
    case ctiResourceStatusChange:
        name = QStringLiteral("TCTIServer.ProcessEventResourceStatus");
        break;
    case ctiResourceSubscription:
        name = QStringLiteral("TCTIServer.ProcessEventResourceSubscription");
        break;
    default:
        // Other events leave before the lock is taken and before any XML is parsed.
        return;
    }
    // The root is only a handle into a loaded document, and the status handlers keep raw pointers
    // into its text. Parsing and handling therefore belong in the same locked stretch.
    Lock();
    try {
        // A null root skips the handlers, and control still reaches Unlock().
        const pugi::xml_node element = LoadNotificationRoot(name, xml);
        if (element) {
            switch (event) {
            case ctiDeviceStatus:
                ProcessEventDeviceStatus(element);
                break;
            case ctiCall:
                ProcessEventCall(element);
                break;
            case ctiDeviceSubscription:
                ProcessEventDeviceSubscription(element);
                break;
            case ctiResourceSubscription:
                ProcessEventResourceSubscription(element);
                break;
            // Stands for ctiResourceStatus and ctiResourceStatusChange, as the first switch has
            // already turned away every event not listed there. An event added to that switch
            // needs its own case here, or it would be handled as a resource status.
            default:
                ProcessEventResourceStatus(element);
                break;
            }
        }
    } catch (...) {
        // Catching everything here also keeps the lock balanced: an exception that left the method
        // would skip the Unlock() below.
        Trace({name, CaughtExceptionMessage(), QStringLiteral("XML:") + xml});
    }
    Unlock();
}

// Takes each Resource element by itself: one that fails a check is traced and skipped, and the
// next is still handled. An accepted one reuses the resource filed under its RID or creates one,
// moves the tag's rows to it, applies the new state, and at the end files the resource, removes it
// or leaves it as filed.
void TCTIServer::ProcessEventResourceSubscription(const pugi::xml_node& root) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventResourceSubscription");
    const TElements elements = ElementsOf(root, "Resource");
    if (elements.empty())
        Trace({routine, QStringLiteral("Invalid XML - Resource node not found"),
               QStringLiteral("Resource subscription not processed")});
    for (const pugi::xml_node& element : elements) {
        const QString ddid = AttributeOf(element, "DDID"), rid = AttributeOf(element, "RID"),
                      dn = AttributeOf(element, "DN"), tag = AttributeOf(element, "tag"),
                      partition = AttributeOf(element, "Partition"), level = AttributeOf(element, "level"),
                      driverName = AttributeOf(element, "Driver"), status = ChildTextOf(element, "Status");
        const pugi::xml_node cause = element.child("Cause");
        // Without a Cause element or with an unreadable code this is -1, which matches none of the
        // causes treated specially.
        const int32_t causeCode = NumberOf(AttributeOf(cause, "code"), -1);
        // The test saves building all these texts when tracing is off. The traces for rejected
        // elements below are written without it.
        if (Tracing())
            Trace({routine, QStringLiteral("DN:") + dn, QStringLiteral("DDID:") + ddid,
                   QStringLiteral("RID:") + rid, QStringLiteral("Tag:") + tag,
                   QStringLiteral("Driver:") + driverName, QStringLiteral("Partition:") + partition,
                   QStringLiteral("SubscriptionLevel:") + level, QStringLiteral("XMLStatus:") + status,
                   QStringLiteral("Cause:") + AttributeOf(cause, "code"),
                   QStringLiteral("Description:") + QString::fromUtf8(cause.text().get())});
        const QString notProcessed = QStringLiteral("Resource subscription not processed");
        if (rid.isEmpty() || tag.isEmpty()) {
            Trace({routine, QStringLiteral("No TAG or RID"), notProcessed});
            continue;
        }
        // A result is taken only for a tag that passes Requested(), so the server cannot add
        // resources under other tags.
        if (!Requested(tag)) {
            Trace({routine, QStringLiteral("Subscription not requested"), notProcessed});
            continue;
        }
        const TDriverRef driver = DriverOrTrace(routine, driverName, notProcessed);
        if (!driver) continue;
        TOnDemandBLFResource* existing = driver->Subscriptions.FindByRID(rid);
        // Resource and device subscriptions share one list by RID. A dummy holds devices for a
        // device subscription and must not be given a resource's state; the device handler makes
        // the opposite check.
        if (existing && existing->IsDummy()) {
            Trace({routine, QStringLiteral("INVALID resource type"), notProcessed});
            continue;
        }
        const bool inactive = status == QLatin1String("Inactive");
        int32_t retries = 0;
        bool clearRID = false;
        if (inactive && !InactiveMarks(existing != nullptr, causeCode, retries, clearRID)) {
            Trace({routine, QStringLiteral("INACTIVE"), notProcessed});
            continue;
        }
        // Owns a new resource until AddSubscription() takes it. On a path that does not file it,
        // it is freed at the end of the pass.
        std::unique_ptr<TOnDemandBLFResource> created;
        if (existing) {
            // For a known resource the mark is only ever set here, so a later result without cause
            // 100 does not take it back.
            if (clearRID) existing->SetClearRID(true);
            // A count still running is not restarted. With cause 102, a known resource with 1
            // retry left keeps 1, while one at 0 gets 3.
            if (retries > 0 && existing->Retries() <= 0) existing->SetRetries(retries);
        } else {
            created = std::make_unique<TOnDemandBLFResource>();
            created->RID = rid;
            if (inactive) created->SetRetries(retries);
            created->SetClearRID(clearRID);
        }
        TOnDemandBLFResource* resource = existing ? existing : created.get();
        // Comes before AddTag() and the filing below, so that the tag still leads to the old
        // resource whose rows have to move.
        RepointRowsOfTag(driver->Subscriptions, tag, rid, *resource, false);
        // Written on every accepted result, so any answer other than inactive with cause 102 ends
        // the check.
        resource->SetAvailabilityCheck(inactive && causeCode == 102);
        Trace({routine, QStringLiteral("AvailabilityCheck:") + QString::number(resource->AvailabilityCheck()),
               QStringLiteral("Retries:") + QString::number(resource->Retries()),
               QStringLiteral("ClearRID:") + QString::number(resource->ClearRID())});
        const bool newTag = resource->AddTag(tag);
        resource->SetDDID(ddid);
        resource->Partition = partition;
        // Has to be read before the new state is set, as the comparison below depends on it.
        const TCTIGeneralStatus before = resource->GetSubscriptionState();
        resource->SetSubscriptionState(status, level);
        // A tag that joins a resource whose state stays the same would otherwise go without a
        // change report; this one gives it.
        if (newTag && resource->GetSubscriptionState() == before) resource->ResourceChanged();
        // Always false for a resource created in this pass, even when the tag is filed under an
        // older one: the new resource still has to be filed.
        const bool tagFiled = existing && driver->Subscriptions.FindByTag(tag);
        // Three outcomes: a resource that is already filed under the tag or marked for clearing is
        // only checked for removal; a new one is filed and handed over; a known one that got a
        // further tag is filed under that tag as well.
        if (resource->ClearRID() || tagFiled) {
            // Removal needs the inactive state and no level still active. Retries that are set
            // keep the resource, so cause 102 usually leaves it filed, but the clear mark
            // overrides them: cause 100 removes it even with retries left.
            if (resource->GetSubscriptionState() == gsInactive && !resource->HasActiveLevels() &&
                (!resource->RetriesSet() || resource->ClearRID())) {
                Trace({routine, QStringLiteral("INACTIVE"), QStringLiteral("Removing Subscription")});
                // Neither existing nor resource may be used after this in the pass.
                if (existing) driver->Subscriptions.RemoveSubscription(existing);
                created.reset();
            }
        } else if (created) {
            // Ownership moves to the subscriptions here, and created is empty afterwards.
            driver->Subscriptions.AddSubscription(tag, std::move(created));
        } else {
            driver->Subscriptions.AddSubscription(tag, existing);
        }
    }
}

// Follows the same course as the resource results, one level deeper: the RID is filed as a dummy
// resource, and the element describes one device under it. Tags, retries and state are kept on the
// device, and the dummy goes when its last device does.
void TCTIServer::ProcessEventDeviceSubscription(const pugi::xml_node& root) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventDeviceSubscription");
    const TElements elements = ElementsOf(root, "Device");
    if (elements.empty())
        Trace({routine, QStringLiteral("Invalid XML - Device node not found"),
               QStringLiteral("Device subscription not processed")});
    for (const pugi::xml_node& element : elements) {
        const QString ddid = AttributeOf(element, "DDID"), rid = AttributeOf(element, "RID"),
                      dn = AttributeOf(element, "DN"), lid = AttributeOf(element, "LID"),
                      tag = AttributeOf(element, "tag"), partition = AttributeOf(element, "Partition"),
                      level = AttributeOf(element, "level"), driverName = AttributeOf(element, "Driver"),
                      status = ChildTextOf(element, "Status");
        const pugi::xml_node cause = element.child("Cause");
        const int32_t causeCode = NumberOf(AttributeOf(cause, "code"), -1);
        if (Tracing())
            Trace({routine, QStringLiteral("DN:") + dn, QStringLiteral("DDID:") + ddid,
                   QStringLiteral("RID:") + rid, QStringLiteral("Tag:") + tag,
                   QStringLiteral("Driver:") + driverName, QStringLiteral("Partition:") + partition,
                   QStringLiteral("SubscriptionLevel:") + level, QStringLiteral("XMLStatus:") + status,
                   QStringLiteral("Cause:") + AttributeOf(cause, "code"),
                   QStringLiteral("Description:") + QString::fromUtf8(cause.text().get())});
        // A DN is required here, unlike for resources. The DDID is not, so a device can be filed
        // and found again with an empty one.
        if (dn.isEmpty() || rid.isEmpty() || tag.isEmpty()) {
            Trace({routine, QStringLiteral("No DN, TAG or RID specified"),
                   QStringLiteral("Device subscription not processed")});
            continue;
        }
        if (!Requested(tag)) {
            Trace({routine, QStringLiteral("Subscription not requested"),
                   QStringLiteral("Device subscription not processed")});
            continue;
        }
        const TDriverRef driver =
            DriverOrTrace(routine, driverName, QStringLiteral("device subscription not processed"));
        if (!driver) continue;
        TOnDemandBLFResource* existing = driver->Subscriptions.FindByRID(rid);
        // The opposite of the check for resources: a RID that is filed as a real resource takes no
        // device subscription.
        if (existing && !existing->IsDummy()) {
            Trace({routine, QStringLiteral("INVALID resource type"),
                   QStringLiteral("Device subscription not processed")});
            continue;
        }
        const bool inactive = status == QLatin1String("Inactive");
        int32_t retries = 0;
        bool clearRID = false;
        // Known refers to the RID's owner, not to the device. A new device under a filed owner
        // with cause 102 therefore gets 3 retries, and with cause 61 gets 0; under a new owner it
        // gets 2 in both cases.
        if (inactive && !InactiveMarks(existing != nullptr, causeCode, retries, clearRID)) {
            Trace({routine, QStringLiteral("INACTIVE"), QStringLiteral("Device subscription not processed")});
            continue;
        }
        std::unique_ptr<TOnDemandBLFResource> created;
        if (!existing) {
            Trace({routine, QStringLiteral("New Dummy Resource for %1:%2: %3").arg(tag, rid, dn)});
            created = std::make_unique<TOnDemandBLFDummyResource>();
            created->RID = rid;
        }
        TOnDemandBLFResource* owner = existing ? existing : created.get();
        TCustomBLFDevice* device = DeviceOf(*owner, ddid);
        if (!device) {
            Trace({routine, QStringLiteral("New Device %1:%2: %3").arg(tag, rid, dn)});
            device = NewDevice(*owner, ddid, rid);
            // Can only happen under an owner that was filed before, since a new one starts without
            // devices.
            if (!device) {
                Trace({routine, QStringLiteral("Device limit reached"),
                       QStringLiteral("Device subscription not processed")});
                continue;
            }
            if (inactive) device->SetRetries(retries);
        } else if (inactive && retries > 0 && device->Retries() <= 0) {
            device->SetRetries(retries);
        }
        // The rows of the tag may show any device of the old owner, so all of its devices are
        // searched, and the matching rows move to this one device.
        RepointRowsOfTag(driver->Subscriptions, tag, rid, *device, true);
        // Overwritten on every accepted result, unlike a resource's mark: a later answer without
        // cause 100 takes it off again.
        device->SetClearRID(clearRID);
        device->Partition = partition;
        device->SetDeviceDN(dn);
        device->LID = lid;
        device->SetAvailabilityCheck(inactive && causeCode == 102);
        Trace({routine, QStringLiteral("AvailabilityCheck:") + QString::number(device->AvailabilityCheck()),
               QStringLiteral("Retries:") + QString::number(device->Retries()),
               QStringLiteral("ClearRID:") + QString::number(device->ClearRID())});
        const bool newTag = device->AddTag(tag);
        // Read before the new state is set, so the lines below can tell whether the state really
        // changed.
        const TCTIGeneralStatus before = device->GetSubscriptionState();
        device->SetSubscriptionState(status, level);
        if (newTag && device->GetSubscriptionState() == before) device->ResourceChanged();
        if (newTag && owner->GetSubscriptionState() == before) owner->ResourceChanged();
        const bool tagFiled = existing && driver->Subscriptions.FindByTag(tag);
        if (device->ClearRID() || tagFiled) {
            // The same rule as for resources, asked of the device: inactive, no active level, and
            // either no retries set or marked for clearing.
            if (device->GetSubscriptionState() == gsInactive && !device->HasActiveLevels() &&
                (!device->RetriesSet() || device->ClearRID())) {
                Trace({routine, QStringLiteral("INACTIVE"), QStringLiteral("Removing Device")});
                delete device; // leaves its owner's device list
                // Counts after the delete, which relies on the device having left the list by
                // itself. Other devices under the RID keep the owner and its subscription in
                // place.
                if (owner->DeviceCount() == 0) {
                    Trace({routine, QStringLiteral("INACTIVE"),
                           QStringLiteral("Removing Subscription %1:%2: %3").arg(tag, rid, dn)});
                    if (existing) driver->Subscriptions.RemoveSubscription(existing);
                    created.reset();
                }
                // The presence window lets go of what it showed and subscribes again.
                if (IBLFPresenceWindow* window = GP_FindService<IBLFPresenceWindow>()) window->DeviceFreed();
            }
        } else if (created) {
            // The new owner is filed together with the device added above, and the subscriptions
            // own it from here on.
            driver->Subscriptions.AddSubscription(tag, std::move(created));
        } else {
            driver->Subscriptions.AddSubscription(tag, existing);
        }
    }
}

// Keeps one destination per kind of forwarding. The status decides only whether it is kept or
// cleared: OnBusy with destination 200 stores 200, and the same with status Delete stores an empty
// text for OnBusy and leaves the other two kinds alone.
void TCTIServer::UpdateForwardInfo(TCustomBLFResource& target, const pugi::xml_node& element,
                                   const char* status) {
    const QString type = ChildTextOf(element, "Type");
    QString destination = ChildTextOf(element, "Destination");
    Trace({QStringLiteral("TCTIServer.UpdateForwardInfo"), QStringLiteral("RID:") + target.RID,
           QStringLiteral("Type:") + type, QStringLiteral("Status:") + QString::fromUtf8(status),
           QStringLiteral("Destination:") + destination});
    int32_t kind = -1;
    if (Is(type, "Always")) kind = cfkAlways;
    if (Is(type, "NoAnswer")) kind = cfkNoAnswer;
    if (Is(type, "OnBusy")) kind = cfkOnBusy;
    // An unknown or missing type has been traced above and changes nothing.
    if (kind < 0) return;
    // Any destination sent along with a Delete is dropped, because an empty one stands for no
    // forwarding of this kind.
    if (Is(status, "Delete")) destination.clear();
    target.SetForwardDestination(kind, destination);
}

// Shared by resources and devices, whose status notifications have these parts in common. Words
// are compared without regard to case, and a combination not listed here changes nothing.
void TCTIServer::ApplyFeatureOrService(TCustomBLFResource& target, const pugi::xml_node& element,
                                       const char* process, const char* event, const char* status) {
    if (Is(process, "Feature")) {
        if (Is(event, "Forward")) UpdateForwardInfo(target, element, status);
        // Only "Add" switches the feature on; any other status, a missing one included, switches
        // it off. Message waiting below works the same way.
        if (Is(event, "DND")) target.SetDoNotDisturb(Is(status, "Add"));
        if (Is(event, "MWI")) target.SetMessageWaiting(Is(status, "Add"));
    } else if (Is(process, "Status") && Is(event, "Service")) {
        // Any status other than "Active" takes the target out of service.
        target.SetInService(Is(status, "Active"));
    }
}

// Updates resources that are already subscribed and creates none: an unknown RID is traced and
// skipped, whereas a device status may add a device.
void TCTIServer::ProcessEventResourceStatus(const pugi::xml_node& root) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventResourceStatus");
    const QString notProcessed = QStringLiteral("Resource status not processed");
    const TElements elements = ElementsOf(root, "Resource");
    if (elements.empty())
        Trace({routine, QStringLiteral("Invalid XML - resource node not found"), notProcessed});
    for (const pugi::xml_node& element : elements) {
        TNamed process{"process"}, ddid{"DDID"}, rid{"RID"}, partition{"Partition"}, tag{"tag"},
            driverName{"Driver"}, status{"Status"}, event{"Event"}, dn{"DN"};
        // Needed besides the text because the status code is an attribute of the Status element.
        // Without that element the node stays null, the code reads as empty, and the number below
        // becomes -1.
        pugi::xml_node statusNode;
        ReadAttributes(element, {&process, &ddid, &rid, &partition, &tag, &driverName});
        ReadChildTexts(element, {&status, &event, &dn}, &statusNode);
        const char* const code = statusNode.attribute("code").value();
        if (Tracing())
            Trace({routine, QStringLiteral("DN:") + dn.ToString(), QStringLiteral("DDID:") + ddid.ToString(),
                   QStringLiteral("RID:") + rid.ToString(), QStringLiteral("Tag:") + tag.ToString(),
                   QStringLiteral("Driver:") + driverName.ToString(),
                   QStringLiteral("Partition:") + partition.ToString(),
                   QStringLiteral("Process:") + process.ToString(),
                   QStringLiteral("Event:") + event.ToString(), QStringLiteral("Status:") + status.ToString(),
                   QStringLiteral("StatusCode:") + QString::fromUtf8(code)});
        if (rid.IsEmpty() || tag.IsEmpty()) {
            Trace({routine, QStringLiteral("No RID or TAG"), notProcessed});
            continue;
        }
        const TDriverRef driver = DriverOrTrace(routine, driverName.ToString(), notProcessed);
        if (!driver) continue;
        TOnDemandBLFResource* resource = driver->Subscriptions.FindByRID(rid.ToString());
        // A dummy only holds devices and has no status of its own to receive from this
        // notification.
        if (resource && resource->IsDummy()) {
            Trace({routine, QStringLiteral("INVALID resource type"), notProcessed});
            continue;
        }
        if (!resource) {
            Trace({routine, QStringLiteral("Resource subscription not found"), notProcessed,
                   QStringLiteral("Driver:") + driverName.ToString(),
                   QStringLiteral("DDID:") + ddid.ToString(), QStringLiteral("DN:") + dn.ToString(),
                   QStringLiteral("RID:") + rid.ToString()});
            continue;
        }
        resource->SetDDID(ddid.ToString());
        resource->Partition = partition.ToString();
        // Only the pair Status/Status carries the numeric code. Status with the event Service goes
        // to the other branch and sets the in-service mark.
        if (Is(process.Text(), "Status") && Is(event.Text(), "Status"))
            resource->SetStatusCode(NumberOf(QString::fromUtf8(code), -1));
        else
            ApplyFeatureOrService(*resource, element, process.Text(), event.Text(), status.Text());
    }
}

// Finds the owner by RID and the device under it by DDID, then deletes, creates or updates that
// device. An owner has to be subscribed already; a device need not be known.
void TCTIServer::ProcessEventDeviceStatus(const pugi::xml_node& root) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventDeviceStatus");
    const QString notProcessed = QStringLiteral("Device status not processed");
    const TElements elements = ElementsOf(root, "Device");
    if (elements.empty())
        Trace({routine, QStringLiteral("Invalid XML - Device node not found"), notProcessed});
    for (const pugi::xml_node& element : elements) {
        // The lamps take every notification of the server: only the texts kept or looked up are made
        // into QStrings, and the rest only when traced.
        TNamed process{"process"}, ddid{"DDID"}, rid{"RID"}, partition{"Partition"}, tag{"tag"},
            driverName{"Driver"}, status{"Status"}, event{"Event"}, dn{"DN"}, lid{"LID"};
        ReadAttributes(element, {&process, &ddid, &rid, &partition, &tag, &driverName});
        ReadChildTexts(element, {&status, &event, &dn, &lid});
        if (Tracing())
            Trace({routine, QStringLiteral("DN:") + dn.ToString(), QStringLiteral("DDID:") + ddid.ToString(),
                   QStringLiteral("RID:") + rid.ToString(), QStringLiteral("Tag:") + tag.ToString(),
                   QStringLiteral("Driver:") + driverName.ToString(),
                   QStringLiteral("Partition:") + partition.ToString(),
                   QStringLiteral("Process:") + process.ToString(),
                   QStringLiteral("Event:") + event.ToString(),
                   QStringLiteral("Status:") + status.ToString()});
        if (ddid.IsEmpty() || dn.IsEmpty() || rid.IsEmpty() || tag.IsEmpty()) {
            Trace({routine, QStringLiteral("No DDID, DN, RID or TAG specified"), notProcessed});
            continue;
        }
        const TDriverRef driver =
            DriverOrTrace(routine, driverName.ToString(), QStringLiteral("device status not processed"));
        if (!driver) continue;
        const QString ridText = rid.ToString();
        // Unlike the resource status, this does not ask for IsDummy(): devices may hang under a
        // real resource as well as under a dummy.
        TOnDemandBLFResource* owner = driver->Subscriptions.FindByRID(ridText);
        if (!owner) {
            Trace({routine, QStringLiteral("Device subscription not found"), notProcessed,
                   QStringLiteral("Driver:") + driverName.ToString(),
                   QStringLiteral("DDID:") + ddid.ToString(), QStringLiteral("DN:") + dn.ToString(),
                   QStringLiteral("RID:") + ridText});
            continue;
        }
        TCustomBLFDevice* device = DeviceOf(*owner, QUtf8StringView(ddid.Text()));
        // Handled before the creation below, so a Delete for an unknown device does not first
        // create one. The process is not looked at.
        if (Is(event.Text(), "Delete")) {
            if (device) {
                Trace(
                    {routine, QStringLiteral("Deleting Device"), QStringLiteral("DDID:") + ddid.ToString()});
                // The owner stays filed even when this was its last device, so a later status for
                // the RID can add devices again.
                delete device;
            }
            continue;
        }
        if (!device) {
            Trace({routine, QStringLiteral("New Device %1: %2").arg(ridText, ddid.ToString())});
            device = NewDevice(*owner, ddid.ToString(), ridText);
            if (!device) {
                Trace({routine, QStringLiteral("Device limit reached"), notProcessed});
                continue;
            }
            // A device first heard of through its status has had no subscription result of its
            // own, so it starts out as active at level Control.
            device->SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
        }
        Assign(device->Partition, partition);
        // Goes through the setter, so Assign() cannot be used here; the comparison spares the call
        // and the conversion when the number is unchanged.
        if (!QAnyStringView::equal(device->DeviceDN(), QUtf8StringView(dn.Text())))
            device->SetDeviceDN(dn.ToString());
        Assign(device->LID, lid);
        ApplyFeatureOrService(*device, element, process.Text(), event.Text(), status.Text());
    }
}

// Builds a snapshot of each call from the XML, finds or creates the device it belongs to and hands
// the snapshot to that device. The owner has to be subscribed already, as for the device status.
void TCTIServer::ProcessEventCall(const pugi::xml_node& root) {
    const QString routine = QStringLiteral("TCTIServer.ProcessEventCall");
    const QString notProcessed = QStringLiteral("Call not processed");
    const TElements elements = ElementsOf(root, "Call");
    if (elements.empty()) Trace({routine, QStringLiteral("Invalid XML - Call node not found"), notProcessed});
    for (const pugi::xml_node& element : elements) {
        const QString ddid = AttributeOf(element, "DDID"), tag = AttributeOf(element, "tag");
        if (ddid.isEmpty() || tag.isEmpty()) {
            Trace({routine, QStringLiteral("No DDID or TAG specified"), notProcessed});
            continue;
        }
        const QString process = AttributeOf(element, "process"), dn = ChildTextOf(element, "DN"),
                      callID = AttributeOf(element, "callID"), rid = AttributeOf(element, "RID"),
                      driverName = AttributeOf(element, "Driver"), eventText = ChildTextOf(element, "Event");
        const int32_t state = NumberOf(AttributeOf(element.child("Event"), "code"), -1);
        const int32_t causeCode = NumberOf(AttributeOf(element.child("Cause"), "code"), -1);
        // Reads the number and display name from the DeviceID inside the named party. If either
        // element is missing, both texts end up empty, so a call without that party needs no
        // special case.
        const auto party = [&](const char* name, QString& number, QString& display) {
            const pugi::xml_node node = element.child(name).child("DeviceID");
            number = QString::fromUtf8(node.text().get());
            display = AttributeOf(node, "platformdisplayname");
        };
        auto snapshot = std::make_unique<TOnDemandCallDeviceSnapShot>();
        party("CLI", snapshot->CLI, snapshot->CLIName);
        party("OriginalCLI", snapshot->OriginalCLI, snapshot->OriginalCLIName);
        party("DDI", snapshot->DDI, snapshot->DDIName);
        party("OriginalDDI", snapshot->OriginalDDI, snapshot->OriginalDDIName);
        party("Instigation", snapshot->Instigation, snapshot->InstigationName);
        if (Tracing())
            Trace({routine, QStringLiteral("DN:") + dn, QStringLiteral("DDID:") + ddid,
                   QStringLiteral("RID:") + rid, QStringLiteral("Tag:") + tag,
                   QStringLiteral("Driver:") + driverName, QStringLiteral("CallID:") + callID,
                   QStringLiteral("CallStatus(%1):").arg(state) + eventText,
                   QStringLiteral("Process:") + process, QStringLiteral("Code:") + QString::number(causeCode),
                   QStringLiteral("CLI->ID:") + snapshot->CLI});
        const TDriverRef driver = DriverOrTrace(routine, driverName, notProcessed);
        if (!driver) continue;
        TOnDemandBLFResource* owner = driver->Subscriptions.FindByRID(rid);
        if (!owner) {
            Trace({routine, QStringLiteral("Subscription not found"), notProcessed,
                   QStringLiteral("Driver:") + driverName, QStringLiteral("DDID:") + ddid,
                   QStringLiteral("DN:") + dn, QStringLiteral("RID:") + rid});
            continue;
        }
        bool numeric = false;
        // Fails for empty text, for anything not numeric and for values above 2147483647. The
        // check comes before a device is looked up or created, so a bad identifier leaves no new
        // device behind.
        snapshot->CallID = callID.trimmed().toInt(&numeric);
        // The snapshot goes with the unique pointer on this path as on every other.
        if (!numeric)
            throw std::invalid_argument("'" + callID.toStdString() + "' is not a valid call identifier");
        snapshot->DDID = ddid;
        snapshot->DN = dn;
        snapshot->State = state;
        // Type 2 when the device's own number is the calling one, otherwise 1: with DN 201, CLI
        // 201 gives 2 and CLI 555 gives 1. The texts must match exactly, so a prefix in one of
        // them gives 1.
        snapshot->CallType = dn == snapshot->CLI ? 2 : 1;
        snapshot->Cause = causeCode;
        // A process that is missing or not a number is stored as 102.
        snapshot->Process = NumberOf(process, 102);
        snapshot->RID = rid;
        // Taken from the driver that was found, not from the notification's text.
        snapshot->DriverName = driver->Name();
        TCustomBLFDevice* device = DeviceOf(*owner, ddid);
        if (!device) {
            Trace({routine, QStringLiteral("New Device %1: %2").arg(rid, ddid)});
            device = NewDevice(*owner, ddid, rid);
            if (!device) {
                Trace({routine, QStringLiteral("Device limit reached"), notProcessed});
                continue;
            }
            // As with the device status, a device that first shows up through a call starts as
            // active at level Control.
            device->SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
        }
        device->SetDeviceDN(dn);
        // A call on the device counts as proof that it is in service, whatever an earlier status
        // said.
        device->SetInService(true);
        // The snapshot is only lent: the unique pointer frees it at the end of this pass, so the
        // device must not hold on to the pointer.
        device->UpdateCallStatus(false, snapshot.get());
    }
}
