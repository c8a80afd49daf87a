#include "console_session/ConsoleDirectoryBLF.h"

#include "console_session/ConsoleCTILink.h"
#include "presence/BLFResource.h"
#include "presence/PresenceServices.h"
#include "presence/StaticBLFDeviceList.h"
#include "presence/model/PhoneRow.h"

TConsoleDirectoryBLF::TConsoleDirectoryBLF(const IConsoleCTILinkSource& cti) : FCTI(cti) {
    GP_RegisterService<IDirectoryBLF>(this);
}

TConsoleDirectoryBLF::~TConsoleDirectoryBLF() {
    GP_UnregisterService<IDirectoryBLF>(this);
}

void TConsoleDirectoryBLF::RegisterRow(TCustomBLFResource* resource, IPhoneRow* row) {
    if (resource && row) resource->AddAssociate(row);
}

void TConsoleDirectoryBLF::UnregisterRow(TCustomBLFResource* resource, IPhoneRow* row) {
    if (resource && row) resource->RemoveAssociate(row);
}

void TConsoleDirectoryBLF::ResourceChanged(TCustomBLFResource* resource) {
    if (resource) resource->ResourceChanged();
}

void TConsoleDirectoryBLF::AutoUpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) {
    if (!row || !resource || !(resource->IsSubscriptionActive() || resource->ClearRID())) return;
    GP_Service<IContactNumberDetails>().UpdateResourceID(row, resource);
}

TBLFResourceKind TConsoleDirectoryBLF::Kind(const TCustomBLFResource* resource) {
    if (!resource) return brkOther;
    if (resource->IsUnknownOnDemand()) return brkOnDemandUnknown;
    if (resource->IsOnDemand()) return brkOnDemand;
    return dynamic_cast<const TBLFDevice*>(resource) ? brkStaticDevice : brkOther;
}

QString TConsoleDirectoryBLF::RID(const TCustomBLFResource* resource) {
    return resource ? resource->RID : QString();
}

QString TConsoleDirectoryBLF::KeyText(const TCustomBLFResource* resource) {
    return resource ? resource->DDID() : QString();
}

int32_t TConsoleDirectoryBLF::StateImageIndex(const TCustomBLFResource* resource, bool ridSet) {
    return resource ? resource->GetStateImageIndex(ridSet) : -1;
}

QString TConsoleDirectoryBLF::StateText(const TCustomBLFResource* resource, bool ridSet) {
    return resource ? resource->GetStateText(ridSet) : QString();
}

int32_t TConsoleDirectoryBLF::MessageImageIndex(const TCustomBLFResource* resource) {
    return resource ? resource->GetMessageImageIndex() : -1;
}

QString TConsoleDirectoryBLF::MessageText(const TCustomBLFResource* resource) {
    return resource ? resource->GetMessageText() : QString();
}

bool TConsoleDirectoryBLF::IsActive(const TCustomBLFResource* resource) {
    return resource && resource->IsActiveAndInService();
}

TCallDeviceSnapShot* TConsoleDirectoryBLF::CurrentCall(const TCustomBLFResource* resource) {
    const auto* device = dynamic_cast<const TCustomBLFDevice*>(resource);
    return device ? device->CurrentCall() : nullptr;
}

void TConsoleDirectoryBLF::SetNextRefreshTime(TCustomBLFResource* resource, const QDateTime& time) {
    if (resource) resource->SetNextRefreshTime(time);
}

TCustomBLFResource* TConsoleDirectoryBLF::FindStaticDeviceByDN(const QString& dn) {
    return G_StaticDeviceBLFList ? G_StaticDeviceBLFList->FindByDN(dn) : nullptr;
}

bool TConsoleDirectoryBLF::CTIServerExists() {
    return FCTI.Link() != nullptr;
}

TCustomBLFResource* TConsoleDirectoryBLF::FindSubscription(const QString& driver, const QString& deviceId,
                                                           const QString& dn, const QString& /*rid*/) {
    TCTIServer* link = FCTI.Link();
    return link ? link->FindSubscription(driver, deviceId, QString(), dn) : nullptr;
}

TCustomBLFResource* TConsoleDirectoryBLF::RRGUnavailableBLF() {
    TCTIServer* link = FCTI.Link();
    return link ? link->GetRRGUnavailableBLF() : nullptr;
}
