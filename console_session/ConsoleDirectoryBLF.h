#pragma once
// The busy lamp field as the directory's numbers use it, answered by the lamps themselves, the static
// device list and the CTI server link. Registered for its lifetime; the link it asks is looked up each
// time, since it is made after login and freed at logout.

#include "directory/ContactDisplayServices.h"

class IConsoleCTILinkSource;

class TConsoleDirectoryBLF final : public IDirectoryBLF {
public:
    explicit TConsoleDirectoryBLF(const IConsoleCTILinkSource& cti);
    ~TConsoleDirectoryBLF() override;
    TConsoleDirectoryBLF(const TConsoleDirectoryBLF&) = delete;
    TConsoleDirectoryBLF& operator=(const TConsoleDirectoryBLF&) = delete;

    void RegisterRow(TCustomBLFResource* resource, IPhoneRow* row) override;
    void UnregisterRow(TCustomBLFResource* resource, IPhoneRow* row) override;
    void ResourceChanged(TCustomBLFResource* resource) override;
    // Passed on only while the resource is subscribed or has found the number's device name invalid.
    void AutoUpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) override;

    TBLFResourceKind Kind(const TCustomBLFResource* resource) override;
    QString RID(const TCustomBLFResource* resource) override;
    // The key of a lamp is the device (DDID) it stands for.
    QString KeyText(const TCustomBLFResource* resource) override;
    int32_t StateImageIndex(const TCustomBLFResource* resource, bool ridSet) override;
    QString StateText(const TCustomBLFResource* resource, bool ridSet) override;
    int32_t MessageImageIndex(const TCustomBLFResource* resource) override;
    QString MessageText(const TCustomBLFResource* resource) override;
    bool IsActive(const TCustomBLFResource* resource) override;
    TCallDeviceSnapShot* CurrentCall(const TCustomBLFResource* resource) override;
    void SetNextRefreshTime(TCustomBLFResource* resource, const QDateTime& time) override;

    TCustomBLFResource* FindStaticDeviceByDN(const QString& dn) override;
    bool CTIServerExists() override;
    // The link finds a number's lamp by its tag (the number's reference) and else by its number; the
    // device name is not needed for that.
    TCustomBLFResource* FindSubscription(const QString& driver, const QString& deviceId, const QString& dn,
                                         const QString& rid) override;
    TCustomBLFResource* RRGUnavailableBLF() override;

private:
    const IConsoleCTILinkSource& FCTI;
};
