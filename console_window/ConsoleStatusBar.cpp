/*
 * Shows four equal text panels with a progress bar laid over the free-text one. UpdateText is the
 * way in for text: it sets the panel, may pass free text on to the clipboard, and then traces it.
 * Each resize places the progress bar anew, as no layout does so.
 */
#include "console_window/ConsoleStatusBar.h"

#include "console_window/StatusBarLook.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

TConsoleStatusBar::TConsoleStatusBar(IStatusBarContext& context, QWidget* parent)
    : QStatusBar(parent), FContext(context) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    // The panels draw their own frames.
    setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (size_t index = 0; index < FPanels.size(); ++index) {
        auto* label = new TStatusPanelLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(index));
        label->setFrameShape(QFrame::StyledPanel);
        label->setTextFormat(Qt::PlainText);
        // Four equal quarters that never hold the window at a width: the bar shares out whatever width
        // the window has.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        addWidget(label, 1);
        FPanels[index] = label;
    }
    // Hidden until a download shows its progress; it sits on the free-text panel.
    FProgress = new QProgressBar(FPanels[spExtra]);
    FProgress->setObjectName(QStringLiteral("StatusProgressBar"));
    FProgress->setTextVisible(false);
    FProgress->hide();
}

void TConsoleStatusBar::UpdateText(TStatusPanel panel, const QString& text) {
    GP_CatchLogContinue("GP_UpdateStatusBar", [&] {
        if (panel < spLogin || panel > spExtra) return;
        FPanels[size_t(panel)]->setText(text);
        // Free text replaces what is on the clipboard, and empty text clears it, but only in the
        // accessibility role and while the application is active.
        if (panel == spExtra && FContext.AccessibilityRole() && FContext.ApplicationActive()) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                if (text.isEmpty())
                    clipboard->clear();
                else
                    clipboard->setText(text);
            }
        }
        if (!G_LoggingOn) return;
        const QString loginName = FContext.AgentLoginName();
        // Text holding the agent's login name is kept out of the trace. The empty test matters:
        // each string contains the empty one, so without it nothing would be traced before a name
        // is known.
        if (!loginName.isEmpty() && text.contains(loginName, Qt::CaseInsensitive)) return;
        GP_WriteTraceLog(
            QStringLiteral("\"GP_UpdateStatusBar\",\"%1\",\"%2\"").arg(QString::number(int(panel)), text));
    });
}

QString TConsoleStatusBar::Text(TStatusPanel panel) const {
    if (panel < spLogin || panel > spExtra) return {};
    return FPanels[size_t(panel)]->text();
}

void TConsoleStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    LayOut();
}

void TConsoleStatusBar::LayOut() {
    GP_CatchLogContinue("TConsoleForm.StatusBarResize", [&] {
        // The progress bar covers the free-text panel, a quarter of the bar.
        const int quarter = width() / 4;
        // Leaves 2 pixels on each side: a bar 800 wide gives a quarter of 200 and a progress bar
        // of 196. qMax keeps tiny sizes from going negative.
        FProgress->setGeometry(2, 2, qMax(0, quarter - 4), qMax(0, FPanels[spExtra]->height() - 4));
    });
}
