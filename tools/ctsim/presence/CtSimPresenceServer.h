#pragma once
// The simulated presence server: a listener on a loopback port of its own that speaks the presence-server
// link's frames (the framed stream with the optional checksum wrapper, an 8-byte header, a UTF-16LE XML
// body with the root "PresenceServer"). It registers the console with a session identifier or refuses a
// wrong password, reports its services, configuration and statistics, answers keep-alives and
// subscriptions, and plays the presence states its scenario scripts for the addresses subscribed.
//
// Its scenario section, all optional:
//   "presence": {
//     "user": "operator", "password": "secret",  // what a registration must carry (empty: any)
//     "sessionId": "PS-1",
//     "services": [ { "name": "PS", "type": "Server", "status": 2 },
//                   { "name": "XMPP1", "type": "Driver", "status": 2 } ],
//     "states": [ { "address": "ann@example.com", "driver": "XMPP1", "statecode": 2, "state": "Busy",
//                   "subStates": ["On the phone"] } ],   // played, in order, when the address is subscribed
//     "keepAliveOnRegistration": true  // the server asks for a keep-alive once registered
//   }
// and the fault switches of every XML listener (tools/ctsim/CtSimXMLListener.h).
// "host" and "port" place the listener (default 127.0.0.1 and a free port); the server information
// names it.

#include "tools/ctsim/CtSimXMLListener.h"

#include <QHash>
#include <vector>

namespace ctsim {

using TCtSimPresenceMessage = TCtSimXMLMessage;

// The account a registration carried.
struct TCtSimPresenceAccount {
    QString User;
    QString Password;
};

class TCtSimPresenceServer : public TCtSimXMLListener {
public:
    TCtSimPresenceServer(QJsonObject options, bool checksum, QObject* parent = nullptr)
        : TCtSimXMLListener(QStringLiteral("presence"), std::move(options), checksum, parent) {}

    // The account of each registration received, accepted or not, in order.
    const std::vector<TCtSimPresenceAccount>& Accounts() const { return FAccounts; }
    // The presence of the address changed: sent to the consoles that subscribed to it, under the driver
    // the scenario's states name for it (else the first driver service); nothing when none subscribed.
    void NotifyPresence(const QString& address, int32_t stateCode, const QString& state);
    // A service the scenario names (a driver or the server) changes its status, by its name in the service
    // status table ("active", "startup", "shutdown", "stopped", "unavailable", "notconfigured",
    // "suspended"): every open console is told at once, and a console that registers later hears the new
    // status. False, with the reason in error, for an unknown service or status; nothing changes then.
    bool SetServiceStatus(const QString& name, const QString& status, QString& error);

private:
    void Handle(TConnection& connection, const TCtSimXMLMessage& message) override;
    void Register(TConnection& connection, const TCtSimXMLMessage& message);
    void Subscribe(TConnection& connection, const TCtSimXMLMessage& message);
    QString Root(const QString& body) const;

    std::vector<TCtSimPresenceAccount> FAccounts;
    QHash<QString, QString> FSubscribedTags; // the tag of each address subscribed
    QHash<QString, int32_t> FServiceStatus;  // the status code of each service changed since the start
};

} // namespace ctsim
