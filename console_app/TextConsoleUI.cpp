/*
 * Stands in for the windows of the console by writing what they would show as lines of text and
 * answering dialogs itself. Status texts, progress, toasts and messages end up in Print, which
 * holds FOutLock so that lines from different threads do not mix. A progress line on a terminal is
 * the exception: it stays open without a line break, and FProgressLineOpen tells the next writer
 * to end it first. Main window messages are queued to the thread that built the object, so that
 * thread must run an event loop. Error and login counts are kept for the run to poll.
 */
#include "console_app/TextConsoleUI.h"

#include <QObject>
#include <QRegularExpression>

#include <iterator>

#include <unistd.h>

namespace {

// The names stand in the order of the enum's values, so a new toast type needs its name at the
// same position. A value past the table gives "unknown" instead of reading beyond it.
const char* ToastName(TToastType type) {
    static const char* const names[] = {"server none",
                                        "database none",
                                        "directory group none",
                                        "publisher online",
                                        "lost connection",
                                        "lost CTI server",
                                        "cannot handle calls",
                                        "will connect publisher",
                                        "connected subscriber",
                                        "failed logins",
                                        "subscriber database",
                                        "directory group shared",
                                        "directory group unshared",
                                        "directory group deleted"};
    return size_t(type) < std::size(names) ? names[type] : "unknown";
}

const char* DialogTypeName(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "warning";
    case mtError:
        return "error";
    case mtInformation:
        return "information";
    case mtConfirmation:
        return "question";
    case mtCustom:
        break;
    }
    return "message";
}

// A message's line breaks (CR, LF or both, one or more) as one space each.
QString OneLine(const QString& text) {
    // Built once and reused. "a\r\n\r\nb" becomes "a b", because the whole run of breaks is one
    // match.
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

// The dialog buttons as a set: bit 0 Yes, 1 No, 2 OK, 3 Cancel.
constexpr uint16_t kYesButton = 0x1;
constexpr uint16_t kOKButton = 0x4;
constexpr uint16_t kCancelButton = 0x8;

} // namespace

TTextLoginWindow::TTextLoginWindow(std::FILE* out, QString loginName, QString extension)
    : FOut(out), FLoginName(std::move(loginName)), FExtension(std::move(extension)) {}

// Called when an attempt fails and the operator could try again. Nobody can retype anything here,
// so GP_RunConsoleCore gives up the login once the count of failed attempts is above 0.
void TTextLoginWindow::EnableFormControls() {
    ++FFailed;
    std::fprintf(FOut, "login: the attempt failed\n");
    std::fflush(FOut);
}

// GP_RunConsoleCore takes the login as done only when this window is closed and the agent is
// logged in as well.
void TTextLoginWindow::CloseWithOK() {
    FClosed = true;
    std::fprintf(FOut, "login: accepted\n");
    std::fflush(FOut);
}

TTextConsoleUI::TTextConsoleUI(std::FILE* out)
    : FOut(out), FTerminal(isatty(fileno(out)) == 1), FMainThread(std::make_unique<QObject>()) {
    // Registered last, when the members that calls from other threads may use already exist.
    GP_SetConsoleUI(this);
}

TTextConsoleUI::~TTextConsoleUI() {
    // Unregisters only itself; if another UI has been registered since, that one stays in place.
    if (GP_FindService<ICallsUI>() == this) GP_SetConsoleUI(nullptr);
    // What the program prints next starts on a line of its own.
    std::lock_guard guard(FOutLock);
    EndProgressLine();
}

// The caller must hold FOutLock, since this reads and changes FProgressLineOpen without taking it.
void TTextConsoleUI::EndProgressLine() const {
    if (!FProgressLineOpen) return;
    std::fputc('\n', FOut);
    FProgressLineOpen = false;
}

void TTextConsoleUI::Print(const QString& line) const {
    std::lock_guard guard(FOutLock);
    EndProgressLine();
    std::fprintf(FOut, "%s\n", qPrintable(line));
    // Flushed at each line, so a reader of a pipe or file sees the line at once and not when the
    // buffer fills.
    std::fflush(FOut);
}

