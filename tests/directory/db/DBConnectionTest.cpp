/*
 * Checks how connection settings become driver parameters and connection text, how driver errors
 * are classified, and how the database object connects, loses its connection and reconnects. The
 * text tests call the building functions alone, while the login tests run a real ODBC open against
 * two loopback servers and look at which one is reached and with what first byte. The object tests
 * share a fixture whose host only notes a queued event, so the test itself calls ReconnectDB to
 * play the event's arrival. Failing connects go to a port without a listener, successful ones to
 * an SQLite file named by the host's OpenPath.
 */
#include "directory/db/DirectDBObject.h"

#include "core/LoggingFrontEnd.h"
#include "support/TraceLogCapture.h"

#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Default text of the counting strings, and the text that the checks of error messages and of the
// trace log search for.
const QString kPassword = QStringLiteral("s3cr3t-Pa55");

// A secure string that counts its retrievals and releases.
class CountingSecureString : public ISecureString {
public:
    explicit CountingSecureString(QString text = kPassword) : Text(std::move(text)) {}
    IPlainStringPtr Retrieve() override {
        ++Retrieved;
        // A copy of its own: the plain string wipes what it holds when released.
        return std::make_shared<TPlainString>(QString(Text.constData(), Text.size()));
    }
    void Release(IPlainStringPtr& plain) override {
        ++Released;
        // The pointer comes by reference, so the caller's own hold on the plain text ends here as
        // well.
        plain.reset();
    }
    // Assign leaves Text as it was and SameText reports a difference even for equal strings, so a
    // test sets the text through the constructor.
    void Assign(QString&) override {}
    bool SameText(const ISecureStringPtr&) override { return false; }
    QString Text;
    // Compared with Released after an open attempt: equal counts mean that each plain copy handed
    // out was given back.
    int Retrieved = 0;
    int Released = 0;
};

// Answers from plain fields and keeps what it is told. Queued events are stored and not run, so no
// reconnect happens behind a test's back.
class RecordingDBHost : public IDirectDBHost {
public:
    TDBConnectionDetails DatabaseDetails() override {
        // The count tells whether a reconnect asks for the details anew or works from kept ones.
        ++DetailsRead;
        return Details;
    }
    QString ConnectionString(const TDBConnectionDetails& details) override {
        // Without an OpenPath the base class builds the text, so the failing connects go through
        // the same string as the real ODBC open.
        return OpenPath.isEmpty() ? IDirectDBHost::ConnectionString(details) : OpenPath;
    }
    int32_t RetryLostConnectionDelayMs() override { return RetryDelay; }
    void AddOfflineEvent(TRuntimeEventType type, int32_t delayMs) override {
        Queued.emplace_back(type, delayMs);
    }
    void DatabaseConnected() override { ++Connected; }
    // The flag is true for a disconnect that was asked for and false for a lost connection; the
    // vector keeps them in the order they came.
    void DatabaseDisconnected(bool requested) override { Disconnected.push_back(requested); }

    TDBConnectionDetails Details;
    QString OpenPath; // set: the test's own database file instead of the ODBC string
    // Milliseconds before a queued reconnect; 0 means that none is queued.
    int32_t RetryDelay = 30000;
    int DetailsRead = 0;
    int Connected = 0;
    std::vector<bool> Disconnected;
    std::vector<std::pair<TRuntimeEventType, int32_t>> Queued;
};

// A loopback port that nothing listens on: bound for a moment, then let go.
uint16_t UnusedLoopbackPort() {
    QTcpServer server;
    // Port 0 lets the system pick a free one. The number has to be read before the close, as a
    // server that no longer listens reports 0.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = server.serverPort();
    server.close();
    return port;
}

