/*
 * Loads the presence driver library at run time and wraps its exports in calls that fall back to
 * fixed values when an export is not bound. Initialize stores the log callback, loads the library
 * through LoadDLL and then makes the link; the other wrappers use the function pointers that
 * LoadDLL left in the one shared TBinderState. Log lines from the library and from this code both
 * go through ForwardLog to the stored callback. UnloadDLL clears the pointers, after which the
 * wrappers fall back again.
 */
#include "presence/VantrooLCSHook.h"

#include "core/ExceptionHandling.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <atomic>
#include <memory>

namespace VantrooLCSHook {

namespace {

using TGetStatusAndNotes = const char16_t* (*)(const char16_t* sipUri);
using TGetWindHandle = int32_t (*)(int32_t* triedToStart, int32_t* signedIn, int32_t* wasRunning,
                                   int32_t* wasSignedIn);
using TStartInstantMessage = int32_t (*)(const char16_t* sipUri);
using TRegisterLCSLogFunction = void (*)(TLogCallback proc);
using TGetLCSDllVersion = const char16_t* (*)(int32_t withDescription);

const QString kNotAvailable = QStringLiteral("<not available>");
const QString kNoStatus = QStringLiteral(";");

struct TBinderState {
    // Set only after a complete load with the log export bound, so a non-null pointer is what
    // counts as loaded.
    std::unique_ptr<QLibrary> Library;
    TGetStatusAndNotes GetStatusAndNotes = nullptr;
    TGetWindHandle GetWindHandle = nullptr;
    TStartInstantMessage StartInstantMessage = nullptr;
    TRegisterLCSLogFunction RegisterLCSLogFunction = nullptr;
    TGetLCSDllVersion GetLCSDllVersion = nullptr;
    // The library calls the forwarder on the thread that runs its export.
    std::atomic<TLogCallback> Callback{nullptr};
    // -1 means no link; any other result of the link call counts as linked.
    int32_t LinkState = -1;
    TLinkValues Values;
    QString Folder;
};

TBinderState& State() {
    static TBinderState state;
    return state;
}

void ForwardLog(const char16_t* text) {
    // The callback is read once into a local, so it cannot become null between the test and the
    // call. Without a callback the line is dropped.
    if (TLogCallback callback = State().Callback.load()) callback(text);
}

void Log(const QString& line) {
    ForwardLog(reinterpret_cast<const char16_t*>(line.utf16()));
}

void LogError(const char* routine) {
    // Each call sits in a catch block, where the exception is still current. Both texts go in
    // through a single arg call, so a "%1" inside the message is not replaced.
    Log(QStringLiteral("\"Error\",\"VantrooLCSHook.%1\",\"%2\"")
            .arg(QLatin1String(routine), CaughtExceptionMessage(QStringLiteral("unknown exception"))));
}

const char16_t* Wide(const QString& text) {
    // The pointer is borrowed from the string and holds only while that string lives unchanged.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

QString Copy(const char16_t* text) {
    return text == nullptr ? QString() : QString::fromUtf16(text);
}

void ForgetExports(TBinderState& state) {
    state.GetStatusAndNotes = nullptr;
    state.GetWindHandle = nullptr;
    state.StartInstantMessage = nullptr;
    state.RegisterLCSLogFunction = nullptr;
    state.GetLCSDllVersion = nullptr;
}

template <class T> T Resolve(QLibrary& library, const char* name) {
    // resolve gives nullptr for a missing symbol. Only the log export is required; the others may
    // stay null, and their wrappers test for that.
    return reinterpret_cast<T>(library.resolve(name));
}

} // namespace

void SetLibraryFolder(const QString& folder) {
    State().Folder = folder;
}

QString LibraryPath() {
    const QString folder = State().Folder.isEmpty() ? QCoreApplication::applicationDirPath() : State().Folder;
    // An empty result makes LoadDLL refuse. A folder "drivers" gives an empty path, while
    // "/opt/console" gives "/opt/console/libVenlow.so".
    if (!QDir::isAbsolutePath(folder)) return QString();
    return QDir(folder).filePath(QLatin1String(LibraryFileName));
}

bool LoadDLL() {
    TBinderState& state = State();
    if (state.Library) return true;
    try {
        const QString path = LibraryPath();
        if (path.isEmpty()) {
            Log(QStringLiteral("\"Error\",\"VantrooLCSHook.LoadDLL\",\"No absolute program folder\""));
            return false;
        }
        auto library = std::make_unique<QLibrary>(path);
        if (!library->load()) {
            Log(QStringLiteral("\"Error\",\"VantrooLCSHook.LoadDLL\",\"%1\"").arg(library->errorString()));
            return false;
        }
        state.GetStatusAndNotes = Resolve<TGetStatusAndNotes>(*library, "GetStatusAndNotes");
        state.GetWindHandle = Resolve<TGetWindHandle>(*library, "GetWindHandle");
        state.StartInstantMessage = Resolve<TStartInstantMessage>(*library, "StartInstantMessage");
        state.RegisterLCSLogFunction = Resolve<TRegisterLCSLogFunction>(*library, "RegisterLCSLogFunction");
        state.GetLCSDllVersion = Resolve<TGetLCSDllVersion>(*library, "GetLCSDllVersion");
        if (state.RegisterLCSLogFunction == nullptr) {
            // Without its log export the library is of no use: freed at once, tried again next time.
            ForgetExports(state);
            library->unload();
            Log(QStringLiteral("\"Error\",\"VantrooLCSHook.LoadDLL\",\"%1 has no RegisterLCSLogFunction\"")
                    .arg(path));
            return false;
        }
        state.RegisterLCSLogFunction(&ForwardLog);
        // Stored last, so a failure at any earlier step leaves IsLoaded false and the next call
        // tries again.
        state.Library = std::move(library);
        return true;
    } catch (...) {
        ForgetExports(state);
        LogError("LoadDLL");
        return false;
    }
}

bool Initialize(TLogCallback callback) {
    TBinderState& state = State();
    try {
        state.LinkState = -1;
        // Stored before the load, so that load errors and the library's first lines already reach
        // the new callback.
        state.Callback = callback;
        if (!LoadDLL()) return false;
        try {
            Log(GetLCSDllVersion(true));
            TLinkValues& v = state.Values;
            // The library gets the addresses of the kept values, so what an earlier call left
            // there is handed in again. A missing export counts as no link.
            state.LinkState =
                state.GetWindHandle == nullptr
                    ? -1
                    : state.GetWindHandle(&v.TriedToStart, &v.SignedIn, &v.WasRunning, &v.WasSignedIn);
            Log(QStringLiteral("Tried To Start/Signed In/Lync Was Running/Lync Was Signed In: %1/%2/%3/%4")
                    .arg(v.TriedToStart)
                    .arg(v.SignedIn)
                    .arg(v.WasRunning)
                    .arg(v.WasSignedIn));
        } catch (...) {
            // An exception from the version line or the link call means no link, but the library
            // stays loaded.
            state.LinkState = -1;
        }
        return state.LinkState != -1;
    } catch (...) {
        LogError("Initialize");
        return false;
    }
}

QString GetStatusAndNotes(const QString& address) {
    TBinderState& state = State();
    if (state.GetStatusAndNotes == nullptr) return kNoStatus;
    try {
        const char16_t* text = state.GetStatusAndNotes(Wide(address));
        // The text belongs to the library until its next call: copied here.
        return text == nullptr ? kNoStatus : Copy(text);
    } catch (...) {
        LogError("GetStatusAndNotes");
        return kNoStatus;
    }
}

void StartInstantMessage(const QString& address) {
    // There is no catch here, unlike in the other wrappers. Without the export the call does
    // nothing, and the library's result is dropped.
    if (TStartInstantMessage start = State().StartInstantMessage) (void)start(Wide(address));
}

QString GetLCSDllVersion(bool withDescription) {
    TBinderState& state = State();
    if (state.GetLCSDllVersion == nullptr) return kNotAvailable;
    try {
        // A null text from the library becomes an empty string, not "<not available>".
        return Copy(state.GetLCSDllVersion(withDescription ? 1 : 0));
    } catch (...) {
        LogError("GetLCSDllVersion");
        return kNotAvailable;
    }
}

QString ErrorCodeToText(uint32_t code) {
    switch (code) {
    case rmSingleContactError:
        return QStringLiteral("Single Contact error");
    case rmUserNotSignedIn:
        return QStringLiteral("User not signed in");
    case rmGeneralError:
        return QStringLiteral("General Error");
    default:
        return QStringLiteral("Unknown");
    }
}

bool IsLoaded() {
    return State().Library != nullptr;
}

void UnloadDLL() {
    TBinderState& state = State();
    if (!state.Library) return;
    // Cleared before the unload, since the pointers lead into code that is about to go. The unload
    // is explicit because destroying a QLibrary does not unload it.
    ForgetExports(state);
    state.Library->unload();
    state.Library.reset();
}

TLinkValues LinkValues() {
    return State().Values;
}

void ResetLinkValues() {
    // Back to 0, 0, -1 and -1.
    State().Values = TLinkValues();
}

} // namespace VantrooLCSHook
