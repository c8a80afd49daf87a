#pragma once
// The main window's status bar: four panels of a quarter of the window's width each (0 the connection and
// login state, 1 the operator state, 2 the directory database, 3 free text with the progress bar), and
// the one place that writes their texts. A text that holds the logged-in operator's name is shown but
// never written to the trace log; in the accessibility role the free-text panel is also put on the
// clipboard while the console is the active application, so that a screen reader picks it up.

#include "session/ui/ConsoleNames.h"

#include <QStatusBar>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;

// What the status bar asks of the session while it writes a text.
class IStatusBarContext {
public:
    virtual ~IStatusBarContext() = default;
    // The operator works in the accessibility role.
    virtual bool AccessibilityRole() const = 0;
    // The console is the active application.
    virtual bool ApplicationActive() const = 0;
    // The login name of the agent, empty when there is no agent.
    virtual QString AgentLoginName() const = 0;
};

class TConsoleStatusBar : public QStatusBar {
public:
    TConsoleStatusBar(IStatusBarContext& context, QWidget* parent = nullptr);

    // Shows text in the panel, and writes it to the clipboard and the trace log as described above.
    void UpdateText(TStatusPanel panel, const QString& text);
    QString Text(TStatusPanel panel) const;
    QLabel* Panel(TStatusPanel panel) const { return FPanels.at(size_t(panel)); }
    QProgressBar* ProgressBar() const { return FProgress; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    IStatusBarContext& FContext;
    std::array<QLabel*, 4> FPanels{};
    QProgressBar* FProgress = nullptr;
};
