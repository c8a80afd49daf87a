/*
 * Tracks the call parked on each device and turns it, with the device's state and service status,
 * into the images and texts shown for it. Devices and lists enter a shared registry when
 * constructed and leave it when destroyed; its single observer drops their pointers to a call
 * being freed. Groups refer to devices without owning them, so the destructors of device, list and
 * group each undo the links that point at them.
 */
#include "session/calls/ParkDevices.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CustomCallObject.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/CallHandlingLink.h"
#include "session/messages/SessionLog.h"

#include <mutex>
#include <set>

TCallParkDeviceList* G_CallParkDeviceList = nullptr;

namespace {

// Live devices and lists, so that a freed call leaves none of them pointing at it. Main thread only, as
// the calls are.
struct TParkRegistry {
    std::set<TParkDevice*> Devices;
    std::set<TCallParkDeviceList*> Lists;
    int32_t Observer = 0;

    // Every constructor calls this, but only the first call registers; a non-zero Observer marks
    // that as done.
    void Watch() {
        if (Observer != 0) return;
        Observer = TCustomCallObject::AddFreeObserver([this](TCustomCallObject* call) {
            // The state is passed back unchanged, so a device can be in use with no call. That is
            // why the text methods test FParkedCall and not just State.
            for (TParkDevice* device : Devices)
                if (device->ParkedCall() == call) device->SetParkedCall(nullptr, device->State);
            for (TCallParkDeviceList* list : Lists)
                if (list->DisplayCall() == call) list->SetDisplayCall(nullptr);
        });
    }
};
TParkRegistry& ParkRegistry() {
    static TParkRegistry registry;
    return registry;
}

// With no local environment, names are withheld.
bool NamesAllowed() {
    return G_LocalEnvironment && G_LocalEnvironment->NameResolvingRight;
}

} // namespace

TParkDevice::TParkDevice() {
    ParkRegistry().Devices.insert(this);
    ParkRegistry().Watch();
}

TParkDevice::~TParkDevice() {
    ParkRegistry().Devices.erase(this);
    GP_CatchLogContinue("TParkDevice.Destroy", [this] {
        // Extracts only if the list's entry under UniqueRef is this very device; another device
        // filed under the same reference stays.
        if (GroupParkDevices && GroupParkDevices->FindByUniqueRef(UniqueRef) == this)
            GroupParkDevices->ExtractItem(UniqueRef);
    });
}

void TParkDevice::SetParkedCall(TCustomCallObject* call, TParkDeviceState state) {
    FParkedCall = call;
    State = state;
}

// The operator's own parked call needs no right, another's needs AllParkRetrievalRight, and a free
// device has nothing to retrieve.
bool TParkDevice::CanRetrieve() const {
    if (State == pdsInUseByMe) return true;
    return State == pdsInUseByOther && G_LocalEnvironment && G_LocalEnvironment->AllParkRetrievalRight;
}

void TParkDevice::GetStateName(QString& value) const {
    switch (State) {
    case pdsFree:
        value = "pdsFree";
        break;
    case pdsInUseByMe:
        value = "pdsInUseByMe";
        break;
    case pdsInUseByOther:
        value = "pdsInUseByOther";
        break;
    default:
        value = "Unknown(" + QString::number(int(State)) + ")";
    }
}

// A device without a BLF device counts as in service.
bool TParkDevice::OutOfService() const {
    return BLFDevice() && !BLFDevice()->IsActiveAndInService();
}

int32_t TParkDevice::GetStatusImageIndex() const {
    // Tested first, so being out of service hides whatever the parking state is.
    if (OutOfService()) return piOutOfService;
    switch (State) {
    case pdsInUseByMe:
        return piInUseByMe;
    case pdsInUseByOther:
        return piInUseByOther;
    default:
        return piFree;
    }
}

int32_t TParkDevice::GetNotesImageIndex() const {
    // Notes of blanks only count as none; -1 stands for no image.
    return FParkedCall && !FParkedCall->Notes.trimmed().isEmpty() ? piNotes : -1;
}

void TParkDevice::GetCallerText(QString& value) const {
    value.clear();
    if (!FParkedCall) return;
    const TCustomCallObject::TCTIInfo* party = FParkedCall->GetRemotePartyInfo();
    if (!party) return;
    QString text;
    if (NamesAllowed()) party->GetContactField(0, text);
    // Field 1 steps in only when field 0 gave nothing and the call is not internal.
    if (text.isEmpty() && !FParkedCall->IsInternal()) party->GetContactField(1, text);
    // Text "Ann" with number "200" gives "Ann (200)"; if one is missing, the other stands alone.
    if (text.isEmpty())
        value = party->Number;
    else if (!party->Number.isEmpty())
        value = text + " (" + party->Number + ")";
    else
        value = text;
}

void TParkDevice::GetCallerDetails(QString& name, QString& details) const {
    name.clear();
    details.clear();
    if (!FParkedCall) return;
    const TCustomCallObject::TCTIInfo* party = FParkedCall->GetRemotePartyInfo();
    QString company;
    if (party && NamesAllowed()) {
        party->GetContactField(0, name);
        party->GetContactField(1, company);
    }
    // The company moves up to be the name and is cleared, so it does not appear again in the
    // details.
    if (name.isEmpty()) {
        name = company;
        company.clear();
    }
    if (name.isEmpty()) name = FParkedCall->IsInternal() ? strCO_INTERNAL : strCO_EXTERNAL;
    // Number "200" and company "Acme" give "200 Acme"; trimming removes the stray space when
    // either is missing.
    details = ((party ? party->Number : QString()) + " " + company).trimmed();
}

void TParkDevice::GetCallForText(QString& value) const {
    value.clear();
    if (FParkedCall) FParkedCall->GetCallForText(value);
}

