#pragma once
// What the directory's rows ask of the later subsystems while they are drawn and while their numbers
// follow the busy lamp field: the resource repository groups and presence statuses of a contact, the
// busy lamp field resources and the CTI server link, and the window's lists that show contacts. Each is
// registered by the subsystem that implements it; until then the absent forms answer none and do nothing.
//
// A busy lamp field resource is passed as an opaque pointer: the directory keeps it for a number and hands
// it back, and only the busy lamp field reads or changes it.

#include "core/ServiceRegistry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

class IPhoneRow;
class TCallDeviceSnapShot;
class TCustomBLFResource;
class TCustomContactRepository;
class TRRGDetails;

// A presence status of a contact as the lists draw it and the status update thread schedules it.
struct TPresenceStatusView {
    bool Present = false;
    QString Text;
    int32_t ImageIndex = -1;
    // A status the console asks its source for again from time to time, and when it is due next (null:
    // never set).
    bool RefreshDriven = false;
    QDateTime NextRefreshTime;
};

class TCustomPresenceStatus;
class IContactDisplayServices {
public:
    static constexpr const char* ServiceName = "IContactDisplayServices";
    class TAbsent;
    virtual ~IContactDisplayServices() = default;

    // The group of that reference; nullptr for an empty or unknown one.
    virtual const TRRGDetails* FindRRG(const QString& rrgRef) = 0;
    // The operator's group chosen by priority (operator, community, system); nullptr when none.
    virtual const TRRGDetails* PriorityRRG() = 0;
    virtual QString RRGName(const QString& rrgRef) = 0;
    virtual QString RegionName(const QString& regionRef) = 0;
    // The contact's status of that presence source (0 to 5).
    virtual TPresenceStatusView PresenceStatus(const TCustomContactRepository& contact,
                                               int32_t driverType) = 0;
    // The status of that source the session's presence watch holds for the contact; nullptr when none.
    virtual TCustomPresenceStatus* WatchedStatus(const QString& /*contactRef*/, int32_t /*driverType*/) {
        return nullptr;
    }
    // The keywords that mark notes as important.
    virtual QStringList ImportantNoteKeywords() = 0;
    // The display text of the number column of that caption, as the directory preferences may have
    // renamed it; empty when the number columns have none of that caption.
    virtual QString NumberColumnText(const QString& caption) = 0;
    // One of the contact's directory-group numbers has its busy lamp field flag set.
    virtual bool HasBLFGroupNumber(const TCustomContactRepository& contact) = 0;
};

class IContactDisplayServices::TAbsent final : public IContactDisplayServices {
public:
    const TRRGDetails* FindRRG(const QString& /*rrgRef*/) override { return nullptr; }
    const TRRGDetails* PriorityRRG() override { return nullptr; }
    QString RRGName(const QString& /*rrgRef*/) override { return QString(); }
    QString RegionName(const QString& /*regionRef*/) override { return QString(); }
    TPresenceStatusView PresenceStatus(const TCustomContactRepository& /*contact*/,
                                       int32_t /*driverType*/) override {
        return {};
    }
    QStringList ImportantNoteKeywords() override { return {}; }
    QString NumberColumnText(const QString& /*caption*/) override { return QString(); }
    bool HasBLFGroupNumber(const TCustomContactRepository& /*contact*/) override { return false; }
};

// What kind of busy lamp field resource a number shows.
enum TBLFResourceKind : uint8_t {
    brkOther,
    // The static device of a number whose directory group enables the busy lamp field.
    brkStaticDevice,
    // A resource or device the CTI server link subscribed on demand; the unknown kind stands for a number
    // the link could not resolve.
    brkOnDemand,
    brkOnDemandUnknown,
};

// The busy lamp field as the directory's numbers use it.
class IDirectoryBLF {
public:
    static constexpr const char* ServiceName = "IDirectoryBLF";
    class TAbsent;
    virtual ~IDirectoryBLF() = default;

