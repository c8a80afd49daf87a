// The operator's View choices kept from one login to the next, against ctsim with the directory database
// up: the Queues and Directories tool bars, the call history, the speed dials and call park closed from
// the View menu stay closed at the next login, and the View menu shows each again. Pictures:
// test-screens/view-choices-*.png.

#include "ArrangedOperatorWindow.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QWidget>

namespace {

class WindowViewChoices : public windowtest::ArrangedOperatorWindow {
protected:
    bool Shown(const char* name) {
        QWidget* part = Window().Part(QString::fromLatin1(name));
        return part && (part->isVisibleTo(&Window()) || (part->isWindow() && part->isVisible()));
    }
    QAction* Action(const char* name) { return Window().Actions().Action(QString::fromLatin1(name)); }
    void Picture(const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("view-choices-") + name));
    }
};

TEST_F(WindowViewChoices, EachViewChoiceIsBackAtTheNextLogin) {
    struct TChoice {
        const char* Action;
        const char* Part;
    };
    const TChoice choices[] = {
        {"ViewQueuesToolbarAction", "QueuesToolBar"},  {"ViewDirectoryToolbarAction", "DirectoriesToolBar"},
        {"ViewCallHistoryAction", "CallHistoryPanel"}, {"ViewSpeedDialAction", "SpeedDialPanel"},
        {"ViewCallParkAction", "ParkDevicesPanel"},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const TChoice& c : choices) {
        SCOPED_TRACE(c.Action);
        QAction* view = Action(c.Action);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible() && view->isEnabled());
        ASSERT_TRUE(view->isChecked());
        ASSERT_TRUE(Shown(c.Part));
    }
    for (const TChoice& c : choices) {
        Action(c.Action)->trigger();
        EXPECT_FALSE(Shown(c.Part)) << c.Action;
    }
    Picture(QStringLiteral("closed"));
    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("closed-after-login"));
    for (const TChoice& c : choices) {
        SCOPED_TRACE(c.Action);
        EXPECT_FALSE(Shown(c.Part));
        EXPECT_FALSE(Action(c.Action)->isChecked());
        // Shown again from the View menu at once.
        Action(c.Action)->trigger();
        EXPECT_TRUE(Shown(c.Part));
    }
    Finish();
}

} // namespace
