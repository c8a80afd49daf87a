#pragma once
// One connection to the directory database over ODBC (FreeTDS for SQL Server). A connection belongs to
// the thread that opens it: Qt forbids using one from another thread, so each thread that reads the
// database opens its own. The password is handed to the driver only for the open itself.

#include "core/SecureString.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

// The driver's code for a connection lost under a statement; the console treats it as "disconnected".
inline constexpr int32_t kDBLostConnectionCode = 16389;

enum TDBErrorKind : uint8_t {
    dbeNone,
    dbeConnectFailed,  // the open did not succeed
    dbeLostConnection, // an open connection went away (kDBLostConnectionCode)
    dbeStatement       // the database refused a statement
};

struct TDBError {
    TDBErrorKind Kind = dbeNone;
    int32_t Code = 0; // kDBLostConnectionCode for a lost connection, else the driver's native code
    QString Message;
};

// What a connection needs of the session's database details; the password stays a secure string.
struct TDBConnectionDetails {
    QString DriverName;
    QString HostName;
    QString DatabaseName;
    QString UserName;
    QString DriverFunction;
    QString VendorLib;
    ISecureStringPtr Password;
};

// The connection's parameter list: driver, host and whether the operating system's account is used
// (a blank user name). Database, user and password are not parameters: the login supplies them.
QStringList GP_DBConnectionParams(const TDBConnectionDetails& details);
// The ODBC connection string of those details, without the password. Each value is braced, so that no
// value can add a keyword of its own; empty when a value holds a "}" or a NUL, which the driver cannot
// read back from a braced value (it ends one at "};" and does not undo a doubled "}").
QString GP_DBConnectionString(const TDBConnectionDetails& details);
// The ODBC driver of the connection string; the details' driver name belongs to the server's side.
inline constexpr const char* kDBODBCDriver = "FreeTDS";
// The connection string to open with: connectionString followed by "UID={user};PWD={password};", each
// value braced, so that a password such as "x;PORT=1" stays a password. False (text left empty) when a
// value holds a "}" or a NUL, which cannot be written so that the driver reads them back.
bool GP_DBConnectionTextWithAccount(const QString& connectionString, const QString& user,
                                    const QString& password, QString& text);

// The error of a failed open or statement, classified. opening: the error came from open().
TDBError GP_MapDBError(const class QSqlError& error, bool opening);

class TDBConnection {
public:
    // name: the connection's role ("MainConnection", "LookupConnection", "SearchConnection"); each open
    // registers it under a name of its own on the opening thread. driver: the Qt SQL driver (QODBC; tests
    // use another).
    explicit TDBConnection(const QString& name, const QString& driver = QStringLiteral("QODBC"));
    ~TDBConnection();
    TDBConnection(const TDBConnection&) = delete;
    TDBConnection& operator=(const TDBConnection&) = delete;

    const QString& Name() const { return FName; }
    // Opens with the details on the calling thread, which then owns the connection. The password is set
    // on the driver right before the open and cleared right after. False with LastError() on failure.
    bool Open(const TDBConnectionDetails& details, const QString& connectionString);
    void Close();
    // Whether the last open succeeded and no close followed; any thread may ask.
    bool IsOpen() const { return FOpen.load(); }
    // Only on the thread that opened it.
    QSqlDatabase& Database() { return FDb; }
    const TDBError& LastError() const { return FLastError; }
    // Records and classifies a statement's error.
    const TDBError& SetStatementError(const class QSqlError& error);
    // The statement of that text, prepared on this connection once and kept while it stays open; its
    // previous result is let go. Null with LastError() when the database refuses it. Only on the thread
    // that opened the connection.
    QSqlQuery* Prepared(const QString& text);

private:
    void Release();

    QString FName;
    QString FDriver;
    QString FConnectionName;
    QSqlDatabase FDb;
    std::atomic<bool> FOpen{false};
    TDBError FLastError;
    QHash<QString, std::shared_ptr<QSqlQuery>> FPrepared;
};
