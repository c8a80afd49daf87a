/*
 * Turns audit events into single text entries and passes them to a replaceable sink, by default
 * the system log. WriteIOAudit and WriteAuditEvent build bracketed fields and give them to the
 * logger in G_AuditEventLogger, or drop the event when there is none. The logger chooses its sink
 * once, on construction, so SetAuditSinkFactory has to be called before that.
 */
#include "log_collector/AuditEventLogU.h"

#include "log_collector/CommonGenproc.h"

#include <mutex>

#include <syslog.h>

// Atomic covers the pointer, not the object: the logger must outlive every thread that may still
// write.
std::atomic<TAuditEventLogger*> G_AuditEventLogger{nullptr};

namespace {

std::mutex factoryLock;
TAuditSinkFactory sinkFactory;

QString Field(const QString& name, const QString& value) {
    return QLatin1Char('[') + name + QLatin1Char('=') + value + QLatin1Char(']');
}

} // namespace

// openlog keeps the pointer it is given, so the ident is held in a member.
TSyslogAuditSink::TSyslogAuditSink(const QString& source) : FIdent(source.toUtf8()) {
    ::openlog(FIdent.constData(), LOG_PID, LOG_USER);
}

TSyslogAuditSink::~TSyslogAuditSink() {
    ::closelog();
}

// The fixed "%s" keeps percent signs in file names from being read as format directives.
void TSyslogAuditSink::WriteInformation(const QString& text, uint16_t, uint32_t) {
    // The system log has no categories or event identifiers; the source name is the ident.
    ::syslog(LOG_USER | LOG_INFO, "%s", text.toUtf8().constData());
}

// Returns the previous factory, so a caller can put it back.
TAuditSinkFactory SetAuditSinkFactory(TAuditSinkFactory factory) {
    std::lock_guard guard(factoryLock);
    std::swap(sinkFactory, factory);
    return factory;
}

TAuditEventLogger::TAuditEventLogger(const QString& source, int mode)
    : FServerRole(mode == 1 ? QStringLiteral("SUB") : QStringLiteral("PUB")) {
    try {
        TAuditSinkFactory factory;
        {
            // Copied under the lock but called outside it, so a factory may itself call
            // SetAuditSinkFactory without a deadlock.
            std::lock_guard guard(factoryLock);
            factory = sinkFactory;
        }
        FSink = factory ? factory(source) : std::make_unique<TSyslogAuditSink>(source);
    } catch (...) {
        FSink.reset(); // entries are then dropped; the run goes on
    }
    QString name, domain;
    GP_GetProcessUser(name, domain);
    FProcessUser = domain.isEmpty() ? name : domain + QLatin1Char('\\') + name;
}

TAuditEventLogger::~TAuditEventLogger() = default;

QString TAuditEventLogger::CategoryName(int category) {
    static const char* const names[] = {"UserLoginProcess",    "UserAccountsAdmin",   "UserAccess",
                                        "DeviceAccess",        "SystemConfiguration", "CriticalConfiguration",
                                        "MalfunctionActivity", "IOOperation",         "ServerConfiguration"};
    // The number is the position in the list: 7 gives "IOOperation". Others outside 0 to 8 give an
    // empty field.
    if (category < 0 || category >= static_cast<int>(std::size(names))) return {};
    return QString::fromLatin1(names[category]);
}

// Level 2 and category 7 give "2;IOOperation;PUB;[EventType=...]...[ProcessUser=...]". Exceptions
// stop here, so a failed audit does not disturb the audited work.
void TAuditEventLogger::Write(int level, int category, const QString& text) {
    if (!FSink) return;
    try {
        const QString entry = QString::number(level) + QLatin1Char(';') + CategoryName(category) +
                              QLatin1Char(';') + FServerRole + QLatin1Char(';') + text +
                              Field(QStringLiteral("ProcessUser"), FProcessUser);
        FSink->WriteInformation(entry, 0, kAuditEventId);
    } catch (...) {
    }
}

void WriteAuditEvent(int level, int category, const QString& eventType, const QString& eventStatus,
                     const QString& details) {
    TAuditEventLogger* logger = G_AuditEventLogger.load();
    if (!logger) return;
    QString text;
    if (!eventType.isEmpty()) text += Field(QStringLiteral("EventType"), eventType);
    if (!eventStatus.isEmpty()) text += Field(QStringLiteral("EventStatus"), eventStatus);
    if (!details.isEmpty()) text += Field(QStringLiteral("AuditDetails"), details);
    logger->Write(level, category, text);
}

void WriteIOAudit(const QString& eventType, const QString& eventStatus, const QString& details) {
    WriteAuditEvent(kAuditLevel, kAuditCategoryIOOperation, eventType, eventStatus, details);
}
