/*
 * Sets up a read-only edit without frame, background or margins, then fixes its height to one line
 * of its font, once when it is made and again at each font change.
 */
#include "core/gui/LabelStyleEdit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>

TLabelStyleEdit::TLabelStyleEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    // The parent's background shows through, as under a label.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    FitHeight();
}

void TLabelStyleEdit::FitHeight() {
    setFixedHeight(QFontMetrics(font()).height());
}

void TLabelStyleEdit::changeEvent(QEvent* event) {
    // The base class goes first.
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitHeight();
}
