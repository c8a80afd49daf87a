#pragma once
// The two keys that end a call outright rather than through an action: Space in the dial box ends the
// operator's call to the monitored extension last dialled, and End in the accessibility role ends the call
// that leads a conference. Each sends the clear request and logs it; main thread.

#include <cstdint>

// Space in the dial box: when an extension was dialled (G_DialledBLFDeviceDDID), clears the operator's
// call whose id is deviceCallID, the call the extension's lamp shows (-1 when it shows none). No such
// call, or one without a line, is logged as the procedure's exception and nothing is sent. Without a
// dialled extension nothing happens. True when a request was sent.
bool KP_ClearDialledDeviceCall(int32_t deviceCallID);

// End in the accessibility role with the current calls focused: clears the conference controller (or the
// selected call) when it is connected. True when a request was sent.
bool GP_ClearConferenceControllerByKey();
