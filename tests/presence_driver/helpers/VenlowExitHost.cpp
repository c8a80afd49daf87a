// A host that keeps libVenlow.so loaded for the rest of its life, as a program does: it loads the library
// named by argv[1], registers a log procedure, asks for a contact's status and texts, selects the client
// API, prints "done" and returns from main without unloading. Exit code 0 unless a step failed; a library
// that breaks the process at exit shows as a signal, a sanitizer report or a hang.

#include "presence_driver/VenlowDef.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstdio>

namespace {

int GLogLines = 0;

void CountLog(const char16_t*) {
    ++GLogLines;
}

template <class F> F Bind(QLibrary& library, const char* name) {
    return reinterpret_cast<F>(library.resolve(name));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QLibrary library(QString::fromLocal8Bit(argv[1]));
    if (!library.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 3;
    }
    const auto registerLog = Bind<decltype(&::RegisterLCSLogFunction)>(library, "RegisterLCSLogFunction");
    const auto getStatus = Bind<decltype(&::GetStatus)>(library, "GetStatus");
    const auto getStatusAndNotes = Bind<decltype(&::GetStatusAndNotes)>(library, "GetStatusAndNotes");
    const auto getVersion = Bind<decltype(&::GetLCSDllVersion)>(library, "GetLCSDllVersion");
    const auto getWindHandle = Bind<decltype(&::GetWindHandle)>(library, "GetWindHandle");
    if (!registerLog || !getStatus || !getStatusAndNotes || !getVersion || !getWindHandle) return 4;

    registerLog(&CountLog);
    int32_t values[4] = {0, 0, -1, -1};
    getWindHandle(&values[0], &values[1], &values[2], &values[3]);
    getStatus(u"ann@example.com");
    getStatusAndNotes(u"bob@example.com");
    getVersion(1);
    std::printf("done\n");
    std::fflush(stdout);
    // The library stays loaded: what follows is the process's exit.
    return GLogLines > 0 ? 0 : 5;
}
