#pragma once
// What the settings read of the session environment. The session subsystem registers its environment
// when it creates it and unregisters it before freeing it; until then there is none.

#include <QString>

#include <cstdint>

class ISessionEnvironment {
public:
    virtual ~ISessionEnvironment() = default;
    // "NATIVE" when contacts are downloaded from the CT server, "DIRECT" when searched in the database.
    virtual QString ContactDownloadType() const = 0;

    // What the user preferences ask of the session; false until the session implements them.
    // The operator's current role is a VIOC (accessibility) role.
    virtual bool IsVIOCRole() const { return false; }
    // The directory search runs against the database and its connection is up.
    virtual bool IsDirectDBConnected() const { return false; }
    virtual bool CanViewContacts() const { return false; }
    virtual bool IsPersonalCallParkAvailable() const { return false; }
    virtual bool IsPhoneticSearchAvailable() const { return false; }
    virtual bool IsANDSearchAvailable() const { return false; }
    // The role offers call park.
    virtual bool CallParkAvailable() const { return false; }

    // What the call history and the window layouts ask of the session's role; false until the session
    // implements them.
    virtual bool CallHistoryAvailable() const { return false; }
    // The role's Undock permission names at least one feature.
    virtual bool UndockPermitted() const { return false; }
    virtual bool SpeedDialAvailable() const { return false; }
    // The role offers the contact side bar together with the directory.
    virtual bool ContactSidebarAvailable() const { return false; }
    // The docking layout of the role's own layout and its version; false without a role or such a layout.
    virtual bool GetRoleLayout(QString& data, int32_t& version) const {
        (void)data;
        (void)version;
        return false;
    }
};

void GP_SetSessionEnvironment(ISessionEnvironment* environment);
// nullptr while no session environment exists.
ISessionEnvironment* GP_GetSessionEnvironment();
