#pragma once
// The guard against the main window's activation while layouts are rebuilt or a docked panel is shown:
// while it is on, a disabled main window is not made active over another active window of the console.
// An application-wide event filter stands in for the system's activation hook: the main window that was
// activated all the same hands the activation back to the window that had it.

#include <QString>

#include <functional>

class QWidget;

class TWindowActivationHelper {
public:
    // The window the guard keeps from being activated (nullptr: none); set by the main window.
    static void SetMainWindow(QWidget* window);
    // Switches the guard; a second call with the same value changes nothing.
    static void SetEnabled(bool value);
    static bool Enabled();
    // Where the guard's debug lines go (the main window's activation debug handler); unset: nowhere.
    static void SetDebugLog(std::function<void(const QString& text)> log);
    // Whether an activation is refused: of the main window, while it is disabled, over an active window.
    static bool Refuses(bool targetIsMainWindow, bool someWindowActive, bool mainWindowEnabled) {
        return targetIsMainWindow && someWindowActive && !mainWindowEnabled;
    }
};
