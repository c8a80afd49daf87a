#pragma once
// The console's binding of the presence driver library, libVenlow.so: loaded at run time from the
// program's own folder by absolute path (never through the library search path), its exports bound by
// name, the console's log procedure registered with it at once. One library per process; every call comes
// from the local instant-messaging thread, and the unload in that thread's destructor runs after the
// thread has ended, so the binder keeps no lock of its own.

#include <QString>

#include <cstdint>

namespace VantrooLCSHook {

// The log procedure the library calls with each of its lines; the library declares it alike.
using TLogCallback = void (*)(const char16_t* text);

// In place of a status the library reports a failure by one of these.
enum TResultMarker : uint32_t {
    rmSingleContactError = 0x0FFFFFFD, // the lookup of this one contact failed
    rmUserNotSignedIn = 0x0FFFFFFE,    // the local user is not signed in to the client
    rmGeneralError = 0x0FFFFFFF,       // anything else
};

// The file name beside the program.
inline constexpr const char* LibraryFileName = "libVenlow.so";

// Stores the callback (also when the library is loaded already), loads the library, logs its version and
// makes the link to the instant-messaging client. True when the library is loaded and the link is up.
bool Initialize(TLogCallback callback);
// True when the library is (or was already) loaded and its log export bound; a missing library is logged.
bool LoadDLL();
// The library's "status;note" text for the address, copied; ";" when nothing is loaded or bound.
QString GetStatusAndNotes(const QString& address);
// Opens an instant-message conversation; a failure of the library passes to the caller.
void StartInstantMessage(const QString& address);
// "<not available>" when nothing is loaded or bound.
QString GetLCSDllVersion(bool withDescription);
QString ErrorCodeToText(uint32_t code);
bool IsLoaded();
// Forgets the exports and frees the library; the callback, the link state and the four values handed to
// the library stay.
void UnloadDLL();

// The folder the library is loaded from: the program's own folder unless set. A folder that is not an
// absolute path loads nothing.
void SetLibraryFolder(const QString& folder);
QString LibraryPath();

// The four values handed to the library's link call, kept across loads: tried to start, signed in, client
// was running, client was signed in.
struct TLinkValues {
    int32_t TriedToStart = 0;
    int32_t SignedIn = 0;
    int32_t WasRunning = -1;
    int32_t WasSignedIn = -1;
};
TLinkValues LinkValues();
// Back to the values at program start (tests).
void ResetLinkValues();

} // namespace VantrooLCSHook
