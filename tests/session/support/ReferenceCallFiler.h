#pragma once
// A reference filer of call events for tests and benches, standing in for the call handling's filing of
// the agent's current call: it makes or finds the call object, sets its identity and text fields from the
// call data packets, updates it, and files it on the extension, in a queue or in the service queue; a
// parked service-queue call marks its park device. Ended calls are removed and freed.

#include "session/calls/CustomCallObject.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TExtensionDetails;
class TICDAgent;

namespace sessiontest {

class ReferenceCallFiler {
public:
    // The operator's client reference tells the operator's own parked calls from other operators'.
    ReferenceCallFiler(TExtensionDetails& extension, QString clientReference)
        : FExtension(extension), FClientReference(std::move(clientReference)) {}

    using TPackets = std::vector<std::pair<QString, QString>>; // label, data

    // Agent event 30: the agent's current call with its packets.
    void File(TICDAgent& agent);
    void File(int32_t callID, const QString& ddid, const TAgentCallRecord& call, const TPackets& packets);

    int64_t Filed = 0;
    int64_t Freed = 0;
    // The current call list's rows (call ids) as the call display keeps them for the active line.
    QList<int32_t> CurrentCallRows;

private:
    void Fill(TCustomCallObject* call, int32_t callID, const QString& ddid, const TAgentCallRecord& record,
              const TPackets& packets, bool isNew);
    void RemoveEverywhere(int32_t callID, const TCustomCallObject* keep);

    TExtensionDetails& FExtension;
    QString FClientReference;
};

} // namespace sessiontest
