#pragma once
// A scenario of the simulated CT server, read from JSON: its listeners, users and devices, the fields of
// its login replies, configuration records by kind, scripted events and faults.
//
//   {
//     "name": "basic",
//     "checksum": false,                       // checksum wrapper on every message
//     "privateKey": "-----BEGIN PRIVATE KEY-----...",   // or "privateKeyFile"; absent: a new RSA-2048 key
//     "clientFinishWord": "CLIENTFINISH", "serverFinishWord": "SERVERFINISH",
//     "passwordSalt": "...",                   // absent: the console's salt
//     "listeners": [ { "name": "publisher", "port": 0, "host": "127.0.0.2" }, { "name": "down", "refuse":
//     true } ], "users": [ { "login": "op1", "password": "pw", "token": "", "reply": { "clientReference":
//     "AG1" } } ], "devices": [ { "extension": "2001", "macAddress": "SEP0011", "reply": { "ddid": "2001" } }
//     ], "loginReply": { "idleTimeOut": 0 },      // fields of every login reply (record kind "loginReply")
//     "confirmLogin": true,                    // a login is confirmed (record 1) before its reply
//     "realms": [ { "user": "op1@corp", "pkid": "R1", "realmName": "corp", "serverPkid": "S1",
//                   "communityRef": "C1", "profile": "<Profile>...</Profile>" } ],  // realm discovery
//     "serverInformation": { "ctiServerPort": 5000 },
//     "dialPlan": { "0123": "900123" },        // modified numbers of dial plan requests
//     "moveDestinations": { "SQ": "8000", "7001": "7001" }, // where moved (by queue) and parked (by park
//                                              // DDID, "" when the server chooses) calls go next
//     "configuration": { "<record kind>": [ { fields }, ... ] },
//     "events": [ { "after": 3, "send": [ { "kind": "callInfo", ... } ] },
//                 { "delayMs": 50, "listener": "publisher", "send": { "kind": "keepAlive" } } ],
//     "faults": [ { "on": 3, "fault": "refuse", "reason": 4, "once": true } ]
//   }
//
// Faults: "refuse" (a failure record with "reason" instead of the answer), "silence" (no answer),
// "disconnect" (the connection is closed), "wrongFinishWord" (the ServerFinish carries another word),
// "truncate" (the answer's first record cut to half its size), "zeroSize" (the answer's first record sent
// as its header alone), "ignoreKey" (configuration requests answered from their kind's first record,
// whatever key they ask from).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace ctsim {

struct TCtSimExchangeConfig;

struct TCtSimListener {
    QString Name;
    uint16_t Port = 0;
    bool Refuse = false; // the port is held but refuses every connection
    // A loopback address of its own, so that a console can tell servers apart by name.
    QString Host = QStringLiteral("127.0.0.1");
};

struct TCtSimUser {
    QString Login;
    QString Password;
    QString Token; // a token login presents this instead of a password hash
    QJsonObject Reply;
};

// The home realm the server names for a user principal name (a realm discovery request).
struct TCtSimRealm {
    QString UserName; // the user principal name asked for
    QString PKID, RealmName, ServerPKID, CommunityRef;
    QString Profile; // the connector's Profile document
};

struct TCtSimDevice {
    QString Extension;
    QString MACAddress;
    QJsonObject Reply;
};

struct TCtSimEvent {
    int32_t After = -1;  // a record type received; -1: on connection
    int32_t DelayMs = 0; // then this long
    QString Listener;    // empty: every listener
    bool Once = false;
    QJsonArray Send; // record kinds with their fields
};

struct TCtSimFault {
    int32_t On = -1; // record type received
    QString Fault;
    int32_t Reason = 0;
    QString Listener;
    bool Once = false;
};

struct TCtSimScenario {
    QString Name;
    bool Checksum = false;
    QByteArray PrivateKeyPem;
    QString ClientFinishWord = QStringLiteral("CLIENTFINISH");
    QString ServerFinishWord = QStringLiteral("SERVERFINISH");
    QString PasswordSalt;
    std::vector<TCtSimListener> Listeners;
    std::vector<TCtSimUser> Users;
    std::vector<TCtSimDevice> Devices;
    std::vector<TCtSimRealm> Realms;
    QJsonObject LoginReply;
    // An accepted login request is confirmed before its reply, as the console's administrator message
    // after the login needs; absent: only the reply.
    bool ConfirmLogin = false;
    QJsonObject ServerInformation;
    // The simulated CTI server (tools/ctsim/cti/CtSimCTIServer.h); none when empty.
    QJsonObject CTI;
    // The simulated presence server (tools/ctsim/presence/CtSimPresenceServer.h); none when empty.
    QJsonObject Presence;
    QJsonObject DialPlan;
    // The number a move into a queue or a park on a device answers with; a plain confirmation without one.
    QJsonObject MoveDestinations;
    QJsonObject Configuration;
    std::vector<TCtSimEvent> Events;
    std::vector<TCtSimFault> Faults;
    // The telephone system's calls, queues and phones (tools/ctsim/CtSimExchange.h); none without an
    // "exchange" section.
    std::shared_ptr<const TCtSimExchangeConfig> Exchange;

    // Reads a scenario; baseDir resolves "privateKeyFile" and the files of "include" (each a file and
    // the configuration kinds taken from it). False with a message for bad JSON or values.
    static bool Parse(const QByteArray& json, const QString& baseDir, TCtSimScenario& scenario,
                      QString& error);
    static bool Load(const QString& fileName, TCtSimScenario& scenario, QString& error);

    TCtSimUser* FindUser(const QString& login);
    const TCtSimDevice* FindDevice(const QString& extension) const;
    const TCtSimRealm* FindRealm(const QString& userName) const;
};

// The fault names a scenario may use.
const QStringList& CtSimFaultNames();

} // namespace ctsim
