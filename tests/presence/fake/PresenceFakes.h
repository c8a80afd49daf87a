#pragma once
// The directory's contact and phone row as presence and the lamps see them, the status window and a
// presence driver: state in fields, what matters recorded.

#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "presence/model/PhoneRow.h"
#include "presence/model/PresenceContact.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace presencetest {

// A phone row: attaches to a resource as the directory's row does, and records being detached by one.
class RecordingPhoneRow : public IPhoneRow {
public:
    RecordingPhoneRow(QString number, QString numberRef, IPresenceContact* contact = nullptr,
                      QString displayName = {})
        : FNumber(std::move(number)), FNumberRef(std::move(numberRef)), FContact(contact),
          FDisplayName(std::move(displayName)) {}
    ~RecordingPhoneRow() override {
        SetBLFResource(nullptr);
        if (G_ContactStatusNumberSearchList) G_ContactStatusNumberSearchList->RemovePhone(this);
    }

    QString Number() const override { return FNumber; }
    QString NumberRef() const override { return FNumberRef; }
    IPresenceContact* Contact() const override { return FContact; }
    QString ContactDisplayName() const override { return FDisplayName; }
    void DetachFreedBLFResource(const TCustomBLFResource* resource) override {
        ++Detached;
        if (Resource == resource) Resource = nullptr;
    }

    void SetBLFResource(TCustomBLFResource* resource) {
        if (resource == Resource) return;
        if (Resource) Resource->RemoveAssociate(this);
        Resource = resource;
        if (Resource) Resource->AddAssociate(this);
    }
    void SetDisplayName(const QString& name) { FDisplayName = name; }

    TCustomBLFResource* Resource = nullptr;
    int32_t Detached = 0;

private:
    QString FNumber, FNumberRef;
    IPresenceContact* FContact;
    QString FDisplayName;
};

// A contact with its phone rows (slots 1 to 7) and its presence statuses, both owned; every presence
// refresh counted per status.
class RecordingContact : public IPresenceContact {
public:
    explicit RecordingContact(QString key, QString first = {}, QString last = {})
        : FKey(std::move(key)), FFirst(std::move(first)), FLast(std::move(last)) {}
    ~RecordingContact() override {
        Statuses.clear(); // they talk to the contact while they go
        for (auto& row : Rows)
            row.reset();
    }

    QString Key() const override { return FKey; }
    QString FullName() const override { return (FFirst + ' ' + FLast).trimmed(); }
    bool HasUnavailablePresence() const override {
        for (const auto& status : Statuses)
            if (status->CanSubscribe() && !status->IsAvailable()) return true;
        return false;
    }
    IPhoneRow* Phone(int32_t numberType) const override {
        return numberType >= 1 && numberType <= 7 ? Rows[size_t(numberType - 1)].get() : nullptr;
    }
    void RemoveStatusNumbers() override {
        ++StatusNumbersRemoved;
        if (!G_ContactStatusNumberSearchList) return;
        for (const auto& row : Rows)
            if (row) G_ContactStatusNumberSearchList->RemovePhone(row.get());
    }
    void RefreshScreenFromPresence(TCustomPresenceStatus* status) override {
        std::lock_guard guard(FLock);
        ++FRefreshes[status];
    }
    bool IsPresenceSourceConfigured(int32_t) const override { return true; }
    void AddAlternateReferrer(const QString& key, IPresenceContact* contact) override {
        Referrers.emplace(key, contact);
    }
    void RemoveAlternateReferrer(const QString& key) override { Referrers.erase(key); }

    RecordingPhoneRow* AddRow(int32_t numberType, const QString& number) {
        auto& slot = Rows[size_t(numberType - 1)];
        slot = std::make_unique<RecordingPhoneRow>(number, FKey + "#" + QString::number(numberType), this,
                                                   FullName());
        return slot.get();
    }
    template <class T, class... Args> T* AddStatus(Args&&... args) {
        auto status = std::make_unique<T>(std::forward<Args>(args)..., this);
        T* made = status.get();
        Statuses.push_back(std::move(status));
        return made;
    }
    int32_t Refreshes(const TCustomPresenceStatus* status) const {
        std::lock_guard guard(FLock);
        const auto it = FRefreshes.find(status);
        return it == FRefreshes.end() ? 0 : it->second;
    }

    std::array<std::unique_ptr<RecordingPhoneRow>, 7> Rows;
    std::vector<std::unique_ptr<TCustomPresenceStatus>> Statuses;
    std::map<QString, IPresenceContact*> Referrers;
    std::atomic<int32_t> StatusNumbersRemoved{0};

private:
    QString FKey, FFirst, FLast;
    mutable std::mutex FLock;
    std::map<const TCustomPresenceStatus*, int32_t> FRefreshes;
};

class FakeDriver : public IPresenceStatusDriver {
public:
    bool IsActive() const override { return Active.load(); }
    std::atomic<bool> Active{true};
};

// The status window: what it shows, and every call in order.
class RecordingStatusWindow : public IBLFStatusWindow {
public:
    const TCustomBLFResource* ShownResource() const override { return Shown; }
    void Lock() override {
        Calls << "Lock";
        ++Depth;
    }
    void UnLock() override {
        Calls << "UnLock";
        --Depth;
    }
    void UpdateDeviceFeatures(TCustomBLFResource*) override {
        Calls << "UpdateDeviceFeatures";
        if (FailUpdates) throw std::runtime_error("window gone");
    }
    void UpdateCall(TCallDeviceSnapShot* call) override {
        Calls << (call ? QString("UpdateCall(%1,%2)").arg(call->CallID).arg(call->State) : "UpdateCall()");
    }
    void UpdateMessage(TCustomBLFResource*, TMessageDeviceSnapShot* message) override {
        Calls << QString("UpdateMessage(%1,%2)").arg(message->MessageText).arg(message->MessageState);
    }

    const TCustomBLFResource* Shown = nullptr;
    bool FailUpdates = false;
    int32_t Depth = 0;
    QStringList Calls;
};

} // namespace presencetest