// The database name and the password are set but must stay out of the list, and comparing the
// whole list catches any extra entry. A blank user counts as none: three spaces give OS
// authentication just as an empty name does.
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
    // The host is split at its comma, so this one gives SERVER={db;host=x} and PORT=1433, and the
    // semicolon inside the braces stays part of the value. With a named user the text carries
    // neither an account nor the trusted entry.
    details.HostName = QStringLiteral("db;host=x,1433");
    details.DatabaseName = QStringLiteral("Dir;UID=sa");
    details.UserName = QStringLiteral("reader");
    auto secure = std::make_shared<CountingSecureString>();
    details.Password = secure;
    EXPECT_EQ(GP_DBConnectionString(details),
              QStringLiteral("DRIVER={FreeTDS};SERVER={db;host=x};PORT=1433;DATABASE={Dir;UID=sa};"));
    // Building this text must not even fetch the password; the account text is the work of
    // GP_DBConnectionTextWithAccount.
    EXPECT_EQ(secure->Retrieved, 0);

    details.HostName = QStringLiteral("dbhost");
    // A user of one space counts as no user and selects the trusted connection. The host without a
    // comma leaves out the PORT entry altogether.
    details.UserName = QStringLiteral(" ");
    EXPECT_EQ(
        GP_DBConnectionString(details),
        QStringLiteral("DRIVER={FreeTDS};SERVER={dbhost};DATABASE={Dir;UID=sa};Trusted_Connection=Yes;"));

    // The driver ends a braced value at "};" and keeps "}}" as it is: a "}" cannot be written.
    for (const auto& [host, database] :
         {std::pair<QString, QString>{"db}host", "Dir"}, std::pair<QString, QString>{"dbhost", "Dir};UID=sa"},
          std::pair<QString, QString>{"dbhost", QString("Dir") + QChar(0)}}) {
        details.HostName = host;
        details.DatabaseName = database;
        // An empty text is the refusal: one value that cannot be written voids the whole string,
        // instead of being dropped or altered. Each round spoils a single value and keeps the
        // other one plain.
        EXPECT_TRUE(GP_DBConnectionString(details).isEmpty()) << host.toStdString() << database.toStdString();
    }
}

// The account goes behind the base text in braces, so a separator inside a password does not start
// a new entry: "x;PORT=1444" becomes PWD={x;PORT=1444}; and the port stays 1433. An opening brace
// may be written, since only a closing one ends the value, and an empty password becomes PWD={}.
TEST(DBConnectionParams, TheAccountIsBracedIntoTheConnectionTextOrRefused) {
    const QString base = QStringLiteral("DRIVER={FreeTDS};SERVER={dbhost};PORT=1433;DATABASE={Directory};");
    struct Case {
        QString user;
        QString password;
        QString account; // what follows the base text
    };
    const Case cases[] = {
        {"reader", "s3cr3t", "UID={reader};PWD={s3cr3t};"},
        {"reader", "x;TDS_Version=5.0", "UID={reader};PWD={x;TDS_Version=5.0};"},
        {"reader", "x;PORT=1444", "UID={reader};PWD={x;PORT=1444};"},
        {"reader", "{x", "UID={reader};PWD={{x};"},
        {"sa;PORT=1444", "", "UID={sa;PORT=1444};PWD={};"},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_TRUE(GP_DBConnectionTextWithAccount(base, c.user, c.password, text))
            << c.password.toStdString();
        EXPECT_EQ(text, base + c.account);
    }
    // A base without its closing separator gets one.
    QString text;
    ASSERT_TRUE(GP_DBConnectionTextWithAccount(QStringLiteral("DRIVER={FreeTDS}"), "u", "p", text));
    EXPECT_EQ(text, QStringLiteral("DRIVER={FreeTDS};UID={u};PWD={p};"));
    // A "}" would end the value early (the driver does not undo a doubled one), a NUL the whole string:
    // such a value cannot be written at all.
    for (const auto& [user, password] :
         {std::pair<QString, QString>{"reader", "a}b"}, std::pair<QString, QString>{"reader", "a};PORT=1444"},
          std::pair<QString, QString>{"re}der", "p"},
          std::pair<QString, QString>{"reader", QString("ab") + QChar(0) + "c"},
          std::pair<QString, QString>{QString("r") + QChar(0), "p"}}) {
        EXPECT_FALSE(GP_DBConnectionTextWithAccount(base, user, password, text)) << password.toStdString();
        // The text still holds the successful result from above when the loop starts, so this
        // shows that a refusal clears its output and leaves no earlier account in it.
        EXPECT_TRUE(text.isEmpty());
    }
}

