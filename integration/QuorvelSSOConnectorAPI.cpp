/*
 * Loads a single sign-on library at run time and passes the sign-on calls to entry points resolved
 * by name. LoadSSODLL must come first: it builds the path, loads the file, resolves the functions
 * and registers the two static callbacks. Without a library the calls that return a status answer
 * -1; otherwise they return the library's own status, which SSOStatusName turns into a name.
 * Callbacks travel the other way, through GInstance under GInstanceLock, to RaiseDebug or
 * RaiseTokenEvent. The destructor shuts the library down before unloading it.
 */
#include "integration/QuorvelSSOConnectorAPI.h"

#include "core/ExceptionHandling.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace {

// The callbacks carry no context: they reach the one binding that registered them.
std::mutex GInstanceLock;
// Set by LoadSSODLL and cleared by the destructor; each read and write holds GInstanceLock. A
// later binding that loads a library takes over the callbacks from an earlier one.
TQuorvelSSOLibraryConnector* GInstance = nullptr;

// Indexed by status - 50 in SSOStatusName, so the order is fixed: 22 names for statuses 50 to 71.
// Adding or removing an entry means changing the range check there too.
const char* const HttpNames[] = {"E_HTTP_STATUS_BAD_REQUEST",
                                 "E_HTTP_STATUS_DENIED",
                                 "E_HTTP_STATUS_PAYMENT_REQ",
                                 "E_HTTP_STATUS_FORBIDDEN",
                                 "E_HTTP_STATUS_NOT_FOUND",
                                 "E_HTTP_STATUS_BAD_METHOD",
                                 "E_HTTP_STATUS_NONE_ACCEPTABLE",
                                 "E_HTTP_STATUS_PROXY_AUTH_REQ",
                                 "E_HTTP_STATUS_REQUEST_TIMEOUT",
                                 "E_HTTP_STATUS_CONFLICT",
                                 "E_HTTP_STATUS_GONE",
                                 "E_HTTP_STATUS_AUTH_REFUSED",
                                 "E_HTTP_STATUS_PRECOND_FAILED",
                                 "E_HTTP_STATUS_REQUEST_TOO_LARGE",
                                 "E_HTTP_STATUS_URI_TOO_LONG",
                                 "E_HTTP_STATUS_UNSUPPORTED_MEDIA",
                                 "E_HTTP_STATUS_SERVER_ERROR",
                                 "E_HTTP_STATUS_NOT_SUPPORTED",
                                 "E_HTTP_STATUS_BAD_GATEWAY",
                                 "E_HTTP_STATUS_SERVICE_UNAVAIL",
                                 "E_HTTP_STATUS_GATEWAY_TIMEOUT",
                                 "E_HTTP_STATUS_VERSION_NOT_SUP"};
// Indexed by -100 - status: 26 names for statuses -100 down to -125, in that order.
const char* const BrowserNames[] = {"E_BROWSER_INVALID_URL",
                                    "E_BROWSER_NO_SESSION",
                                    "E_BROWSER_CANNOT_CONNECT",
                                    "E_BROWSER_RESOURCE_NOT_FOUND",
                                    "E_BROWSER_OBJECT_NOT_FOUND",
                                    "E_BROWSER_DATA_NOT_AVAILABLE",
                                    "E_BROWSER_DOWNLOAD_FAILURE",
                                    "E_BROWSER_AUTHENTICATION_REQUIRED",
                                    "E_BROWSER_NO_VALID_MEDIA",
                                    "E_BROWSER_CONNECTION_TIMEOUT",
                                    "E_BROWSER_INVALID_REQUEST",
                                    "E_BROWSER_UNKNOWN_PROTOCOL",
                                    "E_BROWSER_SECURITY_PROBLEM",
                                    "E_BROWSER_CANNOT_LOAD_DATA",
                                    "E_BROWSER_CANNOT_INSTANTIATE_OBJECT",
                                    "E_BROWSER_REDIRECT_FAILED",
                                    "E_BROWSER_REDIRECT_TO_DIR",
                                    "E_BROWSER_CANNOT_LOCK_REQUEST",
                                    "E_BROWSER_USE_EXTEND_BINDING",
                                    "E_BROWSER_TERMINATED_BIND",
                                    "E_BROWSER_INVALID_CERTIFICATE",
                                    "E_BROWSER_CODE_DOWNLOAD_DECLINED",
                                    "E_BROWSER_RESULT_DISPATCHED",
                                    "E_BROWSER_CANNOT_REPLACE_SFP_FILE",
                                    "E_BROWSER_CODE_INSTALL_BLOCKED_BY_HASH_POLICY",
                                    "E_BROWSER_CODE_INSTALL_SUPPRESSED"};

// Points into the string's own zero-terminated buffer, so it holds only while that QString lives
// unchanged: long enough for a call, not for keeping.
const char16_t* Text(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

// Opens a third quoted field and leaves it open: the caller supplies the closing quote, either
// inside its text or after what it appends.
QString Line(const char* routine, const QString& text) {
    return QStringLiteral("\"SSOAPI\",\"TQuorvelSSOConnector.") + QLatin1String(routine) +
           QStringLiteral("\",\"") + text;
}

} // namespace

