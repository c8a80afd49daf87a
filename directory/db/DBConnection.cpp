#include "directory/db/DBConnection.h"

#include "core/LoggingFrontEnd.h"
#include "core/SecureString.h"

#include <QSqlError>

#include <atomic>
#include <initializer_list>

namespace {

// Every object gets a connection name of its own: the same role is opened once per thread.
QString UniqueConnectionName(const QString& role) {
    static std::atomic<uint32_t> next{0};
    return role + QLatin1Char('#') + QString::number(++next);
}

// Whether a value can stand braced in the connection string and reach the driver as it is. The driver
// ends a braced value at the first "}" followed by ";" and keeps a doubled "}" doubled, so no "}" can be
// written at all; a NUL ends the whole string.
bool ODBCValueWritable(const QString& value) {
    return !value.contains(QLatin1Char('}')) && !value.contains(QChar(0));
}

QString BracedODBCValue(const QString& value) {
    return QLatin1Char('{') + value + QLatin1Char('}');
}

// Appends value braced, in place: no copy of the value is made on the way.
void AppendBracedODBCValue(QString& out, const QString& value) {
    out += QLatin1Char('{');
    out += value;
    out += QLatin1Char('}');
}

// The driver's codes for a link that broke under an open connection: a read or a write on the socket
// failed, or the server closed it.
bool IsLinkFailureCode(int32_t code) {
    return code == kDBLostConnectionCode || code == 20004 || code == 20006 || code == 20047;
}

} // namespace

QStringList GP_DBConnectionParams(const TDBConnectionDetails& details) {
    return {QStringLiteral("DriverName=") + details.DriverName,
            QStringLiteral("HostName=") + details.HostName,
            QStringLiteral("OS Authentication=") +
                (details.UserName.trimmed().isEmpty() ? QStringLiteral("True") : QStringLiteral("False"))};
}

QString GP_DBConnectionString(const TDBConnectionDetails& details) {
    // "host,port" names the port the way the server's own tools do.
    QString host = details.HostName.trimmed();
    QString port;
    const qsizetype comma = host.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        bool numeric = false;
        const uint32_t value = host.mid(comma + 1).trimmed().toUInt(&numeric);
        if (numeric && value > 0 && value < 65536) {
            port = QString::number(value);
            host = host.left(comma).trimmed();
        }
    }
    for (const QString* value : std::initializer_list<const QString*>{&host, &details.DatabaseName})
        if (!ODBCValueWritable(*value)) return {};
    QString text = QStringLiteral("DRIVER=") + BracedODBCValue(QString::fromLatin1(kDBODBCDriver)) +
                   QStringLiteral(";SERVER=") + BracedODBCValue(host) + QLatin1Char(';');
    if (!port.isEmpty()) text += QStringLiteral("PORT=") + port + QLatin1Char(';');
    text += QStringLiteral("DATABASE=") + BracedODBCValue(details.DatabaseName) + QLatin1Char(';');
    // Without a user name the driver signs in with the operating system's account.
    if (details.UserName.trimmed().isEmpty()) text += QStringLiteral("Trusted_Connection=Yes;");
    return text;
}

bool GP_DBConnectionTextWithAccount(const QString& connectionString, const QString& user,
                                    const QString& password, QString& text) {
    text.clear();
    if (!ODBCValueWritable(user) || !ODBCValueWritable(password)) return false;
    // Room for every character at once: a text that grows leaves copies of the password behind.
    text.reserve(connectionString.size() + user.size() + password.size() + 16);
    text += connectionString;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
    text += QLatin1String("UID=");
    AppendBracedODBCValue(text, user);
    text += QLatin1String(";PWD=");
    AppendBracedODBCValue(text, password);
    text += QLatin1Char(';');
    return true;
}

TDBError GP_MapDBError(const QSqlError& error, bool opening) {
    TDBError result;
    if (!error.isValid()) return result;
    bool numeric = false;
    const int32_t native = error.nativeErrorCode().section(QLatin1Char(';'), 0, 0).toInt(&numeric);
    result.Code = numeric ? native : 0;
    result.Message = error.text();
    if (opening) {
        result.Kind = dbeConnectFailed;
    } else if (error.type() == QSqlError::ConnectionError || IsLinkFailureCode(result.Code)) {
        result.Kind = dbeLostConnection;
        result.Code = kDBLostConnectionCode;
    } else {
        result.Kind = dbeStatement;
    }
    return result;
}

