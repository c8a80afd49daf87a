// ctsim --scenario FILE [--port P] [--control PATH]: the simulated CT server as a program. It prints
// "listening <name> <port>" per listener and "control <path>" for its control socket (ctsimctl), then a
// line per record, until it is stopped (SIGINT or SIGTERM end it cleanly, removing the socket).

#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte; the event loop reads it and quits.
int G_SignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(G_SignalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ctsim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated CT server"));
    parser.addHelpOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Scenario file (JSON)."), QStringLiteral("FILE"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port of the first listener, the next ones after it; 0 takes free ports."),
        QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral(
            "Path of the control socket (default: ctsim-<pid>.sock in the user's control folder)."),
        QStringLiteral("PATH"));
    parser.addOption(scenarioOption);
    parser.addOption(portOption);
    parser.addOption(controlOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!parser.isSet(scenarioOption) || !portOk || port > 65535) {
        std::fprintf(stderr, "usage: ctsim --scenario FILE [--port P]\n");
        return 2;
    }
    ctsim::TCtSimScenario scenario;
    QString error;
    if (!ctsim::TCtSimScenario::Load(parser.value(scenarioOption), scenario, error)) {
        std::fprintf(stderr, "ctsim: %s\n", qPrintable(error));
        return 1;
    }
    ctsim::TCtSimServer server(std::move(scenario));
    server.OnLog = [](const QString& line) {
        std::fprintf(stdout, "%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    if (!server.Start(error, uint16_t(port))) {
        std::fprintf(stderr, "ctsim: %s\n", qPrintable(error));
        return 1;
    }
    ctsim::TCtSimControl control(server);
    if (!control.Start(error, parser.value(controlOption))) {
        std::fprintf(stderr, "ctsim: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stdout, "control %s\n", qPrintable(control.Path()));
    std::fflush(stdout);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, G_SignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(G_SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
    }
    return app.exec();
}
