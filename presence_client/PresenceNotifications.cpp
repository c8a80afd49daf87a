/*
 * Turns the XML documents of the presence server into data objects and reports each finished one
 * to the sink as an event. A handler locks FLock, loads the document into the shared engine,
 * checks its root and, for most message types, its session ID, copies the fields into a reused
 * member object, traces them and raises the event with the lock still held. The registration
 * handler stores the session ID that the later checks compare with, so it has to run before
 * messages that need an exact match. Statistics take a separate route and are kept as a parsed
 * document. A document that fails a check is traced and dropped, and an exception ends in the
 * sink's error line.
 */
#include "presence_client/PresenceNotifications.h"

#include "core/ExceptionHandling.h"
#include "presence_client/PresenceServerDocuments.h"

#include <pugixml.hpp>

#include <algorithm>

namespace {

// The document's integer: a text that is not one stops the handler reading it.
int32_t NotificationInteger(const QString& text) {
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    // Empty text, trailing letters and values beyond 32 bits all fail: "12" gives 12, while "",
    // "12x" and "3000000000" throw. The handler's catch block then reports the error, and the
    // event is not raised.
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// The element siblings from the given one on, bound in the engine's document.
std::vector<TXMLNode*> ElementsFrom(TXMLEngine& engine, TXMLNode* first) {
    std::vector<TXMLNode*> nodes;
    if (!first) return nodes;
    // Takes element siblings whatever their tag name, starting with the given node itself;
    // comments and text between them are passed over.
    for (pugi::xml_node element = first->DOMNode(); element; element = element.next_sibling())
        if (element.type() == pugi::node_element) nodes.push_back(engine.Bind(element, nullptr));
    return nodes;
}

} // namespace

// Quotes each field and separates the fields with commas: Name:A and Type:B become
// "Name:A","Type:B". The comma depends on the line being non-empty, which holds after the first
// field even if that field is empty, because its quotes are already there.
QString PresenceFields(std::initializer_list<QString> fields) {
    QString line;
    for (const QString& field : fields) {
        if (!line.isEmpty()) line += QLatin1Char(',');
        line += QLatin1Char('"') + field + QLatin1Char('"');
    }
    return line;
}

// Matches the whole word without regard to case, so "ACTIVE" gives rsActive; an empty or unlisted
// text gives rsUnknown instead of an error.
TRegistrationStatus TxtToRegistrationStatus(const QString& text) {
    if (text.compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0) return rsActive;
    if (text.compare(QLatin1String("Inactive"), Qt::CaseInsensitive) == 0) return rsInActive;
    if (text.compare(QLatin1String("Suspended"), Qt::CaseInsensitive) == 0) return rsSuspended;
    return rsUnknown;
}

// Expects the number as text: "2" gives ssActive, while the word "Active" gives ssUnknown. The
// values are matched whole and not as combined bits, so "3" is unknown too. Nothing is thrown
// here, so one odd status does not stop the handler from reading the remaining services.
TServiceStatus TxtToServiceStatus(const QString& text) {
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (!ok) return ssUnknown;
    switch (value) {
    case 1:
        return ssStartup;
    case 2:
        return ssActive;
    case 4:
        return ssShutdown;
    case 8:
        return ssStopped;
    case 16:
        return ssUnavailable;
    case 256:
        return ssNotConfigured;
    case 512:
        return ssSuspended;
    default:
        return ssUnknown;
    }
}

// ------------------------------------------------------------------------------------- data objects

void TPlatformSettings::AddConfigParam(const QString& name, const QString& value) {
    // Creates the entry on first use and overwrites it afterwards, so a name given twice keeps its
    // last value.
    TConfigParam& param = FParams[name];
    param.Name = name;
    param.Value = value;
}

// Looks up without inserting, so a query never adds a parameter. A missing name returns a null
// string, which isEmpty() cannot tell from a parameter stored with an empty value.
QString TPlatformSettings::FindConfigParamValue(const QString& name) const {
    const auto found = FParams.find(name);
    return found == FParams.end() ? QString() : found->second.Value;
}

QString TPlatformSettings::ToString() const {
    QStringList texts;
    for (const auto& [name, param] : FParams)
        texts << param.ToString();
    return texts.join(QLatin1Char(','));
}

QString TServerConfiguration::ToString() const {
    return PresenceFields(
        {"ServerIP:" + ServerIP, "SerevrPort:" + QString::number(ServerPort),
         "ServerMaxConnection:" + QString::number(ServerMaxConnections), "Encoding:" + Encoding,
         "LogFileName:" + LoggingFilename, "LoggingLevel:" + QString::number(LoggingLevel),
         "MaxFiles:" + QString::number(LoggingMaxFiles),
         "MaxFileLines:" + QString::number(LoggingMaxFileLines), "MaxRate:" + QString::number(MaxRate)});
}

QString TDriverConfiguration::ToString() const {
    // The two server settings are themselves comma-separated lists, so square brackets mark where
    // each one begins and ends within its field.
    return PresenceFields({"Name:" + Name, "InstanceNumber:" + QString::number(InstanceNumber),
                           "DriverType:" + DriverType, "DriverSubType:" + DriverSubType, "Version:" + Version,
                           "RepositoryName:" + RepositoryName, "DriverLibrary:" + DriverLibrary,
                           "SystemStartupTime:" + QString::number(SystemStartupTime),
                           "RequestTimeout:" + QString::number(RequestTimeout),
                           "MinCache:" + QString::number(MinCache), "MaxCache:" + QString::number(MaxCache),
                           "PrimaryServerSettings:[" + PrimaryServerSettings.ToString() + "]",
                           "SecondaryServerSettings:[" + SecondaryServerSettings.ToString() + "]"});
}

QString TPresenceState::ToString() const {
    return PresenceFields({"Driver:" + Driver, "Tag:" + Tag, "URI:" + URI, "State:" + State,
                           "StateCode:" + QString::number(StateCode),
                           "SubStates:[" + SubStates.join(',') + "]"});
}

QString TResponse::ToString() const {
    return PresenceFields({"CauseCode: " + QString::number(CauseCode), "Cause: " + Cause,
                           "PlatformCauseCode: " + QString::number(PlatformCauseCode),
                           "PlatformCause: " + PlatformCause});
}

// ------------------------------------------------------------------------------------------ handlers

TPresenceNotifications::TPresenceNotifications(TXMLEngine& engine, std::recursive_mutex& lock,
                                               IPresenceNotificationSink& sink)
    : FEngine(engine), FLock(lock), FSink(sink) {}

TPresenceNotifications::~TPresenceNotifications() = default;

// Takes the session lock alone and returns a copy, so a caller does not have to wait for a handler
// that is holding FLock through a whole document.
QString TPresenceNotifications::SessionID() const {
    std::lock_guard<std::mutex> guard(FSessionLock);
    return FSessionID;
}

// Forgets the session and all service states. The response, presence and configuration objects
// keep their contents. FLock is taken before the session lock, the same order as in the handlers;
// reversing it in one place could deadlock.
void TPresenceNotifications::Reset() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    {
        std::lock_guard<std::mutex> session(FSessionLock);
        FSessionID.clear();
    }
    FRegistrationStatus = rsUnknown;
    FServerStatus = nullptr;
    FServerActive = false;
    // The four member objects live as long as this object, so a pointer to one of them may stay.
    // Another pointer could refer to something about to be destroyed and is dropped.
    if (FEventObject != &FResponse && FEventObject != &FPresenceState &&
        FEventObject != &FServerConfiguration && FEventObject != &FDriverConfiguration)
        FEventObject = nullptr;
    // The list holds raw pointers to objects owned by FServiceItems, so it is emptied before the
    // map destroys them. FServerStatus was set to null above for the same reason.
    FLastServiceItems.clear();
    FServiceItems.clear();
}

