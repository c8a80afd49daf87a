#include "fuzz/CtiReceiveFuzz.h"

#include "core/IPFraming.h"
#include "cti/CTIServer.h"

namespace {

// A session that gives the link nothing and takes nothing.
class TFuzzCTIHost final : public ICTIServerHost {
public:
    QString CTIServerHost() override { return {}; }
    int32_t CTIServerPort() override { return 0; }
    QString CTIUserName() override { return {}; }
    ISecureStringPtr CTIPassword() override { return nullptr; }
    bool OnDemandBLFEnabled() override { return false; }
    bool DeviceNotifyEvents() override { return false; }
    bool ResourceNotifyEvents() override { return false; }
    int32_t RetryConnectionDelayMs() override { return 30000; }
    QString OperatorExtension() override { return {}; }
    void AddOfflineEvent(TRuntimeEventType, int32_t) override {}
    void KeepAliveAnswered() override {}
    void SetPickupConfirmed(bool) override {}
    void FeatureRequestFailed() override {}
};

} // namespace

bool FuzzCTIReceiveOne(const uint8_t* data, size_t size) {
    TFuzzCTIHost host;
    TCTIServer link(host, false);
    int32_t raised = 0;
    link.OnCTIEvent = [&](TICDCTIPlugin*, TCTIEvent event, const QString& xml) {
        ++raised;
        link.CTIServerEvent(event, xml);
    };
    bool ok = true;
    TFrameReader reader;
    reader.SetFormat(mftDWORD, 4);
    reader.OnMessage = [&](const char* message, uint32_t length) {
        TXMLMsgHeader header;
        const bool decoded = CTIDecodeHeader(message, length, header);
        const int32_t before = raised;
        link.ClientReceiveEvent(message, length);
        if (length < CTI_HEADER_SIZE) {
            if (decoded || raised != before) ok = false;
            return;
        }
        if (!decoded) {
            ok = false;
            return;
        }
        const QByteArray again = CTIEncodeMessage(header, CTIDecodeXML(message, length));
        if (again != QByteArray(message, qsizetype(length & ~1u))) ok = false;
    };
    reader.Feed(reinterpret_cast<const char*>(data), qsizetype(size));
    return ok;
}
