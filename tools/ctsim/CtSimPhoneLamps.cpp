// The colleagues' phones as the CT server reports them: every phone's device snapshot when an operator is
// set up, and each call state of a phone as a device call snapshot framed by the snapshot markers, so that
// a console that lists the phones as static lamp devices sees them ring, talk and go idle without a CTI
// subscription.

#include "tools/ctsim/CtSimExchange.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>

namespace ctsim {

namespace {

// Call states of the snapshot's first value, and the call kind that says the call has gone.
constexpr int32_t kPhoneCallIdle = 1;
constexpr uint16_t kPhoneCallGone = 1;
// The second and third values: an inbound call, internal or external.
constexpr uint16_t kPhoneCallInbound = 1, kPhoneCallInternal = 1, kPhoneCallExternal = 2;

} // namespace

void TCtSimExchange::ReportPhones(TCtSimSession& session) {
    for (const TCtSimExchangePhone& phone : FConfig.Phones) {
        if (!phone.Lamp) continue;
        const auto it = FFeatures.find(phone.DDID);
        const TDeviceFeatures features = it != FFeatures.end() ? it->second : TDeviceFeatures{};
        SendTo(&session, QJsonObject{{"kind", "deviceSnapshot"},
                                     {"elementType", 3},
                                     {"ddid", phone.DDID},
                                     {"dn", phone.DN},
                                     {"rid", phone.RID},
                                     {"lid", 1},
                                     {"flags", DeviceFlags(features)},
                                     {"forwardImmediate", features.ForwardImmediate}});
    }
}

void TCtSimExchange::ReportPhoneCall(const QString& dn, int32_t callID, int32_t state, const QString& cli,
                                     const QString& cliName) {
    const TCtSimExchangePhone* phone = FConfig.FindPhone(dn);
    if (!phone || !phone->Lamp) return;
    QJsonObject call{{"callIdentifier", callID}};
    if (state == kPhoneCallIdle) {
        call["kind"] = kPhoneCallGone;
    } else {
        call["kind"] = 0;
        const uint16_t origin = IsOwnExtension(cli) ? kPhoneCallInternal : kPhoneCallExternal;
        call["values"] = QJsonArray{state, kPhoneCallInbound, origin};
        // Original CLI, CLI, original DDI and DDI, each followed by its name.
        call["texts"] = QJsonArray{cli, cliName, cli, cliName, dn, phone->Name, dn, phone->Name};
    }
    const QJsonObject snapshot{{"kind", "deviceCallSnapshot"},
                               {"device", phone->DDID},
                               {"elementType", 3},
                               {"calls", QJsonArray{call}}};
    for (const QJsonObject& record :
         {QJsonObject{{"kind", "broadcast80"}}, snapshot, QJsonObject{{"kind", "broadcast81"}}})
        SendToOperators(record, false);
}

} // namespace ctsim
