/*
 * Watches window activations through an event filter on the application and turns back those of a
 * disabled main window. While the guard is on, the filter remembers the last other window that
 * became active; when Refuses says so, it activates that window again and swallows the main
 * window's event. Switching the guard off destroys the filter and, with it, that memory.
 */
#include "dialogs/WindowActivationHelper.h"

#include "core/LoggingFrontEnd.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

std::function<void(const QString&)>& DebugLog() {
    static std::function<void(const QString&)> log;
    return log;
}

// Adds the outer quotes and the class name, so callers pass text with only the inner quotes, as in
// SetEnabled","Enabling:True.
void Trace(const QString& text) {
    if (G_LoggingOn && DebugLog())
        DebugLog()(QStringLiteral("\"TWindowActivationHelper.") + text + QLatin1Char('"'));
}

QString Describe(const QWidget* window) {
    if (!window) return QStringLiteral("None");
    return QStringLiteral("DelphiClass:%1(Name:%2,Caption:%3)")
        .arg(QString::fromLatin1(window->metaObject()->className()).left(50), window->objectName().left(50),
             window->windowTitle().left(50));
}

class TActivationFilter final : public QObject {
public:
    QPointer<QWidget> MainWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        // Qt sends this event to a window's child widgets too; only top-level windows count here.
        if (!window || !window->isWindow()) return false;
        if (window != MainWindow) {
            FLastActive = window;
            return false;
        }
        // The remembered window may since have been hidden, destroyed (the QPointer is then null)
        // or made the main window by SetMainWindow.
        const bool otherActive = FLastActive && FLastActive != MainWindow && FLastActive->isVisible();
        Trace(QStringLiteral("CBTMsgHook\",\"HCBT_ACTIVATE\",\"ActiveWindow:") + Describe(FLastActive) +
              QStringLiteral("\",\"NewActiveWindow:") + Describe(window));
        if (TWindowActivationHelper::Refuses(true, otherActive, MainWindow->isEnabled())) {
            Trace(QStringLiteral("CBTMsgHook\",\"****** Ignore window activation ******"));
            FLastActive->activateWindow();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> FLastActive;
};

QPointer<QWidget> g_MainWindow;
std::unique_ptr<TActivationFilter> g_Filter;
bool g_Enabled = false;

} // namespace

void TWindowActivationHelper::SetMainWindow(QWidget* window) {
    g_MainWindow = window;
    if (g_Filter) g_Filter->MainWindow = window;
}

void TWindowActivationHelper::SetEnabled(bool value) {
    if (value == g_Enabled) return;
    // Traced before the switch, so CurrentHandle tells whether a filter existed until now.
    Trace(QStringLiteral("SetEnabled\",\"Enabling:") +
          (value ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("\",\"CurrentHandle:") +
          (g_Filter ? QStringLiteral("1") : QStringLiteral("0")));
    g_Enabled = value;
    if (!value) {
        if (g_Filter && qApp) qApp->removeEventFilter(g_Filter.get());
        g_Filter.reset();
        return;
    }
    if (!g_Filter && qApp) {
        g_Filter = std::make_unique<TActivationFilter>();
        g_Filter->MainWindow = g_MainWindow;
        qApp->installEventFilter(g_Filter.get());
    }
}

bool TWindowActivationHelper::Enabled() {
    return g_Enabled;
}

void TWindowActivationHelper::SetDebugLog(std::function<void(const QString& text)> log) {
    DebugLog() = std::move(log);
}