QString SSOStatusName(int32_t status) {
    switch (status) {
    case 0:
        return QStringLiteral("SSO_SUCCESS");
    case 1:
        return QStringLiteral("SSO_STATUS_ENABLED");
    case 2:
        return QStringLiteral("SSO_STATUS_DISABLED");
    case -1:
        return QStringLiteral("SSO_FAILURE");
    case -2:
        return QStringLiteral("SSO_INVALID_PARAM");
    case -3:
        return QStringLiteral("SSO_TOKEN_EXPIRED");
    case -4:
        return QStringLiteral("SSO_WEBFORM_CLOSED_BYUSER");
    default:
        break;
    }
    // Status 54 gives index 4, E_HTTP_STATUS_NOT_FOUND; on the next line -107 gives index 7,
    // E_BROWSER_AUTHENTICATION_REQUIRED. Values in the gaps, such as 3, 49 or -126, fall through
    // to E_HTTP_UNKNOWN.
    if (status >= 50 && status <= 71) return QString::fromLatin1(HttpNames[status - 50]);
    if (status <= -100 && status >= -125) return QString::fromLatin1(BrowserNames[-100 - status]);
    return QStringLiteral("E_HTTP_UNKNOWN");
}

QString SSOLibraryPath(const QString& fileName, const QString& programFolder) {
    QString base = QFileInfo(fileName).fileName();
    // With folder /opt/app, "sub/Conn.DLL" loses its folder, then its last four characters, and
    // becomes /opt/app/libConn.so. A name that is only ".dll" leaves nothing and gives an empty
    // path, which LoadSSODLL refuses.
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) base.chop(4);
    if (base.isEmpty()) return {};
    return programFolder + QStringLiteral("/lib") + base + QStringLiteral(".so");
}

// applicationDirPath needs an existing QCoreApplication, so a binding made without a folder must
// be constructed after it.
TQuorvelSSOLibraryConnector::TQuorvelSSOLibraryConnector(QString programFolder)
    : FProgramFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : std::move(programFolder)) {}

TQuorvelSSOLibraryConnector::~TQuorvelSSOLibraryConnector() {
    try {
        // The library must still be loaded while it shuts down and while events already waiting
        // for this thread are handled, so unloading comes last. An exception has to stop here,
        // since one leaving a destructor ends the program.
        if (IsDLLLoaded()) {
            ShutDown();
            QCoreApplication::processEvents();
            UnloadSSODLL();
        }
    } catch (...) {
        Log(Line("Destroy", QStringLiteral("Exception: ")) + CaughtExceptionText() + QLatin1Char('"'));
    }
    std::lock_guard<std::mutex> guard(GInstanceLock);
    // Another binding may have registered itself since; its entry must stay.
    if (GInstance == this) GInstance = nullptr;
}

void TQuorvelSSOLibraryConnector::Log(const QString& text) {
    RaiseDebug(text);
}

// A missing function gives null after a log line, and loading goes on. The calling methods test
// their pointer first, so an absent DetectSSO, for example, disables only that method.
void* TQuorvelSSOLibraryConnector::LoadProcedure(const char* name) {
    void* entry = reinterpret_cast<void*>(FLibrary.resolve(name));
    if (!entry)
        Log(Line("LoadProcedure", QStringLiteral("Error cannot find DLL function: ")) + QLatin1String(name) +
            QLatin1Char('"'));
    return entry;
}

bool TQuorvelSSOLibraryConnector::LoadSSODLL(const QString& fileName) {
    if (IsDLLLoaded()) return true;
    try {
        const QString path = SSOLibraryPath(fileName, FProgramFolder);
        // A relative folder would make the file depend on the current directory, so only an
        // existing absolute path goes on to QLibrary.
        if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo::exists(path)) return false;
        FLibrary.setFileName(path);
        if (!FLibrary.load()) return false;
        FInitialize = reinterpret_cast<TSSOInitialize>(LoadProcedure("Initialize"));
        FShutDown = reinterpret_cast<TSSOShutDown>(LoadProcedure("ShutDown"));
        FDetectSSO = reinterpret_cast<TSSODetectSSO>(LoadProcedure("DetectSSO"));
        FSSOLogin = reinterpret_cast<TSSOLogin>(LoadProcedure("SSOLogin"));
        FGetUserName = reinterpret_cast<TSSOGetUserName>(LoadProcedure("GetUserName"));
        FSetDebugCBProc = reinterpret_cast<TSSOSetDebugCBProc>(LoadProcedure("TSSOSetDebugCBProc"));
        FSetTokenEventCBProc =
            reinterpret_cast<TSSOSetTokenEventCBProc>(LoadProcedure("TSSOSetTokenEventCBProc"));
        {
            // Set before the callbacks are registered, so that one arriving during registration
            // finds its binding. The inner block releases the lock first, because a callback made
            // from within the setters takes the same non-recursive mutex.
            std::lock_guard<std::mutex> guard(GInstanceLock);
            GInstance = this;
        }
        bool result = true;
        if (!FSetDebugCBProc || FSetDebugCBProc(&DebugCallback) != 0) {
            Log(Line("LoadSSODLL", QStringLiteral("Error: Failed to load DLL function FSSODebugCBProc\"")));
            result = false;
        }
        if (!FSetTokenEventCBProc || FSetTokenEventCBProc(&TokenEventCallback) != 0) {
            Log(Line("LoadSSODLL",
                     QStringLiteral("Error: Failed to load DLL function FSSOStatusEventCBProc\"")));
            result = false;
        } else {
            // This platform's libraries carry no version resource.
            Log(Line("LoadSSODLL", QStringLiteral("Version: Uknown\"")));
        }
        return result;
    } catch (...) {
        Log(Line("LoadSSODLL", QStringLiteral("Exception: ")) + CaughtExceptionText() + QLatin1Char('"'));
        return false;
    }
}

