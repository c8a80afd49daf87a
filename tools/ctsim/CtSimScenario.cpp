/*
 * Reads a scenario from JSON text into a TCtSimScenario and finds users, devices and realms in it.
 * Load reads the file and hands its bytes to Parse, along with the file's directory, against which
 * relative key and include paths are resolved. Parse fills a local scenario section by section and
 * moves it to the caller only at the end, so after a failure the caller's object is unchanged and
 * the error text says why. The find methods return pointers into the scenario's own lists, or null
 * when nothing matches.
 */
#include "tools/ctsim/CtSimScenario.h"
#include "tools/ctsim/CtSimExchange.h"

#include <QHostAddress>

#include "core/CryptoEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ctsim {

namespace {

// An absent key counts as success and leaves value alone, so the caller's initial value acts as
// the default. Both limits are inclusive: for a port from 0 to 65535, 65535 is taken and 65536 is
// refused. A fraction is refused too, since 2.5 cut to 2 no longer equals itself.
bool ReadInt(const QJsonObject& o, const char* key, int32_t& value, QString& error, int32_t low = INT32_MIN,
             int32_t high = INT32_MAX) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    const double d = v.toDouble(-1e300);
    if (!v.isDouble() || d != double(int64_t(d)) || d < low || d > high) {
        error = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(low).arg(high);
        return false;
    }
    value = int32_t(d);
    return true;
}

// Lets a scenario write a single record without brackets: {"kind": "keepAlive"} becomes a list of
// one. A value that is neither array nor object gives an empty list.
QJsonArray AsArray(const QJsonValue& v) {
    if (v.isArray()) return v.toArray();
    if (v.isObject()) return QJsonArray{v};
    return {};
}

} // namespace

// Parse uses this one list both to check a fault's name and to print the choices in its error
// text, so a name added here is accepted and shown at once.
const QStringList& CtSimFaultNames() {
    static const QStringList names{QStringLiteral("refuse"),     QStringLiteral("silence"),
                                   QStringLiteral("disconnect"), QStringLiteral("wrongFinishWord"),
                                   QStringLiteral("truncate"),   QStringLiteral("zeroSize"),
                                   QStringLiteral("ignoreKey")};
    return names;
}

