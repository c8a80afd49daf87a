/*
 * Answers the CTI protocol from a JSON scenario: a decoded message arrives at Handle, which parses
 * the XML body, asks RefusalOf whether to fail it, and otherwise responds by event type. Replies
 * carry the request's transaction number, while notifications go out as events numbered by
 * NextTransNo. AnswerSubscription ties the rest together: it looks up each DN among the scenario's
 * phones, plays their scripted calls, and keeps the tag and identifiers by which later feature
 * changes and NotifyCall name the phone. NotifyCall therefore does nothing until a device
 * subscription has been opened for its DN.
 */
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QJsonArray>

#include <pugixml.hpp>

namespace ctsim {

namespace {

// Wire values, written from the protocol tables.
constexpr uint16_t kKeepAlive = 1, kFailure = 2, kRegistration = 17, kResourceSubscription = 18,
                   kDeviceSubscription = 19, kGetService = 24, kDeviceRequest = 25, kCallRequest = 26,
                   kResourceRequest = 27, kEvent = 256;
// Subtypes of requests and their answers. An event carries one of the kNotify codes below in the
// same field instead.
constexpr uint16_t kRequest = 1, kReply = 2;
constexpr uint16_t kNotifySystemStatus = 8, kNotifySession = 16, kNotifyDeviceStatus = 32, kNotifyCall = 128,
                   kNotifyDeviceSubscription = 512, kNotifyResourceStatus = 1024,
                   kNotifyResourceSubscription = 2048;

// Escapes angle brackets, ampersands and double quotes but not apostrophes, so attribute values
// have to stay in double quotes, as Attr writes them.
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The leading blank lets callers append the result straight after an element name or another
// attribute. An empty value still yields the attribute, with nothing between its quotes.
QString Attr(const char* name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), Escaped(value));
}

// pugixml returns an empty string for a missing node, so callers can chain child() lookups without
// testing each step; absent and empty elements look the same to them.
QString Text(const pugi::xml_node& node) {
    return QString::fromUtf8(node.text().get());
}

QString AttrOf(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

} // namespace

// The one argument fills both places of %1: cause 71 appears as the Cause code and again as the
// PlatformError.
void TCtSimCTIServer::Failure(TConnection& connection, uint32_t transNo, int32_t cause) {
    Send(connection, kFailure, kReply, transNo,
         QStringLiteral("<CTIServer><Cause code=\"%1\">Refused</Cause><Error>Request refused</Error>"
                        "<PlatformError>%1</PlatformError></CTIServer>")
             .arg(cause));
}

// A cause of 0 is stored rather than removed: RefusalOf stops at a stored entry, so the 0 hides a
// refusal the scenario has for the same key.
void TCtSimCTIServer::Refuse(const QString& request, int32_t cause) {
    FRefused.insert(request, cause);
}

// Looks up the narrow key first, then the plain event. With only "Request.Device": 61 configured,
// a Forward request finds nothing under "Request.Device/Forward" and is refused with 61. When the
// feature key yields 0, the event's key decides.
int32_t TCtSimCTIServer::RefusalOf(const QString& event, const QString& feature) const {
    const QJsonObject refuse = Options().value(QLatin1String("refuse")).toObject();
    const auto of = [&](const QString& key) -> int32_t {
        if (key.isEmpty()) return 0;
        // Testing for presence rather than for a non-zero value is what lets a stored 0 win over
        // the scenario.
        const auto set = FRefused.constFind(key);
        if (set != FRefused.constEnd()) return *set;
        // A key the scenario lacks converts to 0, which means not refused.
        return refuse.value(key).toInt();
    };
    const int32_t byFeature = feature.isEmpty() ? 0 : of(event + QLatin1Char('/') + feature);
    return byFeature != 0 ? byFeature : of(event);
}

// Stands in for the driver when a subscription item names none; empty when the scenario lists no
// drivers.
QString TCtSimCTIServer::DefaultDriver() const {
    const QJsonArray drivers = Options().value(QLatin1String("drivers")).toArray();
    return drivers.isEmpty() ? QString() : drivers.first().toObject().value(QLatin1String("name")).toString();
}

