#pragma once
// The directory's contact and phone row as presence and the lamps see them, the status window, a
// presence driver and the services the statuses and lamps ask: state in fields, what matters recorded.

#include "presence/BLFResource.h"
#include "presence/PresenceServices.h"
#include "presence/PresenceStatus.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "presence/model/PhoneRow.h"
#include "presence/model/PresenceContact.h"

#include <QMap>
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

    void ShowBLFResource(TCustomBLFResource* resource) override { SetBLFResource(resource); }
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

// The presence engine, the own source's settings and the directory's number index as the statuses ask
// them; the answers are read on any thread. Until a test says otherwise it answers as nothing registered.
class FakePresenceServices : public IPresenceConnections,
                             public IOwnPresenceSource,
                             public IContactNumberIndex {
public:
    bool IsServerReady() override { return ServerReady.load(); }
    bool IsCalendarConnected() override { return CalendarConnected.load(); }
    int32_t ConnectionNumber(TDriverType) override { return EngineConnection.load(); }
    bool IsAllowed() override { return OwnAllowed.load(); }
    bool IsEnabled() override { return OwnEnabled.load(); }
    IPhoneRow* FindPhoneByNumber(const QString& number) override {
        const auto it = Phones.find(number);
        return it == Phones.end() ? nullptr : it->second;
    }

    std::atomic<bool> ServerReady{false};
    std::atomic<bool> CalendarConnected{false};
    std::atomic<int32_t> EngineConnection{0};
    std::atomic<bool> OwnAllowed{false};
    std::atomic<bool> OwnEnabled{false};
    std::map<QString, IPhoneRow*> Phones; // set before the statuses run
};

// The status window's host and the contacts behind the lamps' numbers (main thread): the window shown,
// the names known, and the rows whose resource id was brought in line, by number reference.
class FakeLampServices : public IBLFStatusWindowHost, public IContactNumberDetails {
public:
    IBLFStatusWindow* StatusWindow() override { return Window; }
    QString ContactNameOfNumber(const QString& number) override { return ContactNames.value(number); }
    void UpdateResourceID(IPhoneRow* row, TCustomBLFResource*) override {
        ResourceIDUpdates << row->NumberRef();
    }

    IBLFStatusWindow* Window = nullptr;
    QMap<QString, QString> ContactNames;
    QStringList ResourceIDUpdates;
};

} // namespace presencetest
