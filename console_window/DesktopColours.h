#pragma once
// The window's answer to a change of the desktop's colours or theme: when the branded background changes
// with it (high contrast switched on or off, or its colours changed), the window's lists, edits and the
// directory tabs take the new background in place of the old one, and so do the open secondary windows
// (the about box, the hold notes).

#include <QObject>

class TConsoleWindow;

class TDesktopColours final : public QObject {
public:
    // Follows the desktop for the window, whose child it becomes.
    explicit TDesktopColours(TConsoleWindow& window);
    ~TDesktopColours() override;

    // What a change of the system colours does; true when the branded background changed.
    bool SystemColoursChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TConsoleWindow& FWindow;
};