QString TCtSimCTIServer::DriverDetailsXML() const {
    QString xml = QStringLiteral("<CTIServer type=\"Driver\"><Drivers>");
    for (const QJsonValue& value : Options().value(QLatin1String("drivers")).toArray()) {
        const QJsonObject driver = value.toObject();
        xml += QStringLiteral("<Driver") + Attr("Name", driver.value(QLatin1String("name")).toString()) +
               Attr("Number", driver.value(QLatin1String("number")).toString()) +
               QStringLiteral("><Monitor>");
        for (const char* kind : {"Resource", "Device"}) {
            // The scenario key is the element name in lower case, while the level words must match
            // exactly. A driver with "resource": ["Control", "Status"] gets Status Yes, Monitor No
            // and Control Yes; a missing list gives No three times.
            const QJsonArray levels = driver.value(QString::fromLatin1(kind).toLower()).toArray();
            xml += QStringLiteral("<%1>").arg(QLatin1String(kind));
            for (const char* level : {"Status", "Monitor", "Control"})
                xml += QStringLiteral("<%1>%2</%1>")
                           .arg(QLatin1String(level), levels.contains(QLatin1String(level))
                                                          ? QStringLiteral("Yes")
                                                          : QStringLiteral("No"));
            xml += QStringLiteral("</%1>").arg(QLatin1String(kind));
        }
        xml += QStringLiteral("</Monitor></Driver>");
    }
    return xml + QStringLiteral("</Drivers></CTIServer>");
}

