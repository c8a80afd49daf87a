#pragma once
// The windows that show a contact's presence while open (the status window and the presence warning
// window) live in the user interface; the presence code reaches them through this interface, registered
// by the status window while it exists. The status travels as its contact's key and its source, since it
// may be gone by the time the main thread gets to it. Looked up, not asked for: while no status window is
// open (and always in the headless console, which opens none) there is nothing to refresh. Main thread
// only.

#include <QString>

#include <cstdint>

class IPresenceForms {
public:
    static constexpr const char* ServiceName = "IPresenceForms";
    class TAbsent;
    virtual ~IPresenceForms() = default;
    // The contact's presence status of that source (a TDriverType) changed: each of the windows that
    // exists and is visible refreshes it when the contact is the one it shows.
    virtual void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) = 0;
};

class IPresenceForms::TAbsent final : public IPresenceForms {
public:
    void UpdatePresenceStatus(const QString& /*contactRef*/, int32_t /*driverType*/) override {}
};

// Brings the open presence windows up to date with the changed status: the registered one, then each
// follower added.
void GP_RefreshPresenceForms(const QString& contactRef, int32_t driverType);
// Windows that follow a contact's presence for as long as they exist (the presence window, the directory
// hint) beside the registered one; each removes itself before it goes.
void GP_AddPresenceFormsFollower(IPresenceForms* follower);
void GP_RemovePresenceFormsFollower(IPresenceForms* follower);
