#pragma once
// The window's help and about box and the application's setting-change event. The log handlers are the
// session's (SessionLogHandlers.h), the same for both front ends.
//
// The help file is a compiled HTML help file beside the program; the desktop has no viewer that takes its
// commands, so the help requests are turned into the viewer's commands (kept for the log and for a
// viewer that takes them) and the file is handed to the desktop to open.

#include "console_session/SessionLogHandlers.h"
#include "core/HelpOpener.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TConsoleWindow;
class QEvent;

// The help commands the application asks for, and the HTML help commands they become.
enum THelpCommand : uint32_t {
    HELP_CONTEXT = 1,
    HELP_QUIT = 2,
    HELP_CONTENTS = 3,
    HELP_CONTEXTPOPUP = 8,
    HELP_FINDER = 11,
    HELP_KEY = 257,
    HELP_PARTIALKEY = 261,
};
enum THtmlHelpCommand : uint32_t {
    HH_DISPLAY_TOPIC = 0,
    HH_DISPLAY_TOC = 1,
    HH_DISPLAY_SEARCH = 3,
    HH_HELP_CONTEXT = 15,
    HH_CLOSE_ALL = 18,
};

struct THtmlHelpRequest {
    THtmlHelpCommand Command = HH_DISPLAY_TOPIC;
    uintptr_t Data = 0;
    // HH_DISPLAY_SEARCH sends a full-text search record instead of Data.
    bool SearchRecord = false;
};

// The HTML help request for a help command and its data.
THtmlHelpRequest GP_HtmlHelpRequest(uint32_t command, uintptr_t data);

// What shows the help file; the desktop's opener unless a test gives its own. Throws when it cannot.
using THtmlHelpViewer = std::function<void(const QString& helpFile, const THtmlHelpRequest& request)>;

class TWindowHelp : public QObject, public IHelpOpener {
public:
    // Registered as the dialogs' help opener for its lifetime.
    explicit TWindowHelp(TConsoleWindow& window);
    ~TWindowHelp() override;

    // IHelpOpener: a dialog's Help button.
    void OpenHelpContext(int32_t context) override;

    // "CONSOLE-OPERATOR.chm" in the "HELP" folder under the program's folder.
    static QString HelpFileName();
    // Runs the help command (the application's help event); always handled. A viewer that fails shows
    // "Help is not currently available.".
    bool ApplicationHelp(uint32_t command, uintptr_t data);
    void SetViewer(THtmlHelpViewer viewer) { FViewer = std::move(viewer); }

    // The help context of the part of the window that has the focus (F1): its own, else the nearest of
    // the parts it sits in, else the main window's.
    int32_t FocusedHelpContext() const;
    // F1: the focused part's help context opened.
    void ContextHelp();

    void HelpContentsActionExecute();
    void HelpKeywordSearchActionExecute();
    void HelpAboutActionExecute();

protected:
    // The desktop's locale or layout settings changed: the reading order is worked out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The help contexts of the main controls, set once at start-up.
    void SetHelpJumps();
    void ShowHelpNotAvailable();
    void SettingChange(const QString& routine);

    TConsoleWindow& FWindow;
    THtmlHelpViewer FViewer;
};
