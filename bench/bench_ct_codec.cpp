// One received message of 1,000 call information records (fixed part, the 31-value call data stream, two
// data packets each), walked and decoded through the codec (record walk, layout, component reader) and
// through a hand-written decoder of the same layout, the two taking turns. Prints records per second of
// each (median round) and the ratio of the codec to the hand-written decoder; the goal is at least 0.7.

#include "ct_client/ICDRecords.h"
#include "ct_client/RecordWalk.h"

#include "Turns.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kRecords = 1000;
// One timed round covers 4 x 1,000 = 4,000 records.
constexpr int kMessagesPerRound = 4;
constexpr int kRounds = 500;
// Each record adds its CallIdentifier, 70001, and its packet count, 2, so a message sums to
// 70,003,000. Change this together with the values in Message(), or Round will reject correct
// decoding.
constexpr uint64_t kSumPerMessage = kRecords * (70001 + 2);

// Builds one record and lets the codec's own WriteRecord lay it out, so the hand-written decoder
// is held to the layout the codec writes.
QByteArray Message() {
    TAgentCallInfoRecord r;
    r.Header = {17, 2, 0x12345678};
    r.CallCategory = 3;
    r.CallStatus = 8;
    r.CallInstance = 1;
    r.CallData = 27;
    r.CallCause = -1;
    r.CallQueuedTime = 12;
    r.DeviceDDID = "01179460000";
    TICDAgentCallData& d = r.CallInformation;
    d.CallApplicationID = "APP-1";
    d.CallIdentifier = 70001;
    d.CallPort = "P12";
    d.CallPortDN = "5012";
    d.CallTrunk = "TRK3";
    d.CallOriginal_CLI = "0201234567";
    d.CallOriginal_CLIName = "Original Caller";
    d.CallCLI = "0201234568";
    d.CallCLIName = "Caller";
    d.CallOriginal_DDI = "5000";
    d.CallOriginal_DDIName = "Reception";
    d.CallDDI = "5001";
    d.CallDDIName = "Front desk";
    d.CallInstigation = "4001";
    d.CallInstigationName = "Agent Four";
    d.CallPriority = 3;
    d.CallInbound = true;
    d.CallSourceUnique = "SRC1";
    d.CallSourceData = "src data";
    d.CallDestinationUnique = "DST1";
    d.CallLastSystemQueue = "Q-MAIN";
    d.CallDDITag = "ddi tag";
    d.CallCLITag = "cli tag";
    d.CallCLIRefData = "ref";
    d.CallFilterUnique = "F9";
    d.CallRoutingTag = "!VIP";
    d.CallInstigationData = "inst";
    d.CallInstanceData = -1;
    d.CallResourceGroup = "RRG-A";
    r.Packets = {{0, "Console_CallReason", "Billing"}, {1, "PARKED_BY", "Operator 7"}};
    r.PacketCount = 2;
    // The record is serialized once and the bytes repeated, so all 1,000 records are identical and
    // a single expected sum is enough.
    const QByteArray one = WriteRecord(r);
    QByteArray message;
    message.reserve(one.size() * kRecords);
    for (int i = 0; i < kRecords; ++i)
        message += one;
    return message;
}

const QByteArray& TheMessage() {
    static const QByteArray message = Message();
    return message;
}

// ---- the hand-written decoder ----

class Cursor {
public:
    // The cursor only points into the caller's bytes, which must outlive it. End is one past the
    // last readable byte.
    Cursor(const uint8_t* data, size_t size) : P(data), End(data + size) {}
    // Checks the remaining length before reading, then advances by the width of T. P may be
    // unaligned, which qFromLittleEndian allows.
    template <class T> T Get() {
        Need(sizeof(T));
        const T v = qFromLittleEndian<T>(P);
        P += sizeof(T);
        return v;
    }
    const uint8_t* Take(size_t n) {
        Need(n);
        const uint8_t* at = P;
        P += n;
        return at;
    }
    // Compares n with the bytes left instead of forming P + n, so a huge count from the data can't
    // push a pointer past the buffer before the test.
    void Need(size_t n) const {
        if (size_t(End - P) < n) throw std::runtime_error("short");
    }
    const uint8_t* P;
    const uint8_t* End;
};

// Copies the UTF-16 units as they lie, without swapping bytes, so it relies on a little-endian
// host. The caller must already have checked that units * 2 bytes are there.
QString Utf16(const uint8_t* p, size_t units) {
    QString s(qsizetype(units), Qt::Uninitialized);
    std::memcpy(s.data(), p, units * 2);
    return s;
}

