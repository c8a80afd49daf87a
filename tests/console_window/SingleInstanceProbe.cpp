// Holds the console's single-instance socket as the console does, for the hand-over tests: run as
// "single_instance_probe KEY [PARAMETER]". The first process listens, prints "listening", then one line
// per hand-over ("received:TEXT", or "activated" when the other process had no parameter) and ends when
// its standard input closes. A later process hands its parameter over and exits 0, or 3 when that failed.

#include "console_window/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) return 2;
    TSingleInstance instance(arguments.at(1));
    if (instance.OtherInstanceRunning()) return instance.HandOver(arguments.value(2)) ? 0 : 3;
    if (!instance.Listen()) return 4;
    instance.OnHandOver = [](const QString& text) {
        if (text.isEmpty())
            std::printf("activated\n");
        else
            std::printf("received:%s\n", qPrintable(text));
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
