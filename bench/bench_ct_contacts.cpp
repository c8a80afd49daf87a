// 10,000 contact headers (record 76 entries, ten records of 1,000 in one message, as a contact download
// brings them) through the agent's receive walk, each raised as an event to a counting handler, against a
// hand-written, bounds-checked decoder of the same layout filling the same fields, the two taking turns.
// Prints headers per second of each (median round) and the ratio of the codec to the hand-written decoder;
// the goal is at least 0.7.

#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"

#include "BenchSupport.h"
#include "Turns.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kHeaders = 10000;
constexpr int kPerRecord = 1000;
constexpr int kRounds = 1000;

const char* const Departments[] = {"Accounts Payable", "Facilities",   "Human Resources",
                                   "IT Service Desk",  "Legal",        "Marketing",
                                   "Reception",        "Sales – North"};

QByteArray Message() {
    QByteArray message;
    int n = 0;
    for (int r = 0; r < kHeaders / kPerRecord; ++r) {
        std::vector<TICDContactDetails> entries;
        for (int i = 0; i < kPerRecord; ++i, ++n) {
            TICDContactDetails c;
            c.ContactRef =
                QStringLiteral("{%1-4F2A-4C1B-9E3D-%2}")
                    .arg(uint32_t(0x1A2B0000 + n), 8, 16, QLatin1Char('0'))
                    .arg(uint64_t(0x5E6F00000000ull + uint64_t(n) * 7919), 12, 16, QLatin1Char('0'))
                    .toUpper();
            c.ContactType = n % 3 == 0 ? 1 : 0;
            c.Field3 = QString::fromUtf8(bench::kSurnames[n % 12]);
            c.Field6 = n % 17 == 0 ? QStringLiteral("X") : QString();
            c.Field4 = QString::fromUtf8(bench::kFirstNames[(n / 12) % 12]);
            c.Field5 = QString::fromUtf8(Departments[n % 8]);
            c.Field7 = QStringLiteral("%1 %2").arg(c.Field4, c.Field3);
            entries.push_back(c);
        }
        message +=
            WriteConfigurationList<TICDContactDetails, cfListA>({76, 2, uint32_t(0x70000010 + r)}, entries);
    }
    return message;
}

const QByteArray& TheMessage() {
    static const QByteArray message = Message();
    return message;
}

// ---- the hand-written decoder ----

class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : P(data), End(data + size) {}
    uint16_t U16() {
        Need(2);
        const uint16_t v = qFromLittleEndian<uint16_t>(P);
        P += 2;
        return v;
    }
    QString Text() {
        const size_t bytes = U16();
        Need(bytes);
        QString s(qsizetype(bytes / 2), Qt::Uninitialized);
        std::memcpy(s.data(), P, bytes / 2 * 2);
        P += bytes;
        return s;
    }
    void Need(size_t n) const {
        if (size_t(End - P) < n) throw std::runtime_error("short");
    }
    const uint8_t* P;
    const uint8_t* End;
};

void HandDecode(const uint8_t* data, size_t size, TICDContactDetails& c, uint64_t& count) {
    size_t offset = 0;
    while (offset < size) {
        const uint8_t* p = data + offset;
        if (size - offset < 16 || qFromLittleEndian<uint16_t>(p) != 76) throw std::runtime_error("record");
        const int32_t l = qFromLittleEndian<int32_t>(p + 8);
        const int32_t n = qFromLittleEndian<int32_t>(p + 12);
        if (l < 8 || size_t(l) + 8 > size - offset || n < 0) throw std::runtime_error("size");
        Cursor cursor(p + 16, size_t(l) - 8);
        for (int32_t i = 0; i < n; ++i) {
            c.ContactRef = cursor.Text();
            c.ContactType = cursor.U16();
            c.Field3 = cursor.Text();
            c.Field6 = cursor.Text();
            c.Field4 = cursor.Text();
            c.Field5 = cursor.Text();
            c.Field7 = cursor.Text();
            count += uint64_t(c.ContactType) + 1;
        }
        offset += size_t(l) + 8;
    }
}

// What a decoder counts for one message.
uint64_t Expected() {
    uint64_t count = 0;
    for (int n = 0; n < kHeaders; ++n)
        count += (n % 3 == 0 ? 1 : 0) + 1;
    return count;
}

// ---- the two runs ----

// Headers per second of one pass of the message through decode, or 0 when it was decoded wrongly.
template <class Decode> double Round(const QByteArray& message, Decode&& decode) {
    uint64_t count = 0;
    bool ok = true;
    const double seconds = bench::Seconds([&] {
        ok = decode(message, count);
        benchmark::DoNotOptimize(count);
    });
    return ok && count == Expected() ? kHeaders / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    // The agent is a Qt object with timers.
    QCoreApplication app(argc, argv);
    const QByteArray& message = TheMessage();

    uint64_t* codecCount = nullptr;
    bool codecFailed = false;
    TICDAgent agent(
        nullptr, false, false,
        [&](TICDAgent* a, int32_t event) {
            if (event == aeConfiguration && a->EventType() == ICDCTE_CONTACTDETAILS)
                *codecCount += uint64_t(static_cast<TICDContactDetails*>(a->EventObject())->ContactType) + 1;
        },
        [](QObject*, const QString&) {}, [&](QObject*, const QString&) { codecFailed = true; });
    const auto codec = [&](const QByteArray& m, uint64_t& count) {
        codecCount = &count;
        agent.ClientReceiveEvent(nullptr, m.constData(), uint32_t(m.size()));
        return !codecFailed;
    };

    TICDContactDetails contact;
    const auto hand = [&](const QByteArray& m, uint64_t& count) {
        try {
            HandDecode(reinterpret_cast<const uint8_t*>(m.constData()), size_t(m.size()), contact, count);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };

    const bench::TComparison best = bench::Compare(
        kRounds, bench::plEachProcessor, [&] { return Round(message, codec); },
        [&] { return Round(message, hand); });
    if (best.Ratio() <= 0) {
        std::fprintf(stderr, "a decoder decoded wrongly\n");
        return 1;
    }
    std::printf("Contact headers per second: codec %.0f, hand-written %.0f\n", best.Measured, best.Baseline);
    // 1.0 is parity with the hand-written decoder.
    bench::PrintRatio("codec/hand-written", best.Ratio(), 0.7);
    return 0;
}