// A text is a tag byte 18, a 32-bit count of UTF-16 units and the units: "APP-1" takes 1 + 4 + 10
// = 15 bytes. The count is widened to size_t before doubling so that it can't wrap in 32 bits.
QString StreamText(Cursor& c) {
    if (c.Get<uint8_t>() != 18) throw std::runtime_error("text");
    const uint32_t n = c.Get<uint32_t>();
    return Utf16(c.Take(size_t(n) * 2), n);
}

// The tag byte gives the width of the value that follows, and the signed reads keep the sign: tag
// 2 with byte 0xFF is -1. 70001 doesn't fit 16 bits, so it needs tag 4.
int32_t StreamInteger(Cursor& c) {
    switch (c.Get<uint8_t>()) {
    case 2:
        return c.Get<int8_t>();
    case 3:
        return c.Get<int16_t>();
    case 4:
        return c.Get<int32_t>();
    default:
        throw std::runtime_error("integer");
    }
}

// The tag byte is itself the value and nothing follows it: 9 reads as true, any other byte as
// false.
bool StreamBoolean(Cursor& c) {
    return c.Get<uint8_t>() == 9;
}

// The inner Get runs first and moves past the length byte, so Take then skips just the bytes it
// counts.
void SkipShort(Cursor& c) {
    c.Take(c.Get<uint8_t>());
}

// Unlike StreamText, the count here is in bytes: "Billing" has 14. A negative count is refused
// before the cast to size_t would make it huge. With an odd count the last byte is consumed but
// not copied.
QString Counted32(Cursor& c) {
    const int32_t n = c.Get<int32_t>();
    if (n < 0) throw std::runtime_error("count");
    return Utf16(c.Take(size_t(n)), size_t(n) / 2);
}

// Reads the first 136 bytes of each record at fixed offsets and the rest in sequence through a
// Cursor. It overwrites r for each record, adds to sum and throws on malformed input.
void HandDecode(const uint8_t* data, size_t size, TAgentCallInfoRecord& r, uint64_t& sum) {
    size_t offset = 0;
    while (offset < size) {
        const uint8_t* p = data + offset;
        // This test must come first: the fixed-offset reads below, up to p[135], have no bounds
        // check of their own.
        if (size - offset < 136 || qFromLittleEndian<uint16_t>(p) != 17) throw std::runtime_error("record");
        const int32_t l = qFromLittleEndian<int32_t>(p + 28);
        // The stored size leaves out the first 8 bytes, so the smallest accepted value is 128. A
        // negative one fails the first comparison and never reaches the cast.
        if (l + 8 < 136 || size_t(l) + 8 > size - offset) throw std::runtime_error("size");
        const size_t recordSize = size_t(l) + 8;
        r.Header = {17, qFromLittleEndian<uint16_t>(p + 2), qFromLittleEndian<uint32_t>(p + 4)};
        r.CallCategory = qFromLittleEndian<int32_t>(p + 8);
        r.CallStatus = qFromLittleEndian<uint16_t>(p + 12);
        r.CallInstance = qFromLittleEndian<uint16_t>(p + 14);
        r.CallData = qFromLittleEndian<int32_t>(p + 16);
        r.CallCause = qFromLittleEndian<int32_t>(p + 20);
        r.CallQueuedTime = qFromLittleEndian<int32_t>(p + 24);
        r.PacketCount = qFromLittleEndian<uint16_t>(p + 32);
        size_t units = 0;
        // The text ends at the first unit whose two bytes are both zero, or after 41 units, which
        // is where the fixed part ends: 54 + 2 * 41 = 136. "01179460000" gives 11 units.
        while (units < 41 && (p[54 + 2 * units] | p[55 + 2 * units]) != 0)
            ++units;
        r.DeviceDDID = Utf16(p + 54, units);

        // Bounded to this record, so a wrong length inside it throws instead of reading into the
        // next one.
        Cursor c(p + 136, recordSize - 136);
        if (std::memcmp(c.Take(4), "TPF0", 4) != 0) throw std::runtime_error("signature");
        SkipShort(c);
        SkipShort(c);
        SkipShort(c);
        TICDAgentCallData& d = r.CallInformation;
        d.CallApplicationID = StreamText(c);
        d.CallIdentifier = StreamInteger(c);
        // The values carry no names, so the order of this list is the stream order. Swapping two
        // entries would put texts into the wrong fields without an error.
        for (QString* t :
             {&d.CallPort, &d.CallPortDN, &d.CallTrunk, &d.CallOriginal_CLI, &d.CallOriginal_CLIName,
              &d.CallCLI, &d.CallCLIName, &d.CallOriginal_DDI, &d.CallOriginal_DDIName, &d.CallDDI,
              &d.CallDDIName, &d.CallInstigation, &d.CallInstigationName})
            *t = StreamText(c);
        d.CallPriority = StreamInteger(c);
        d.CallInbound = StreamBoolean(c);
        d.CallInternal = StreamBoolean(c);
        for (QString* t : {&d.CallSourceUnique, &d.CallSourceData, &d.CallDestinationUnique,
                           &d.CallDestinationData, &d.CallLastSystemQueue, &d.CallDDITag, &d.CallCLITag,
                           &d.CallCLIRefData, &d.CallFilterUnique, &d.CallRoutingTag, &d.CallInstigationData})
            *t = StreamText(c);
        d.CallInstanceData = StreamInteger(c);
        d.CallResourceGroup = StreamText(c);
        if (c.Get<uint8_t>() != 0 || c.Get<uint8_t>() != 0) throw std::runtime_error("end");
        // The count comes from the fixed part, not from the stream. As r is reused, later records
        // with the same count keep the vector's storage.
        r.Packets.resize(r.PacketCount);
        for (TCallDataPacket& packet : r.Packets) {
            packet.PacketType = c.Get<int32_t>();
            packet.Label = Counted32(c);
            packet.Data = Counted32(c);
        }
        sum += uint64_t(d.CallIdentifier) + uint64_t(r.Packets.size());
        // Advances by the stated size and not by where the cursor stopped, so bytes left over
        // after the last packet are skipped.
        offset += recordSize;
    }
}

