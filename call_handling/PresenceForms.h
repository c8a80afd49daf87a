#pragma once
// The windows that show a contact's presence while open (the status window and the presence warning
// window) live in the user interface; the presence code reaches them through this interface, registered
// by whoever owns them. Main thread only.

class TCustomPresenceStatus;

class IPresenceForms {
public:
    static constexpr const char* ServiceName = "IPresenceForms";
    class TAbsent;
    virtual ~IPresenceForms() = default;
    // Hands the changed status to each of the windows that exists and is visible; each refreshes it when
    // it belongs to the contact it shows.
    virtual void UpdatePresenceStatus(TCustomPresenceStatus* status) = 0;
};

class IPresenceForms::TAbsent final : public IPresenceForms {
public:
    void UpdatePresenceStatus(TCustomPresenceStatus*) override {}
};

// Brings the open presence windows up to date with the changed status; nothing while none is registered.
void GP_RefreshPresenceForms(TCustomPresenceStatus* status);
