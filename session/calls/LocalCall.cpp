/*
 * Keeps a phone call's line informed of its changes and locks or unlocks the call's data packets.
 * Each setter drops an unchanged value, lets the base store the new one and then reports the line
 * through ICallModelLists, so listeners see the stored value. Locking and unlocking go through
 * different services but meet in one packet label and the DataPacketsLocked flag.
 */
#include "session/calls/LocalCall.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/VIOCCallDetails.h"
#include "session/links/CallHandlingLink.h"

namespace {

std::unique_ptr<TCustomVIOCCallDetails> MakeDetails(TCustomCallObject* call) {
    return std::make_unique<TVIOCCallDetails>(call);
}

// The unlock deletes the packet by this label, so it has to be the one the lock attached.
const QString kLockLabel = QStringLiteral("Console_DataPacketsLocked");

void Trace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

QString ClientReference() {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    return agent ? agent->ClientReference() : QString();
}

} // namespace

TLocalCall::TLocalCall() : TCustomCallObject(&MakeDetails) {}

void TLocalCall::LineChanged() {
    // A call that is not filed on a line yet changes silently.
    if (Line) GP_Service<ICallModelLists>().LineCallChanged(Line);
}

void TLocalCall::SetCallCause(int32_t value) {
    if (value == Cause()) return;
    TCustomCallObject::SetCallCause(value);
    LineChanged();
}

void TLocalCall::SetCallStatus(int32_t value) {
    if (value == Status()) return;
    TCustomCallObject::SetCallStatus(value);
    LineChanged();
}

void TLocalCall::SetCallType(int32_t value) {
    if (value == CallType()) return;
    TCustomCallObject::SetCallType(value);
    LineChanged();
}

void TLocalCall::Update(const TAgentCallRecord& call) {
    // Outside the try: an exception from the base update reaches the caller, while a failed phrase
    // look-up is only logged and leaves the base update in place.
    TCustomCallObject::Update(call);
    try {
        // Other updates skip the look-up and keep the phrase found earlier; a look-up that finds
        // nothing clears it.
        if (call.CallCategory == 1 && call.CallStatus == 1) {
            QString phrase;
            if (!GP_Service<ICallModelLists>().QueuePhrase(DestinationUnique, call.CallOrigin == 1, phrase))
                phrase.clear();
            QueuePhrase = phrase;
        }
    } catch (...) {
        GP_LogCaughtException("TLocalCall.Update");
    }
}

void TLocalCall::LockDataPackets(bool batch) {
    try {
        const QString user = ClientReference();
        Trace("\"TLocalCall.LockDataPackets\",\"LockUser:" + user + "\"");
        ICallHandlingLink& callHandling = GP_Service<ICallHandlingLink>();
        if (batch)
            callHandling.PrepareBatchDataToCall(kLockLabel, user, PACKET_TYPE_SYSTEM, true);
        else
            callHandling.AddDataToCall(this, PACKET_TYPE_SYSTEM, kLockLabel, false, user);
        // Reached only when the link call did not throw. With batch set, it means the packet is
        // queued, not yet attached.
        DataPacketsLocked = true;
    } catch (...) {
        GP_LogCaughtException("TLocalCall.LockDataPackets");
    }
}

void TLocalCall::UnlockDataPackets() {
    try {
        Trace("\"TLocalCall.UnlockDataPackets\",\"UnlockUser:" + ClientReference() + "\"");
        Trace("\"TLocalCall.UnlockDataPackets\",\"ICDDeleteDataPacket(" + QString::number(CallID) +
              ",PACKET_TYPE_SYSTEM," + kLockLabel + ")\"");
        // Without an agent no request goes out, although the trace above has already been written.
        if (TICDAgent* agent = GP_Service<ICallsHost>().Agent()) {
            int32_t invokeId = 0;
            const int32_t result =
                agent->ICDDeleteDataPacket(invokeId, CallID, PACKET_TYPE_SYSTEM, kLockLabel, DeviceDDID);
            Trace("\"TLocalCall.UnlockDataPackets\",\"ICDDeleteDataPacket - " +
                  GetICDCodeName(cfRequestResult, result) + "\",\"Invoke: " + QString::number(invokeId) +
                  "\"");
        }
    } catch (...) {
        GP_LogCaughtException("TLocalCall.UnlockDataPackets");
    }
    // Outside the try, so the flag drops even after an exception or a failed request.
    DataPacketsLocked = false;
}
