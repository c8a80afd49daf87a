/*
 * Checks the text and metadata that the audit functions hand to the sink: the leading number, the
 * names, the bracketed fields and the process user at the end. The tests that write first create a
 * RecordedAudit, which replaces the sink factory, and then a ScopedAuditWriter, which the free
 * functions reach through G_AuditEventLogger. The writer sits in an inner block, so it is gone
 * before the entries are read and before the recorder puts the old factory back.
 */
#include "GathrelTestSupport.h"

#include "log_collector/AuditEventLogU.h"
#include "log_collector/CommonGenproc.h"

using namespace gathreltest;

namespace {

// The audit writer as the main window sets it up, for the length of a test.
class ScopedAuditWriter {
public:
    ScopedAuditWriter(const QString& source, int mode) : FLogger(source, mode) {
        G_AuditEventLogger = &FLogger;
    }
    // The body runs before FLogger is destroyed, so the global never points at a dead logger.
    ~ScopedAuditWriter() { G_AuditEventLogger = nullptr; }
    TAuditEventLogger& Logger() { return FLogger; }

private:
    TAuditEventLogger FLogger;
};

QString ProcessUser() {
    QString name, domain;
    GP_GetProcessUser(name, domain);
    return name;
}

} // namespace

TEST(AuditEventLog, EntryTextIsTheDocumentedLayout) {
    RecordedAudit audit;
    {
        ScopedAuditWriter writer("Tesmara_Gathrel", 0);
        WriteIOAudit("CopyFile", "Success",
                     "/var/log/a.log copied successfully to /var/log/In_Use_During_Archiving/");
    }
    const std::vector<AuditEntry> entries = audit.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Text,
              "6;IOOperation;PUB;[EventType=CopyFile][EventStatus=Success][AuditDetails=/var/log/a.log "
              "copied successfully to /var/log/In_Use_During_Archiving/][ProcessUser=" +
                  ProcessUser() + "]");
    EXPECT_EQ(entries[0].Source, "Tesmara_Gathrel");
    EXPECT_EQ(entries[0].Category, 0);
    EXPECT_EQ(entries[0].EventId, 31992u);
    // A local account has no domain: no backslash before the name.
    EXPECT_FALSE(entries[0].Text.contains('\\'));
}

TEST(AuditEventLog, OnlyTheFieldsGivenAreWrittenAndTheModeNamesTheRole) {
    RecordedAudit audit;
    {
        ScopedAuditWriter writer("Keldry_Gathrel", 1);
        // The second argument indexes the category names, so 2 gives UserAccess, and mode 1 gives
        // SUB where mode 0 gave PUB.
        WriteAuditEvent(3, 2, "", "", "details only");
        // 42 has no name, so nothing stands between the two semicolons.
        WriteAuditEvent(1, 42, "Type", "", "");
    }
    EXPECT_EQ(audit.Texts(),
              (QStringList{"3;UserAccess;SUB;[AuditDetails=details only][ProcessUser=" + ProcessUser() + "]",
                           "1;;SUB;[EventType=Type][ProcessUser=" + ProcessUser() + "]"}));
}

TEST(AuditEventLog, NothingIsWrittenWithoutAWriter) {
    RecordedAudit audit;
    ASSERT_EQ(G_AuditEventLogger.load(), nullptr);
    WriteIOAudit("DeleteFile", "Success", "x deleted successfully");
    EXPECT_TRUE(audit.Entries().empty());
}

TEST(AuditEventLog, CategoryNames) {
    const char* names[] = {"UserLoginProcess",    "UserAccountsAdmin",   "UserAccess",
                           "DeviceAccess",        "SystemConfiguration", "CriticalConfiguration",
                           "MalfunctionActivity", "IOOperation",         "ServerConfiguration"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(TAuditEventLogger::CategoryName(i), QString(names[i]));
    // Valid indexes run from 0 to 8; one step past either end must give an empty string.
    EXPECT_EQ(TAuditEventLogger::CategoryName(-1), "");
    EXPECT_EQ(TAuditEventLogger::CategoryName(9), "");
}
