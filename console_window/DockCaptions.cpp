#include "console_window/DockCaptions.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/environment/FunctionKeys.h"

#include <QDockWidget>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionDockWidget>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <functional>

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

// The dock property that holds the text a panel's caption shows in place of its own name.
constexpr const char* kPanelTextProperty = "panelText";
// The property of a part of a panel that needs its panel as wide as it says to show its captions whole.
constexpr const char* kWholeWidthProperty = "wholeWidth";

// The width of the text in the font, as QFontMetrics measures it. The captions are measured again at every
// resize of a dock and every fit, and their texts seldom change: each text is shaped once for each font
// and screen resolution (main thread only, as the docks are).
int TextAdvance(const QFont& font, const QString& text) {
    static QHash<QString, int> widths;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString key = font.key() + QChar(0x1f) +
                        QString::number(screen ? screen->logicalDotsPerInchY() : 0.0) + QChar(0x1f) + text;
    if (const auto found = widths.constFind(key); found != widths.cend()) return found.value();
    // A queue's name in the queued calls' line makes a new text now and then: once there are many, all go.
    constexpr qsizetype kMostTexts = 256;
    if (widths.size() >= kMostTexts) widths.clear();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

QString PanelText(const QDockWidget& dock, const TKeyCaptionPanel& panel) {
    const QString text = dock.property(kPanelTextProperty).toString();
    return text.isEmpty() ? *panel.Text : text;
}

// Keeps the docks of a window as wide as their captions where the window has the room: after the window
// is resized and after a caption, font or button changes, a docked panel narrower than its caption takes
// the width from its neighbours. Nothing is made a minimum: a window made narrower still shrinks them.
class TDockCaptionKeeper final : public QObject {
public:
    explicit TDockCaptionKeeper(QMainWindow& window) : QObject(&window), FWindow(window) {
        setObjectName(QStringLiteral("DockCaptionKeeper"));
        FDue.setSingleShot(true);
        FDue.setInterval(0);
        connect(&FDue, &QTimer::timeout, this, [this] { Fit(); });
        window.installEventFilter(this);
        for (QDockWidget* dock : window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
            dock->installEventFilter(this);
            connect(dock, &QDockWidget::featuresChanged, this, [this] { FDue.start(); });
        }
        FDue.start();
    }

    void Fit() {
        // A window not shown has no docks shown to fit: laying it out now would only lay it out at a size
        // it may never show at (it is laid out as it shows).
        if (!FWindow.isVisible()) return;
        // The widths as the window lays the docks out now, not as they stood before a re-arrangement.
        if (QLayout* layout = FWindow.layout()) layout->activate();
        QList<QDockWidget*> narrow;
        QList<int> widths;
        int shortfall = 0;
        // The docks are the window's own children, floating or not.
        for (QDockWidget* dock : FWindow.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
            if (dock->isFloating() || !dock->isVisible()) continue;
            const int needed = GP_DockCaptionWidth(*dock);
            if (dock->width() >= needed) continue;
            narrow << dock;
            widths << needed;
            shortfall += needed - dock->width();
        }
        if (narrow.isEmpty()) return;
        // The window gives a widened dock only a part of what it asks, taking it from its neighbours in
        // proportion (the neighbour in a dock's own row too), so the docks come to their widths over
        // several fits. A fit that gains nothing means the window has no more room: it is left alone.
        if (FAttempts > 0 && shortfall >= FShortfall) {
            FAttempts = kAttempts;
            return;
        }
        FShortfall = shortfall;
        ++FAttempts;
        FWindow.resizeDocks(narrow, widths, Qt::Horizontal);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The docks settle over several passes after a change: a dock narrowed below its caption is given
        // the width again while the fits still gain, so that a window too narrow for every caption is left
        // alone.
        auto* dock = qobject_cast<QDockWidget*>(watched);
        switch (event->type()) {
        case QEvent::Resize:
            if (watched == &FWindow) {
                Again();
            } else if (dock && dock->isVisible() && !dock->isFloating() && FAttempts < kAttempts &&
                       dock->width() < GP_DockCaptionWidth(*dock)) {
                FDue.start();
            }
            break;
        case QEvent::LayoutDirectionChange:
            if (watched == &FWindow) Again();
            break;
        case QEvent::Show:
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            Again();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A bound on the fits after one change, well above what a window with the room needs.
    static constexpr int kAttempts = 16;
    void Again() {
        FAttempts = 0;
        FDue.start();
    }

    QMainWindow& FWindow;
    QTimer FDue;
    // The fits made since the last change of the window or a caption.
    int FAttempts = 0;
    // The width the narrow docks lacked before the last fit.
    int FShortfall = 0;
};

} // namespace

QString GP_FunctionKeySection(TFKeyActionType type) {
    const QString keyName = BoundKeyName(type);
    return keyName.isEmpty() ? keyName : QLatin1Char('[') + keyName + QLatin1Char(']');
}

QString GP_DockKeyCaption(const QString& keyName, const QString& text) {
    return keyName.isEmpty() ? text : QLatin1Char('[') + keyName + QStringLiteral("] ") + text;
}

void GP_SetDockPanelCaptions(QMainWindow& window) {
    GP_CatchLogContinue("TConsoleForm.SetDockPanelCaptions", [&] {
        if (!G_RegistryObject) return;
        for (const TKeyCaptionPanel& panel : kKeyCaptionPanels)
            if (auto* dock = window.findChild<QDockWidget*>(QString::fromLatin1(panel.Panel)))
                dock->setWindowTitle(GP_DockKeyCaption(BoundKeyName(panel.Action), PanelText(*dock, panel)));
    });
}

void GP_SetDockPanelText(QMainWindow& window, const QString& panelName, const QString& text) {
    auto* dock = window.findChild<QDockWidget*>(panelName);
    if (!dock) return;
    dock->setProperty(kPanelTextProperty, text);
    for (const TKeyCaptionPanel& panel : kKeyCaptionPanels)
        if (panelName == QLatin1String(panel.Panel)) {
            dock->setWindowTitle(GP_DockKeyCaption(BoundKeyName(panel.Action), PanelText(*dock, panel)));
            return;
        }
    dock->setWindowTitle(text);
}

int GP_DockCaptionWidth(const QDockWidget& dock) {
    // The room the style leaves the caption in the title bar, beside the buttons and margins: the text is
    // cut short in anything narrower.
    const QStyle* style = dock.style();
    QStyleOptionDockWidget option;
    option.initFrom(&dock);
    option.title = dock.windowTitle();
    option.closable = dock.features().testFlag(QDockWidget::DockWidgetClosable);
    option.movable = dock.features().testFlag(QDockWidget::DockWidgetMovable);
    option.floatable = dock.features().testFlag(QDockWidget::DockWidgetFloatable);
    option.rect = QRect(0, 0, std::max(dock.width(), 1), std::max(option.fontMetrics.height(), 1));
    const QRect textRoom = style->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, &dock);
    int width = TextAdvance(dock.font(), dock.windowTitle()) + option.rect.width() - textRoom.width();
    // A part of the panel that needs a width to show its captions whole says so. Only shown parts count, so
    // the walk leaves out what a hidden part holds (the tabs turned away from).
    const std::function<void(const QWidget&)> walk = [&](const QWidget& parent) {
        for (const QObject* child : parent.children()) {
            const auto* part = qobject_cast<const QWidget*>(child);
            if (!part || part->isWindow() || part->isHidden()) continue;
            // The width is a dynamic property: looked for among those alone, not through every property
            // of the part's class, for the walk reaches every part of every dock.
            if (part->isVisible() && part->dynamicPropertyNames().contains(kWholeWidthProperty))
                width = std::max(width, part->property(kWholeWidthProperty).toInt() +
                                            (dock.width() - part->width()));
            walk(*part);
        }
    };
    walk(dock);
    // The queued calls show their count line under the caption. Room is kept for the all-queues line with a
    // count of three digits, so that a new count lays nothing out; a longer line (a queue's name) gets its
    // own width and one more digit.
    if (dock.objectName() == QLatin1String("CallsAreaBasePanel"))
        if (const auto* line = dock.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
            line && line->isVisible()) {
            const int text = std::max(
                TextAdvance(line->font(),
                            QStringLiteral("Queued Calls ") + strALL_QUEUES_TEXT + QStringLiteral(" (000)")),
                line->text().isEmpty() ? 0 : TextAdvance(line->font(), line->text() + QLatin1Char('0')));
            width = std::max(width, text + (dock.width() - line->width()));
        }
    return width;
}

void GP_FitDocksToCaptions(QMainWindow& window) {
    if (auto* keeper = window.findChild<TDockCaptionKeeper*>(QStringLiteral("DockCaptionKeeper"),
                                                             Qt::FindDirectChildrenOnly))
        keeper->Fit();
    else
        new TDockCaptionKeeper(window);
}