bool TCtSimScenario::Parse(const QByteArray& json, const QString& baseDir, TCtSimScenario& scenario,
                           QString& error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error =
            parseError.error != QJsonParseError::NoError
                ? QStringLiteral("JSON error at %1: %2").arg(parseError.offset).arg(parseError.errorString())
                : QStringLiteral("the scenario is not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    TCtSimScenario s;
    s.Name = root.value(QLatin1String("name")).toString();
    s.Checksum = root.value(QLatin1String("checksum")).toBool(false);
    // The member's own initial value is passed as the fallback, so an absent or non-text entry
    // keeps it.
    s.ClientFinishWord = root.value(QLatin1String("clientFinishWord")).toString(s.ClientFinishWord);
    s.ServerFinishWord = root.value(QLatin1String("serverFinishWord")).toString(s.ServerFinishWord);
    // Login and PasswordChange hash with this salt, so it has to agree with the one the client
    // uses; without an entry it comes from the crypto environment.
    s.PasswordSalt = root.value(QLatin1String("passwordSalt")).toString(TCryptoEnvironment::PasswordSalt());
    // A key written in the scenario wins over a key file, which is then not even opened. With
    // neither, PrivateKeyPem keeps its initial value.
    if (root.contains(QLatin1String("privateKey"))) {
        s.PrivateKeyPem = root.value(QLatin1String("privateKey")).toString().toLatin1();
    } else if (root.contains(QLatin1String("privateKeyFile"))) {
        const QString name = root.value(QLatin1String("privateKeyFile")).toString();
        QFile file(QFileInfo(name).isAbsolute() ? name : QDir(baseDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the private key file %1").arg(file.fileName());
            return false;
        }
        s.PrivateKeyPem = file.readAll();
    }

    for (const QJsonValue& v : root.value(QLatin1String("listeners")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimListener listener;
        listener.Name = o.value(QLatin1String("name")).toString();
        int32_t port = 0;
        if (!ReadInt(o, "port", port, error, 0, 65535)) return false;
        listener.Port = uint16_t(port);
        listener.Refuse = o.value(QLatin1String("refuse")).toBool();
        listener.Host = o.value(QLatin1String("host")).toString(listener.Host);
        if (QHostAddress(listener.Host).isNull() || !QHostAddress(listener.Host).isLoopback()) {
            error = QStringLiteral("listener host %1 is not a loopback address").arg(listener.Host);
            return false;
        }
        // The listener is not in the list yet, hence the added 1: an unnamed second entry finds
        // one listener stored and becomes "listener2".
        if (listener.Name.isEmpty()) listener.Name = QStringLiteral("listener%1").arg(s.Listeners.size() + 1);
        s.Listeners.push_back(listener);
    }
    // An absent list and an empty one both end here, so a parsed scenario has at least one
    // listener.
    if (s.Listeners.empty()) s.Listeners.push_back({QStringLiteral("publisher"), 0});

    for (const QJsonValue& v : root.value(QLatin1String("users")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimUser user;
        user.Login = o.value(QLatin1String("login")).toString();
        user.Password = o.value(QLatin1String("password")).toString();
        user.Token = o.value(QLatin1String("token")).toString();
        user.Reply = o.value(QLatin1String("reply")).toObject();
        // An entry that is not an object reads as an empty one and is caught here as well. Two
        // users with the same login are not refused, but FindUser reaches only the first.
        if (user.Login.isEmpty()) {
            error = QStringLiteral("a user without \"login\"");
            return false;
        }
        s.Users.push_back(user);
    }
    for (const QJsonValue& v : root.value(QLatin1String("devices")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimDevice device;
        device.Extension = o.value(QLatin1String("extension")).toString();
        device.MACAddress = o.value(QLatin1String("macAddress")).toString();
        device.Reply = o.value(QLatin1String("reply")).toObject();
        if (device.Extension.isEmpty()) {
            error = QStringLiteral("a device without \"extension\"");
            return false;
        }
        s.Devices.push_back(device);
    }
    for (const QJsonValue& v : root.value(QLatin1String("realms")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimRealm realm;
        realm.UserName = o.value(QLatin1String("user")).toString();
        realm.PKID = o.value(QLatin1String("pkid")).toString();
        realm.RealmName = o.value(QLatin1String("realmName")).toString();
        realm.ServerPKID = o.value(QLatin1String("serverPkid")).toString();
        realm.CommunityRef = o.value(QLatin1String("communityRef")).toString();
        realm.Profile = o.value(QLatin1String("profile")).toString();
        if (realm.UserName.isEmpty()) {
            error = QStringLiteral("a realm without \"user\"");
            return false;
        }
        s.Realms.push_back(realm);
    }
    s.LoginReply = root.value(QLatin1String("loginReply")).toObject();
    s.ConfirmLogin = root.value(QLatin1String("confirmLogin")).toBool(false);
    s.ServerInformation = root.value(QLatin1String("serverInformation")).toObject();
    s.CTI = root.value(QLatin1String("cti")).toObject();
    s.Presence = root.value(QLatin1String("presence")).toObject();
    const QJsonValue exchange = root.value(QLatin1String("exchange"));
    // Only an absent entry means no exchange; "exchange": null is a present value that is not an
    // object and is refused.
    if (!exchange.isUndefined()) {
        if (!exchange.isObject()) {
            error = QStringLiteral("\"exchange\" must be an object");
            return false;
        }
        // The configuration is held by a shared pointer, so copies of the scenario refer to the
        // same object. It is attached only after it has been read without error.
        auto config = std::make_shared<TCtSimExchangeConfig>();
        if (!TCtSimExchangeConfig::Read(exchange.toObject(), *config, error)) return false;
        s.Exchange = std::move(config);
    }
    s.DialPlan = root.value(QLatin1String("dialPlan")).toObject();
    s.MoveDestinations = root.value(QLatin1String("moveDestinations")).toObject();
    s.Configuration = root.value(QLatin1String("configuration")).toObject();
    // Records of other scenarios: the kinds named, appended after the scenario's own.
    for (const QJsonValue& v : root.value(QLatin1String("include")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QLatin1String("file")).toString();
        QFile file(QFileInfo(name).isAbsolute() ? name : QDir(baseDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the included scenario %1").arg(file.fileName());
            return false;
        }
        const QJsonObject included =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("configuration")).toObject();
        for (const QJsonValue& kind : o.value(QLatin1String("kinds")).toArray()) {
            QJsonArray records = s.Configuration.value(kind.toString()).toArray();
            for (const QJsonValue& record : included.value(kind.toString()).toArray())
                records.append(record);
            // The array above is a copy, so it must be stored back for the appended records to
            // count.
            s.Configuration[kind.toString()] = records;
        }
    }

    for (const QJsonValue& v : root.value(QLatin1String("events")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimEvent event;
        // Unlike a fault's "on", "after" may be -1. The delay has no upper limit besides that of
        // int32_t.
        if (!ReadInt(o, "after", event.After, error, -1, 65535) ||
            !ReadInt(o, "delayMs", event.DelayMs, error, 0))
            return false;
        event.Listener = o.value(QLatin1String("listener")).toString();
        event.Once = o.value(QLatin1String("once")).toBool(false);
        event.Send = AsArray(o.value(QLatin1String("send")));
        // Checks only that a name is given. A name without an encoder passes here and raises
        // ECtSimScenario when TCtSimRecordKinds encodes the record.
        for (const QJsonValue& record : event.Send)
            if (record.toObject().value(QLatin1String("kind")).toString().isEmpty()) {
                error = QStringLiteral("an event record without \"kind\"");
                return false;
            }
        s.Events.push_back(event);
    }
    for (const QJsonValue& v : root.value(QLatin1String("faults")).toArray()) {
        const QJsonObject o = v.toObject();
        TCtSimFault fault;
        if (!ReadInt(o, "on", fault.On, error, 0, 65535) ||
            !ReadInt(o, "reason", fault.Reason, error, 0, 65535))
            return false;
        fault.Fault = o.value(QLatin1String("fault")).toString();
        fault.Listener = o.value(QLatin1String("listener")).toString();
        fault.Once = o.value(QLatin1String("once")).toBool(false);
        // ReadInt has already refused a negative "on", so the first test can only meet an absent
        // one, where the field still has its initial value.
        if (fault.On < 0 || !CtSimFaultNames().contains(fault.Fault)) {
            error = QStringLiteral("a fault needs \"on\" and one of \"fault\": %1")
                        .arg(CtSimFaultNames().join(QStringLiteral(", ")));
            return false;
        }
        s.Faults.push_back(fault);
    }
    scenario = std::move(s);
    return true;
}

bool TCtSimScenario::Load(const QString& fileName, TCtSimScenario& scenario, QString& error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(fileName);
        return false;
    }
    return Parse(file.readAll(), QFileInfo(fileName).absolutePath(), scenario, error);
}

// Ignores case and returns the first match. The pointer is not const because a password change
// writes to the user; adding or removing users can make it dangle.
TCtSimUser* TCtSimScenario::FindUser(const QString& login) {
    for (TCtSimUser& user : Users)
        if (user.Login.compare(login, Qt::CaseInsensitive) == 0) return &user;
    return nullptr;
}

// Compares exactly, unlike the user and realm searches, so "0101" does not find "101".
const TCtSimDevice* TCtSimScenario::FindDevice(const QString& extension) const {
    for (const TCtSimDevice& device : Devices)
        if (device.Extension == extension) return &device;
    return nullptr;
}

const TCtSimRealm* TCtSimScenario::FindRealm(const QString& userName) const {
    for (const TCtSimRealm& realm : Realms)
        if (realm.UserName.compare(userName, Qt::CaseInsensitive) == 0) return &realm;
    return nullptr;
}

} // namespace ctsim
