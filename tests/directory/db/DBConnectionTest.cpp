#include "directory/db/DirectDBObject.h"

#include "core/LoggingFrontEnd.h"
#include "support/TraceLogCapture.h"

#include <QSqlError>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("s3cr3t-Pa55");

// A secure string that counts its retrievals and releases.
class CountingSecureString : public ISecureString {
public:
    IPlainStringPtr Retrieve() override {
        ++Retrieved;
        return std::make_shared<TPlainString>(kPassword);
    }
    void Release(IPlainStringPtr& plain) override {
        ++Released;
        plain.reset();
    }
    void Assign(QString&) override {}
    bool SameText(const ISecureStringPtr&) override { return false; }
    int Retrieved = 0;
    int Released = 0;
};

class RecordingDBHost : public IDirectDBHost {
public:
    TDBConnectionDetails DatabaseDetails() override {
        ++DetailsRead;
        return Details;
    }
    QString ConnectionString(const TDBConnectionDetails& details) override {
        return OpenPath.isEmpty() ? IDirectDBHost::ConnectionString(details) : OpenPath;
    }
    int32_t RetryLostConnectionDelayMs() override { return RetryDelay; }
    void AddOfflineEvent(TRuntimeEventType type, int32_t delayMs) override {
        Queued.emplace_back(type, delayMs);
    }
    void DatabaseConnected() override { ++Connected; }
    void DatabaseDisconnected(bool requested) override { Disconnected.push_back(requested); }

    TDBConnectionDetails Details;
    QString OpenPath; // set: the test's own database file instead of the ODBC string
    int32_t RetryDelay = 30000;
    int DetailsRead = 0;
    int Connected = 0;
    std::vector<bool> Disconnected;
    std::vector<std::pair<TRuntimeEventType, int32_t>> Queued;
};

// A loopback port that nothing listens on: bound for a moment, then let go.
uint16_t UnusedLoopbackPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = server.serverPort();
    server.close();
    return port;
}

TEST(DBConnectionParams, TheParameterListNamesDriverHostAndAuthenticationOnly) {
    struct Case {
        QString user;
        QString authentication;
    };
    for (const Case& c : {Case{QString(), QStringLiteral("OS Authentication=True")},
                          Case{QStringLiteral("   "), QStringLiteral("OS Authentication=True")},
                          Case{QStringLiteral("dirreader"), QStringLiteral("OS Authentication=False")}}) {
        TDBConnectionDetails details;
        details.DriverName = QStringLiteral("SQLServer");
        details.HostName = QStringLiteral("dbhost");
        details.DatabaseName = QStringLiteral("Directory");
        details.UserName = c.user;
        details.Password = std::make_shared<CountingSecureString>();
        const QStringList expected{QStringLiteral("DriverName=SQLServer"), QStringLiteral("HostName=dbhost"),
                                   c.authentication};
        EXPECT_EQ(GP_DBConnectionParams(details), expected) << c.user.toStdString();
    }
}

TEST(DBConnectionParams, TheConnectionStringBracesEveryValueAndNeverHoldsThePassword) {
    TDBConnectionDetails details;
    details.HostName = QStringLiteral("db;host}x,1433");
    details.DatabaseName = QStringLiteral("Dir};UID=sa");
    details.UserName = QStringLiteral("reader");
    auto secure = std::make_shared<CountingSecureString>();
    details.Password = secure;
    EXPECT_EQ(GP_DBConnectionString(details),
              QStringLiteral("DRIVER={FreeTDS};SERVER={db;host}}x};PORT=1433;DATABASE={Dir}};UID=sa};"));
    EXPECT_EQ(secure->Retrieved, 0);

    details.HostName = QStringLiteral("dbhost");
    details.UserName = QStringLiteral(" ");
    EXPECT_EQ(
        GP_DBConnectionString(details),
        QStringLiteral("DRIVER={FreeTDS};SERVER={dbhost};DATABASE={Dir}};UID=sa};Trusted_Connection=Yes;"));
}

TEST(DBErrorMapping, ErrorsAreClassifiedAsConnectFailedLostOrStatement) {
    struct Case {
        QSqlError error;
        bool opening;
        TDBErrorKind kind;
        int32_t code;
    };
    const Case cases[] = {
        {QSqlError(QString(), QStringLiteral("unable to connect"), QSqlError::ConnectionError,
                   QStringLiteral("20009")),
         true, dbeConnectFailed, 20009},
        {QSqlError(QString(), QStringLiteral("link gone"), QSqlError::ConnectionError,
                   QStringLiteral("20009")),
         false, dbeLostConnection, kDBLostConnectionCode},
        {QSqlError(QString(), QStringLiteral("read failed"), QSqlError::StatementError,
                   QStringLiteral("20004")),
         false, dbeLostConnection, kDBLostConnectionCode},
        {QSqlError(QString(), QStringLiteral("lost"), QSqlError::StatementError, QStringLiteral("16389")),
         false, dbeLostConnection, kDBLostConnectionCode},
        {QSqlError(QString(), QStringLiteral("Invalid object name"), QSqlError::StatementError,
                   QStringLiteral("208;0")),
         false, dbeStatement, 208},
    };
    for (const Case& c : cases) {
        const TDBError mapped = GP_MapDBError(c.error, c.opening);
        EXPECT_EQ(mapped.Kind, c.kind) << c.error.text().toStdString();
        EXPECT_EQ(mapped.Code, c.code) << c.error.text().toStdString();
    }
    EXPECT_EQ(GP_MapDBError(QSqlError(), false).Kind, dbeNone);
}

class DirectDBObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_NO_FATAL_FAILURE(Log.Open(Dir.path()));
        G_DBLoggingOn = true;
        Secure = std::make_shared<CountingSecureString>();
        Host.Details.HostName = QStringLiteral("127.0.0.1,") + QString::number(UnusedLoopbackPort());
        Host.Details.DatabaseName = QStringLiteral("Directory");
        Host.Details.UserName = QStringLiteral("dirreader");
        Host.Details.Password = Secure;
    }
    void TearDown() override {
        G_DBLoggingOn = false;
        Log.Close();
    }

    QTemporaryDir Dir;
    testsupport::TraceLogCapture Log;
    std::shared_ptr<CountingSecureString> Secure;
    RecordingDBHost Host;
};

TEST_F(DirectDBObjectTest, AConnectWhereNothingListensFailsCleanlyAndQueuesOneReconnect) {
    TDirectDBObject db(Host);
    db.SetConnectedState(true);

    EXPECT_FALSE(db.GetConnectedState());
    EXPECT_EQ(db.MainConnection().LastError().Kind, dbeConnectFailed);
    EXPECT_FALSE(db.MainConnection().LastError().Message.contains(kPassword));
    EXPECT_EQ(Host.Connected, 0);
    EXPECT_TRUE(Host.Disconnected.empty());
    ASSERT_EQ(Host.Queued.size(), 1u);
    EXPECT_EQ(Host.Queued[0], std::make_pair(retReconnectDB, 30000));
    // The password was handed out for the open alone and taken back.
    EXPECT_EQ(Secure->Retrieved, 1);
    EXPECT_EQ(Secure->Released, 1);

    // The reconnect reads the details again and, failing, queues the next one.
    db.ReconnectDB();
    EXPECT_EQ(Host.DetailsRead, 2);
    EXPECT_EQ(Secure->Retrieved, 2);
    EXPECT_EQ(Secure->Released, 2);
    EXPECT_EQ(Host.Queued.size(), 2u);

    EXPECT_FALSE(Log.Text().isEmpty());
    EXPECT_FALSE(Log.Text().contains(kPassword));
}

TEST_F(DirectDBObjectTest, WithoutARetryDelayAFailedConnectIsNotRetried) {
    Host.RetryDelay = 0;
    TDirectDBObject db(Host);
    db.SetConnectedState(true);
    EXPECT_FALSE(db.GetConnectedState());
    EXPECT_TRUE(Host.Queued.empty());
}

TEST_F(DirectDBObjectTest, ALostConnectionReconnectsButARequestedDisconnectDoesNot) {
    Host.OpenPath = Dir.filePath(QStringLiteral("directory.db"));
    TDirectDBObject db(Host, QStringLiteral("QSQLITE"));
    db.SetConnectedState(true);
    ASSERT_TRUE(db.GetConnectedState());
    EXPECT_EQ(Host.Connected, 1);
    EXPECT_TRUE(Host.Queued.empty());

    // Already connected: nothing happens.
    db.ReconnectDB();
    db.SetConnectedState(true);
    EXPECT_EQ(Host.Connected, 1);

    // A statement error that is no lost connection only logs.
    EXPECT_EQ(db.HandleDBError(QStringLiteral("Reader"), {dbeStatement, 208, QStringLiteral("bad")}),
              dbeStatement);
    EXPECT_TRUE(db.GetConnectedState());

    EXPECT_EQ(db.HandleDBError(QStringLiteral("Reader"),
                               {dbeLostConnection, kDBLostConnectionCode, QStringLiteral("gone")}),
              dbeLostConnection);
    EXPECT_FALSE(db.GetConnectedState());
    EXPECT_EQ(Host.Disconnected, std::vector<bool>{false});
    ASSERT_EQ(Host.Queued.size(), 1u);
    EXPECT_EQ(Host.Queued[0], std::make_pair(retReconnectDB, 30000));

    // A second report of the same loss finds the database down and queues nothing more.
    db.HandleDBError(QStringLiteral("Reader"),
                     {dbeLostConnection, kDBLostConnectionCode, QStringLiteral("gone")});
    EXPECT_EQ(Host.Queued.size(), 1u);

    db.ReconnectDB();
    ASSERT_TRUE(db.GetConnectedState());
    db.DisconnectDB();
    EXPECT_FALSE(db.GetConnectedState());
    EXPECT_EQ(Host.Disconnected, (std::vector<bool>{false, true}));
    EXPECT_EQ(Host.Queued.size(), 1u);

    // Disconnecting what is not connected reports nothing.
    db.DisconnectDB();
    EXPECT_EQ(Host.Disconnected.size(), 2u);
}

TEST_F(DirectDBObjectTest, AThreadConnectionOpensOnlyWhileTheDatabaseIsConnected) {
    Host.OpenPath = Dir.filePath(QStringLiteral("directory.db"));
    TDirectDBObject db(Host, QStringLiteral("QSQLITE"));
    EXPECT_EQ(db.OpenThreadConnection(QStringLiteral("SearchConnection")), nullptr);
    db.SetConnectedState(true);
    const auto search = db.OpenThreadConnection(QStringLiteral("SearchConnection"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->IsOpen());
    EXPECT_NE(search->Database().connectionName(), db.MainConnection().Database().connectionName());
}

} // namespace
