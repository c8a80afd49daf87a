// 10,000 contact headers (record 76 entries, ten records of 1,000 in one message, as a contact download
// brings them) through the agent's receive walk, each raised as an event to a counting handler, against a
// hand-written, bounds-checked decoder of the same layout filling the same fields. Prints headers per second
// of each and the ratio of the codec to the hand-written decoder.

#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr int kHeaders = 10000;
constexpr int kPerRecord = 1000;

const char* const Surnames[] = {"Anderson", "Bhattacharya", "Clarke",       "Dubois",
                                "Eriksson", "Fitzgerald",   "García López", "Hughes",
                                "Ivanova",  "Johansson",    "Kowalczyk",    "Lindqvist"};
const char* const FirstNames[] = {"Alice", "Bartholomew", "Chloé",  "Dmitri", "Eleanor",   "Farid",
                                  "Grace", "Hiroshi",     "Ingrid", "José",   "Katarzyna", "Liam"};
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
            c.Field3 = QString::fromUtf8(Surnames[n % 12]);
            c.Field6 = n % 17 == 0 ? QStringLiteral("X") : QString();
            c.Field4 = QString::fromUtf8(FirstNames[(n / 12) % 12]);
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

uint64_t Expected(int64_t iterations) {
    uint64_t perRun = 0;
    for (int n = 0; n < kHeaders; ++n)
        perRun += (n % 3 == 0 ? 1 : 0) + 1;
    return uint64_t(iterations) * perRun;
}

// ---- the two runs ----

void BM_Codec(benchmark::State& state) {
    const QByteArray& message = TheMessage();
    uint64_t count = 0;
    bool failed = false;
    TICDAgent agent(
        nullptr, false, false,
        [&](TICDAgent* a, int32_t event) {
            if (event == 17 && a->EventType() == ICDCTE_CONTACTDETAILS)
                count += uint64_t(static_cast<TICDContactDetails*>(a->EventObject())->ContactType) + 1;
        },
        [](QObject*, const QString&) {}, [&](QObject*, const QString&) { failed = true; });
    for (auto _ : state) {
        agent.ClientReceiveEvent(nullptr, message.constData(), uint32_t(message.size()));
        benchmark::DoNotOptimize(count);
    }
    if (failed || count != Expected(state.iterations())) state.SkipWithError("codec decoded wrongly");
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeaders);
}

void BM_HandWritten(benchmark::State& state) {
    const QByteArray& message = TheMessage();
    TICDContactDetails contact;
    uint64_t count = 0;
    for (auto _ : state) {
        HandDecode(reinterpret_cast<const uint8_t*>(message.constData()), size_t(message.size()), contact,
                   count);
        benchmark::DoNotOptimize(count);
    }
    if (count != Expected(state.iterations())) state.SkipWithError("decoded wrongly");
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeaders);
}

BENCHMARK(BM_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                Seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3; // milliseconds per message
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Seconds;
};

} // namespace

int main(int argc, char** argv) {
    // The agent is a Qt object with timers.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto codec = reporter.Seconds.find("BM_Codec");
    const auto hand = reporter.Seconds.find("BM_HandWritten");
    if (codec != reporter.Seconds.end() && hand != reporter.Seconds.end() && codec->second > 0 &&
        hand->second > 0) {
        const double codecRate = kHeaders / codec->second;
        const double handRate = kHeaders / hand->second;
        printf("Contact headers per second: codec %.0f, hand-written %.0f\n", codecRate, handRate);
        // 1.0 is parity with the hand-written decoder; the goal is at least 0.7.
        printf("Ratio codec/hand-written: %.3f\n", codecRate / handRate);
    }
    benchmark::Shutdown();
    return 0;
}
