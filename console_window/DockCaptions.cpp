#include "console_window/DockCaptions.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/environment/FunctionKeys.h"

#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>

#include <algorithm>

namespace {

// The panels whose caption names the key bound to their function.
struct TKeyCaptionPanel {
    const char* Panel;
    TFKeyActionType Action;
    const QString* Text;
};
const TKeyCaptionPanel kKeyCaptionPanels[] = {
    {"ActiveCallsToolbarPanel", atCurrentCalls, &strACTIVE_CALLS_TEXT},
    {"QueueListPanel", atQueues, &strQUEUES_TEXT},
    {"PanelDirectories", atSelectDirectory, &strDIRECTORIES_TEXT},
    {"HoldQueueListPanel", atCallsInProgress, &strCALLS_IN_PROGRESS_TEXT},
    {"SpeedDialPanel", atSpeedDial, &strSPEED_DIAL_TEXT},
};

// The name of the key bound to the function; empty when none is.
QString BoundKeyName(TFKeyActionType type) {
    if (!G_RegistryObject) return {};
    const TKeysActionList& actions = G_RegistryObject->KeysActions;
    for (int32_t i = 0; i < actions.Count(); ++i)
        if (const TFKeyAction* action = actions.Action(i); action->ActionType == type && action->FunctionKey)
            return action->FunctionKey->KeyName;
    return {};
}

// Follows a dock's caption and font: the dock's content keeps the width the caption needs.
class TDockCaptionFit final : public QObject {
public:
    explicit TDockCaptionFit(QDockWidget& dock) : QObject(&dock), FDock(dock) {
        setObjectName(QStringLiteral("DockCaptionFit"));
        dock.installEventFilter(this);
        if (QLabel* line = CountLine()) line->installEventFilter(this);
        // A close or float button more or less changes what the title needs.
        connect(&dock, &QDockWidget::featuresChanged, this, [this] { Fit(); });
        Fit();
    }

    void Fit() {
        QWidget* content = FDock.widget();
        if (!content) return;
        content->setMinimumWidth(std::max(content->minimumSizeHint().width(), GP_DockCaptionWidth(FDock)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            Fit();
            break;
        default:
            break;
        }
        (void)watched;
        return false;
    }

private:
    QLabel* CountLine() const {
        return FDock.objectName() == QLatin1String("CallsAreaBasePanel")
                   ? FDock.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"))
                   : nullptr;
    }

    QDockWidget& FDock;
};

} // namespace

QString GP_DockKeyCaption(const QString& keyName, const QString& text) {
    return keyName.isEmpty() ? text : QLatin1Char('[') + keyName + QStringLiteral("] ") + text;
}

void GP_SetDockPanelCaptions(QMainWindow& window) {
    GP_CatchLogContinue("TConsoleForm.SetDockPanelCaptions", [&] {
        if (!G_RegistryObject) return;
        for (const TKeyCaptionPanel& panel : kKeyCaptionPanels)
            if (auto* dock = window.findChild<QDockWidget*>(QString::fromLatin1(panel.Panel)))
                dock->setWindowTitle(GP_DockKeyCaption(BoundKeyName(panel.Action), *panel.Text));
    });
}

int GP_DockCaptionWidth(const QDockWidget& dock) {
    const QStyle* style = dock.style();
    const QFontMetrics metrics(dock.font());
    const int margin = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, &dock);
    const int button = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &dock) +
                       2 * style->pixelMetric(QStyle::PM_DockWidgetTitleBarButtonMargin, nullptr, &dock);
    int buttons = 0;
    if (dock.features() & QDockWidget::DockWidgetClosable) ++buttons;
    if (dock.features() & QDockWidget::DockWidgetFloatable) ++buttons;
    int width = metrics.horizontalAdvance(dock.windowTitle()) + 2 * margin + buttons * (button + margin) +
                2 * style->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, &dock);
    // The queued calls show their count line under the caption: room for one more digit in it.
    if (dock.objectName() == QLatin1String("CallsAreaBasePanel"))
        if (const auto* line = dock.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
            line && !line->text().isEmpty())
            width = std::max(width,
                             QFontMetrics(line->font()).horizontalAdvance(line->text() + QLatin1Char('0')) +
                                 2 * margin + 8);
    return width;
}

void GP_FitDocksToCaptions(QMainWindow& window) {
    for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
        auto* fit =
            dock->findChild<TDockCaptionFit*>(QStringLiteral("DockCaptionFit"), Qt::FindDirectChildrenOnly);
        if (fit)
            fit->Fit();
        else
            new TDockCaptionFit(*dock);
    }
}