void TQuorvelSSOLibraryConnector::UnloadSSODLL() {
    // Addresses resolved from the library must not be used once it is unloaded; nulling them makes
    // the tests in the calling methods refuse.
    FLibrary.unload();
    FInitialize = nullptr;
    FShutDown = nullptr;
    FDetectSSO = nullptr;
    FSSOLogin = nullptr;
    FGetUserName = nullptr;
    FSetDebugCBProc = nullptr;
    FSetTokenEventCBProc = nullptr;
}

int32_t TQuorvelSSOLibraryConnector::Initialize(const QString& spEndpoint, int32_t port) {
    if (!IsDLLLoaded() || !FInitialize) {
        Log(Line("Initialize", QStringLiteral("Error: DLL not loaded\"")));
        // SSOStatusName calls this value SSO_FAILURE, so callers see a missing library as a failed
        // call.
        return -1;
    }
    Log(Line("Initialize", QStringLiteral("Calling FSSOInitialize...\"")));
    return FInitialize(Text(spEndpoint), port);
}

int32_t TQuorvelSSOLibraryConnector::DetectSSO() {
    if (!IsDLLLoaded() || !FDetectSSO) {
        Log(Line("DetectSSO", QStringLiteral("Error: DLL not loaded\"")));
        return -1;
    }
    return FDetectSSO();
}

int32_t TQuorvelSSOLibraryConnector::SSOLogin(const QString& clientID, const QString& scope,
                                              const QString& responseType, const QString& tokenType) {
    if (!IsDLLLoaded() || !FSSOLogin) {
        Log(Line("SSOLogin", QStringLiteral("Error: DLL not loaded\"")));
        return -1;
    }
    return FSSOLogin(Text(clientID), Text(scope), Text(responseType), Text(tokenType));
}

int32_t TQuorvelSSOLibraryConnector::GetUserName(const QString& token, QString& userName) {
    // Cleared first, so a missing library leaves an empty name rather than the caller's old one.
    userName.clear();
    if (!IsDLLLoaded() || !FGetUserName) {
        Log(Line("GetUserName", QStringLiteral("Error: DLL not Loaded\"")));
        return -1;
    }
    // Room for 512 units and the terminator, zeroed so that a library writing nothing yields an
    // empty name. The name is copied whatever the status, so callers must test the status.
    char16_t buffer[kSSOUserNameBufferSize] = {};
    const int32_t status = FGetUserName(Text(token), buffer);
    // Never past the buffer, whatever the library wrote.
    buffer[kSSOUserNameBufferSize - 1] = 0;
    userName = QString::fromUtf16(buffer);
    return status;
}

void TQuorvelSSOLibraryConnector::ShutDown() {
    if (IsDLLLoaded() && FShutDown) FShutDown();
}

void TQuorvelSSOLibraryConnector::DebugCallback(const char16_t* text) {
    // Held while the event is raised: the destructor needs this lock to clear GInstance, so it
    // cannot complete meanwhile. For the same reason a handler must not destroy the binding from
    // here, as it would wait for itself.
    std::lock_guard<std::mutex> guard(GInstanceLock);
    if (GInstance && text) GInstance->RaiseDebug(QString::fromUtf16(text));
}

void TQuorvelSSOLibraryConnector::TokenEventCallback(const TSSOTokenEventRecord* event, int32_t status) {
    try {
        std::lock_guard<std::mutex> guard(GInstanceLock);
        if (GInstance && event) GInstance->RaiseTokenEvent(*event, status);
    } catch (...) {
        // Unwinding has already released the guard of the try block, so the mutex can be taken
        // again. The exception ends here because the caller is the library, behind a C interface.
        std::lock_guard<std::mutex> guard(GInstanceLock);
        if (GInstance)
            GInstance->RaiseDebug(QStringLiteral("\"SSOAPI\",\"SSOStatusEventDelegate\",\"Exception: ") +
                                  CaughtExceptionText());
    }
}

void GP_InstallSSOConnectorBinding() {
    // Connectors made here use the default program folder and load nothing until their LoadSSODLL
    // is called.
    GP_SetSSOConnectorFactory([] { return std::make_unique<TQuorvelSSOLibraryConnector>(); });
}
