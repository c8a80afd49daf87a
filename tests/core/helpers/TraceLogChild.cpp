// Starts a trace log with the control file in argv[1] and the log files in argv[2], prints "started" or
// "failed", and with argv[3] == "hold" keeps it open until a line arrives on standard input.
// Exit code 0 when the log started, 1 when it did not.

#include "core/RollingLog2U.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    TRuntimeTraceLogging log("Qel", "Console", QString::fromLocal8Bit(argv[1]), "/Quorvel/Tesmara/");
    log.SetLogFolder(QString::fromLocal8Bit(argv[2]));
    const bool started = log.StartLogging();
    std::printf("%s\n", started ? "started" : "failed");
    std::fflush(stdout);
    if (started && argc > 3 && std::string(argv[3]) == "hold") {
        std::string line;
        std::getline(std::cin, line);
    }
    log.StopLogging(false);
    return started ? 0 : 1;
}
