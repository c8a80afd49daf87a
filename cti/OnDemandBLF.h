#pragma once
// The busy lamp field objects of the CTI server link: a number subscribed on demand (a resource, or the
// devices of one RID grouped under a stand-in resource), the placeholders drawn where no subscription
// can exist, and the subscriptions of one CT driver, which own their objects.
//
// Main thread, under the link's lock.

#include "presence/BLFResource.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Lamp pictures of a resource's status code beyond the shared ones (icon resource numbers).
constexpr TBLFImage biResourceInCall = TBLFImage(185);
constexpr TBLFImage biResourceRinging = TBLFImage(187);
constexpr TBLFImage biResourceHeld = TBLFImage(66);

// A number known to the CTI server by its RID, subscribed through a resource subscription. Its status
// code is the last the server reported: 1 idle, 2 active, 3 ringing, 4 held, 5 paging.
class TOnDemandBLFResource : public TCustomBLFResource {
public:
    int32_t StatusCode() const { return FStatusCode.load(); }
    // Stores the code and repaints when it changed.
    void SetStatusCode(int32_t code);

    int32_t GetStateImageIndex(bool flag) const override;
    QString GetStateText(bool flag) const override;
    bool HasCalls() const override;
    QString GetMessageText() const override;
    bool IsOnDemand() const override { return true; }
    // The stand-in that only groups devices of one RID.
    virtual bool IsDummy() const { return false; }

private:
    std::atomic<int32_t> FStatusCode{0};
};

// Groups the devices of one RID subscribed through device subscriptions; never shown itself.
class TOnDemandBLFDummyResource : public TOnDemandBLFResource {
public:
    bool IsDummy() const override { return true; }
};

// A CT driver's stand-in for a number nothing is subscribed for; never closed automatically.
class TOnDemandUnknownBLFResource : public TOnDemandBLFResource {
public:
    int32_t GetImageIndex(bool flag) const override;
    QString GetStatusText(bool flag) const override;
    bool IsUnused() const override { return false; }
    bool IsUnknownOnDemand() const override { return true; }
};

// The stand-in for numbers of a resource repository group the operator is not assigned to.
class TOnDemandUnavailableRRGResource : public TOnDemandUnknownBLFResource {
public:
    QString GetStatusText(bool flag) const override;
};

// A device (DDID) of a resource, subscribed through a device subscription or reported by an event.
class TOnDemandBLFDevice : public TCustomBLFDevice {
public:
    int32_t GetStateImageIndex(bool flag) const override;
    QString GetStateText(bool flag) const override;
    bool IsOnDemand() const override { return true; }
    // Its calls keep the RID and driver the server names.
    std::unique_ptr<TCallDeviceSnapShot> NewCallSnapShot() const override {
        return std::make_unique<TOnDemandCallDeviceSnapShot>();
    }
};

// The subscriptions of one CT driver: entries keyed by tag (one object may stand under several tags) and
// one entry per object keyed by RID. The list owns the objects: removing one frees it once.
class TSubscriptionsList {
public:
    TSubscriptionsList() = default;
    ~TSubscriptionsList() { ClearSubscriptions(); }
    TSubscriptionsList(const TSubscriptionsList&) = delete;
    TSubscriptionsList& operator=(const TSubscriptionsList&) = delete;

    // nullptr for an empty RID or none filed.
    TOnDemandBLFResource* FindByRID(const QString& rid) const;
    // The object filed under the tag; nullptr when none.
    TOnDemandBLFResource* FindByTag(const QString& tag) const;
    // Files the object under the tag (and under its RID unless that RID is filed); the list takes it over.
    void AddSubscription(const QString& tag, std::unique_ptr<TOnDemandBLFResource> object);
    void AddSubscription(const QString& tag, TOnDemandBLFResource* filed);
    // The list owns the object (compared by address only: it may be freed already).
    bool Holds(const TOnDemandBLFResource* object) const;
    // Removes every entry that names the object and frees it; clears the caller's reference.
    void RemoveSubscription(TOnDemandBLFResource*& object);
    void ClearSubscriptions();

    int32_t Count() const { return int32_t(FByTag.size()); }
    int32_t ObjectCount() const { return int32_t(FObjects.size()); }
    // The objects in RID order.
    std::vector<TOnDemandBLFResource*> ByRID() const;
    // Every entry in tag order (an object filed under several tags comes once per tag).
    std::vector<std::pair<QString, TOnDemandBLFResource*>> ByTag() const {
        return {FByTag.begin(), FByTag.end()};
    }

private:
    struct TCaseless {
        bool operator()(const QString& a, const QString& b) const {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, TOnDemandBLFResource*, TCaseless> FByTag;
    // Hashed: every notification looks its RID up; the walk, once a second, sorts (ByRID). A QHash, as
    // std::unordered_map hashes the keys of a bucket's other entries again while it looks.
    QHash<QString, TOnDemandBLFResource*> FByRID;
    std::vector<std::unique_ptr<TOnDemandBLFResource>> FObjects;
};
