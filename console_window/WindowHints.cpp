#include "console_window/WindowHints.h"

#include "core/ServiceRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QToolTip>
#include <QWidget>

namespace {

// The class Qt's tool tip windows take their font by.
constexpr const char* kHintWindowClass = "QTipLabel";

QPointer<TToolTipHint>& InstalledLayer() {
    static QPointer<TToolTipHint> layer;
    return layer;
}

} // namespace

TToolTipHint::TToolTipHint(QObject* application)
    : QObject(application), FScreenFont(QApplication::font(kHintWindowClass)) {
    application->installEventFilter(this);
}

TToolTipHint& TToolTipHint::Install() {
    QPointer<TToolTipHint>& layer = InstalledLayer();
    if (!layer) layer = new TToolTipHint(QCoreApplication::instance());
    return *layer;
}

QFont TToolTipHint::HintWindowFont() {
    return QApplication::font(kHintWindowClass);
}

bool TToolTipHint::eventFilter(QObject* watched, QEvent* event) {
    // Before the widget under the mouse shows its hint (or the list its row's), whatever window it is in.
    if (event->type() == QEvent::ToolTip) SetCanvasFontSize(HintFontSize());
    return QObject::eventFilter(watched, event);
}

int32_t TToolTipHint::ScreenHintFontSize() const {
    return FScreenFont.pointSize();
}

void TToolTipHint::SetCanvasFontSize(int32_t size) {
    QFont font = HintWindowFont();
    if (size <= 0 || font.pointSize() == size) return;
    font.setPointSize(size);
    QApplication::setFont(font, kHintWindowClass);
    // A hint window still open (or fading) is used again for the next hint: it was given its font when
    // it was made, and takes the new one here.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits(kHintWindowClass)) window->setFont(font);
}

void TToolTipHint::DoActivateHint(const QRect& rect, const QString& text) {
    QToolTip::showText(rect.topLeft(), text);
}

QRect TToolTipHint::DoCalcHintRect(int32_t maxWidth, const QString& text) {
    return QFontMetrics(HintWindowFont())
        .boundingRect(QRect(0, 0, maxWidth, 0), Qt::AlignLeft | Qt::TextWordWrap, text);
}

TMainWindowFont::TMainWindowFont(QWidget& window) : FWindow(&window) {
    GP_RegisterService<IMainWindowFont>(this);
}

TMainWindowFont::~TMainWindowFont() {
    GP_UnregisterService<IMainWindowFont>(this);
}

std::optional<int32_t> TMainWindowFont::FontSize() {
    if (!FWindow || FWindow->font().pointSize() <= 0) return std::nullopt;
    return FWindow->font().pointSize();
}