// Two local servers stand in for the database: the login goes where the settings send it, and the first
// byte it sends tells its protocol (0x12 opens the login of protocol 7 and later, 0x02 that of 5.0).
class ODBCLoginTarget {
public:
    // The system picks both ports, so they differ and clash with nothing. The checks are EXPECT
    // because gtest's ASSERT macros cannot be used in a constructor.
    ODBCLoginTarget() {
        EXPECT_TRUE(Configured.listen(QHostAddress::LocalHost, 0));
        EXPECT_TRUE(Other.listen(QHostAddress::LocalHost, 0));
    }
    // Opens through the ODBC driver on a thread of its own while both servers answer every connection by
    // closing it after its first bytes. First: 1 the configured server, 2 the other one.
    void Open(const QString& password) {
        TDBConnectionDetails details;
        // The port follows the host after a comma, the form that the connection string splits into
        // SERVER and PORT.
        details.HostName = QStringLiteral("127.0.0.1,") + QString::number(Configured.serverPort());
        details.DatabaseName = QStringLiteral("Directory");
        details.UserName = QStringLiteral("dirreader");
        details.Password = std::make_shared<CountingSecureString>(password);
        // Set by the opener thread and polled by the waiting one. The error needs no lock, as it
        // is written before the thread ends and read only after the join.
        std::atomic<bool> done{false};
        TDBError error;
        // The open blocks until its login is answered or fails, while the servers are served by
        // the calling thread. On one thread the two would wait for each other.
        std::thread opener([&] {
            // Made, used and destroyed on the same thread, because Qt allows a database connection
            // to be used only by the thread that created it.
            TDBConnection connection(QStringLiteral("MainConnection"));
            EXPECT_FALSE(connection.Open(details, GP_DBConnectionString(details)));
            error = connection.LastError();
            done = true;
        });
        // The wait processes events between its polls, which lets the servers accept. Each poll
        // empties the pending connections of both servers, and the time is only an upper bound:
        // the wait ends as soon as the opener is done.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QTcpServer* server : {&Configured, &Other})
                    while (QTcpSocket* socket = server->nextPendingConnection()) {
                        // Only the first connection that sends something is recorded, so a later
                        // attempt by the driver cannot overwrite it. First stays 0 if no login
                        // arrives.
                        if (socket->waitForReadyRead(20000) && First == 0) {
                            First = server == &Configured ? 1 : 2;
                            const QByteArray first = socket->read(1);
                            FirstByte = first.isEmpty() ? 0 : uint8_t(first[0]);
                        }
                        // Closes at once, so the driver sees its login fail instead of waiting for
                        // an answer. The socket is a child of its server and would otherwise live
                        // as long as that does.
                        socket->abort();
                        delete socket;
                    }
                return done.load();
            },
            120000));
        // Needed even after a wait that timed out, since the thread works on locals of this call
        // by reference.
        opener.join();
        Error = error;
    }

    QTcpServer Configured;
    QTcpServer Other;
    int First = 0;
    // Stays 0 as well when the first connection closes without a byte to read.
    uint8_t FirstByte = 0;
    TDBError Error;
};

