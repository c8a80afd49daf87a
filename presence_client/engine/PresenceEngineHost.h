#pragma once
// What the presence engine reads of the session, the settings and the directory, and the share of it the
// settings and the session answer: the all-users settings, the agent's login, the user preferences and the
// session environment. The directory's part (presence addresses, the hint, local results) and the
// presence preference stay the console's to answer.

#include "settings/QelTypes.h"

#include <QString>

#include <cstdint>

class IPresenceContact;

// What the engine reads of the session, the settings and the directory. The console registers its
// implementation with the engine; tests give a fake.
class IPresenceEngineHost {
public:
    virtual ~IPresenceEngineHost() = default;
    // The agent exists and is logged in.
    virtual bool AgentLoggedIn() = 0;
    // The user preferences exist, and their presence preference is on.
    virtual bool UserPreferencesExist() = 0;
    virtual bool PresencePreference() = 0;
    // The session environment exists and lets the operator view contacts.
    virtual bool CanViewContacts() = 0;
    // The local settings file disables that type; and how many types it disables.
    virtual bool PresenceTypeDisabled(TDriverType type) = 0;
    virtual int32_t DisabledPresenceTypeCount() = 0;
    virtual bool DataIntegrityCheck() = 0;
    // Milliseconds before the first server connect.
    virtual int32_t PresenceStartupTriggerDelay() = 0;
    // Further connect attempts after the first (0 or less: 3).
    virtual int32_t RemoteConnectionMaxTries() = 0;
    // Reconnects of the instant-messaging client (0 or less: 2).
    virtual int32_t SkypeConnectionMaxTries() = 0;
    // Milliseconds before a connect is tried again.
    virtual int32_t RetryConnectionDelayMS() = 0;
    // Milliseconds until a status of that source is asked again.
    virtual int32_t PresenceRefreshDelay(TDriverType type) = 0;
    // The address passes the e-mail check.
    virtual bool ValidEmail(const QString& address) = 0;
    // The contact's presence address for that source.
    virtual QString PresenceURI(IPresenceContact* contact, TDriverType type) = 0;
    // Writes a local lookup's result into the contact's status of the source; nothing when it is gone.
    virtual void StoreLocalPresence(const QString& contactKey, TDriverType type, int32_t code,
                                    const QString& note) = 0;
    // The instant-messaging client is asked for every contact, not only the one its hint shows.
    virtual bool LocalSourceSearching() = 0;
    // The contact whose presence hint is showing; nullptr when the hint is hidden.
    virtual IPresenceContact* HintContact() = 0;
    // A source was switched on or off: the active directory list, when it has rows, is drawn again.
    virtual void RefreshDirectoryList() = 0;
    // The console's own source was switched off: the CT server's presence status definitions are freed
    // (the contacts' own statuses let go of them first).
    virtual void RemovePresenceObjects() = 0;
};

class TPresenceEngineSettingsHost : public IPresenceEngineHost {
public:
    bool AgentLoggedIn() override;
    bool UserPreferencesExist() override;
    bool CanViewContacts() override;
    bool PresenceTypeDisabled(TDriverType type) override;
    int32_t DisabledPresenceTypeCount() override;
    bool DataIntegrityCheck() override;
    int32_t PresenceStartupTriggerDelay() override;
    int32_t RemoteConnectionMaxTries() override;
    int32_t SkypeConnectionMaxTries() override;
    int32_t RetryConnectionDelayMS() override;
    int32_t PresenceRefreshDelay(TDriverType type) override;
    bool LocalSourceSearching() override;
};
