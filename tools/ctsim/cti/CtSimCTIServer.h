#pragma once
// The simulated CTI server: a listener on a loopback port of its own that speaks the CTI link's frames
// (the framed stream with the optional checksum wrapper, an 8-byte header, a UTF-16LE XML body with the
// root "CTIServer"). It answers keep-alives, registrations, driver details, subscriptions and feature and
// call requests, reports the phones its scenario scripts, and can misbehave on request.
//
// Its scenario section, all optional:
//   "cti": {
//     "user": "cti", "password": "secret",     // credentials a registration must carry (empty: any)
//     "drivers": [ { "name": "CUCM", "number": "1",
//                    "resource": ["Control", "Status"], "device": ["Control"] } ],
//     "refuse": { "Request.Device": 61, "CallRequest": 68 },  // answer these requests with a failure
//                                          // ("Request.Device/Forward": only that feature's requests)
//     "phones": [ { "dn": "2001", "ddid": "SEP2001", "rid": "R2001",
//                   "calls": [ { "state": 3, "statusCode": 3, "cli": "3001" }, { "state": 5, "statusCode": 2
//                   },
//                              { "state": 1, "statusCode": 1 } ] } ],
//     "dropAfter": 5,       // close a connection after it received that many messages
//     "silence": true,      // read everything, answer nothing
//     "malformedXml": true  // every XML body sent is cut short
//   }
// A device subscription opened for a phone's DN plays its calls, in order, as call notifications (the
// call state); a resource subscription plays them as resource status notifications (the status code).
// A feature request (do-not-disturb, forward) is answered with the changed feature, naming a subscribed
// phone by its DDID, RID, the subscription's tag and its DN.
// "host" and "port" place the listener (default 127.0.0.1 and a free port); the server information
// names it.

#include "tools/ctsim/CtSimXMLListener.h"

#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace ctsim {

using TCtSimCTIMessage = TCtSimXMLMessage;

// The account a registration carried.
struct TCtSimCTIAccount {
    QString User;
    QString Password;
};

class TCtSimCTIServer : public TCtSimXMLListener {
public:
    TCtSimCTIServer(QJsonObject options, bool checksum, QObject* parent = nullptr)
        : TCtSimXMLListener(QStringLiteral("cti"), std::move(options), checksum, parent) {}

    // Listens on host at port (0: a free one) and remembers the host for the server information.
    bool Start(const QString& host, uint16_t port, QString& error) {
        FHost = host;
        return TCtSimXMLListener::Start(host, port, error);
    }
    const QString& Host() const { return FHost; }
    // The account of each registration received, accepted or not, in order.
    const std::vector<TCtSimCTIAccount>& Accounts() const { return FAccounts; }

    // A call of the phone with that DN changed state (the lamp states of the call notifications): sent to
    // the consoles that opened a device subscription for it; nothing when none did.
    void NotifyCall(const QString& dn, int32_t callID, int32_t state, const QString& cli);
    // From now on the requests of that event ("Request.Device"), or of one feature of it
    // ("Request.Device/Forward"), are refused with the cause, as the scenario's "refuse" does; cause 0
    // answers them again.
    void Refuse(const QString& request, int32_t cause);

private:
    void Handle(TConnection& connection, const TCtSimXMLMessage& message) override;
    void Failure(TConnection& connection, uint32_t transNo, int32_t cause);
    void AnswerSubscription(TConnection& connection, const TCtSimXMLMessage& message, bool resources);
    void PlayCalls(TConnection& connection, const QJsonObject& phone, const QString& tag,
                   const QString& driver);
    QString DriverDetailsXML() const;
    // The scenario's phone whose key ("ddid", "rid") has that value; empty when none has.
    QJsonObject PhoneWith(const char* key, const QString& value) const;
    QString DefaultDriver() const;
    // The cause a request is refused with, 0 when it is answered.
    int32_t RefusalOf(const QString& event, const QString& feature) const;

    QString FHost;
    std::vector<TCtSimCTIAccount> FAccounts;
    // The device subscriptions opened, by DN: how the phone was named to the console.
    struct TSubscribed {
        QString Tag, Driver, RID, DDID;
    };
    QHash<QString, TSubscribed> FSubscribed;
    // The tag of the last subscription opened for a phone, by DN, which its feature changes carry.
    QHash<QString, QString> FTags;
    // Refusals set while running; they stand before the scenario's.
    QHash<QString, int32_t> FRefused;
};

} // namespace ctsim
