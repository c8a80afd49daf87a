// What the window shows of the calls worked out once a frame: call events within a frame work it out once,
// at its end, and sooner whenever something may look at it - a look-up in the action registry (the states
// alone), the operator's input, a paint the repaint pacer lets through - but not for a paint it holds
// back.

#include "console_window/ShownStatePacer.h"
#include "console_window/RepaintPacer.h"
#include "platform/Messages.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kWaitMs = 10000;
constexpr int kHour = 3600 * 1000;

class CountingStates final : public TShownStatePacer::IShownStates {
public:
    void WorkOutDue(uint8_t parts) override {
        ++Count;
        Parts |= parts;
    }
    uint8_t Parts = 0;
    int Count = 0;
};

// Counts what the box sees and how often the states had been worked out by then.
class TWatchedBox final : public QLineEdit {
public:
    TWatchedBox(const CountingStates& states, QWidget* parent) : QLineEdit(parent), FStates(states) {}
    int StatesAtKey = -1;
    int StatesAtPaint = -1;
    int Paints = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        StatesAtKey = FStates.Count;
        QLineEdit::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        StatesAtPaint = FStates.Count;
        ++Paints;
        QLineEdit::paintEvent(event);
    }

private:
    const CountingStates& FStates;
};

// A shown window with its repaint pacer (frames of frameMilliseconds) and the states' pacer.
struct PacedStates {
    explicit PacedStates(int frameMilliseconds)
        : Frames(new TRepaintPacer(Window, frameMilliseconds)), Pacer(States, Window, Actions, *Frames) {
        Window.resize(200, 60);
        Box.setGeometry(0, 0, 200, 30);
        Window.show();
        EXPECT_TRUE(platform::pumpUntil([&] { return Box.Paints > 0; }, kWaitMs));
    }
    QWidget Window;
    TConsoleActionRegistry Actions{&Window};
    TRepaintPacer* Frames;
    CountingStates States;
    TWatchedBox Box{States, &Window};
    TShownStatePacer Pacer;
};

TEST(ShownStatePacer, CallEventsWithinAFrameWorkItOutOnceAtItsEnd) {
    PacedStates paced(20);
    for (int event = 0; event < 5; ++event)
        paced.Pacer.Due(event % 2 ? spActionStates : spCaptions);
    EXPECT_EQ(paced.States.Count, 0);
    EXPECT_TRUE(platform::pumpUntil([&] { return paced.States.Count > 0; }, kWaitMs));
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(paced.States.Count, 1);
    EXPECT_EQ(paced.States.Parts, spActionStates | spCaptions);
    EXPECT_FALSE(paced.Pacer.IsDue(spActionStates));
    EXPECT_FALSE(paced.Pacer.IsDue(spCaptions));
}

// A call event may look an action up before it has changed what the caption counts: the look-up takes
// the states alone.
TEST(ShownStatePacer, ALookUpInTheRegistryWorksTheDueStatesOutFirst) {
    PacedStates paced(kHour);
    paced.Pacer.Due(spActionStates);
    paced.Pacer.Due(spCaptions);
    EXPECT_NE(paced.Actions.Action("CallControlAnswerAction"), nullptr);
    EXPECT_EQ(paced.States.Count, 1);
    EXPECT_EQ(paced.States.Parts, spActionStates);
    EXPECT_NE(paced.Actions.Action("CallControlClearAction"), nullptr);
    EXPECT_EQ(paced.States.Count, 1) << "nothing was due any more";
    EXPECT_TRUE(paced.Pacer.IsDue(spCaptions));
}

TEST(ShownStatePacer, InputWorksItOutBeforeAWidgetSeesIt) {
    PacedStates paced(kHour);
    paced.Pacer.Due(spCaptions);
    QTest::keyClick(&paced.Box, Qt::Key_A);
    EXPECT_EQ(paced.Box.StatesAtKey, 1);
}

TEST(ShownStatePacer, APaintMadeShowsItWorkedOut) {
    PacedStates paced(20);
    paced.Pacer.Due(spActionStates);
    const int paints = paced.Box.Paints;
    paced.Box.update();
    ASSERT_TRUE(platform::pumpUntil([&] { return paced.Box.Paints > paints; }, kWaitMs));
    EXPECT_EQ(paced.Box.StatesAtPaint, 1);
}

TEST(ShownStatePacer, APaintHeldBackToTheFramesEndLeavesItDue) {
    PacedStates paced(kHour);
    paced.Pacer.Due(spActionStates);
    paced.Box.update();
    ASSERT_TRUE(platform::pumpUntil([&] { return paced.Frames->PaintWaiting(); }, kWaitMs));
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(paced.States.Count, 0);
    EXPECT_TRUE(paced.Pacer.IsDue(spActionStates));
}

} // namespace
