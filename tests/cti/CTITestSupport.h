#pragma once
// What the CTI link's tests share: a host that records what the link asks of the session, and frames
// written by hand from the protocol tables (not by the codec under test).

#include "core/SecureString.h"
#include "cti/CTIServer.h"
#include "presence/BLFResource.h"
#include "presence/model/PhoneRow.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <atomic>
#include <utility>
#include <vector>

namespace ctitest {

// Header fields little-endian, then the XML as UTF-16LE.
inline QByteArray HandFrame(uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
                            const QString& xml = {}) {
    QByteArray bytes;
    const auto put16 = [&](uint16_t v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char(v >> 8));
    };
    put16(eventType);
    put16(eventSubType);
    put16(uint16_t(transNo & 0xFFFF));
    put16(uint16_t(transNo >> 16));
    for (QChar c : xml)
        put16(c.unicode());
    return bytes;
}

// The link opens resource subscriptions under the tags, as the console's rows ask for them: results under
// other tags are not the console's. Sent or not, the tags count as asked for.
inline void Ask(TCTIServer& link, const QStringList& tags) {
    std::vector<TDeviceSubscription> subscriptions;
    for (const QString& tag : tags) {
        TDeviceSubscription s;
        s.Tag = tag;
        s.DN = QStringLiteral("2001");
        s.Driver = QStringLiteral("CUCM");
        subscriptions.push_back(s);
    }
    link.OpenResourceSubscription(subscriptions);
}

struct TQueuedEvent {
    TRuntimeEventType Type;
    int32_t DelayMs;
};

class FakeCTIHost : public ICTIServerHost {
public:
    QString Host = QStringLiteral("127.0.0.1");
    int32_t Port = 0;
    QString User = QStringLiteral("ctiuser");
    QString Password = QStringLiteral("s3cret-Pa55");
    bool OnDemand = true;
    bool DeviceNotify = false;
    bool ResourceNotify = true;
    int32_t RetryDelayMs = 30000;
    int32_t KeepAliveFailLimit = 3;
    QString Extension = QStringLiteral("2000");
    int32_t CloseDelay = 0;
    bool FollowsLineState = false;

    std::vector<TQueuedEvent> Queued;
    std::atomic<int32_t> KeepAlivesAnswered{0};
    std::vector<bool> PickupConfirmations;
    int32_t FeatureFailures = 0;

    QString CTIServerHost() override { return Host; }
    int32_t CTIServerPort() override { return Port; }
    QString CTIUserName() override { return User; }
    ISecureStringPtr CTIPassword() override {
        QString copy = Password;
        return std::make_shared<TSecureString>(copy);
    }
    bool OnDemandBLFEnabled() override { return OnDemand; }
    bool DeviceNotifyEvents() override { return DeviceNotify; }
    bool ResourceNotifyEvents() override { return ResourceNotify; }
    int32_t RetryConnectionDelayMs() override { return RetryDelayMs; }
    int32_t KeepAliveMaxFailCount() override { return KeepAliveFailLimit; }
    QString OperatorExtension() override { return Extension; }
    void AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) override {
        Queued.push_back({eventType, delayMs});
    }
    void KeepAliveAnswered() override { ++KeepAlivesAnswered; }
    void SetPickupConfirmed(bool confirmed) override { PickupConfirmations.push_back(confirmed); }
    void FeatureRequestFailed() override { ++FeatureFailures; }
    int32_t SubscriptionCloseDelaySeconds() override { return CloseDelay; }
    bool BLFFollowsLineState() override { return FollowsLineState; }

    int32_t QueuedOf(TRuntimeEventType type) const {
        int32_t n = 0;
        for (const TQueuedEvent& e : Queued)
            n += e.Type == type;
        return n;
    }
};

// A number's row that attaches to the resource it is given, as the directory's rows do.
class ShowingRow : public IPhoneRow {
public:
    explicit ShowingRow(QString number) : FNumber(std::move(number)) {}
    ~ShowingRow() override { ShowBLFResource(nullptr); }
    ShowingRow(const ShowingRow&) = delete;
    ShowingRow& operator=(const ShowingRow&) = delete;
    QString Number() const override { return FNumber; }
    QString NumberRef() const override { return FNumber; }
    IPresenceContact* Contact() const override { return nullptr; }
    QString ContactDisplayName() const override { return QString(); }
    void DetachFreedBLFResource(const TCustomBLFResource* resource) override {
        if (Shown == resource) Shown = nullptr;
    }
    void ShowBLFResource(TCustomBLFResource* resource) override {
        if (Shown) Shown->RemoveAssociate(this);
        Shown = resource;
        if (Shown) Shown->AddAssociate(this);
    }
    TCustomBLFResource* Shown = nullptr;

private:
    QString FNumber;
};

} // namespace ctitest
