/*
 * Switches a widget's updates off and on again around a change, with a trace line for each step.
 * The stop function returns true only to the caller that really switched updates off, and
 * TScreenOutputPause keeps that answer to decide whether its destructor restarts them. Nested
 * pauses on one control therefore repaint it once, when the outermost ends.
 */
#include "console_window/ScreenOutput.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <QWidget>

namespace {

void ScreenOutputTrace(const char* routine, const QWidget& control) {
    if (GP_TraceLineWanted())
        GP_WriteTraceLog(
            QStringLiteral("\"%1\",\"Window:%2\"").arg(QLatin1String(routine), control.objectName()));
}

} // namespace

bool GP_StopScreenOutput(QWidget* control) {
    bool stopped = false;
    GP_CatchLogContinue("GP_StopScreenOutput", [&] {
        if (!control || !control->isVisible()) return;
        ScreenOutputTrace("GP_StopScreenOutput", *control);
        // Already stopped by a caller further out: that caller restarts it.
        if (!control->updatesEnabled()) return;
        control->setUpdatesEnabled(false);
        stopped = true;
    });
    return stopped;
}

bool GP_StartScreenOutput(QWidget* control) {
    bool started = false;
    GP_CatchLogContinue("GP_StartScreenOutput", [&] {
        if (!control) return;
        ScreenOutputTrace("GP_StartScreenOutput", *control);
        control->setUpdatesEnabled(true);
        // The frame and every child, background first.
        control->update();
        // The search is recursive, so widgets nested at any depth are repainted too.
        for (QWidget* child : control->findChildren<QWidget*>())
            child->update();
        started = true;
    });
    return started;
}

// Only the pointer is kept: the control has to outlive a pause that stopped it.
TScreenOutputPause::TScreenOutputPause(QWidget* control)
    : FControl(control), FStopped(GP_StopScreenOutput(control)) {}

TScreenOutputPause::~TScreenOutputPause() {
    if (FStopped) GP_StartScreenOutput(FControl);
}
