/*
 * Feeds one input to a shared agent as a received message, then reads the same bytes as two
 * streamed objects. The agent's debug lines are counted to see how often the walk reported its
 * end, and whatever was read is written, read and written again to compare the bytes.
 */
#include "fuzz/CtReceiveFuzz.h"

#include "ct_client/ICDAgent.h"

#include <QString>

#include <cstring>
#include <memory>

namespace {

struct TFuzzAgent {
    int WalkEnds = 0;
    bool RoundTripsHold = true;
    std::unique_ptr<TICDAgent> Agent;

    // The callbacks capture this, so the object must stay at its address; the holder keeps it on
    // the heap.
    TFuzzAgent() {
        // A debug sink makes the agent load the crypto library at once instead of on a timer.
        Agent = std::make_unique<TICDAgent>(
            nullptr, false, false, [](TICDAgent*, int32_t) {}, [](QObject*, const QString&) {},
            [this](QObject*, const QString& line) {
                if (line.startsWith(QStringLiteral("\"CRE:\""))) ++WalkEnds;
            });
        // Call information through its layout until its handler is in the table.
        if (!Agent->RecordWalk().Row(17))
            Agent->RecordWalk().SetRow(RecordRow<TAgentCallInfoRecord>(
                17, 2,
                [this](TRecordContext& r) {
                    TAgentCallInfoRecord record;
                    ReadRecord(r, record);
                    CheckRoundTrip(record);
                },
                QStringLiteral("ACIE")));
    }

    // Compares written bytes, not fields, and the second read must use up all of them.
    template <class TRec> void CheckRoundTrip(const TRec& record) {
        const QByteArray written = WriteRecord(record);
        TRec again;
        if (ReadRecord(reinterpret_cast<const uint8_t*>(written.constData()), uint64_t(written.size()),
                       again) != uint64_t(written.size()) ||
            WriteRecord(again) != written)
            RoundTripsHold = false;
    }
};

std::unique_ptr<TFuzzAgent>& FuzzAgentHolder() {
    static std::unique_ptr<TFuzzAgent> agent;
    return agent;
}

TFuzzAgent& FuzzAgent() {
    auto& agent = FuzzAgentHolder();
    if (!agent) agent = std::make_unique<TFuzzAgent>();
    return *agent;
}

// Input the reader rejects counts as a pass. The first writing is compared with the second, not
// with the input, which may hold bytes the object does not keep.
template <class TObj> bool StreamRoundTrip(const uint8_t* data, size_t size) {
    TObj object;
    try {
        ReadComponent(data, size, object);
    } catch (const EComponentStreamError&) {
        return true;
    }
    const QByteArray written = WriteComponent(object);
    TObj again;
    const uint64_t read =
        ReadComponent(reinterpret_cast<const uint8_t*>(written.constData()), written.size(), again);
    return read == uint64_t(written.size()) && WriteComponent(again) == written;
}

} // namespace

bool FuzzCtReceiveOne(const uint8_t* data, size_t size) {
    // One byte is allocated for an empty input so that the pointer is valid, though the size
    // passed on stays 0.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);

    TFuzzAgent& fuzz = FuzzAgent();
    // The agent outlives the input, so the results of the one before are cleared first.
    fuzz.WalkEnds = 0;
    fuzz.RoundTripsHold = true;
    fuzz.Agent->ClientReceiveEvent(nullptr, exact.get(), uint32_t(size));
    if (fuzz.WalkEnds > 1 || !fuzz.RoundTripsHold) return false;

    // The streams alone, from the first byte (a stream without its record header).
    return StreamRoundTrip<TICDServerInformation>(exact.get(), size) &&
           StreamRoundTrip<TICDAgentCallData>(exact.get(), size);
}

// An input that comes after this makes a new agent.
void FuzzCtReceiveShutdown() {
    FuzzAgentHolder().reset();
}