// Returns before the message is handled. The queued call belongs to FMainThread, so Qt drops it if
// that object is destroyed first.
void TTextConsoleUI::PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) {
    QMetaObject::invokeMethod(
        FMainThread.get(),
        [this, msg, wParam, lParam] {
            // FMainWindow is looked up on delivery, not when posting: a message that arrives after
            // SetMainWindow(nullptr) is printed and does not reach a window that has gone.
            if (FMainWindow && FMainWindow->MainWindowMessage(msg, wParam, lParam)) return;
            // Nothing here acts on it; saying so keeps a stalled run explicable.
            Print(QStringLiteral("main window message %1 (%2, %3) not handled in text form")
                      .arg(static_cast<uint32_t>(msg))
                      .arg(wParam)
                      .arg(lParam));
        },
        Qt::QueuedConnection);
}

void TTextConsoleUI::SetStatusPanelText(TStatusPanel panel, const QString& text) {
    // Setting the same text again prints nothing, which keeps repeated status updates out of the
    // output.
    if (panel < 0 || panel >= int32_t(std::size(FPanels)) || FPanels[panel] == text) return;
    FPanels[panel] = text;
    // An empty text is stored without a line, so the same status coming back after a clear is
    // printed again.
    if (!text.isEmpty()) Print(QStringLiteral("status %1: %2").arg(static_cast<int32_t>(panel)).arg(text));
}

QString TTextConsoleUI::StatusPanelText(TStatusPanel panel) const {
    return panel >= 0 && panel < int32_t(std::size(FPanels)) ? FPanels[panel] : QString();
}

void TTextConsoleUI::SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) {
    FProgress.Min = min;
    FProgress.Max = max;
    FProgress.Position = position;
    FProgress.Step = step;
    PrintProgress();
}

void TTextConsoleUI::SetProgressBarVisible(bool visible) {
    // Shown, the bar's values follow at once; hidden, the status texts say why.
    FProgress.Visible = visible;
}

void TTextConsoleUI::StepProgressBar() {
    // A bar stops at its end.
    FProgress.Position = std::min(FProgress.Position + FProgress.Step, FProgress.Max);
    PrintProgress();
}

// Prints the position counted from Min: with Min 10, Max 60 and Position 35 the line reads
// "progress: 25 of 50". FShownDone and FShownTotal hold the values last printed and decide whether
// a new line is worth showing.
void TTextConsoleUI::PrintProgress() {
    if (!FProgress.Visible) return;
    // Widened before subtracting, so a wide range cannot overflow 32 bits.
    const int64_t done = int64_t(FProgress.Position) - FProgress.Min;
    const int64_t total = int64_t(FProgress.Max) - FProgress.Min;
    // Steps past the end change nothing to show.
    if (done == FShownDone && total == FShownTotal) return;
    // Built only for a line that is printed: a directory's bar takes a step per contact.
    const auto text = [done, total] { return QStringLiteral("progress: %1 of %2").arg(done).arg(total); };
    if (FTerminal) {
        // A person watches one line that is rewritten at each step (carriage return, then erase to the
        // end of the line); the next printed line starts below it.
        FShownDone = done;
        FShownTotal = total;
        // Written here and not through Print, which would end the open line and put every step on
        // a new one.
        std::lock_guard guard(FOutLock);
        std::fprintf(FOut, "\r%s\x1b[K", qPrintable(text()));
        std::fflush(FOut);
        FProgressLineOpen = true;
        return;
    }
    // Into a file or a pipe, a long bar (a step per contact of the directory) is shown at its start, its
    // end and each whole percent between, not in a line per step.
    const auto percent = [](int64_t part, int64_t whole) { return whole > 0 ? part * 100 / whole : part; };
    // With a total of 1000 and 10 last shown, 19 is still 1 percent and is skipped, while 20 is 2
    // percent and is printed. The start, the end and a changed total fail this test and so are
    // printed.
    if (total == FShownTotal && done > 0 && done < total && FShownDone >= 0 &&
        percent(done, total) == percent(FShownDone, total))
        return;
    FShownDone = done;
    FShownTotal = total;
    Print(text());
}

