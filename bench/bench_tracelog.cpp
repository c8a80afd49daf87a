// Trace log throughput against the floor set by the file system: the same lines written through
// WriteLine and through a bare loop of write-and-flush of the same bytes, in the same folder, the two taking
// turns. Prints lines per second of each (median round) and their ratio; the goal is at least 0.7.

#include "core/RollingLog2U.h"
#include "platform/Environment.h"

#include "Turns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// A round is as many lines as the console's default log file holds, so that each round of the trace log
// includes one roll-over.
constexpr int kLinesPerRound = 30000;
constexpr int kRounds = 60;

const QString kText = QStringLiteral(
    "\"TCallHandler.ProcessCallEvent\",\"Call id: 4711\",\"State: Connected\",\"Number: +44 20 7946 0018\"");

// One line as WriteLine puts it in the file: stamp, thread field, text, CR LF.
QByteArray SampleLine() {
    return QDateTime::currentDateTime().toString("dd/MM/yy hh:mm:ss.zzz").toUtf8() +
           "->\"T:" + QByteArray::number(platform::CurrentThreadId()) + "\"," + kText.toUtf8() + "\r\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString folder = dir.path();

    TRuntimeTraceLogging log("Qel", "Console", folder + "/control", "/Quorvel/Tesmara/");
    log.SetLogFolder(folder);
    log.SetMaxLines(kLinesPerRound); // the console's default: roll-overs are part of the cost
    log.SetMaxRate(0);
    if (!log.StartLogging()) {
        std::fprintf(stderr, "the trace log did not start\n");
        return 1;
    }
    const QByteArray line = SampleLine();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(folder + "/bare.log").constData(), "wb"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "cannot create the file\n");
        return 1;
    }

    const bench::TComparison best = bench::Compare(
        kRounds, bench::plScheduler,
        [&] {
            return kLinesPerRound / bench::Seconds([&] {
                       for (int i = 0; i < kLinesPerRound; ++i)
                           log.WriteLine(kText);
                   });
        },
        [&] {
            return kLinesPerRound / bench::Seconds([&] {
                       for (int i = 0; i < kLinesPerRound; ++i) {
                           std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), file.get());
                           std::fflush(file.get());
                       }
                   });
        });
    log.StopLogging(false);

    std::printf("WriteLine:             %12.0f lines/s\n", best.Measured);
    std::printf("bare write-and-flush:  %12.0f lines/s\n", best.Baseline);
    bench::PrintRatio("WriteLine/bare", best.Ratio(), 0.7);
    return 0;
}
