// The lines tab set of an operator whose phone has two lines, at a site that allows several lines,
// against ctsim's demo exchange: one tab per line in line order, the line logged in on marked by its strip,
// and a click on the other tab makes that line the active one. Pictures in test-screens/ (lines-<n>.png).

#include "CtSimWindowFixture.h"

#include "console_window/LinesTabSet.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QJsonArray>
#include <QTabBar>

namespace {

using windowtest::kStepWaitMs;

class CtSimLinesTabSet : public windowtest::CtSimWindow {
protected:
    void StartWithTwoLines() {
        const QString password = QStringLiteral("Lines-Pass-3f81c2");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        // The operator's phone has a second line, 2005; its snapshot comes once the operator has logged in.
        QJsonArray events = scenario["events"].toArray();
        events.append(QJsonObject{{"after", 3},
                                  {"once", true},
                                  {"send", QJsonArray{QJsonObject{{"kind", "deviceSnapshot"},
                                                                  {"elementType", 3},
                                                                  {"ddid", "2005"},
                                                                  {"dn", "2005"},
                                                                  {"rid", "SEP001122334455"},
                                                                  {"lid", 2},
                                                                  {"flags", 3}}}}});
        scenario["events"] = events;
        BeforeSession = [] { Qelcfg->AllowMultipleLines = true; };
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    QTabBar* Tabs() { return qobject_cast<QTabBar*>(Window().Part(QStringLiteral("LinesTabSet"))); }
};

TEST_F(CtSimLinesTabSet, TheTabsChooseTheActiveLine) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoLines());
    QTabBar* tabs = Tabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return tabs->count() == 2; }, kStepWaitMs)) << tabs->count();
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(TLinesTabSet::TabLine(0)->DDID, "2001");
    EXPECT_EQ(TLinesTabSet::TabLine(1)->DDID, "2005");
    ASSERT_TRUE(tabs->isVisible());
    QCoreApplication::processEvents();
    // The strip of the line logged in on: lime along the right edge of its tab only.
    const QImage shot = tabs->grab().toImage();
    const auto stripped = [&](int index) {
        const QRect rect = tabs->tabRect(index);
        return shot.pixelColor(rect.right() - 1, rect.center().y()) == QColor(Qt::green);
    };
    EXPECT_TRUE(stripped(0));
    EXPECT_FALSE(stripped(1));
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lines-1-two-lines")));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(extension->ActiveLine);
    EXPECT_EQ(extension->ActiveLine->DDID, "2005");
    EXPECT_EQ(tabs->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(extension->ActiveLine->DDID, "2001");
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lines-2-first-chosen-again")));
}

// Each tab's picture is its line's state: the first line's changes when a caller is answered on it and
// comes back when the caller hangs up; the second's stays. On a right-to-left desktop the tabs change
// places and the logged-in line's strip stays at its tab's right edge.
TEST_F(CtSimLinesTabSet, EachPictureFollowsItsLineAndTheStripStaysRightInRightToLeft) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoLines());
    QTabBar* tabs = Tabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return tabs->count() == 2 && tabs->isVisible(); }, kStepWaitMs));
    // The picture, centred in its tab beside the strip (left to right).
    const auto picture = [&](int index) {
        const QImage shot = tabs->grab().toImage();
        const QRect tab = tabs->tabRect(index);
        const int size = tab.width() - 6; // each tab is its picture and 6 pixels wide
        const int across = (tab.width() - size - 3) / 2;
        return shot.copy(tab.left() + across, tab.top() + (tab.height() - size) / 2, size, size);
    };
    const auto stripped = [&](int index) {
        const QImage shot = tabs->grab().toImage();
        const QRect tab = tabs->tabRect(index);
        return shot.pixelColor(tab.right() - 1, tab.center().y()) == QColor(Qt::green);
    };
    const QImage idleFirst = picture(0);
    const QImage idleSecond = picture(1);

    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    ASSERT_NE(queued, nullptr);
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    ASSERT_TRUE(platform::pumpUntil([&] { return picture(0) != idleFirst; }, kStepWaitMs));
    EXPECT_EQ(picture(1), idleSecond);
    EXPECT_TRUE(testsupport::SaveTestScreen(*tabs, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lines-3-first-talking")));

    tabs->setLayoutDirection(Qt::RightToLeft);
    ASSERT_TRUE(tabs->isRightToLeft());
    EXPECT_GT(tabs->tabRect(0).left(), tabs->tabRect(1).left()) << "the first tab stands on the right";
    EXPECT_TRUE(stripped(0));
    EXPECT_FALSE(stripped(1));
    EXPECT_TRUE(testsupport::SaveTestScreen(*tabs, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lines-4-right-to-left")));
    tabs->setLayoutDirection(Qt::LeftToRight);

    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return picture(0) == idleFirst; }, kStepWaitMs));
}

} // namespace
