#pragma once
// Stopping and restarting the drawing of a part of the window around a change of several steps, so that
// it repaints once, with the change complete. Callers pair the two and restart only what they stopped.

class QWidget;

// Stops the drawing of a shown control; true when it was stopped (false for none or a hidden one).
bool GP_StopScreenOutput(QWidget* control);
// Lets the control draw again and repaints it whole, children included; false for none.
bool GP_StartScreenOutput(QWidget* control);

// Stops a control's drawing for the life of the scope, and restarts it at the end when it was stopped
// here (also when the scope is left by an exception).
class TScreenOutputPause {
public:
    explicit TScreenOutputPause(QWidget* control);
    ~TScreenOutputPause();
    TScreenOutputPause(const TScreenOutputPause&) = delete;
    TScreenOutputPause& operator=(const TScreenOutputPause&) = delete;

private:
    QWidget* FControl;
    bool FStopped;
};
