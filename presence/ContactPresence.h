#pragma once
// A directory contact's presence: its six statuses, one per source, owned by the contact. The console
// registers the factory below and answers what the statuses ask of it (IContactPresenceHost): the
// contact's resource repository group and the closing of subscriptions at the presence engine. Looked up
// when needed, not asked for, since a contact may outlive the console's answer (a form still holding one
// while the console closes): then no group is known and nothing is closed, the engine being gone too.

#include "core/ServiceRegistry.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class TRRGDetails;

// A set of presence sources as bits (1 << driver type); 0 stands for every source.
using TPresenceSourceSet = uint8_t;

// What a contact's statuses ask of the console.
class IContactPresenceHost {
public:
    static constexpr const char* ServiceName = "IContactPresenceHost";
    virtual ~IContactPresenceHost() = default;
    // The contact's group: its own when bound, else the operator's by priority; nullptr when none.
    virtual const TRRGDetails* ContactGroup(const TCustomContactRepository& contact) = 0;
    // The engine drops the statuses' subscriptions of those sources.
    virtual void CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                    TPresenceSourceSet sources) = 0;
};

class TContactPresence final : public IContactPresence {
public:
    explicit TContactPresence(TCustomContactRepository& contact);
    ~TContactPresence() override;
    TContactPresence(const TContactPresence&) = delete;
    TContactPresence& operator=(const TContactPresence&) = delete;

    TCustomPresenceStatus* PresenceStatus(int32_t driverType) const;
    TKeldryPresenceStatus& OwnStatus() const;

    TObject* Status(int32_t driverType) const override { return PresenceStatus(driverType); }
    // Every refresh-driven status bound to a driver whose source knows the contact by that field (the
    // group's IDField of the source, in any case) reads its address again; the engine drops their
    // subscriptions.
    void PresenceAddressChanged(const QString& idField) override;
    bool ApplyContactStatus(const TContactStatus& record, TQelPresenceStatus* definition) override;
    bool ClearContactStatus(const QString& statusKey) override;
    bool HasOwnStatusRecord() const override;
    void CloseAllSubscriptions() override;
    // The own status's forward number row of that contact goes.
    void ContactGoing(const IPresenceContact* contact) override;

private:
    // The directory hint showing the contact rebuilds its presence section and the open presence windows
    // follow the own status. Main thread, as the status records' handlers.
    void OwnStatusShown() const;

    TCustomContactRepository& FContact;
    std::array<std::unique_ptr<TCustomPresenceStatus>, kDriverTypeCount> FStatuses;
};

// The factory the console registers.
class TContactPresenceFactory final : public IContactPresenceFactory {
public:
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& contact) override;
};
