// ctsim --scenario FILE [--port P]: the simulated CT server as a program. It prints "listening <name>
// <port>" per listener, then a line per record, until it is stopped.

#include "tools/ctsim/CtSimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
    parser.addOption(scenarioOption);
    parser.addOption(portOption);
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
    return app.exec();
}