void TPresenceNotifications::Trace(std::initializer_list<QString> fields) {
    FSink.NotificationTrace(PresenceFields(fields));
}

// Stores the object before notifying, so the sink can already read it during the event. A null
// object leaves the previous one in place: after a registration, system status or statistics
// event, FEventObject still refers to an earlier event's data.
void TPresenceNotifications::Raise(TPresenceClientEvent event, TObject* eventObject) {
    if (eventObject) FEventObject = eventObject;
    FSink.NotificationEvent(event);
}

// Has to be called from inside a catch block, because the message is taken from the exception
// being handled. Both texts are filled in by one arg call, so a "%1" within the exception text is
// not replaced in turn.
void TPresenceNotifications::ReportException(const char* handler) {
    FSink.NotificationError(
        QStringLiteral("Exception.%1, E:%2")
            .arg(QLatin1String(handler), CaughtExceptionMessage(QStringLiteral("unknown"))));
}

// Replaces the content of the shared engine document, so the caller must hold FLock, and nodes
// from an earlier load must not be used afterwards. Returns null, after a trace line, when there
// is no root or its name differs, including by case; the handlers then return without an event.
TXMLNode* TPresenceNotifications::LoadRoot(const QString& xml, const char* handler) {
    FEngine.LoadFromXML(xml);
    TXMLNode* root = FEngine.DocumentElement();
    if (root && root->NodeName() == QLatin1String(presenceserver::kPresenceServerRoot)) return root;
    Trace({QLatin1String(handler), QStringLiteral("Invalid XML - Presence Server node not found")});
    return nullptr;
}

