// Trace log throughput against the floor set by the file system: the same lines written through
// WriteLine and through a bare loop of write-and-flush of the same bytes, in the same folder.

#include "core/RollingLog2U.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

QString folder;
const QString kText = QStringLiteral(
    "\"TCallHandler.ProcessCallEvent\",\"Call id: 4711\",\"State: Connected\",\"Number: +44 20 7946 0018\"");

// One line as WriteLine puts it in the file: stamp, thread field, text, CR LF.
QByteArray SampleLine() {
    return QDateTime::currentDateTime().toString("dd/MM/yy hh:mm:ss.zzz").toUtf8() +
           "->\"T:" + QByteArray::number(platform::CurrentThreadId()) + "\"," + kText.toUtf8() + "\r\n";
}

void BM_TraceLogWriteLine(benchmark::State& state) {
    TRuntimeTraceLogging log("Qel", "Console", folder + "/control", "/Quorvel/Tesmara/");
    log.SetLogFolder(folder);
    log.SetMaxLines(30000); // the console's default: roll-overs are part of the cost
    log.SetMaxRate(0);
    if (!log.StartLogging()) {
        state.SkipWithError("the trace log did not start");
        return;
    }
    for (auto _ : state)
        log.WriteLine(kText);
    state.SetItemsProcessed(state.iterations());
    log.StopLogging(false);
}
BENCHMARK(BM_TraceLogWriteLine);

void BM_BareWriteAndFlush(benchmark::State& state) {
    const QByteArray line = SampleLine();
    std::FILE* file = std::fopen(QFile::encodeName(folder + "/bare.log").constData(), "wb");
    if (!file) {
        state.SkipWithError("cannot create the file");
        return;
    }
    for (auto _ : state) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), file);
        std::fflush(file);
    }
    state.SetItemsProcessed(state.iterations());
    std::fclose(file);
}
BENCHMARK(BM_BareWriteAndFlush);

// Keeps the lines per second of each benchmark for the summary.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                Rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    folder = dir.path();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double log = reporter.Rates["BM_TraceLogWriteLine"];
    const double bare = reporter.Rates["BM_BareWriteAndFlush"];
    std::printf("\nWriteLine:             %12.0f lines/s\n", log);
    std::printf("bare write-and-flush:  %12.0f lines/s\n", bare);
    if (bare > 0) std::printf("ratio:                 %12.2f (target at least 0.70)\n", log / bare);
    return 0;
}
