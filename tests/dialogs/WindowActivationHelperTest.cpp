// The guard that keeps a disabled main window from taking the activation while layouts are rebuilt.

#include "dialogs/WindowActivationHelper.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowActivationHelper, RefusesOnlyADisabledMainWindowOverAnActiveOne) {
    struct TCase {
        bool Main, OtherActive, MainEnabled, Refused;
    };
    const TCase cases[] = {
        {true, true, false, true},   {true, true, true, false},   {true, false, false, false},
        {false, true, false, false}, {false, false, true, false},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(TWindowActivationHelper::Refuses(test.Main, test.OtherActive, test.MainEnabled),
                  test.Refused)
            << test.Main << test.OtherActive << test.MainEnabled;
}

// The activation event of the disabled main window is swallowed while the guard is on, and only then; a
// second switch on or off changes nothing.
TEST(WindowActivationHelper, SwallowsTheMainWindowsActivationWhileOn) {
    QWidget main;
    QWidget other;
    other.show();
    TWindowActivationHelper::SetMainWindow(&main);
    QEvent activate(QEvent::WindowActivate);

    TWindowActivationHelper::SetEnabled(true);
    TWindowActivationHelper::SetEnabled(true);
    EXPECT_TRUE(TWindowActivationHelper::Enabled());
    QApplication::sendEvent(&other, &activate); // the other window was active
    main.setEnabled(false);
    // An event filter of the main window itself runs after the application's: it sees what got through.
    struct TWatch : QObject {
        int Seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::WindowActivate) ++Seen;
            return false;
        }
    } watch;
    main.installEventFilter(&watch);
    QApplication::sendEvent(&other, &activate);
    QApplication::sendEvent(&main, &activate);
    EXPECT_EQ(watch.Seen, 0) << "refused while disabled";
    main.setEnabled(true);
    QApplication::sendEvent(&main, &activate);
    EXPECT_EQ(watch.Seen, 1) << "an enabled main window is activated";

    main.setEnabled(false);
    TWindowActivationHelper::SetEnabled(false);
    TWindowActivationHelper::SetEnabled(false);
    QApplication::sendEvent(&other, &activate);
    QApplication::sendEvent(&main, &activate);
    EXPECT_EQ(watch.Seen, 2) << "the guard is off";
    TWindowActivationHelper::SetMainWindow(nullptr);
}

} // namespace
