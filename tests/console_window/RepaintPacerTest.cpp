// A paced window: a paint asked for within a frame of the last one waits, so that the paints gathered
// meanwhile are made together, within a frame of the first of them.

#include "console_window/RepaintPacer.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kPaintWaitMs = 10000;

class TPaintCountingBox final : public QWidget {
public:
    using QWidget::QWidget;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

// A window of two boxes, shown and painted, whose pacer has started a frame.
struct PacedWindow {
    explicit PacedWindow(int frameMilliseconds) : Pacer(new TRepaintPacer(Window, frameMilliseconds)) {
        Window.resize(200, 100);
        Left.setGeometry(0, 0, 100, 100);
        Right.setGeometry(100, 0, 100, 100);
        Window.show();
        EXPECT_TRUE(platform::pumpUntil([&] { return Left.Paints > 0 && Right.Paints > 0; }, kPaintWaitMs));
        // One more paint asked for: made at once, starting a frame, or held in the frame already started.
        const int before = Left.Paints;
        Left.update();
        EXPECT_TRUE(
            platform::pumpUntil([&] { return Left.Paints > before || Pacer->PaintWaiting(); }, kPaintWaitMs));
        Left.Paints = Right.Paints = 0;
    }
    QWidget Window;
    TPaintCountingBox Left{&Window};
    TPaintCountingBox Right{&Window};
    TRepaintPacer* Pacer;
};

TEST(RepaintPacer, PaintsAskedForWithinAFrameWait) {
    PacedWindow paced(3600 * 1000);
    paced.Left.update();
    paced.Right.update();
    EXPECT_TRUE(platform::pumpUntil([&] { return paced.Pacer->PaintWaiting(); }, kPaintWaitMs));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(paced.Left.Paints, 0);
    EXPECT_EQ(paced.Right.Paints, 0);
}

TEST(RepaintPacer, TheFramesPaintsAreMadeAtItsEnd) {
    PacedWindow paced(20);
    paced.Left.update();
    paced.Right.update();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return paced.Left.Paints > 0 && paced.Right.Paints > 0; }, kPaintWaitMs));
    EXPECT_TRUE(platform::pumpUntil([&] { return !paced.Pacer->PaintWaiting(); }, kPaintWaitMs));
    // A paint that waits ends within a frame of the request: it waits less than a frame, by the time the
    // paints take, and never less than half a frame.
    EXPECT_LT(paced.Pacer->HoldMilliseconds(), 20);
    EXPECT_GE(paced.Pacer->HoldMilliseconds(), 10);
}

// A paint asked for late in a frame waits only for what is left of the frame, not for a hold of its own
// from the request: the window still paints once a frame, and the change is shown at the frame's end.
TEST(RepaintPacer, APaintAskedForLateInAFrameWaitsOnlyForTheFramesEnd) {
    PacedWindow paced(400);
    ASSERT_TRUE(platform::pumpUntil([&] { return !paced.Pacer->PaintWaiting(); }, kPaintWaitMs));
    // A paint made now opens a frame (one asked for within the last frame waits for its end first).
    const int before = paced.Left.Paints;
    paced.Left.update();
    ASSERT_TRUE(platform::pumpUntil([&] { return paced.Left.Paints > before; }, kPaintWaitMs));
    QElapsedTimer since;
    since.start();
    EXPECT_GE(paced.Pacer->HoldMilliseconds(), 200);
    // Three quarters of the frame later (or more, on a slow machine), a paint waits for the rest at most.
    ASSERT_TRUE(platform::pumpUntil([&] { return since.elapsed() >= 300; }, kPaintWaitMs));
    EXPECT_LE(paced.Pacer->WaitMilliseconds(), 100);
    paced.Right.update();
    EXPECT_TRUE(platform::pumpUntil([&] { return paced.Right.Paints > 0; }, kPaintWaitMs));
}

// Counts the window's paint requests that reach it.
class TRepaintRequestCounter final : public QObject {
public:
    int Requests = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++Requests;
        return false;
    }
};

// A filter installed on the window after the pacer, such as a list that lays its rows out before a paint,
// sees only the requests that paint once the pacer is back in front (as each frame's end puts it).
TEST(RepaintPacer, FiltersBehindThePacerSeeOnlyTheRequestsThatPaint) {
    PacedWindow paced(3600 * 1000);
    TRepaintRequestCounter counter;
    paced.Window.installEventFilter(&counter);
    paced.Pacer->WatchFirst();
    paced.Left.update();
    EXPECT_TRUE(platform::pumpUntil([&] { return paced.Pacer->PaintWaiting(); }, kPaintWaitMs));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.Requests, 0);
}

} // namespace