// ---- the two runs ----

// Records per second of one round of kMessagesPerRound messages through decode, or 0 when a message was
// decoded wrongly.
template <class Decode> double Round(const QByteArray& message, Decode&& decode) {
    uint64_t sum = 0;
    bool ok = true;
    const double seconds = bench::Seconds([&] {
        for (int i = 0; i < kMessagesPerRound; ++i) {
            // decode stands before ok so that it still runs after a failure, while ok stays false
            // for the rest of the round.
            ok = decode(message, sum) && ok;
            benchmark::DoNotOptimize(sum);
        }
    });
    // The sum must match exactly, 4 x 70,003,000 = 280,012,000, so skipped or misread records
    // can't pass as speed.
    return ok && sum == kMessagesPerRound * kSumPerMessage ? kMessagesPerRound * kRecords / seconds : 0;
}

} // namespace

int main() {
    const QByteArray& message = TheMessage();

    // One record object is reused for all records, as handRecord is on the other side, so both
    // decoders assign into fields already in use.
    TAgentCallInfoRecord codecRecord;
    // The row's handler is registered once, but each Round has its own sum; codec points this at
    // the current one before walking.
    uint64_t* codecSum = nullptr;
    // Never reset, so after one error every later codec round counts as failed.
    bool codecFailed = false;
    TRecordWalk walk;
    // The row is registered with 17 and 2, the first two header values that Message() writes.
    walk.SetRow(RecordRow<TAgentCallInfoRecord>(
        17, 2,
        [&](TRecordContext& r) {
            ReadRecord(r, codecRecord);
            *codecSum +=
                uint64_t(codecRecord.CallInformation.CallIdentifier) + uint64_t(codecRecord.Packets.size());
        },
        QStringLiteral("ACIE")));
    walk.OnError = [&](const QString&) { codecFailed = true; };
    const auto codec = [&](const QByteArray& m, uint64_t& sum) {
        codecSum = &sum;
        walk.Walk(reinterpret_cast<const uint8_t*>(m.constData()), uint64_t(m.size()));
        return !codecFailed;
    };

    TAgentCallInfoRecord handRecord;
    // Turns a thrown decoding error into false, the same signal the codec run gives, so Round
    // treats both alike.
    const auto hand = [&](const QByteArray& m, uint64_t& sum) {
        try {
            HandDecode(reinterpret_cast<const uint8_t*>(m.constData()), size_t(m.size()), handRecord, sum);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };

    const bench::TComparison best = bench::Compare(
        kRounds, bench::plEachProcessor, [&] { return Round(message, codec); },
        [&] { return Round(message, hand); });
    // Round returns 0 for a wrong decode on either side, so no ratio is printed in that case.
    if (best.Ratio() <= 0) {
        std::fprintf(stderr, "a decoder decoded wrongly\n");
        return 1;
    }
    std::printf("Call information records per second: codec %.0f, hand-written %.0f\n", best.Measured,
                best.Baseline);
    // 1.0 is parity with the hand-written decoder.
    bench::PrintRatio("codec/hand-written", best.Ratio(), 0.7);
    return 0;
}
