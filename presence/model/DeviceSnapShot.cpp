/*
 * Unpacks a device call record into named fields, then derives the lamp field's text and picture
 * from state and cause. The record carries no cause, so Cause has to be set apart from
 * ReadRecordFields.
 */
#include "presence/model/DeviceSnapShot.h"

#include "core/StringConstants.h"

namespace {

constexpr int32_t kCauseBusy = 3;
constexpr int32_t kCauseBusyOther = 33;
constexpr int32_t kCauseConferenceController = 17;
constexpr int32_t kCauseConference = 38;
constexpr int32_t kCauseNoMedia = 42;

} // namespace

void TCallDeviceSnapShot::ReadRecordFields() {
    if (Kind == 1) {
        State = dcsOnHook;
        return;
    }
    State = Values[0];
    CallType = Values[1];
    Origin = Values[2];
    OriginalCLI = Texts[0];
    OriginalCLIName = Texts[1];
    CLI = Texts[2];
    CLIName = Texts[3];
    OriginalDDI = Texts[4];
    OriginalDDIName = Texts[5];
    DDI = Texts[6];
    DDIName = Texts[7];
}

QString TCallDeviceSnapShot::GetStateText(bool ridSet) const {
    // Cause outranks state here: a held call with cause 38 reads as a conference, not as held.
    if (Cause == kCauseConferenceController) return strCONFERENCE_CONTROLLER_TEXT;
    if (Cause == kCauseConference) return strCONFERENCE_TEXT;
    switch (State) {
    case dcsOffHook:
        return strOFFHOOK_CAPTION;
    case dcsRingingIn:
    case dcsRingingOut:
        return strRINGING_TEXT;
    case dcsConnected:
        return ridSet && Cause == kCauseNoMedia ? strONHOOK_TEXT : strTALKING_TEXT;
    case dcsHeld:
        return strHELD_TEXT;
    case dcsFailed:
        return Cause == kCauseBusy || Cause == kCauseBusyOther ? strBUSY_CAPTION : strFAIL_CAPTION;
    default:
        return strONHOOK_TEXT;
    }
}

int32_t TCallDeviceSnapShot::GetStateImageIndex(bool ridSet) const {
    if (State == dcsRingingIn) return biCallAlerting;
    if (State == dcsConnected && ridSet && Cause == kCauseNoMedia) return biPhoneStatusColumn;
    // The range takes in states 10 to 13, so a failed call (11) also gets the in-use picture; on
    // hook (1) ends at biNone.
    if (State == dcsOffHook || State == dcsRingingOut || State == dcsConnected ||
        (State >= dcsHeld && State <= 13))
        return biCallInUse;
    return biNone;
}
