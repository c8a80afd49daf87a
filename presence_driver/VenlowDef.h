#pragma once
// Declarations of the presence driver library's exported interface: the log procedure, the error markers
// and the 19 plain C functions. Plain C types only, so that the library and the console's run-time binding
// share one description of the boundary.
//
// Texts in and out are NUL-terminated UTF-16. A text result belongs to the library: it stays valid until
// the same thread calls the same export again (or the library is unloaded); copy it before that.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VENLOW_API __attribute__((visibility("default")))
#else
#define VENLOW_API
#endif

// Log procedure: one line without time stamp or line end, valid during the call only; called on the
// thread that runs the export.
typedef void (*LCSLogProc)(const char16_t* line);

// Returned in place of a status code; every status code is below them.
enum {
    LCS_SINGLE_CONTACT_ERROR = 0x0FFFFFFD, // the contact object could not be obtained from the client
    LCS_USER_NOT_SIGNED_IN = 0x0FFFFFFE,   // the client runs but is not signed in
    LCS_GENERAL_ERROR = 0x0FFFFFFF         // the status could not be read, nor the client's state
};

VENLOW_API const char16_t* GetTooltips(const char16_t* sipUri);
VENLOW_API const char16_t* GetCustomString(const char16_t* sipUri);
// Only the low byte of withDescription counts: non-zero adds the file description.
VENLOW_API const char16_t* GetLCSDllVersion(int32_t withDescription);
VENLOW_API const char16_t* GetStatusAndNotes(const char16_t* sipUri);
VENLOW_API const char16_t* GetNotes(const char16_t* sipUri);
VENLOW_API const char16_t* GetStatusText(const char16_t* sipUri);
VENLOW_API int32_t GetUserStatus(const char16_t* sipUri);
// OLE Automation date (days since 30 December 1899); -1.0 for none.
VENLOW_API double GetNextCalendarStateTime(const char16_t* sipUri);
VENLOW_API int32_t GetNextCalendarState(const char16_t* sipUri);
VENLOW_API int32_t GetCurrentCalendarState(const char16_t* sipUri);
VENLOW_API int32_t GetStatusDirect(const char16_t* sipUri);
VENLOW_API const char16_t* GetFriendlyName(const char16_t* sipUri);
VENLOW_API void RegisterLCSLogFunction(LCSLogProc proc);
// The four integers belong to the caller, who keeps them across loads of the library: tried to start the
// client, sign-in attempted, client was running when first seen, client was signed in when first seen.
VENLOW_API int32_t GetWindHandle(int32_t* triedToStart, int32_t* signInAttempted, int32_t* wasRunning,
                                 int32_t* wasSignedIn);
VENLOW_API int32_t CachedContactCount(void);
VENLOW_API int32_t RemoveFromContactList(const char16_t* sipUri);
VENLOW_API int32_t AddToContactList(const char16_t* sipUri);
VENLOW_API int32_t StartInstantMessage(const char16_t* sipUri);
VENLOW_API int32_t GetStatus(const char16_t* sipUri);

#ifdef __cplusplus
}
#endif