void TCtSimCTIServer::Handle(TConnection& connection, const TCtSimXMLMessage& message) {
    // Keep-alives are dealt with before parsing and before the refusal check, so no configured
    // refusal applies to them. One that is itself a reply gets no answer, which keeps the two
    // sides from answering each other endlessly.
    if (message.EventType == kKeepAlive) {
        if (message.EventSubType == kRequest)
            Send(connection, kKeepAlive, kReply, message.TransNo, QString());
        return;
    }
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    // The parse result is not examined; whatever cannot be found in the document reads as empty
    // text below, and an empty event name matches no refusal.
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("CTIServer");
    const QString event = AttrOf(root, "event");
    const QString process = AttrOf(root, "process");
    // Done ahead of the switch so that one check serves all the request types. A refused request
    // gets only the failure and changes no subscription or registration state.
    if (const int32_t cause = RefusalOf(event, Text(root.child("Device").child("Event"))); cause != 0) {
        Failure(connection, message.TransNo, cause);
        return;
    }
    switch (message.EventType) {
    case kRegistration: {
        const QString user = Options().value(QLatin1String("user")).toString();
        const QString password = Options().value(QLatin1String("password")).toString();
        // Recorded before the credentials are compared, so an account turned down below is listed
        // too.
        FAccounts.push_back({Text(root.child("Username")), Text(root.child("Password"))});
        // An empty user or password in the scenario switches off that half of the comparison.
        if ((!user.isEmpty() && Text(root.child("Username")) != user) ||
            (!password.isEmpty() && Text(root.child("Password")) != password)) {
            Failure(connection, message.TransNo, 71);
            return;
        }
        // Any process other than "Open" ends the registration, and the session event below then
        // says Inactive.
        connection.Registered = process == QLatin1String("Open");
        // The reply echoes the request's transaction number; the session event that follows takes
        // a fresh one, because it is a notification of its own.
        Send(connection, kRegistration, kReply, message.TransNo, QString());
        Send(connection, kEvent, kNotifySession, NextTransNo(),
             QStringLiteral("<CTIServer><Session><Status>%1</Status></Session></CTIServer>")
                 .arg(process == QLatin1String("Open") ? QStringLiteral("Active")
                                                       : QStringLiteral("Inactive")));
        return;
    }
    case kGetService:
        if (Text(root.child("Request")) != QLatin1String("Driver")) return;
        Send(connection, kGetService, kReply, message.TransNo, DriverDetailsXML());
        // After the reply, one system status event goes out per driver. Its two services, CTLink
        // and DRM, share the same name attribute through the repeated %1.
        for (const QJsonValue& value : Options().value(QLatin1String("drivers")).toArray()) {
            const QString name = value.toObject().value(QLatin1String("name")).toString();
            Send(connection, kEvent, kNotifySystemStatus, NextTransNo(),
                 QStringLiteral("<CTIServer><Service type=\"CTLink\"%1><Status>Active</Status></Service>"
                                "<Service type=\"DRM\"%1><Status>Active</Status></Service></CTIServer>")
                     .arg(Attr("name", name)));
        }
        return;
    case kDeviceSubscription:
        // Only a device subscription is acknowledged before its results. The resource kind below
        // is answered by the result event alone.
        Send(connection, kDeviceSubscription, kReply, message.TransNo, QString());
        AnswerSubscription(connection, message, false);
        return;
    case kResourceSubscription:
        AnswerSubscription(connection, message, true);
        return;
    case kDeviceRequest:
    case kResourceRequest: {
        // Both kinds of request carry their data in a Device element; only the answer's element
        // name and notification code differ.
        const pugi::xml_node device = root.child("Device");
        if (message.EventType == kDeviceRequest)
            Send(connection, kDeviceRequest, kReply, message.TransNo, QString());
        const bool resource = message.EventType == kResourceRequest;
        const QString feature = Text(device.child("Event"));
        // A phone the console subscribed is named back as the subscription named it: its DDID, RID, the
        // console's tag and its DN, so that the change reaches the console's lamp of it.
        const QJsonObject phone =
            resource ? PhoneWith("rid", AttrOf(device, "RID")) : PhoneWith("ddid", AttrOf(device, "DDID"));
        // Empty when no scenario phone matches the identifier. The identifiers of the request are
        // then echoed back, and no DN is added to the body.
        const QString dn = phone.value(QLatin1String("dn")).toString();
        const auto tag = FTags.constFind(dn);
        QString named = Attr("DDID", phone.isEmpty() ? AttrOf(device, "DDID")
                                                     : phone.value(QLatin1String("ddid")).toString()) +
                        Attr("RID", phone.isEmpty() ? AttrOf(device, "RID")
                                                    : phone.value(QLatin1String("rid")).toString());
        // The tag comes from FTags, which device and resource subscriptions both fill, so either
        // kind is enough for the console to recognise the phone.
        if (tag != FTags.constEnd()) named += Attr("tag", *tag);
        // The multi-argument arg() substitutes in one pass, so a percent sequence inside a feature
        // or status text is not mistaken for a placeholder.
        QString body = QStringLiteral("<%1 process=\"Feature\"%2%3><Event>%4</Event><Status>%5</Status>")
                           .arg(resource ? QStringLiteral("Resource") : QStringLiteral("Device"), named,
                                Attr("Driver", AttrOf(device, "Driver")), Escaped(feature),
                                Escaped(Text(device.child("Status"))));
        if (!dn.isEmpty()) body += QStringLiteral("<DN>%1</DN>").arg(Escaped(dn));
        // Forward is the one feature whose setting needs more than a status, so its type and
        // destination are returned as well.
        if (feature == QLatin1String("Forward"))
            body += QStringLiteral("<Type>%1</Type><Destination>%2</Destination>")
                        .arg(Escaped(Text(device.child("Type"))), Escaped(Text(device.child("Destination"))));
        body += resource ? QStringLiteral("</Resource>") : QStringLiteral("</Device>");
        Send(connection, kEvent, resource ? kNotifyResourceStatus : kNotifyDeviceStatus, NextTransNo(),
             QStringLiteral("<CTIServer>") + body + QStringLiteral("</CTIServer>"));
        return;
    }
    case kCallRequest:
        // Acknowledges the request without producing any call event; call changes come from
        // PlayCalls and NotifyCall.
        Send(connection, kCallRequest, kReply, message.TransNo, QString());
        return;
    default:
        return;
    }
}