// Compares the document's session ID with the held one under the rule the handler chooses. With
// "A1" held and an empty ID received, srEmptyOrHeld accepts and the other two refuse. With nothing
// held and "B2" received, srHeldOrNone alone accepts. When both are empty, all three accept.
bool TPresenceNotifications::SessionAccepted(TXMLNode* root, const char* handler, TSessionRule rule) {
    QString received;
    FEngine.GetAttributeText(root, QStringLiteral("sessionid"), received);
    const QString held = SessionID();
    bool accepted = false;
    switch (rule) {
    case srEmptyOrHeld:
        accepted = received.isEmpty() || received == held;
        break;
    case srHeldOrNone:
        accepted = held.isEmpty() || received == held;
        break;
    case srHeldExactly:
        accepted = received == held;
        break;
    }
    if (accepted) return true;
    // The handler's name also selects the wording of the trace line, so changing the literal a
    // handler passes in changes the text written to the log.
    const bool presenceState = qstrcmp(handler, "ProcessPresenceStateEvent") == 0;
    const QString ignored = (presenceState ? QStringLiteral("IGNORED, Incorrect SessionId received:")
                                           : QStringLiteral("IGNORED, Incorrect SessionId:")) +
                            received;
    if (qstrcmp(handler, "ProcessSystemStatusEvent") == 0)
        Trace({QLatin1String(handler), ignored});
    else
        Trace({QLatin1String(handler), ignored, QStringLiteral("Current SessionID held: ") + held});
    return false;
}

// Makes no session check, because this message is the one that sets the session. The ID is stored
// whatever the status says, and both ID and status are in place before the event is raised.
void TPresenceNotifications::ProcessRegistrationEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessRegistrationEvent");
        if (!root) return;
        QString session, status, cause, causeCode;
        TXMLNode* child = nullptr;
        FEngine.GetAttributeText(root, QStringLiteral("sessionid"), session);
        FEngine.GetChildNodeText(root, QStringLiteral("Status"), status, child);
        FEngine.GetChildNodeText(root, QStringLiteral("Cause"), cause, child);
        // Here child is the Cause node found by the call just above, so the code has to be read
        // before child is used for another lookup.
        FEngine.GetAttributeText(child, QStringLiteral("code"), causeCode);
        {
            // The lock covers the assignment alone. It is not recursive, so holding it through
            // Raise would deadlock an event handler that calls SessionID().
            std::lock_guard<std::mutex> sessionGuard(FSessionLock);
            FSessionID = session;
        }
        Trace({QStringLiteral("ProcessRegistrationEvent"), "SessionId:" + session, "Status:" + status,
               "Cause:" + cause, "CauseCode:" + causeCode});
        FRegistrationStatus = TxtToRegistrationStatus(status);
        Raise(pceRegistration, nullptr);
    } catch (...) {
        ReportException("ProcessRegistrationEvent");
    }
}

