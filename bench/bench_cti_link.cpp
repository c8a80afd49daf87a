// 100,000 device status notifications of the CTI server over 2,000 subscribed devices: framed messages
// through the link's receive path (frame, header, XML, the device status handler) into the on-demand busy
// lamp field devices, once, and once only unframed and their XML parsed, taking turns in the same run.
// Prints both rates and their ratio; the link should keep at least half the rate of the bare parsing.

#include "core/IPFraming.h"
#include "core/StringConstants.h"
#include "cti/CTIMessageHeader.h"
#include "cti/CTIServer.h"
#include "presence/XMLEngineU.h"

#include <QCoreApplication>

#include "Turns.h"
#include <cstdio>
#include <vector>

namespace {

constexpr int kDevices = 2'000;
// The short mode keeps two whole turns, so that the last still puts do not disturb on.
const int kNotifications = bench::Short() ? 2 * kDevices : 100'000;
constexpr int kRounds = 61;
constexpr uint16_t kNotifyDeviceStatus = 32;

QString Notification(int change) {
    const int device = change % kDevices;
    // Do not disturb goes on and off in turn; the last turn puts it on.
    const bool on = (change / kDevices) % 2 == 1;
    return QStringLiteral("<CTIServer><Device process=\"Feature\" DDID=\"D%1\" RID=\"R%1\" tag=\"T%1\" "
                          "Driver=\"CUCM\"><Status>%2</Status><Event>DND</Event><DN>%3</DN><LID>L1</LID>"
                          "</Device></CTIServer>")
        .arg(device)
        .arg(on ? QStringLiteral("Add") : QStringLiteral("Delete"))
        .arg(20000 + device);
}

// Every notification framed as the server writes them, in one stream.
QByteArray Stream() {
    QByteArray stream;
    for (int change = 0; change < kNotifications; ++change) {
        const QByteArray payload =
            CTIEncodeMessage({epEvent, kNotifyDeviceStatus, uint32_t(change + 1)}, Notification(change));
        GP_AppendMsgData(stream, mftDWORD, 4, payload.constData(), uint32_t(payload.size()));
    }
    return stream;
}

// The stream through a fresh frame reader in chunks of a socket read; messages per second.
template <class Handler> double Round(const QByteArray& stream, Handler&& handler) {
    TFrameReader reader;
    reader.SetFormat(mftDWORD, 4);
    reader.OnMessage = handler;
    constexpr qsizetype kChunk = 64 * 1024;
    const double seconds = bench::CpuSeconds([&] {
        for (qsizetype at = 0; at < stream.size(); at += kChunk)
            reader.Feed(stream.constData() + at, std::min(kChunk, stream.size() - at));
    });
    return double(kNotifications) / seconds;
}

class TBenchHost : public ICTIServerHost {
public:
    QString CTIServerHost() override { return QString(); }
    int32_t CTIServerPort() override { return 0; }
    QString CTIUserName() override { return QString(); }
    ISecureStringPtr CTIPassword() override { return nullptr; }
    bool OnDemandBLFEnabled() override { return true; }
    bool DeviceNotifyEvents() override { return true; }
    bool ResourceNotifyEvents() override { return true; }
    int32_t RetryConnectionDelayMs() override { return 30000; }
    QString OperatorExtension() override { return QString(); }
    void AddOfflineEvent(TRuntimeEventType, int32_t) override {}
    void KeepAliveAnswered() override {}
    void SetPickupConfirmed(bool) override {}
    void FeatureRequestFailed() override {}
    int32_t SubscriptionCloseDelaySeconds() override { return 0; }
    bool BLFFollowsLineState() override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TStringConstantsForm messageTable(nullptr);
    const QByteArray stream = Stream();

    TBenchHost host;
    // The bench walks nothing: the close thread would only take the lock from the measured run.
    TCTIServer link(host, false, cwCaller);
    link.CTIServerEvent(ctiSession,
                        QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>"));
    link.CTIServerEvent(
        ctiSystemService,
        QStringLiteral("<CTIServer type=\"Driver\"><Drivers><Driver Name=\"CUCM\" Number=\"1\">"
                       "<Monitor><Resource/><Device/></Monitor></Driver></Drivers></CTIServer>"));
    // The link files only the subscriptions it asked for: ask for every device, as the console does,
    // before the server's answers arrive (with no server to send to, only the asking is kept).
    std::vector<TDeviceSubscription> asked;
    for (int device = 0; device < kDevices; ++device) {
        TDeviceSubscription s;
        s.DN = QString::number(20000 + device);
        s.DDID = QStringLiteral("D%1").arg(device);
        s.RID = QStringLiteral("R%1").arg(device);
        s.Tag = QStringLiteral("T%1").arg(device);
        s.Level = QStringLiteral("Control");
        s.Driver = QStringLiteral("CUCM");
        asked.push_back(s);
    }
    link.OpenDeviceSubscription(asked);
    for (int device = 0; device < kDevices; ++device)
        link.CTIServerEvent(
            ctiDeviceSubscription,
            QStringLiteral("<CTIServer><Device DDID=\"D%1\" RID=\"R%1\" DN=\"%2\" tag=\"T%1\" "
                           "level=\"Control\" Driver=\"CUCM\"><Status>Active</Status></Device>"
                           "</CTIServer>")
                .arg(device)
                .arg(20000 + device));
    const TCTIServer::TDriverRef driver = link.GetCTDriverDetails(QStringLiteral("CUCM"));
    std::vector<TCustomBLFResource*> devices;
    for (int device = 0; device < kDevices; ++device) {
        TOnDemandBLFResource* stand =
            driver ? driver->Subscriptions.FindByRID(QStringLiteral("R%1").arg(device)) : nullptr;
        if (!stand || stand->DeviceCount() != 1) {
            std::fprintf(stderr, "device %d was not subscribed\n", device);
            return 1;
        }
        devices.push_back(stand->Device(0));
    }

    bool complete = true;
    int64_t parsed = 0;
    TXMLEngine engine;
    const auto bareRun = [&] {
        int64_t count = 0;
        const double rate = Round(stream, [&](const char* data, uint32_t size) {
            TXMLMsgHeader header;
            if (!CTIDecodeHeader(data, size, header)) return;
            engine.LoadFromXML(CTIDecodeXML(data, size));
            count += engine.DocumentElement() != nullptr;
        });
        parsed = count;
        complete = complete && count == kNotifications;
        return rate;
    };
    const auto linkRun = [&] {
        for (TCustomBLFResource* device : devices)
            device->SetDoNotDisturb(false);
        const double rate =
            Round(stream, [&](const char* data, uint32_t size) { link.ClientReceiveEvent(data, size); });
        bool allOn = true;
        for (TCustomBLFResource* device : devices)
            allOn = allOn && device->DoNotDisturb();
        complete = complete && allOn;
        return rate;
    };
    const bench::TComparison result = bench::Compare(kRounds, bench::plScheduler, linkRun, bareRun);

    std::printf("frames unframed and their XML parsed: %.0f notifications/s\n", result.Baseline);
    std::printf("frames through the link into the lamps: %.0f notifications/s%s\n", result.Measured,
                complete && parsed == kNotifications ? "" : " - NOTIFICATIONS LOST");
    bench::PrintRatio("", result.Ratio(), 0.5);
    return complete && bench::Meets(result.Ratio(), 0.5) ? 0 : 1;
}
