#include "console_window/DrawingProcedures.h"

#include "core/ExceptionHandling.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

bool IsInputOrList(const QWidget* control) {
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractItemView*>(control);
}

void SetBrandingOf(QWidget* control, const QColor& from, const QColor& to) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setAutoFillBackground(false);
        return;
    }
    if (IsInputOrList(control)) {
        QPalette palette = control->palette();
        if (palette.color(QPalette::Base) != from) return;
        palette.setColor(QPalette::Base, to);
        control->setPalette(palette);
        return;
    }
    // Containers hand it on; a plain widget is a container too (the window's panels are).
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            SetBrandingOf(widget, from, to);
}

} // namespace

void GP_SetBrandingBackColour(QWidget* control, const QColor& from, const QColor& to) {
    if (!control || from == to) return;
    GP_CatchLogContinue("GP_SetBrandingBackColour", [&] { SetBrandingOf(control, from, to); });
}

QColor GetContrastingTextColour(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    const long double brightness = 0.3L * rgb.red() + 0.59L * rgb.green() + 0.11L * rgb.blue();
    return brightness > 127.5L ? QColor(Qt::black) : QColor(Qt::white);
}

QRect GP_GetImageRect(const QRect& rect, int32_t height, int32_t iconSize) {
    const int32_t offset = height > 0 && height - iconSize > 0 ? (height - iconSize) / 2 : 0;
    return {rect.left(), rect.top() + offset, iconSize, iconSize};
}

void GP_AlignVCenter(QWidget* a, QWidget* b) {
    GP_CatchLogContinue("Genproc.GP_AlignVCenter", [&] {
        if (b->height() < a->height())
            b->move(b->x(), a->y() + (a->height() - b->height()) / 2);
        else
            a->move(a->x(), b->y() + (b->height() - a->height()) / 2);
    });
}

void GP_PositionBelow(std::initializer_list<QWidget*> others, QWidget* control, int32_t gap) {
    GP_CatchLogContinue("Genproc.GP_PositionBelow", [&] {
        int32_t bottom = 0;
        bool any = false;
        for (const QWidget* other : others) {
            const int32_t edge = other->y() + other->height();
            bottom = any ? std::max(bottom, edge) : edge;
            any = true;
        }
        control->move(control->x(), bottom + gap);
    });
}

void GP_ResizeControl(QWidget* control, int32_t oldTextHeight, int32_t newTextHeight) {
    GP_CatchLogContinue("GP_ResizeControl", [&] {
        control->resize(control->width(), control->height() + newTextHeight - oldTextHeight);
    });
}

void GP_ResizeMultiLineLabel(QLabel* label, int32_t oldPointSize, int32_t newPointSize) {
    GP_CatchLogContinue("GP_ResizeMultiLineLabel", [&] {
        if (oldPointSize == 0) return;
        // Rounded as the integer multiply-divide rounds.
        const int64_t product = int64_t(label->width()) * newPointSize;
        const int64_t half = oldPointSize / 2;
        const int64_t width = (product >= 0 ? product + half : product - half) / oldPointSize;
        // Then the height fits the text at that width.
        label->setWordWrap(true);
        label->resize(int32_t(width) + 5, label->heightForWidth(int32_t(width) + 5));
    });
}
