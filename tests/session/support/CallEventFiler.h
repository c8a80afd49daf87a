#pragma once
// A plain filing of call information records into the call model, for the session's tests that run the
// call model without the calls feature's hub: it makes or finds the call
// object, sets its identity and text fields from the call data packets, updates it, and files it on the
// extension, in a queue or in the service queue; a parked service-queue call marks its park device. Ended
// calls are removed and freed.

#include "session/calls/CallRecordSink.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TCustomCallObject;
class TExtensionDetails;

class TCallEventFiler final : public ICallRecordSink {
public:
    using TPackets = std::vector<std::pair<QString, QString>>; // label, data

    explicit TCallEventFiler(TExtensionDetails& extension) : FExtension(extension) {}

    // Files the record with its packets; the operator's reference (the agent's client reference) tells the
    // operator's own parked calls from other operators'.
    void ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t eventType) override;
    void File(const TICDAgentCallRecord& call, const TPackets& packets, const QString& clientReference);

    // The record's packets not read yet, in order; none outside the event.
    static TPackets ReadPackets(const TICDAgentCallRecord& call);

    TExtensionDetails& Extension() const { return FExtension; }

private:
    void Fill(TCustomCallObject* call, const TICDAgentCallRecord& record, const TPackets& packets,
              bool isNew);
    void RemoveEverywhere(int32_t callID, const TCustomCallObject* keep);

    TExtensionDetails& FExtension;
};
