#include "fuzz/CtiReceiveFuzz.h"

#include "core/IPFraming.h"
#include "cti/CTIServer.h"
#include "cti/ICDCTIPlugin.h"
#include "presence/XMLEngineU.h"

#include <vector>

namespace {

// A session that lets the link register and subscribe, and asks nothing of anything else.
class TFuzzCTIHost : public ICTIServerHost {
public:
    QString CTIServerHost() override { return QStringLiteral("127.0.0.1"); }
    int32_t CTIServerPort() override { return 0; }
    QString CTIUserName() override { return QStringLiteral("fuzz"); }
    ISecureStringPtr CTIPassword() override {
        QString text = QStringLiteral("fuzz");
        return std::make_shared<TSecureString>(text);
    }
    bool OnDemandBLFEnabled() override { return true; }
    bool DeviceNotifyEvents() override { return true; }
    bool ResourceNotifyEvents() override { return true; }
    int32_t RetryConnectionDelayMs() override { return 30000; }
    QString OperatorExtension() override { return QStringLiteral("2000"); }
    void AddOfflineEvent(TRuntimeEventType, int32_t) override {}
    void KeepAliveAnswered() override {}
    void SetPickupConfirmed(bool) override {}
    void FeatureRequestFailed() override {}
};

// Reads a document the way the link's handlers do: elements, their attributes and child texts.
void ReadLikeTheLink(TXMLEngine& engine, const QString& xml) {
    // Text that does not parse is an ordinary outcome here, so it just ends the reading.
    try {
        engine.LoadFromXML(xml);
    } catch (...) {
        return;
    }
    TXMLNode* root = engine.DocumentElement();
    QString text;
    TXMLNode* child = nullptr;
    engine.GetAttributeText(root, QStringLiteral("type"), text);
    for (const char* name : {"Session", "Service", "Resource", "Device", "Call", "Cause", "Drivers"}) {
        TXMLNode* element = nullptr;
        // The element is passed on without a check, so the lookups below also run for names the
        // document does not have.
        engine.GetChildNode(root, QString::fromLatin1(name), element);
        for (const char* attribute : {"RID", "tag", "DDID", "Driver", "code", "process"})
            engine.GetAttributeText(element, QString::fromLatin1(attribute), text);
        for (const char* field : {"Status", "Event", "DN", "Cause", "Driver"})
            engine.GetChildNodeText(element, QString::fromLatin1(field), text, child);
    }
}

} // namespace

// The callback is set before Feed, which hands out the messages. The reader lives for this call
// only, so an incomplete message at the end of the input goes with it.
void CTIFuzzForEachMessage(const uint8_t* data, size_t size,
                           const std::function<void(const char*, uint32_t)>& visit) {
    TFrameReader reader;
    reader.SetFormat(mftDWORD, 4);
    reader.OnMessage = visit;
    reader.Feed(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One failed message makes the result false, but those after it still run.
bool FuzzCTIReceiveOne(const uint8_t* data, size_t size) {
    TICDCTIPlugin transport(false);
    TXMLEngine engine;
    int32_t raised = 0;
    transport.OnCTIEvent = [&](TICDCTIPlugin*, TCTIEvent, const QString& xml) {
        ++raised;
        ReadLikeTheLink(engine, xml);
    };
    bool ok = true;
    CTIFuzzForEachMessage(data, size, [&](const char* message, uint32_t length) {
        TXMLMsgHeader header;
        const bool decoded = CTIDecodeHeader(message, length, header);
        // Compared after the call to tell whether this very message raised an event.
        const int32_t before = raised;
        transport.ClientReceiveEvent(message, length);
        // Too short for a header: it must neither decode nor raise an event. From the header size
        // up, decoding must succeed.
        if (length < CTI_HEADER_SIZE) {
            if (decoded || raised != before) ok = false;
            return;
        }
        if (!decoded) {
            ok = false;
            return;
        }
        // The encoded form is expected to have an even length, so an odd last byte is left out of
        // the comparison: a message of 51 bytes is compared over 50.
        const QByteArray again = CTIEncodeMessage(header, CTIDecodeXML(message, length));
        if (again != QByteArray(message, qsizetype(length & ~1u))) ok = false;
    });
    return ok;
}

// The host is declared before the link, so it is destroyed after it.
void FuzzCTILinkOne(const uint8_t* data, size_t size,
                    const std::function<void(TCTIServer&, int32_t)>& inspect) {
    TFuzzCTIHost host;
    // The caller walks: no thread of its own for each input.
    TCTIServer link(host, false, cwCaller);
    // The tags the corpus's subscription results carry, asked for as the console's rows would: the link
    // drops results under tags it never opened.
    std::vector<TDeviceSubscription> asked;
    for (const char* tag : {"T1", "T2", "T9"}) {
        TDeviceSubscription subscription;
        subscription.Tag = QString::fromLatin1(tag);
        asked.push_back(subscription);
    }
    link.OpenResourceSubscription(asked);
    int32_t raised = 0;
    link.OnCTIEvent = [&](TICDCTIPlugin*, TCTIEvent event, const QString& xml) {
        ++raised;
        // Handed on so that the link acts on the event besides its being counted.
        link.CTIServerEvent(event, xml);
    };
    CTIFuzzForEachMessage(
        data, size, [&](const char* message, uint32_t length) { link.ClientReceiveEvent(message, length); });
    // Run after the last message, on whatever subscriptions the input left behind.
    link.AutoCloseUnusedSubscriptions();
    // Called while the link still exists. An empty function is allowed and skipped, as calling one
    // would throw.
    if (inspect) inspect(link, raised);
}
