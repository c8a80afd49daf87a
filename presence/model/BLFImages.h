#pragma once
// The pictures of a monitored phone's state, by what they show. The values of the lamp pictures are the
// numbers of the icon resources the main window loads; the call-state pictures are entries of its status
// image list. The main window maps each onto its own images.

#include <cstdint>

enum TBLFImage : int32_t {
    biNone = -1,
    biOnHook = 48, // also what an error while choosing shows
    biDiverted = 52,
    biDoNotDisturb = 58,
    biOutOfService = 62,
    biCampedOn = 70,
    biDivertedToVoiceMail = 72,
    biWhisperPageUnavailable = 197,
    biWhisperPageAvailable = 198,
    biWhisperPagePending = 199,
    // A call's state on the device.
    biCallAlerting = 1001,
    biCallInUse = 1002,
    // The picture heading the phone-status column: a connected call without media on a named device.
    biPhoneStatusColumn = 1003,
};