// Fills the one reused FResponse, so the next response overwrites what the owner sees through the
// event object. The invoke ID goes into the trace and plays no part in accepting the message. A
// cause code that is not an integer raises no event and may leave FResponse partly updated.
void TPresenceNotifications::ProcessResponseEvent(const QString& xml, uint32_t invokeId) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessResponseEvent");
        if (!root || !SessionAccepted(root, "ProcessResponseEvent", srHeldOrNone)) return;
        QString text, session;
        TXMLNode* child = nullptr;
        FEngine.GetAttributeText(root, QStringLiteral("sessionid"), session);
        FEngine.GetChildNodeText(root, QStringLiteral("Cause"), FResponse.Cause, child);
        FEngine.GetAttributeText(child, QStringLiteral("code"), text);
        FResponse.CauseCode = NotificationInteger(text);
        FEngine.GetChildNodeText(root, QStringLiteral("PlatformCause"), FResponse.PlatformCause, child);
        FEngine.GetAttributeText(child, QStringLiteral("code"), text);
        FResponse.PlatformCauseCode = NotificationInteger(text);
        FSink.NotificationTrace(
            PresenceFields({QStringLiteral("ProcessResponseEvent"), "SessionId:" + session,
                            "FInvokeId:" + QString::number(invokeId)}) +
            ",ResponseInfo=" + FResponse.ToString());
        // The cause code decides, not the message's own type.
        const bool confirmed = FResponse.CauseCode == 0 || FResponse.CauseCode == -1;
        // Codes 0 and -1 raise pceConfirmation; another value, such as 5, raises pceFailure with
        // the same object.
        Raise(confirmed ? pceConfirmation : pceFailure, &FResponse);
    } catch (...) {
        ReportException("ProcessResponseEvent");
    }
}

// Keeps one lasting entry per service name in FServiceItems and lists the entries touched by this
// message in FLastServiceItems. A message refused by the checks leaves both as they were.
void TPresenceNotifications::ProcessSystemStatusEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessSystemStatusEvent");
        if (!root || !SessionAccepted(root, "ProcessSystemStatusEvent", srEmptyOrHeld)) return;
        TXMLNode* first = nullptr;
        FEngine.GetChildNode(root, QStringLiteral("Service"), first);
        FLastServiceItems.clear();
        for (TXMLNode* service : ElementsFrom(FEngine, first)) {
            QString name, status, type, code;
            TXMLNode* cause = nullptr;
            TXMLNode* child = nullptr;
            FEngine.GetAttributeText(service, QStringLiteral("name"), name);
            FEngine.GetChildNodeText(service, QStringLiteral("Status"), status, child);
            auto at = FServiceItems.find(name);
            if (at == FServiceItems.end()) {
                // The limit applies to new names alone. Once it is reached, known services are
                // still updated and an unknown one is traced and skipped, so the map cannot grow
                // without bound.
                if (FServiceItems.size() >= kMaxServiceItems) {
                    Trace({QStringLiteral("ProcessSystemStatusEvent"), "Name:" + name,
                           QStringLiteral("Service limit reached")});
                    continue;
                }
                // Each entry is a separate heap object, so the raw pointers in FLastServiceItems
                // and FServerStatus stay valid while the map grows.
                at = FServiceItems.emplace(name, std::make_unique<TStatusObject>()).first;
                at->second->Name = name;
            }
            std::unique_ptr<TStatusObject>& entry = at->second;
            // A service that appears twice in one document is listed once and ends up with the
            // values of its last appearance.
            if (std::find(FLastServiceItems.begin(), FLastServiceItems.end(), entry.get()) ==
                FLastServiceItems.end())
                FLastServiceItems.push_back(entry.get());
            FEngine.GetAttributeText(service, QStringLiteral("type"), type);
            entry->Type = type;
            entry->Status = TxtToServiceStatus(status);
            FEngine.GetChildNode(service, QStringLiteral("Cause"), cause);
            // Without a Cause node the entry keeps the cause code it had from an earlier message;
            // a Cause whose code is not an integer sets -1.
            if (cause) {
                FEngine.GetAttributeText(cause, QStringLiteral("code"), code);
                bool ok = false;
                const int32_t value = code.toInt(&ok);
                entry->CauseCode = ok ? value : -1;
            }
            if (type.compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0) FServerStatus = entry.get();
            Trace({QStringLiteral("ProcessSystemStatusEvent"), "Name:" + name, "Type: " + type,
                   "Status:" + status, "CauseCode:" + QString::number(entry->CauseCode)});
        }
        // Worked out after the loop from the remembered server entry, which may come from an
        // earlier message. If "Server" reported "2" before and this document lists other services
        // only, the flag stays true; a later "4" for the server turns it false.
        FServerActive = FServerStatus != nullptr && FServerStatus->Status == ssActive;
        Raise(pceSystemStatus, nullptr);
    } catch (...) {
        ReportException("ProcessSystemStatusEvent");
    }
}

