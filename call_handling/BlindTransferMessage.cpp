/*
 * Turns a blind-transfer request into two Enter presses on the dial procedure. The request arrives
 * either as a completion record or as a bare number; both entry points reduce it to a number, a
 * call id and a camp-on flag, and share the routine that plays the presses. An id of -1 stands for
 * no call.
 */
#include "call_handling/BlindTransferMessage.h"

#include "call_handling/DialKey.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

namespace {

// The closing quote is added here, so callers pass text whose last field is left open.
void BlindMessageTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.WMBLINDXFERCALL\",\"") + text + '"');
}

// The first run arms the dial box's wait for a second request; the second sends the blind transfer at once.
void BlindTransferTwice(const QString& number, int32_t callID, bool campon) {
    BlindMessageTrace(QStringLiteral("Campon:%1\",\"Blind transferring call:%2")
                          .arg(campon ? QStringLiteral("Yes") : QStringLiteral("No"), number));
    for (int32_t run = 0; run < 2; ++run) {
        // Looked up again for each run: the call may have gone after the first one.
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        // A negative id skips the search, and the dial procedure is then given no call.
        TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number, call, campon);
    }
}

} // namespace

void GP_WMBlindXferCall(std::unique_ptr<TCompleteCallInfo> info) {
    GP_CatchLogContinue("TConsoleForm.WMBLINDXFERCALL", [&] {
        if (!info) {
            BlindMessageTrace(QStringLiteral("Invalid Object"));
            return;
        }
        BlindMessageTrace(QStringLiteral("TCompleteCallInfo"));
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        TLocalCall* call = extension && info->CallID >= 0 ? extension->FindCall(info->CallID) : nullptr;
        const bool campon = info->CompletionType == ICDCC_TYPE_CAMPON;
        if (call)
            BlindMessageTrace(
                QStringLiteral("TCompleteCallInfo\",\"CallID:%1\",\"Destination:%2\",\"Campon:%3")
                    .arg(info->CallID)
                    .arg(info->Destination, campon ? QStringLiteral("Yes") : QStringLiteral("No")));
        else
            BlindMessageTrace(QStringLiteral("TCompleteCallInfo - no call found"));
        // The destination is copied because the record is freed before the dial procedure runs;
        // from here on only the copy is used.
        const QString number = info->Destination;
        info.reset();
        // An id that was not found on the extension becomes -1, so neither run searches for it
        // again.
        BlindTransferTwice(number, call ? call->CallID : -1, campon);
    });
}

void GP_WMBlindXferNumber(const TCallKey& call) {
    GP_CatchLogContinue("TConsoleForm.WMBLINDXFERCALL", [&] {
        BlindMessageTrace(QStringLiteral("TPhoneDisplayObject"));
        BlindTransferTwice(call.Text, -1, false);
    });
}
