#pragma once
// The one procedure through which the console dials: Enter in the dial box, the call and transfer
// actions and the end of the blind-transfer wait all come here. From the operator's calls it decides
// whether a number arms the wait for a second request, transfers the selected call (blind through the
// operator's service queue or straight to the number, or as a consultation) or makes a new call, and
// whether a key typed with Ctrl is a tone on the talking call. What the number reaches (a monitored
// extension, a park device, a queue location, a contact of the directory) decides the route and the data
// the call carries (DialKeyDestination.h). It refuses to run while it runs already, or while a transfer
// or call it sent has not come back.
// Main thread; it catches and logs its own exceptions.

#include "session/ui/CallsUI.h"

#include <QString>

#include <cstdint>

class TCustomContactRepository;
class TLocalCall;
class TPhoneDisplayObject;

// Enter, or an action's request with a number.
constexpr int32_t kDialEnterKey = 13;

// Set while GP_ProcessDialKey runs; the nested waits of a transfer cannot start another.
extern bool G_ProcessingDialKey;

// The number the operator dialled last, reduced to dialling characters. With digits stripped the far
// party's number lacks what the operator dialled, so the new call's row shows this; it is forgotten
// once the operator has no call left.
extern QString G_LastDialledNumber;

// Dials inNo (trimmed) for the key and mode. call: the call to act on; nullptr takes the one selected in
// the current call list. campon: a transfer camps the call on at the number when it is busy.
void GP_ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                       TDialKeyMode mode, const QString& inNo, TLocalCall* call = nullptr,
                       bool campon = false);

// The dial box shows the outcome of a failed consultation ("Busy", "Failed", "Invalid Destination"),
// which stays there when the dial box would otherwise be emptied.
bool GP_DialBoxShowsFailure(const QString& text);