// Works in two passes: it first gathers the outcome of all items into one event, then plays the
// scripted calls. The console thus learns a phone's identifiers and tag before notifications that
// use them arrive.
void TCtSimCTIServer::AnswerSubscription(TConnection& connection, const TCtSimXMLMessage& message,
                                         bool resources) {
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("CTIServer");
    const QString process = AttrOf(root, "process");
    if (process == QLatin1String("CloseAll")) return;
    // Whatever is not "Open" is treated as closing from here on.
    const bool open = process == QLatin1String("Open");
    const QJsonArray phones = Options().value(QLatin1String("phones")).toArray();
    const char* element = resources ? "Resource" : "Device";
    QString results;
    // Phones to play once the result event is out, each with the tag and driver of its
    // subscription item.
    std::vector<std::pair<QJsonObject, std::pair<QString, QString>>> toPlay;
    for (pugi::xml_node item : root.child(resources ? "Resources" : "Devices").children("DeviceID")) {
        const QString dn = Text(item.child("DN"));
        const QString tag = AttrOf(item, "tag");
        QString driver = Text(item.child("Driver"));
        if (driver.isEmpty()) driver = DefaultDriver();
        // The loop does not stop at a match, so if several phones share a DN the last one is used.
        // PhoneWith, in contrast, returns the first.
        QJsonObject phone;
        for (const QJsonValue& value : phones)
            if (value.toObject().value(QLatin1String("dn")).toString() == dn) phone = value.toObject();
        const bool known = !phone.isEmpty();
        // The scenario's identifiers take precedence over those sent. For an unknown DN the
        // request's own values are echoed.
        const QString rid = known ? phone.value(QLatin1String("rid")).toString() : Text(item.child("RID"));
        const QString ddid = known ? phone.value(QLatin1String("ddid")).toString() : Text(item.child("DDID"));
        // Opening known DN 2001 gives Active; opening an unlisted 9999 gives Inactive with cause
        // 100; closing gives Inactive without a cause.
        QString status = open && known ? QStringLiteral("Active") : QStringLiteral("Inactive");
        results +=
            QStringLiteral("<%1%2%3%4%5%6%7><Status>%8</Status>")
                .arg(QLatin1String(element), Attr("DDID", ddid), Attr("RID", rid), Attr("DN", dn),
                     Attr("tag", tag), Attr("level", AttrOf(item, "level")), Attr("Driver", driver), status);
        if (open && !known) results += QStringLiteral("<Cause code=\"100\">Number not found</Cause>");
        results += QStringLiteral("</%1>").arg(QLatin1String(element));
        if (open && known) toPlay.push_back({phone, {tag, driver}});
        // Keyed by DN alone, so a later opening replaces the tag and driver kept for NotifyCall.
        // Resource subscriptions stay out, since they do not receive calls.
        if (!resources && open && known) FSubscribed.insert(dn, {tag, driver, rid, ddid});
        if (!resources && !open) FSubscribed.remove(dn);
        // An item without a tag leaves the earlier one in place.
        if (open && known && !tag.isEmpty()) FTags.insert(dn, tag);
    }
    if (results.isEmpty()) return;
    Send(connection, kEvent, resources ? kNotifyResourceSubscription : kNotifyDeviceSubscription,
         NextTransNo(), QStringLiteral("<CTIServer>") + results + QStringLiteral("</CTIServer>"));
    for (const auto& [phone, tagDriver] : toPlay) {
        if (resources) {
            // A resource subscription sees the lamp's status codes rather than the calls.
            for (const QJsonValue& value : phone.value(QLatin1String("calls")).toArray()) {
                const QJsonObject call = value.toObject();
                // The first arg() call uses up %1 to %4, so the two chained ones fill %5 with the
                // status code and %6 with the DN. A call without a statusCode is reported as 0.
                Send(connection, kEvent, kNotifyResourceStatus, NextTransNo(),
                     QStringLiteral("<CTIServer><Resource process=\"Status\"%1%2%3%4><Status code=\"%5\"/>"
                                    "<Event>Status</Event><DN>%6</DN></Resource></CTIServer>")
                         .arg(Attr("DDID", phone.value(QLatin1String("ddid")).toString()),
                              Attr("RID", phone.value(QLatin1String("rid")).toString()),
                              Attr("tag", tagDriver.first), Attr("Driver", tagDriver.second))
                         .arg(call.value(QLatin1String("statusCode")).toInt())
                         .arg(Escaped(phone.value(QLatin1String("dn")).toString())));
            }
        } else {
            PlayCalls(connection, phone, tagDriver.first, tagDriver.second);
        }
    }
}

