/*
 * Turns a text into an estimated number of bits and paints it as a bar with a level caption. A
 * text change stores the new estimate and asks for a repaint; painting then copies the left part
 * of FBar, a gradient drawn in advance for the full inner width. FBar depends on the widget's
 * size, the border width and the levels' entropies and colours, so it has to be built again after
 * a change to one of these.
 */
#include "dialogs/EntropyStrengthMeter.h"

#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Nine lower-case letters give 4 + 7 * 2 + 1.5 = 19.5 bits; with a capital and an exclamation mark
// among the nine it is 25.5. A blank is neither letter nor digit, so it can earn the bonus too.
double TEntropyStrength::EstimateOf(const QString& text) {
    if (text.isEmpty()) return 0;
    double bits = 4;
    for (qsizetype position = 2; position <= text.size(); ++position)
        bits += position <= 8 ? 2.0 : position <= 20 ? 1.5 : 1.0;
    bool upper = false, other = false;
    for (const QChar ch : text) {
        upper = upper || ch.isUpper();
        other = other || (!ch.isLetter() && !ch.isDigit());
    }
    return upper && other ? bits + 6 : bits;
}

// With the preset limits 19 lower-case letters (34.5 bits) are weak, 20 (36) are reasonable, and
// it takes 44 (60) to be strong. The order of the tests relies on Weak.Entropy being below
// Reasonable.Entropy.
TEntropyLevelKind TEntropyStrength::LevelOf(double bits) const {
    if (bits <= Weak.Entropy) return elWeak;
    if (bits <= Reasonable.Entropy) return elReasonable;
    return elStrong;
}

const TEntropyLevel& TEntropyStrength::Level(TEntropyLevelKind kind) const {
    switch (kind) {
    case elWeak:
        return Weak;
    case elReasonable:
        return Reasonable;
    default:
        return Strong;
    }
}

// An inner width of 119 with 36 of 127 bits gives 33.7, so 34 pixels; an estimate above
// Strong.Entropy is cut to the full width.
int32_t TEntropyStrength::FilledLength(int32_t innerWidth) const {
    if (FEstimate <= 0 || Strong.Entropy <= 0 || innerWidth <= 0) return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double filled = std::nearbyint(innerWidth * FEstimate / Strong.Entropy);
    return int32_t(std::min<double>(filled, innerWidth));
}

TEntropyStrengthMeter::TEntropyStrengthMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EntropyStrengthMeter"));
    resize(121, 25);
    setMinimumHeight(20);
}

void TEntropyStrengthMeter::SetAssociatedEdit(QLineEdit* edit) {
    if (FEdit) disconnect(FEditConnection);
    FEdit = edit;
    if (edit)
        FEditConnection = connect(edit, &QLineEdit::textChanged, this, &TEntropyStrengthMeter::TextChanged);
}

void TEntropyStrengthMeter::TextChanged(const QString& text) {
    FStrength.Estimate(text);
    update();
}

// Strength() hands out the levels for writing, and the meter can't notice such a write: the caller
// must call this afterwards.
void TEntropyStrengthMeter::LevelsChanged() {
    BuildBarImage();
    update();
}

void TEntropyStrengthMeter::SetBorderWidth(int32_t width) {
    FBorderWidth = std::max(0, width);
    BuildBarImage();
    update();
}

void TEntropyStrengthMeter::SetShowCaption(bool show) {
    FShowCaption = show;
    update();
}

QRect TEntropyStrengthMeter::InnerRect() const {
    return rect().adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
}

void TEntropyStrengthMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    BuildBarImage();
}

void TEntropyStrengthMeter::BuildBarImage() {
    const QRect inner = InnerRect();
    // No inner area: the image stays as it was.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    const int32_t width = inner.width();
    QImage bar(inner.size(), QImage::Format_RGB32);
    bar.fill(FStrength.Reasonable.Color);
    QPainter painter(&bar);
    // At least 1, since it is the divisor below.
    const int32_t full = std::max(1, FStrength.Strong.Entropy);
    const int32_t left =
        std::min<int32_t>(width, int32_t(std::lround(double(width) * FStrength.Weak.Entropy / full)));
    if (left > 0) {
        QLinearGradient gradient(0, 0, left, 0);
        gradient.setColorAt(0, FStrength.Weak.Color);
        gradient.setColorAt(1, FStrength.Reasonable.Color);
        painter.fillRect(0, 0, left, bar.height(), gradient);
    }
    // With the preset levels and a width of 119 the left gradient covers 33 pixels and the right
    // one 64, from 55 on; between them the plain Reasonable colour of the fill stays.
    const int32_t right = int32_t(
        std::lround(double(width) * (FStrength.Strong.Entropy - FStrength.Reasonable.Entropy) / full));
    if (right > 0) {
        QLinearGradient gradient(width - right, 0, width, 0);
        gradient.setColorAt(0, FStrength.Reasonable.Color);
        gradient.setColorAt(1, FStrength.Strong.Color);
        painter.fillRect(width - right, 0, right, bar.height(), gradient);
    }
    // Ended before the assignment, so that FBar can share the pixels; an image still being painted
    // on is copied in full.
    painter.end();
    FBar = bar;
}

void TEntropyStrengthMeter::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect inner = InnerRect();
    painter.fillRect(rect(), BorderColor);
    if (inner.width() > 0 && inner.height() > 0) {
        painter.fillRect(inner, Color);
        const int32_t filled = FStrength.FilledLength(inner.width());
        if (filled > 0 && !FBar.isNull())
            painter.drawImage(inner.topLeft(), FBar,
                              QRect(0, 0, std::min(filled, int32_t(FBar.width())), inner.height()));
    }
    if (FShowCaption) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FStrength.LevelCaption());
    }
}