void TTextConsoleUI::ShowToastMessage(TToastType type, const QString& text) {
    // The range test depends on the enum's order: a type inserted between these two would count as
    // a server toast. This line must come before the return below, so that ttServerNone also
    // resets FServerToast.
    if (type == ttServerNone || (type >= ttPublisherOnline && type <= ttFailedLogins)) FServerToast = type;
    if (type == ttServerNone || type == ttDBNone || type == ttPDGNone) return; // a toast cleared
    Print(text.isEmpty() ? QStringLiteral("toast: %1").arg(QLatin1String(ToastName(type)))
                         : QStringLiteral("toast: %1: %2").arg(QLatin1String(ToastName(type)), text));
}

void TTextConsoleUI::AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind,
                                const QString& text2) {
    (void)option;
    Print(QStringLiteral("message %1: %2%3")
              .arg(static_cast<int32_t>(kind))
              .arg(OneLine(text))
              .arg(text2.isEmpty() ? QString() : QStringLiteral(" (") + text2 + QLatin1Char(')')));
}

// Answers at once, without waiting for anyone: OK if offered, else Yes, else Cancel, and OK when
// none of these is in the set. Buttons 0x3 (Yes and No) give 6, 0xC (OK and Cancel) gives 1, and
// 0x8 alone gives 2.
int32_t TTextConsoleUI::MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) {
    // GP_RunConsoleCore polls the error count while logging in and reports the last error as the
    // reason for failing.
    if (type == mtError) {
        ++FErrors;
        FLastError = OneLine(text);
    }
    int32_t answer = 1;
    QString name = QStringLiteral("OK");
    if (!(buttons & kOKButton) && (buttons & kYesButton)) {
        answer = 6;
        name = QStringLiteral("Yes");
    } else if (!(buttons & kOKButton) && (buttons & kCancelButton)) {
        answer = 2;
        name = QStringLiteral("Cancel");
    }
    Print(
        QStringLiteral("%1: %2 -> %3").arg(QLatin1String(DialogTypeName(type))).arg(OneLine(text)).arg(name));
    return answer;
}

// An action that was never set counts as visible and enabled, but not as checked.
bool TTextConsoleUI::ActionVisible(TConsoleAction action) const {
    const auto it = FActions.find(action);
    return it == FActions.end() || it->second.Visible;
}

bool TTextConsoleUI::ActionEnabled(TConsoleAction action) const {
    const auto it = FActions.find(action);
    return it == FActions.end() || it->second.Enabled;
}

bool TTextConsoleUI::ActionChecked(TConsoleAction action) const {
    const auto it = FActions.find(action);
    return it != FActions.end() && it->second.Checked;
}

bool TTextConsoleUI::ComponentVisible(TConsoleComponent component) const {
    const auto it = FComponents.find(component);
    return it == FComponents.end() || it->second.Visible;
}

void TTextConsoleUI::SetTabs(const QStringList& captions, int32_t activeIndex) {
    if (captions.isEmpty()) return;
    // An active index outside the captions, such as -1, is shown as "none".
    Print(QStringLiteral("lines: %1 (active: %2)")
              .arg(captions.join(QLatin1String(", ")))
              .arg(activeIndex >= 0 && activeIndex < captions.size() ? captions[activeIndex]
                                                                     : QStringLiteral("none")));
}

// A panel whose buttons were never set reports dpbClose.
TDockPanelButtons TTextConsoleUI::DockPanelButtons(TDockPanel panel) const {
    const auto it = FDockButtons.find(panel);
    return it == FDockButtons.end() ? dpbClose : it->second;
}