void TParkDevice::UpdateParkedCalls() {
    GP_Service<ICallHandlingLink>().UpdateParkedCalls(this);
}

void TParkDevice::GetDisplayName(QString& value) const {
    value = DN;
    // A call with ParkForHdrRef set shows whom it is for in place of the device's DN.
    if (FParkedCall && !FParkedCall->ParkForHdrRef.isEmpty()) FParkedCall->GetCallForText(value);
}

void TParkDevice::GetHintText(QString& value) const {
    value.clear();
    if (!FParkedCall) return;
    QString caller, callFor;
    GetCallerText(caller);
    GetCallForText(callFor);
    QStringList lines;
    lines << strHINT_INFORMATION_DESC << strCALL_FROM_TEXT + " : " + caller
          << strCALL_FOR_TEXT + " : " + callFor << strROUTION_TAG + " : " + FParkedCall->RoutingTag();
    // The parker is named only when it is someone else and the call carries the name.
    if (State == pdsInUseByOther && !FParkedCall->ParkedBy.isEmpty())
        lines << "===================" << strPARKED_BY + " : " + FParkedCall->ParkedBy;
    if (!FParkedCall->Notes.trimmed().isEmpty())
        lines << "" << strHINT_NOTES_TEXT << FParkedCall->Notes.trimmed();
    // Every line ends in a line break, the last one included.
    for (const QString& line : lines)
        value += line + "\r\n";
}

void TParkDevice::GetDescriptionText(QString& value) const {
    // The text opens with "~" and its fields are divided by "¬". The out-of-service and free cases
    // return early with their separators and no call details.
    value = "~";
    if (OutOfService()) {
        value += strOUT_OF_SERVICE_TEXT + "¬¬¬";
        return;
    }
    if (State == pdsFree) {
        value += strAVAILABLE_TEXT + "¬¬¬";
        return;
    }
    if (State == pdsInUseByOther) {
        const QString by =
            FParkedCall && !FParkedCall->ParkedBy.isEmpty() ? FParkedCall->ParkedBy : strUNKNOWN_TEXT;
        value += ("¬" + strPARKED_BY + " " + by).trimmed();
    }
    QString caller, callFor;
    GetCallerText(caller);
    GetCallForText(callFor);
    // The "¬" is written even when the caller is empty, so the call-for text after it keeps its
    // place.
    value += "¬" + (caller.isEmpty() ? QString() : strCALL_FROM_TEXT + " " + caller);
    value += "¬" + (callFor.isEmpty() ? QString() : strCALL_FOR_TEXT + " " + callFor);
}

void TParkDevice::LogParkDeviceDetails(const TParkDevice* device, const QString& prefix) {
    try {
        if (!device) return;
        QString status;
        // Without a BLF device the status is logged as empty.
        if (device->BLFDevice()) device->BLFDevice()->GetStatusText(false, status);
        const std::pair<const char*, QString> fields[] = {
            {"DN", device->DN},
            {"DDID", device->DDID},
            {"DeviceStatus", status},
            {"RID", device->RID},
            {"ResourceGroupRef", device->ResourceGroupRef},
            {"AccessGroupRef", device->AccessGroupRef},
            {"DeviceType", QString::number(device->DeviceType)},
            {"PartitionID", device->PartitionID},
            {"UniqueRef", device->UniqueRef},
            {"ServerID", device->ServerID},
            {"RRGPkid", device->RRGPkid},
            {"SyncID", device->SyncID},
        };
        GP_SessionTrace({prefix, "----Park Device details-----"});
        // Labels are padded to 17 characters so that the values line up in the log.
        for (const auto& [label, value] : fields)
            GP_SessionTrace({prefix, QString::fromLatin1(label).leftJustified(17, ' ') + ": " + value});
    } catch (...) {
        GP_SessionLogException("LogParkDeviceDetails",
                               CaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
}

TCallParkDeviceList::TCallParkDeviceList(bool ownsDevices) {
    SetOwnsObjects(ownsDevices);
    ParkRegistry().Lists.insert(this);
    ParkRegistry().Watch();
}

TCallParkDeviceList::~TCallParkDeviceList() {
    ParkRegistry().Lists.erase(this);
    for (int i = 0; i < GetCount(); ++i) {
        auto* device = static_cast<TParkDevice*>(GetItem(i));
        // Keeps a device that outlives the list, or is freed with it, from reaching back into it
        // in its own destructor. A device since linked to another list is left alone.
        if (device->GroupParkDevices == this) device->GroupParkDevices = nullptr;
    }
}

void TCallParkDeviceList::AddToDDIDList(TSystemHuntDevice* device) {
    // Refused before indexing, as the DDID is the key.
    if (device->DDID.isEmpty())
        throw Exception("TCallParkDeviceList.AddToDDIDList - unable to add item. No DDID specified");
    AddDDIDIndex(device);
}

TICDResourceGroup::TICDResourceGroup() : ParkDevices(std::make_unique<TCallParkDeviceList>(false)) {}

TICDResourceGroup::~TICDResourceGroup() {
    // Only devices still naming this group are cleared. The list is destroyed after this body and
    // then clears their GroupParkDevices.
    for (int i = 0; i < ParkDevices->GetCount(); ++i)
        if (TSystemHuntDevice* device = ParkDevices->GetItem(i); device && device->ResourceGroup == this)
            device->ResourceGroup = nullptr;
}

void TICDResourceGroup::AddParkDevice(TParkDevice* device) {
    if (!device) return;
    // Added first, so if Add throws, the device's links are unchanged. Adding the device to a
    // second group overwrites both links, and its destructor then extracts it from that later list
    // only.
    ParkDevices->Add(device);
    device->ResourceGroup = this;
    device->GroupParkDevices = ParkDevices.get();
}
