#pragma once
// A directory contact's presence: its six statuses, one per source, owned by the contact. The console
// makes them through the factory below, which it registers, and answers what they ask of it: the
// contact's resource repository group and the closing of subscriptions at the presence engine.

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
    virtual ~IContactPresenceHost() = default;
    // The contact's group: its own when bound, else the operator's by priority; nullptr when none.
    virtual const TRRGDetails* ContactGroup(const TCustomContactRepository& contact) = 0;
    // The engine drops the statuses' subscriptions of those sources.
    virtual void CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                    TPresenceSourceSet sources) = 0;
};

class TContactPresence final : public IContactPresence {
public:
    TContactPresence(TCustomContactRepository& contact, IContactPresenceHost& host);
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
    bool HasOwnStatusRecord() const override;
    void CloseAllSubscriptions() override;

private:
    TCustomContactRepository& FContact;
    IContactPresenceHost& FHost;
    std::array<std::unique_ptr<TCustomPresenceStatus>, kDriverTypeCount> FStatuses;
};

// The factory the console registers; the host must outlive every contact's presence.
class TContactPresenceFactory final : public IContactPresenceFactory {
public:
    explicit TContactPresenceFactory(IContactPresenceHost& host) : FHost(host) {}
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& contact) override;

private:
    IContactPresenceHost& FHost;
};