// Refills the one reused FPresenceState for each message, so the owner should take what it needs
// during the event. User and Driver must both be present, and Driver must have text, before the
// driver, contact and state fields are changed.
void TPresenceNotifications::ProcessPresenceStateEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessPresenceStateEvent");
        if (!root || !SessionAccepted(root, "ProcessPresenceStateEvent", srEmptyOrHeld)) return;
        // Sub-states are appended further down, so without this the previous contact's entries
        // would remain in the list.
        FPresenceState.SubStates.clear();
        TXMLNode* user = nullptr;
        TXMLNode* driver = nullptr;
        QString driverName;
        FEngine.GetChildNode(root, QStringLiteral("User"), user);
        if (!user) {
            Trace({QStringLiteral("ProcessPresenceStateEvent"),
                   QStringLiteral("Invalid XML - User node not found")});
            return;
        }
        FEngine.GetChildNodeText(root, QStringLiteral("Driver"), driverName, driver);
        if (!driver || driverName.isEmpty()) {
            Trace({QStringLiteral("ProcessPresenceStateEvent"),
                   QStringLiteral("Invalid XML - Driver node or driver text not found")});
            return;
        }
        QString code;
        FPresenceState.Driver = driverName;
        FEngine.GetAttributeText(user, QStringLiteral("publisher"), FPresenceState.URI);
        FEngine.GetAttributeText(user, QStringLiteral("tag"), FPresenceState.Tag);
        FEngine.GetAttributeText(user, QStringLiteral("statecode"), code);
        // A state code that is not an integer throws here, before the state text and the
        // sub-states are read, and no event follows.
        FPresenceState.StateCode = NotificationInteger(code);
        FEngine.GetAttributeText(user, QStringLiteral("state"), FPresenceState.State);
        TXMLNode* subStates = nullptr;
        FEngine.GetChildNode(user, QStringLiteral("SubStates"), subStates);
        if (subStates) {
            for (pugi::xml_node element = pugi::xml_node(subStates->DOMNode()).first_child(); element;
                 element = element.next_sibling()) {
                if (element.type() != pugi::node_element) continue;
                const QString text = FEngine.Bind(element, nullptr)->Text();
                // Leading empty texts are skipped; once one is listed, every later one counts.
                if (text.isEmpty() && FPresenceState.SubStates.isEmpty()) continue;
                // Texts "", "Busy", "", "Away" therefore give the list "Busy", "", "Away".
                FPresenceState.SubStates << text;
            }
        }
        FSink.NotificationTrace(PresenceFields({QStringLiteral("ProcessDriverConfigEvent")}) +
                                ",PresenceStateInfo=" + FPresenceState.ToString());
        Raise(pcePresenceState, &FPresenceState);
    } catch (...) {
        // Reported under the driver configuration's name, as the server's logs expect.
        ReportException("ProcessDriverConfigEvent");
    }
}

