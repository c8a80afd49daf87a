#pragma once
// The lines tab set under the current calls: one tab per line of the operator's phone, each drawn by the
// style as a tab holding the picture of the line's state; the line the operator logged in on has a lime
// strip along its right edge. Choosing a tab makes its line the active line.

#include <QTabBar>

#include <cstdint>

class TLocalDeviceLine;

class TLinesTabSet final : public QTabBar {
public:
    explicit TLinesTabSet(QWidget* parent = nullptr);

    // The picture identifier (main list) of a line state (TLineImage).
    static int32_t LineImageId(int32_t lineImage);
    // The line of a tab; nullptr outside the session's tabs.
    static TLocalDeviceLine* TabLine(int32_t index);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;

private:
    void LinesTabSetChange(int index);
    void LinesTabSetDrawTab(QPainter& painter, int index, const QRect& rect);
};
