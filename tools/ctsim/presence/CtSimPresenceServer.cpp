/*
 * Plays a presence service from a JSON scenario: clients register, receive a burst of status and
 * configuration messages, and then subscribe to addresses whose scripted states are sent back.
 * Handle dispatches on the event type, and Subscribe turns away a connection that Register has not
 * accepted. Two maps connect these exchanges with changes made at run time: the tags stored by
 * Subscribe let NotifyPresence label its updates, and the statuses stored by SetServiceStatus show
 * up in later registrations.
 */
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QJsonArray>
#include <QStringList>

#include <pugixml.hpp>

#include <utility>

namespace ctsim {

namespace {

// Wire values, written from the protocol tables.
constexpr uint16_t kPresKeepAlive = 1, kPresResponse = 2, kPresRegistration = 4, kPresSystemStatus = 8,
                   kPresSubscription = 16, kPresDriverConfig = 32, kPresServerConfig = 64, kPresState = 128,
                   kPresStatistics = 2048;
// Notifications are sent with the reply subtype too, under a transaction number of their own; the
// request subtype is sent only with the keep-alive that Register may start.
constexpr uint16_t kPresRequest = 1, kPresReply = 2;

// Begins with a blank so that attributes can be strung together after an element name. The value
// is escaped here, so callers pass it raw.
QString PresenceAttr(const char* name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

// The service status codes of the system status event, by the names ctsimctl takes.
const std::pair<const char*, int32_t> kServiceStatusCodes[] = {
    {"startup", 1},      {"active", 2},          {"shutdown", 4},    {"stopped", 8},
    {"unavailable", 16}, {"notconfigured", 256}, {"suspended", 512},
};

// Used for both the full list at registration and the single change of SetServiceStatus, which
// keeps the two in the same form. The cause code stays 0 whatever the status.
QString ServiceEntry(const QString& name, const QString& type, int32_t status) {
    return QStringLiteral("<Service") + PresenceAttr("name", name) + PresenceAttr("type", type) +
           QStringLiteral("><Status>%1</Status><Cause code=\"0\"/></Service>").arg(status);
}

// A missing element reads as empty text, so the callers need no separate test for it.
QString PresenceText(const pugi::xml_node& node) {
    return QString::fromUtf8(node.text().get());
}

} // namespace

// The body is inserted as it is and must already be well-formed, escaped XML. Without a sessionId
// string in the scenario the session is called "PS-1".
QString TCtSimPresenceServer::Root(const QString& body) const {
    return QStringLiteral("<PresenceServer") +
           PresenceAttr("sessionid",
                        Options().value(QLatin1String("sessionId")).toString(QStringLiteral("PS-1"))) +
           QStringLiteral(">") + body + QStringLiteral("</PresenceServer>");
}

void TCtSimPresenceServer::Handle(TConnection& connection, const TCtSimXMLMessage& message) {
    switch (message.EventType) {
    // Only a request is answered. The client's reply to a keep-alive sent by Register ends here
    // without another message.
    case kPresKeepAlive:
        if (message.EventSubType == kPresRequest)
            Send(connection, kPresKeepAlive, kPresReply, message.TransNo, QString());
        return;
    case kPresRegistration:
        Register(connection, message);
        return;
    case kPresSubscription:
        Subscribe(connection, message);
        return;
    default:
        return;
    }
}

// The order is fixed: the registration reply, system status, driver configuration if there is any,
// server configuration, statistics and, on demand, a keep-alive. Only the reply reuses the
// client's transaction number.
void TCtSimPresenceServer::Register(TConnection& connection, const TCtSimXMLMessage& message) {
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("PresenceServer");
    const QString user = Options().value(QLatin1String("user")).toString();
    const QString password = Options().value(QLatin1String("password")).toString();
    // Stored ahead of the check, so refused accounts are kept as well.
    FAccounts.push_back(
        {PresenceText(root.child("UserName")), PresenceText(root.child("EncryptedPassword"))});
    // An empty scenario value accepts anything. The password is compared as it arrives, so the
    // scenario must hold the very text the client puts into EncryptedPassword.
    if ((!user.isEmpty() && PresenceText(root.child("UserName")) != user) ||
        (!password.isEmpty() && PresenceText(root.child("EncryptedPassword")) != password)) {
        // Refused: no session, and the cause says why.
        Send(connection, kPresRegistration, kPresReply, message.TransNo,
             QStringLiteral("<PresenceServer><Status>Inactive</Status>"
                            "<Cause code=\"401\">Invalid user name or password</Cause></PresenceServer>"));
        return;
    }
    // Subscribe tests this flag and answers with cause 403 while it is not set.
    connection.Registered = true;
    Send(connection, kPresRegistration, kPresReply, message.TransNo,
         Root(QStringLiteral("<Status>Active</Status><Cause code=\"0\">Registered</Cause>")));
    QString services;
    QString drivers;
    for (const QJsonValue& value : Options().value(QLatin1String("services")).toArray()) {
        const QJsonObject service = value.toObject();
        const QString name = service.value(QLatin1String("name")).toString();
        const QString type = service.value(QLatin1String("type")).toString();
        // A status set at run time comes first, then the scenario's numeric status, then 2, the
        // code for active. A service suspended through SetServiceStatus is thus announced with 512
        // to clients registering later.
        services += ServiceEntry(name, type,
                                 FServiceStatus.value(name, service.value(QLatin1String("status")).toInt(2)));
        // Services of type Driver appear twice: in the status list like the others, and here with
        // a configuration whose values are fixed apart from the name.
        if (type == QLatin1String("Driver"))
            drivers +=
                QStringLiteral("<Driver") + PresenceAttr("name", name) +
                QStringLiteral(" instancenumber=\"1\"><CommonConfig><Type>%1</Type><SubType/><Version>1.0"
                               "</Version><RepositoryName/><DriverLibrary/><SystemStartupTime>0"
                               "</SystemStartupTime><RequestTimeout>30</RequestTimeout><MinCache>0</MinCache>"
                               "<MaxCache>100</MaxCache></CommonConfig><PrimaryServer><Param type=\"host\">"
                               "127.0.0.1</Param></PrimaryServer><SecondaryServer/></Driver>")
                    .arg(name.toHtmlEscaped());
    }
    // Goes out even when the scenario has no services, unlike the driver configuration, which is
    // left out when empty.
    Send(connection, kPresSystemStatus, kPresReply, NextTransNo(), Root(services));
    if (!drivers.isEmpty()) Send(connection, kPresDriverConfig, kPresReply, NextTransNo(), Root(drivers));
    Send(connection, kPresServerConfig, kPresReply, NextTransNo(),
         Root(QStringLiteral(
                  "<Network><ServerIP>127.0.0.1</ServerIP><ServerPort>%1</ServerPort>"
                  "<ServerMaxConnections>10</ServerMaxConnections><Encoding>UTF-16</Encoding></Network>"
                  "<Logging><LoggingFilename>ctsim.log</LoggingFilename><LoggingLevel>1</LoggingLevel>"
                  "<LoggingMaxFiles>1</LoggingMaxFiles><LoggingMaxFileLines>1000</LoggingMaxFileLines>"
                  "<MaxRate>100</MaxRate></Logging>")
                  .arg(Port())));
    // Written without Root, so this message has no sessionid attribute. The connection count is
    // live, while the subscription count is a constant 0.
    Send(connection, kPresStatistics, kPresReply, NextTransNo(),
         QStringLiteral(
             "<PresenceServer><SystemStatistics><TotalActiveSubscriptions>0</TotalActiveSubscriptions>"
             "<TotalConnections>%1</TotalConnections></SystemStatistics></PresenceServer>")
             .arg(OpenConnections()));
    // Lets a scenario check that a client answers keep-alives it did not start.
    if (Options().value(QLatin1String("keepAliveOnRegistration")).toBool())
        Send(connection, kPresKeepAlive, kPresRequest, NextTransNo(), QString());
}

// Acknowledges first and sends the states afterwards, each as a message of its own with a new
// transaction number.
void TCtSimPresenceServer::Subscribe(TConnection& connection, const TCtSimXMLMessage& message) {
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("PresenceServer");
    // Leaves before any tag is stored, so a rejected request cannot make NotifyPresence start
    // reporting an address.
    if (!connection.Registered) {
        Send(connection, kPresResponse, kPresReply, message.TransNo,
             QStringLiteral("<PresenceServer><Cause code=\"403\">Not registered</Cause>"
                            "<PlatformCause code=\"0\"/></PresenceServer>"));
        return;
    }
    Send(connection, kPresResponse, kPresReply, message.TransNo,
         Root(QStringLiteral("<Cause code=\"0\">OK</Cause><PlatformCause code=\"0\">OK</PlatformCause>")));
    // Other processes get the acknowledgement above and nothing more.
    if (QString::fromUtf8(root.attribute("process").value()) != QLatin1String("Open")) return;
    const QJsonArray states = Options().value(QLatin1String("states")).toArray();
    for (pugi::xml_node users : root.children("Users")) {
        for (pugi::xml_node uri : users.children("URI")) {
            const QString address = QString::fromUtf8(uri.attribute("address").value());
            const QString tag = QString::fromUtf8(uri.attribute("tag").value());
            // Stored even if the scenario has no state for the address, so that NotifyPresence can
            // report it later. Subscribing to the address again replaces the tag.
            FSubscribedTags.insert(address, tag);
            for (const QJsonValue& value : states) {
                const QJsonObject state = value.toObject();
                // The search goes on after a match: an address listed three times gets three state
                // messages in the scenario's order, which allows a sequence to be scripted.
                if (state.value(QLatin1String("address")).toString() != address) continue;
                QString subStates;
                for (const QJsonValue& sub : state.value(QLatin1String("subStates")).toArray())
                    subStates +=
                        QStringLiteral("<SubState>%1</SubState>").arg(sub.toString().toHtmlEscaped());
                // arg() applies to the first literal only and the rest is concatenated, so percent
                // signs in the address, tag or state text stay as they are.
                Send(connection, kPresState, kPresReply, NextTransNo(),
                     Root(QStringLiteral("<Driver>%1</Driver><User")
                              .arg(state.value(QLatin1String("driver")).toString().toHtmlEscaped()) +
                          PresenceAttr("publisher", address) + PresenceAttr("tag", tag) +
                          PresenceAttr("statecode",
                                       QString::number(state.value(QLatin1String("statecode")).toInt())) +
                          PresenceAttr("state", state.value(QLatin1String("state")).toString()) +
                          QStringLiteral("><SubStates>") + subStates +
                          QStringLiteral("</SubStates></User>")));
            }
        }
    }
}

// Does nothing for an address that was never subscribed. The new state is sent but not stored, so
// a later subscription still gets the scenario's states.
void TCtSimPresenceServer::NotifyPresence(const QString& address, int32_t stateCode, const QString& state) {
    const auto it = FSubscribedTags.constFind(address);
    if (it == FSubscribedTags.constEnd()) return;
    // The driver comes from the last scenario state for the address. If that gives none, the first
    // named service of type Driver is taken, and failing that the element stays empty.
    QString driver;
    for (const QJsonValue& value : Options().value(QLatin1String("states")).toArray())
        if (value.toObject().value(QLatin1String("address")).toString() == address)
            driver = value.toObject().value(QLatin1String("driver")).toString();
    for (const QJsonValue& value : Options().value(QLatin1String("services")).toArray())
        if (driver.isEmpty() &&
            value.toObject().value(QLatin1String("type")).toString() == QLatin1String("Driver"))
            driver = value.toObject().value(QLatin1String("name")).toString();
    Broadcast(kPresState, kPresReply, NextTransNo(),
              Root(QStringLiteral("<Driver>%1</Driver><User").arg(driver.toHtmlEscaped()) +
                   PresenceAttr("publisher", address) + PresenceAttr("tag", *it) +
                   PresenceAttr("statecode", QString::number(stateCode)) + PresenceAttr("state", state) +
                   QStringLiteral("><SubStates></SubStates></User>")));
}

// Checks the status word first and the service name second. On either failure it sets error,
// returns false and neither stores nor sends anything; on success error is left untouched.
bool TCtSimPresenceServer::SetServiceStatus(const QString& name, const QString& status, QString& error) {
    // The table's codes are all positive, so -1 can mark a word that was not found. Case is
    // ignored: "Suspended" gives 512.
    int32_t code = -1;
    QStringList known;
    for (const auto& [word, value] : kServiceStatusCodes) {
        // Collected only for the error message, which lists the accepted words in table order.
        known << QLatin1String(word);
        if (status.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) code = value;
    }
    if (code < 0) {
        error = QStringLiteral("service status \"%1\" is not one of %2").arg(status, known.join(", "));
        return false;
    }
    for (const QJsonValue& value : Options().value(QLatin1String("services")).toArray()) {
        const QJsonObject service = value.toObject();
        if (service.value(QLatin1String("name")).toString() != name) continue;
        // Keeping the code is what makes clients that register later see it; the broadcast below
        // carries just this one service, not the whole list.
        FServiceStatus.insert(name, code);
        Broadcast(kPresSystemStatus, kPresReply, NextTransNo(),
                  Root(ServiceEntry(name, service.value(QLatin1String("type")).toString(), code)));
        return true;
    }
    error = QStringLiteral("\"%1\" is not a service of the presence server").arg(name);
    return false;
}

} // namespace ctsim