// Raises one event per driver, not one per document, and refills the same configuration object
// each time, so the owner has to use or copy the data during the event. The session must match
// exactly.
void TPresenceNotifications::ProcessDriverConfigEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessDriverConfigEvent");
        if (!root || !SessionAccepted(root, "ProcessDriverConfigEvent", srHeldExactly)) return;
        TXMLNode* first = nullptr;
        FEngine.GetChildNode(root, QStringLiteral("Driver"), first);
        TDriverConfiguration& config = FDriverConfiguration;
        for (TXMLNode* driver : ElementsFrom(FEngine, first)) {
            QString text;
            FEngine.GetAttributeText(driver, QStringLiteral("name"), config.Name);
            FEngine.GetAttributeText(driver, QStringLiteral("instancenumber"), text);
            config.InstanceNumber = NotificationInteger(text);
            TXMLNode* common = nullptr;
            FEngine.GetChildNode(driver, QStringLiteral("CommonConfig"), common);
            if (!common) {
                Trace({QStringLiteral("ProcessDriverConfigEvent"),
                       QStringLiteral("Invalid XML - Common Config node not found")});
                // Ends the whole document, not just this driver. If the second of three drivers
                // has no CommonConfig, the first has already been reported and the third is not
                // read.
                return;
            }
            TXMLNode* child = nullptr;
            FEngine.GetChildNodeText(common, QStringLiteral("Type"), config.DriverType, child);
            FEngine.GetChildNodeText(common, QStringLiteral("SubType"), config.DriverSubType, child);
            FEngine.GetChildNodeText(common, QStringLiteral("Version"), config.Version, child);
            FEngine.GetChildNodeText(common, QStringLiteral("RepositoryName"), config.RepositoryName, child);
            FEngine.GetChildNodeText(common, QStringLiteral("DriverLibrary"), config.DriverLibrary, child);
            // Reads one number from the CommonConfig node, reusing the text and child variables
            // outside it. A text that is not an integer throws out of the driver loop, so the
            // remaining drivers are skipped as well.
            const auto integer = [&](const char* tag) {
                FEngine.GetChildNodeText(common, QLatin1String(tag), text, child);
                return NotificationInteger(text);
            };
            config.SystemStartupTime = integer("SystemStartupTime");
            config.RequestTimeout = integer("RequestTimeout");
            config.MinCache = integer("MinCache");
            config.MaxCache = integer("MaxCache");
            // Pairs each server tag with its trace text and the settings it fills, so one loop
            // handles both. Settings is a reference, so parameters are written straight into the
            // configuration object.
            const struct {
                const char* Tag;
                const char* Missing;
                TPlatformSettings& Settings;
            } servers[] = {
                {"PrimaryServer", "Invalid XML - Primary Server node not found",
                 config.PrimaryServerSettings},
                {"SecondaryServer", "Invalid XML - Secondary Server node not found",
                 config.SecondaryServerSettings},
            };
            for (const auto& server : servers) {
                TXMLNode* node = nullptr;
                FEngine.GetChildNode(driver, QLatin1String(server.Tag), node);
                if (!node) {
                    Trace({QStringLiteral("ProcessDriverConfigEvent"), QLatin1String(server.Missing)});
                    return;
                }
                for (pugi::xml_node element = pugi::xml_node(node->DOMNode()).first_child(); element;
                     element = element.next_sibling()) {
                    if (element.type() != pugi::node_element) continue;
                    TXMLNode* param = FEngine.Bind(element, nullptr);
                    QString type;
                    FEngine.GetAttributeText(param, QStringLiteral("type"), type);
                    // The type attribute is the parameter's name and the element's text its value;
                    // the tag name is not looked at. An element of type "Port" with the text 5060
                    // can then be found under "Port".
                    server.Settings.AddConfigParam(type, param->Text());
                }
            }
            FSink.NotificationTrace(PresenceFields({QStringLiteral("ProcessDriverConfigEvent")}) +
                                    ",DriverInfo=" + config.ToString());
            Raise(pceDriverConfig, &config);
        }
    } catch (...) {
        ReportException("ProcessDriverConfigEvent");
    }
}