// Separators in a password must reach the driver as part of the value: the login still goes to the
// configured server and still opens with 0x12. The "brace" password cannot be written, so no login
// is started and First stays 0.
TEST(DBConnectionODBC, APasswordCannotRedirectTheLoginOrChangeItsProtocol) {
    struct Case {
        const char* name;
        QString password; // "%1" stands for the other server's port
        bool refused;     // no login is tried at all
    };
    const Case cases[] = {
        {"plain", QStringLiteral("s3cr3t"), false},
        {"port", QStringLiteral("x;PORT=%1"), false},
        {"protocol", QStringLiteral("x;TDS_Version=5.0"), false},
        {"brace", QStringLiteral("a}};PORT=%1"), true},
    };
    for (const Case& c : cases) {
        ODBCLoginTarget target;
        // The port is known only once the target listens, so it is filled in here. Texts without
        // the marker skip arg, which would log a warning for them.
        const QString password =
            c.password.contains(QLatin1String("%1")) ? c.password.arg(target.Other.serverPort()) : c.password;
        target.Open(password);
        EXPECT_EQ(target.First, c.refused ? 0 : 1) << c.name;
        if (!c.refused) {
            EXPECT_EQ(target.FirstByte, 0x12) << c.name;
        }
        // The plain password fails too, because the servers hang up and never complete a login. A
        // refused text is reported with the same kind.
        EXPECT_EQ(target.Error.Kind, dbeConnectFailed) << c.name;
        EXPECT_FALSE(target.Error.Message.contains(password)) << c.name;
    }
}

// The same code is judged by the phase it comes in: 20009 while opening is a failed connect and
// keeps its number, but on an open connection it is a loss and takes kDBLostConnectionCode. Codes
// 20004 and 16389 are losses although their type says statement. Another statement error keeps its
// leading number, so "208;0" gives 208.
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
    // A default QSqlError means no error, and must not be taken for a failed statement.
    EXPECT_EQ(GP_MapDBError(QSqlError(), false).Kind, dbeNone);
}

// Sets up details that lead to a port without a listener, and a trace log in a temporary folder. A
// test that needs a working connect sets Host.OpenPath and asks for the SQLite driver.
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
        // Switched off before the log closes, the reverse of SetUp, so nothing is traced into a
        // closed log. The flag is global and would otherwise stay on for later tests.
        G_DBLoggingOn = false;
        Log.Close();
    }

    // Declared before Log and therefore destroyed after it, so the folder outlives the log written
    // in it.
    QTemporaryDir Dir;
    testsupport::TraceLogCapture Log;
    std::shared_ptr<CountingSecureString> Secure;
    RecordingDBHost Host;
};

// A failed open leaves the state false and reports neither a connect nor a disconnect, as there
// was no connection to lose. All that follows is one queued event with the host's delay.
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
    // Two attempts, two reads: settings changed in between reach the next reconnect without a new
    // database object.
    EXPECT_EQ(Host.DetailsRead, 2);
    EXPECT_EQ(Secure->Retrieved, 2);
    EXPECT_EQ(Secure->Released, 2);
    EXPECT_EQ(Host.Queued.size(), 2u);

    // With an empty log the check below would pass without proving anything.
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

// Takes one database object through connect, loss, reconnect and requested disconnect. The host's
// counts add up over the whole test, so each check depends on the steps before it.
TEST_F(DirectDBObjectTest, ALostConnectionReconnectsButARequestedDisconnectDoesNot) {
    // SQLite creates the file when it is opened, so the connect succeeds without any preparation.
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

    // The report itself takes the database down: the state becomes false, the host hears of a
    // disconnect that was not requested, and one reconnect is queued.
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

    // Stands for the queued event, which the host only stored. The disconnect that follows reports
    // true and adds no event, so Queued still holds the single entry of the loss.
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
    // While the main connection is down the answer is null, so a caller has to check the pointer
    // before using it.
    EXPECT_EQ(db.OpenThreadConnection(QStringLiteral("SearchConnection")), nullptr);
    db.SetConnectedState(true);
    const auto search = db.OpenThreadConnection(QStringLiteral("SearchConnection"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->IsOpen());
    // Qt tells connections apart by name, so different names show a second connection and not the
    // main one handed out again.
    EXPECT_NE(search->Database().connectionName(), db.MainConnection().Database().connectionName());
}

} // namespace
