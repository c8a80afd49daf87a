#pragma once
// Audit entries of the log collector: every file it deletes, copies, saves or moves is recorded in the
// system log under the tool's source name, with the account that ran it.

#include "core/Object.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

constexpr uint32_t kAuditEventId = 31992;
constexpr int kAuditLevel = 6;
constexpr int kAuditCategoryIOOperation = 7;

// Where entries go: the system log in the program, a recording fake in tests. Safe to call from any thread.
class IAuditSink {
public:
    virtual ~IAuditSink() = default;
    // An information entry with its category and event identifier.
    virtual void WriteInformation(const QString& text, uint16_t category, uint32_t eventId) = 0;
};

// syslog(3) under the source name as ident.
class TSyslogAuditSink : public IAuditSink {
public:
    explicit TSyslogAuditSink(const QString& source);
    ~TSyslogAuditSink() override;
    void WriteInformation(const QString& text, uint16_t category, uint32_t eventId) override;

private:
    QByteArray FIdent; // syslog keeps the pointer
};

// Opens the sink of a source name; an empty factory means syslog.
using TAuditSinkFactory = std::function<std::unique_ptr<IAuditSink>(const QString& source)>;
// The factory the main window uses; tests set a fake. Returns the previous one.
TAuditSinkFactory SetAuditSinkFactory(TAuditSinkFactory factory);

class TAuditEventLogger : public TObject {
public:
    // Mode 1: a subscriber server ("SUB"); any other: "PUB".
    TAuditEventLogger(const QString& source, int mode);
    ~TAuditEventLogger() override;

    // level;category;role;<text>[ProcessUser=...], written as information, category 0, id 31992.
    void Write(int level, int category, const QString& text);
    static QString CategoryName(int category);
    const QString& ServerRole() const { return FServerRole; }
    const QString& ProcessUser() const { return FProcessUser; }

private:
    std::unique_ptr<IAuditSink> FSink;
    QString FServerRole;
    QString FProcessUser;
};

// The one audit writer of the process (owned by the main window); nullptr while there is none.
extern std::atomic<TAuditEventLogger*> G_AuditEventLogger;

// The bracketed fields EventType, EventStatus and AuditDetails (each only when not empty), handed to the
// one audit writer; nothing without a writer.
void WriteAuditEvent(int level, int category, const QString& eventType, const QString& eventStatus,
                     const QString& details);
// Level 6, category IOOperation: the only kind the tool writes.
void WriteIOAudit(const QString& eventType, const QString& eventStatus, const QString& details);
