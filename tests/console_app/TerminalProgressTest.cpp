// The download's progress on a terminal: one line rewritten in place, ended before the next printed line
// and when the console's text form goes away.

#include "console_app/TextConsoleUI.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <pty.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal in raw mode: the console writes to its terminal side as to a person's terminal, the
// test reads what it wrote, byte for byte, from the other side.
class RawTerminal {
public:
    RawTerminal() {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&FReader, &FTerminalFd, nullptr, &raw, nullptr) != 0) return;
        FTerminal = fdopen(FTerminalFd, "w");
    }
    ~RawTerminal() {
        if (FTerminal) std::fclose(FTerminal);
        if (FReader >= 0) close(FReader);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    std::FILE* Terminal() const { return FTerminal; }
    // Everything written so far; the writes are flushed, so it is all in the terminal's buffer.
    QByteArray Written() const {
        QByteArray text;
        char buffer[512];
        while (true) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(FReader, &ready);
            timeval none{};
            if (select(FReader + 1, &ready, nullptr, nullptr, &none) <= 0) break;
            const ssize_t n = read(FReader, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, n);
        }
        return text;
    }

private:
    int FReader = -1;
    int FTerminalFd = -1;
    std::FILE* FTerminal = nullptr;
};

TEST(TerminalProgress, RewritesOneLineInPlaceAndEndsItBeforeTheNextLine) {
    RawTerminal terminal;
    ASSERT_NE(terminal.Terminal(), nullptr);
    {
        TTextConsoleUI ui(terminal.Terminal());
        ui.SetStatusPanelText(2, "Downloading Data");
        ui.SetProgressBarVisible(true);
        ui.SetProgressBar(0, 3, 0, 1);
        ui.StepProgressBar();
        ui.StepProgressBar();
        ui.StepProgressBar();
        ui.StepProgressBar(); // past the end: nothing new to show
        ui.Print("logon download complete");
        ui.SetProgressBar(0, 2, 1, 1);
    }
    // Every step is shown (a terminal line costs nothing), each over the last; the printed line and the
    // end of the text form each close the open progress line first.
    EXPECT_EQ(terminal.Written(), QByteArray("status 2: Downloading Data\n"
                                             "\rprogress: 0 of 3\x1b[K"
                                             "\rprogress: 1 of 3\x1b[K"
                                             "\rprogress: 2 of 3\x1b[K"
                                             "\rprogress: 3 of 3\x1b[K"
                                             "\nlogon download complete\n"
                                             "\rprogress: 1 of 2\x1b[K\n"));
}

} // namespace