// Reads the Network part first and the Logging part second, writing straight into the reused
// object. If Logging is missing or a number is malformed, the fields read so far keep their new
// values, but no event is raised.
void TPresenceNotifications::ProcessServerConfigEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLNode* root = LoadRoot(xml, "ProcessServerConfigEvent");
        if (!root || !SessionAccepted(root, "ProcessServerConfigEvent", srHeldExactly)) return;
        TServerConfiguration& config = FServerConfiguration;
        TXMLNode* network = nullptr;
        TXMLNode* logging = nullptr;
        TXMLNode* child = nullptr;
        QString text;
        FEngine.GetChildNode(root, QStringLiteral("Network"), network);
        if (!network) {
            Trace({QStringLiteral("ProcessServerConfigEvent"),
                   QStringLiteral("Invalid XML - Network node not found")});
            return;
        }
        // Like the driver handler's helper, but takes the parent node, since the numbers come from
        // two different sections.
        const auto integer = [&](TXMLNode* node, const char* tag) {
            FEngine.GetChildNodeText(node, QLatin1String(tag), text, child);
            return NotificationInteger(text);
        };
        FEngine.GetChildNodeText(network, QStringLiteral("ServerIP"), config.ServerIP, child);
        config.ServerPort = integer(network, "ServerPort");
        config.ServerMaxConnections = integer(network, "ServerMaxConnections");
        FEngine.GetChildNodeText(network, QStringLiteral("Encoding"), config.Encoding, child);
        FEngine.GetChildNode(root, QStringLiteral("Logging"), logging);
        if (!logging) {
            Trace({QStringLiteral("ProcessServerConfigEvent"),
                   QStringLiteral("Invalid XML - Logging node not found")});
            return;
        }
        FEngine.GetChildNodeText(logging, QStringLiteral("LoggingFilename"), config.LoggingFilename, child);
        config.LoggingLevel = integer(logging, "LoggingLevel");
        config.LoggingMaxFiles = integer(logging, "LoggingMaxFiles");
        config.LoggingMaxFileLines = integer(logging, "LoggingMaxFileLines");
        config.MaxRate = integer(logging, "MaxRate");
        FSink.NotificationTrace(PresenceFields({QStringLiteral("ProcessServerConfigEvent")}) +
                                ",ServerInfo=" + config.ToString());
        Raise(pceServerConfig, &config);
    } catch (...) {
        ReportException("ProcessServerConfigEvent");
    }
}

// Does not go through LoadRoot or a session check; GetStatistics parses the text into a document
// of its own, which stays available after the event.
void TPresenceNotifications::ProcessStatisticsEvent(const QString& xml) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TXMLStatisticsType* root = nullptr;
        std::unique_ptr<TXMLDocument> document = GetStatistics(xml, root);
        // Happens after parsing has succeeded, so an exception from GetStatistics leaves the
        // previous statistics in place. The document and its root pointer are replaced together
        // under FLock; the move destroys the old document, so a root obtained earlier must not be
        // used past this point.
        FLastStatistics = std::move(document);
        FLastStatisticsRoot = root;
        Raise(pceStatistics, nullptr);
    } catch (...) {
        // As in the other handlers, this also catches what the sink throws during Raise. The lock
        // guard belongs to the try block, so FLock has been released by the time the error is
        // reported.
        ReportException("ProcessStatisticsEvent");
    }
}
