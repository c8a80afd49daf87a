#pragma once
// The "Classic Style" view choice: swaps the drawing style of every owner-drawn list while the program
// runs and measures the lists again for it. Main thread.

#include <QObject>

class TConsoleWindow;

class TWindowClassicStyle final : public QObject {
public:
    // Binds the handler to the window's action; lives as long as the window.
    explicit TWindowClassicStyle(TConsoleWindow& window);

    // Applies the action's checked state while an operator is logged in; fromAction when the operator
    // chose it (the preference is written on every run either way).
    void Execute(bool fromAction);

private:
    void Remeasure();

    TConsoleWindow& FWindow;
};