// An empty value has to be rejected first: a phone lacking the key also reads as an empty string
// and would match.
QJsonObject TCtSimCTIServer::PhoneWith(const char* key, const QString& value) const {
    if (value.isEmpty()) return {};
    for (const QJsonValue& phone : Options().value(QLatin1String("phones")).toArray())
        if (phone.toObject().value(QLatin1String(key)).toString() == value) return phone.toObject();
    return {};
}

void TCtSimCTIServer::PlayCalls(TConnection& connection, const QJsonObject& phone, const QString& tag,
                                const QString& driver) {
    // One identifier serves the whole list, so the entries are successive states of a single call:
    // states 3, 5 and 1 give three events with the same callID. The mask keeps the low 16 bits,
    // turning 0x12345 into 0x2345, or 9029.
    const int32_t callID = int32_t(NextTransNo() & 0xFFFF);
    // Process 102: the event carries the call's state (other processes leave a known call's state alone).
    const QString process = QStringLiteral("102");
    for (const QJsonValue& value : phone.value(QLatin1String("calls")).toArray()) {
        const QJsonObject call = value.toObject();
        // arg() fills the lowest numbers left, not the leftmost: the first call takes %1 to %6,
        // the state %7, and the last call %8 and %9. That is why process comes last although it
        // stands first in the text.
        Send(connection, kEvent, kNotifyCall, NextTransNo(),
             QStringLiteral("<CTIServer><Call process=\"%9\"%1%2%3%4%5><DN>%6</DN><Event code=\"%7\"/>"
                            "<CLI><DeviceID>%8</DeviceID></CLI></Call></CTIServer>")
                 .arg(Attr("callID", QString::number(callID)),
                      Attr("DDID", phone.value(QLatin1String("ddid")).toString()),
                      Attr("RID", phone.value(QLatin1String("rid")).toString()), Attr("tag", tag),
                      Attr("Driver", driver), Escaped(phone.value(QLatin1String("dn")).toString()))
                 .arg(call.value(QLatin1String("state")).toInt())
                 .arg(Escaped(call.value(QLatin1String("cli")).toString()), process));
    }
}

// Sends the same body as PlayCalls, but the caller supplies the callID, and must repeat it for
// further states of the same call. The names come from the stored subscription instead of the
// scenario.
void TCtSimCTIServer::NotifyCall(const QString& dn, int32_t callID, int32_t state, const QString& cli) {
    const auto it = FSubscribed.constFind(dn);
    if (it == FSubscribed.constEnd()) return;
    Broadcast(kEvent, kNotifyCall, NextTransNo(),
              QStringLiteral("<CTIServer><Call process=\"102\"%1%2%3%4%5><DN>%6</DN><Event code=\"%7\"/>"
                             "<CLI><DeviceID>%8</DeviceID></CLI></Call></CTIServer>")
                  .arg(Attr("callID", QString::number(callID)), Attr("DDID", it->DDID), Attr("RID", it->RID),
                       Attr("tag", it->Tag), Attr("Driver", it->Driver), Escaped(dn))
                  .arg(state)
                  .arg(Escaped(cli)));
}

} // namespace ctsim