TDBConnection::TDBConnection(const QString& name, const QString& driver) : FName(name), FDriver(driver) {}

TDBConnection::~TDBConnection() {
    Release();
}

void TDBConnection::Release() {
    FOpen = false;
    FPrepared.clear();
    if (FConnectionName.isEmpty()) return;
    if (FDb.isOpen()) FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}

bool TDBConnection::Open(const TDBConnectionDetails& details, const QString& connectionString) {
    Release();
    FLastError = {};
    FConnectionName = UniqueConnectionName(FName);
    FDb = QSqlDatabase::addDatabase(FDriver, FConnectionName);
    QSqlDatabase& db = FDb;
    const QString user = details.UserName.trimmed();
    const bool withAccount = details.Password && !user.isEmpty();
    bool opened = false;
    if (FDriver == QLatin1String("QODBC") && connectionString.isEmpty()) {
        FLastError = {dbeConnectFailed, 0,
                      QStringLiteral("The database server or name holds a character that an ODBC connection "
                                     "string cannot carry")};
        return false;
    }
    if (!user.isEmpty() && FDriver == QLatin1String("QODBC")) {
        // The ODBC driver would append user and password to the connection string as they are, where a
        // ";" in either adds keywords of its own: the account goes in braced, by our hand.
        QString text;
        bool written = false;
        if (details.Password) {
            IPlainStringPtr plain = details.Password->Retrieve();
            struct TReleaseGuard {
                ISecureString& Secure;
                IPlainStringPtr& Plain;
                ~TReleaseGuard() { Secure.Release(Plain); }
            } guard{*details.Password, plain};
            written = GP_DBConnectionTextWithAccount(connectionString, user, plain->ToString(), text);
        } else {
            written = GP_DBConnectionTextWithAccount(connectionString, user, QString(), text);
        }
        if (!written) {
            FLastError = {dbeConnectFailed, 0,
                          QStringLiteral("The database user name or password holds a character that an ODBC "
                                         "connection string cannot carry")};
            FOpen = false;
            return false;
        }
        db.setDatabaseName(text);
        db.setUserName(QString());
        db.setPassword(QString());
        opened = db.open();
        // The connection keeps the text without the account; ours is then the last copy, and is wiped.
        db.setDatabaseName(connectionString);
        WipeString(text);
    } else if (withAccount) {
        db.setDatabaseName(connectionString);
        db.setUserName(user);
        // The driver's copy shares the retrieved text, which is wiped on release: release after the open.
        IPlainStringPtr plain = details.Password->Retrieve();
        struct TReleaseGuard {
            ISecureString& Secure;
            IPlainStringPtr& Plain;
            QSqlDatabase& Db;
            ~TReleaseGuard() {
                Db.setPassword(QString());
                Secure.Release(Plain);
            }
        } guard{*details.Password, plain, db};
        db.setPassword(plain->ToString());
        opened = db.open();
    } else {
        db.setDatabaseName(connectionString);
        db.setUserName(user);
        db.setPassword(QString());
        opened = db.open();
    }
    if (!opened) FLastError = GP_MapDBError(db.lastError(), true);
    FOpen = opened;
    return opened;
}

void TDBConnection::Close() {
    Release();
}

const TDBError& TDBConnection::SetStatementError(const QSqlError& error) {
    FLastError = GP_MapDBError(error, false);
    return FLastError;
}

QSqlQuery* TDBConnection::Prepared(const QString& text) {
    if (!FOpen) return nullptr;
    std::shared_ptr<QSqlQuery>& query = FPrepared[text];
    if (query) {
        query->finish();
        return query.get();
    }
    auto prepared = std::make_shared<QSqlQuery>(FDb);
    prepared->setForwardOnly(true);
    if (!prepared->prepare(text)) {
        SetStatementError(prepared->lastError());
        FPrepared.remove(text);
        return nullptr;
    }
    query = std::move(prepared);
    return query.get();
}
