// The hints' font: every hint of the application, a tool button's and a loose widget's alike, is drawn at
// the main window's font size as its Font Size menu sets it, and at the screen's hint size while there is
// no main window (pictures: test-screens/hint-font-<step>.png). The call list rows' hint: CallListMenusTest;
// the directory's: WindowPresenceFollowTest.

#include "BuildFolders.h"
#include "IdleWindowHandlers.h"

#include "call_lists/AppGraphics.h"
#include "console_window/ConsoleWindow.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelTypes.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The open hint window; nullptr while none is open.
QWidget* OpenHint() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    return nullptr;
}

// Hovers over the widget as the mouse does and returns the point size of the hint that opened (0: none);
// a picture of it is saved under the name given.
int HintPointSize(QWidget& widget, const QString& picture = {}) {
    const QPoint at = widget.rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &hover);
    QWidget* hint = OpenHint();
    const int size = hint ? hint->font().pointSize() : 0;
    if (hint && !picture.isEmpty())
        EXPECT_TRUE(testsupport::SaveTestScreen(*hint, testsupport::BuildPath(QStringLiteral("test-screens")),
                                                picture));
    QToolTip::hideText();
    return size;
}

TEST(WindowHints, EveryHintTakesTheWindowsFontSizeAndTheScreensWithoutTheWindow) {
    QWidget loose;
    loose.setToolTip(QStringLiteral("A dialog's hint"));
    loose.resize(120, 30);
    const int screen = HintPointSize(loose);
    ASSERT_GT(screen, 0) << "the loose widget's hint opens";
    const TFontSizeStyle was = QelStartupCfg ? QelStartupCfg->FontSize : fssNormal;
    {
        TIdleWindowHandlers handlers;
        TConsoleWindow window(handlers);
        window.resize(1024, 700);
        window.show();
        auto* toolBar = qobject_cast<QToolBar*>(window.Part(QStringLiteral("CallControlActionToolBar")));
        ASSERT_NE(toolBar, nullptr);
        QToolButton* button = nullptr;
        for (QToolButton* candidate : toolBar->findChildren<QToolButton*>())
            if (!candidate->toolTip().isEmpty() && !button) button = candidate;
        ASSERT_NE(button, nullptr) << "a tool button with a hint";

        // Ends at a size the screen's hint does not have, so that a size left behind shows below.
        for (TFontSizeStyle step : {fssMedium, fssLarge, fssNormal, fssExtraLarge}) {
            const TFontSizeStep& sizes = GP_FontSizeStep(step);
            SCOPED_TRACE(sizes.ActionName);
            window.Actions().Action(sizes.ActionName)->trigger();
            ASSERT_EQ(window.font().pointSize(), sizes.PointSize);
            EXPECT_EQ(
                HintPointSize(*button, QStringLiteral("hint-font-") + QString::fromLatin1(sizes.ActionName)),
                sizes.PointSize)
                << "the tool button's hint";
            EXPECT_EQ(HintPointSize(loose), sizes.PointSize) << "a hint outside the window";
        }
        ASSERT_NE(screen, GP_FontSizeStep(fssExtraLarge).PointSize);
    }
    EXPECT_EQ(HintPointSize(loose), screen) << "without the main window the screen's hint size";
    if (QelStartupCfg) QelStartupCfg->SetFontSize(was);
}

} // namespace