    // The row starts or stops showing the resource.
    virtual void RegisterRow(TCustomBLFResource* resource, IPhoneRow* row) = 0;
    virtual void UnregisterRow(TCustomBLFResource* resource, IPhoneRow* row) = 0;
    // Marks the resource changed: every row that shows it is repainted.
    virtual void ResourceChanged(TCustomBLFResource* resource) = 0;
    // Brings the number's device name (RID) on the CT server in line with the resource.
    virtual void AutoUpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) = 0;

    virtual TBLFResourceKind Kind(const TCustomBLFResource* resource) = 0;
    virtual QString RID(const TCustomBLFResource* resource) = 0;
    virtual QString KeyText(const TCustomBLFResource* resource) = 0;
    // The state's picture and text; ridSet: the number's device name is set.
    virtual int32_t StateImageIndex(const TCustomBLFResource* resource, bool ridSet) = 0;
    virtual QString StateText(const TCustomBLFResource* resource, bool ridSet) = 0;
    // The whisper-page indicator's picture and text.
    virtual int32_t MessageImageIndex(const TCustomBLFResource* resource) = 0;
    virtual QString MessageText(const TCustomBLFResource* resource) = 0;
    // Subscribed and in service.
    virtual bool IsActive(const TCustomBLFResource* resource) = 0;
    // The call a device shows; nullptr for a resource that is no device, or without a call.
    virtual TCallDeviceSnapShot* CurrentCall(const TCustomBLFResource* resource) = 0;
    virtual void SetNextRefreshTime(TCustomBLFResource* resource, const QDateTime& time) = 0;

    // The static device of a directory number; nullptr when none.
    virtual TCustomBLFResource* FindStaticDeviceByDN(const QString& dn) = 0;
    virtual bool CTIServerExists() = 0;
    // The CTI server link's subscription of a device by driver, device identifier, directory number and
    // RID, found or made.
    virtual TCustomBLFResource* FindSubscription(const QString& driver, const QString& deviceId,
                                                 const QString& dn, const QString& rid) = 0;
    // The placeholder of a number whose resource repository group is unknown.
    virtual TCustomBLFResource* RRGUnavailableBLF() = 0;
};

class IDirectoryBLF::TAbsent final : public IDirectoryBLF {
public:
    void RegisterRow(TCustomBLFResource* /*resource*/, IPhoneRow* /*row*/) override {}
    void UnregisterRow(TCustomBLFResource* /*resource*/, IPhoneRow* /*row*/) override {}
    void ResourceChanged(TCustomBLFResource* /*resource*/) override {}
    void AutoUpdateResourceID(IPhoneRow* /*row*/, TCustomBLFResource* /*resource*/) override {}
    TBLFResourceKind Kind(const TCustomBLFResource* /*resource*/) override { return brkOther; }
    QString RID(const TCustomBLFResource* /*resource*/) override { return QString(); }
    QString KeyText(const TCustomBLFResource* /*resource*/) override { return QString(); }
    int32_t StateImageIndex(const TCustomBLFResource* /*resource*/, bool /*ridSet*/) override { return -1; }
    QString StateText(const TCustomBLFResource* /*resource*/, bool /*ridSet*/) override { return QString(); }
    int32_t MessageImageIndex(const TCustomBLFResource* /*resource*/) override { return -1; }
    QString MessageText(const TCustomBLFResource* /*resource*/) override { return QString(); }
    bool IsActive(const TCustomBLFResource* /*resource*/) override { return false; }
    TCallDeviceSnapShot* CurrentCall(const TCustomBLFResource* /*resource*/) override { return nullptr; }
    void SetNextRefreshTime(TCustomBLFResource* /*resource*/, const QDateTime& /*time*/) override {}
    TCustomBLFResource* FindStaticDeviceByDN(const QString& /*dn*/) override { return nullptr; }
    bool CTIServerExists() override { return false; }
    TCustomBLFResource* FindSubscription(const QString& /*driver*/, const QString& /*deviceId*/,
                                         const QString& /*dn*/, const QString& /*rid*/) override {
        return nullptr;
    }
    TCustomBLFResource* RRGUnavailableBLF() override { return nullptr; }
};

// The window's lists that show contacts, as the directory repaints them. Main thread.
class IContactRowsUI {
public:
    static constexpr const char* ServiceName = "IContactRowsUI";
    class TAbsent;
    virtual ~IContactRowsUI() = default;

    // The window shows the panels of a logged-in operator; no contact is repainted before.
    virtual bool AllPanelsShown() = 0;
    // Repaints the visible rows of the contact in every open list that shows contacts (the active
    // directory tab, the side bar, the presence warning window, the cross-tab and alternate picker
    // windows): the cell of the column of that caption where a list shows it, the whole row for an
    // empty caption.
    virtual void RepaintContactRows(const QString& contactRef, const QString& caption) = 0;
    // The presence warning window and the contact form drop the row of the owner's alternate or
    // assistant with that item reference.
    virtual void RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) = 0;
    // The presence warning window shows the contact's alternates again.
    virtual void ShowAlternates(const QString& contactRef) = 0;
    // A presence status of the contact changed: the directory hint showing the contact refreshes its
    // calendar or presence section and the presence actions follow while the contact is the selected one.
    // The open presence windows are told through IPresenceForms.
    virtual void PresenceChanged(const QString& contactRef, int32_t driverType) = 0;
};

class IContactRowsUI::TAbsent final : public IContactRowsUI {
public:
    bool AllPanelsShown() override { return false; }
    void RepaintContactRows(const QString& /*contactRef*/, const QString& /*caption*/) override {}
    void RemoveAlternateRow(const QString& /*ownerRef*/, const QString& /*itemRef*/) override {}
    void ShowAlternates(const QString& /*contactRef*/) override {}
    void PresenceChanged(const QString& /*contactRef*/, int32_t /*driverType*/) override {}
};
