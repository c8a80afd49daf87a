#pragma once
// Call park devices: numbers of the telephone system on which an operator parks a call, with their
// state, the parked call's details and whether the operator may take the call back.

#include "ct_client/ServerRecords.h"
#include "presence/model/SystemHuntDevice.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TCustomCallObject;

enum TParkDeviceState : uint8_t { pdsFree, pdsInUseByMe, pdsInUseByOther };

// Row images of a park device; the main window maps them onto its images.
enum TParkImage : int32_t { piOutOfService, piInUseByMe, piInUseByOther, piFree, piNotes };

class TCallParkDeviceList;

class TParkDevice : public TSystemHuntDevice {
public:
    TParkDevice();
    // Leaves its resource group's park device list.
    ~TParkDevice() override;

    TParkDeviceState State = pdsFree;
    // Not owned; cleared when the call is freed.
    TCustomCallObject* ParkedCall() const { return FParkedCall; }
    // The resource group's own park device list that lists this device, not owned.
    TCallParkDeviceList* GroupParkDevices = nullptr;

    bool IsState(TParkDeviceState state) const { return State == state; }
    void SetParkedCall(TCustomCallObject* call, TParkDeviceState state);
    bool CanRetrieve() const;
    void GetStateName(QString& value) const;
    int32_t GetStatusImageIndex() const;
    int32_t GetNotesImageIndex() const;
    void GetCallerText(QString& value) const;
    void GetCallerDetails(QString& name, QString& details) const;
    void GetCallForText(QString& value) const;
    void UpdateParkedCalls();
    void GetDisplayName(QString& value) const;
    void GetHintText(QString& value) const;
    void GetDescriptionText(QString& value) const;

    static void LogParkDeviceDetails(const TParkDevice* device, const QString& prefix);

private:
    bool OutOfService() const;
    TCustomCallObject* FParkedCall = nullptr;
};

// Park devices by unique reference, DDID and DN. The system list owns its devices; a resource group's
// list does not.
class TCallParkDeviceList : public THuntDevicesList {
public:
    explicit TCallParkDeviceList(bool ownsDevices = true);
    ~TCallParkDeviceList() override;

    // The call for whose resource group the list is shown; cleared when the call is freed.
    TCustomCallObject* DisplayCall() const { return FDisplayCall; }
    void SetDisplayCall(TCustomCallObject* call) { FDisplayCall = call; }

    TParkDevice* FindDevice(const QString& ddid) const { return static_cast<TParkDevice*>(FindByDDID(ddid)); }
    TParkDevice* FindParkDevice(const QString& uniqueRef) const {
        return static_cast<TParkDevice*>(FindByUniqueRef(uniqueRef));
    }
    // Raises for a device without DDID; a DDID indexed already is left as it is.
    void AddToDDIDList(TSystemHuntDevice* device);

private:
    TCustomCallObject* FDisplayCall = nullptr;
};

// A resource group with its own list of the park devices of the group; the system park device list owns
// the devices. The resource groups list never keeps a freed group as its current one (it owns its groups
// and forgets one that leaves it).
class TICDResourceGroup : public TResourceGroup {
public:
    TICDResourceGroup();
    // Its park devices forget it.
    ~TICDResourceGroup() override;
    TICDResourceGroup(const TICDResourceGroup&) = delete;
    TICDResourceGroup& operator=(const TICDResourceGroup&) = delete;

    const std::unique_ptr<TCallParkDeviceList> ParkDevices;
    // Files the device in the group's list and ties it to the group.
    void AddParkDevice(TParkDevice* device);
};

// The session's system park device list while it exists.
extern TCallParkDeviceList* G_CallParkDeviceList;
