// ctsimctl [--socket PATH] COMMAND [ARGUMENTS...]: sends one command to a running ctsim and prints its
// answer line. Without --socket it talks to the one ctsim the user runs, and refuses (naming their
// sockets) when there are several. Exit code 0 for an "ok" answer, 1 for an "error" answer, 2 when no
// ctsim could be asked.
//
//   ctsimctl call Sales 01632960850 "Ada Lovelace"
//   ctsimctl hangup 1001
//   ctsimctl presence alice.anderson@example.com busy
//   ctsimctl lamp 2101 ringing
//   ctsimctl calls

#include "tools/ctsim/CtSimControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>

#include <cstdio>

namespace {

constexpr int kWaitMs = 10000;

int Usage() {
    std::fprintf(stderr,
                 "usage: ctsimctl [--socket PATH] COMMAND [ARGUMENTS...]\n"
                 "commands: call <queue> <number> [name] | ring <dn> <number> [name] |\n"
                 "          hangup <call> | pagereply <call> <reply> <dn> | data <call> <label> <value> |\n"
                 "          code <call> <fac|cmc> | dataitem | answer <dn> | done <dn> |\n"
                 "          presence <address> <state> |\n"
                 "          service <name> <status> | lamp <dn> <idle|ringing|busy|held> |\n"
                 "          device <dn> <state> | device <dn> forward <number> |\n"
                 "          refuse <record kind>... | refuse none | late <record kind>... | late none |\n"
                 "          calls\n");
    return 2;
}

// The sockets of the ctsims the user runs now (a socket whose ctsim has gone does not answer).
QStringList RunningSockets(QString& error) {
    QString folder;
    if (!ctsim::CtSimControlFolder(folder, error)) return {};
    QStringList running;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("ctsim-*.sock")}, QDir::System)) {
        QLocalSocket probe;
        probe.connectToServer(folder + QLatin1Char('/') + name);
        if (probe.waitForConnected(1000)) running << folder + QLatin1Char('/') + name;
    }
    return running;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    QString socketPath;
    if (!words.isEmpty() && words.first() == QLatin1String("--socket")) {
        if (words.size() < 2) return Usage();
        socketPath = words.at(1);
        words = words.mid(2);
    }
    if (words.isEmpty() || words.first().startsWith(QLatin1String("-"))) return Usage();
    const QString line = ctsim::CtSimJoinCommand(words);
    if (line.toUtf8().size() > ctsim::kCtSimMaxCommand) {
        std::fprintf(stderr, "ctsimctl: the command is longer than %d bytes\n", ctsim::kCtSimMaxCommand);
        return 2;
    }
    QStringList check;
    QString error;
    if (!ctsim::CtSimSplitCommand(line, check, error)) {
        std::fprintf(stderr, "ctsimctl: %s\n", qPrintable(error));
        return 2;
    }
    if (socketPath.isEmpty()) {
        const QStringList running = RunningSockets(error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "ctsimctl: %s\n", qPrintable(error));
            return 2;
        }
        if (running.isEmpty()) {
            std::fprintf(stderr, "ctsimctl: no ctsim of yours is running\n");
            return 2;
        }
        if (running.size() > 1) {
            std::fprintf(stderr, "ctsimctl: several ctsims run; name one with --socket:\n  %s\n",
                         qPrintable(running.join(QLatin1String("\n  "))));
            return 2;
        }
        socketPath = running.first();
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kWaitMs)) {
        std::fprintf(stderr, "ctsimctl: cannot reach %s: %s\n", qPrintable(socketPath),
                     qPrintable(socket.errorString()));
        return 2;
    }
    socket.write(line.toUtf8() + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMs)) {
            std::fprintf(stderr, "ctsimctl: no answer from %s\n", qPrintable(socketPath));
            return 2;
        }
    }
    const QByteArray answer = socket.readLine(64 * 1024).trimmed();
    std::fprintf(stdout, "%s\n", answer.constData());
    return answer.startsWith("ok") ? 0 : 1;
}
