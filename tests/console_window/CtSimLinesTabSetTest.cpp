// The lines tab set of an operator whose phone has two lines, at a site that allows several lines,
// against ctsim's demo exchange: one tab per line in line order, the line logged in on marked by its strip,
// and a click on the other tab makes that line the active one. Pictures in test-screens/ (lines-<n>.png).

#include "CtSimWindowFixture.h"

#include "call_lists/AppGraphics.h"
#include "console_window/LinesTabSet.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QDockWidget>
#include <QJsonArray>
#include <QLineEdit>
#include <QTabBar>

#include <vector>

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

    // Where a tab's line picture stands in the grabbed tab set: the left edges (from the tab's left) at
    // which every opaque pixel of the picture, turned round when asked, is found in the grab. Scanned over
    // the whole tab and a picture's width either side, so a picture outside its tab is found too.
    static std::vector<int> PictureLefts(const QImage& shot, const QRect& tab, int index, bool turned) {
        const TLocalDeviceLine* line = TLinesTabSet::TabLine(index);
        if (!line || !G_AppGraphics) return {};
        QImage picture =
            G_AppGraphics->ImageOf(ilMain, TLinesTabSet::LineImageId(line->GetStatusImageIndex())).toImage();
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (turned) picture = picture.mirrored(true, false);
        const int top = tab.top() + (tab.height() - picture.height()) / 2;
        std::vector<int> lefts;
        for (int left = tab.left() - picture.width(); left <= tab.right() + 1; ++left) {
            bool found = true;
            for (int y = 0; found && y < picture.height(); ++y)
                for (int x = 0; found && x < picture.width(); ++x) {
                    const QColor want = picture.pixelColor(x, y);
                    if (want.alpha() != 255) continue;
                    const QPoint at(left + x, top + y);
                    found = shot.rect().contains(at) && shot.pixelColor(at).rgb() == want.rgb();
                }
            if (found) lefts.push_back(left - tab.left());
        }
        return lefts;
    }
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

// The active calls' caption names the line they show, and a switch to a line selects its last call as a
// click on it would (the list takes the focus): with the caller held while the operator consults 2101 on
// the first line, a look at the empty second line and back selects the consultation, not the held caller
// the operator had clicked last.
TEST_F(CtSimLinesTabSet, TheCaptionNamesTheLineAndASwitchSelectsItsLastCall) {
    ASSERT_NO_FATAL_FAILURE(StartWithTwoLines());
    QTabBar* tabs = Tabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return tabs->count() == 2 && tabs->isVisible(); }, kStepWaitMs));
    auto* dock = Window().findChild<QDockWidget*>(QStringLiteral("ActiveCallsToolbarPanel"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "[F7] Active Calls (2001)");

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
    auto* box = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, QStringLiteral("2101"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [held talking], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* current = View("CurrentCallList");
    ASSERT_NE(current, nullptr);
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());
    ASSERT_EQ(current->currentIndex().row(), 0);

    // The second line: its own caption, no calls; the focus is moved away from the list.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(dock->windowTitle(), "[F7] Active Calls (2005)");
    EXPECT_EQ(Panels().CurrentCalls().rowCount(), 0);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(platform::pumpUntil([&] { return box->hasFocus(); }, kStepWaitMs));

    // Back on the first line: both calls again, the last of them selected, and the list has the focus.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(dock->windowTitle(), "[F7] Active Calls (2001)");
    ASSERT_EQ(Lists(), "queued 0, current [held talking], in progress 0");
    EXPECT_EQ(current->currentIndex().row(), 1);
    EXPECT_TRUE(current->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_TRUE(platform::pumpUntil([&] { return current->hasFocus(); }, kStepWaitMs));
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lines-5-back-on-the-first-line")));

    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
}

// Each tab's picture is its line's state: the first line's changes when a caller is answered on it and
// comes back when the caller hangs up; the second's stays. On a right-to-left desktop the tabs change
// places, each picture turns round in its own place and the logged-in line's strip stays at its tab's right
// edge.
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

    // The picture stands the same distance from its tab's left in both directions, beside the strip and
    // inside the tab, and is turned round right to left; the first tab is talking, the second idle.
    const struct {
        Qt::LayoutDirection Direction;
        const char* Screen;
    } kDirections[] = {{Qt::LeftToRight, "lines-3-first-talking"},
                       {Qt::RightToLeft, "lines-4-right-to-left"}};
    for (const auto& direction : kDirections) {
        const bool turned = direction.Direction == Qt::RightToLeft;
        SCOPED_TRACE(turned ? "right to left" : "left to right");
        tabs->setLayoutDirection(direction.Direction);
        ASSERT_EQ(tabs->isRightToLeft(), turned);
        if (turned)
            EXPECT_GT(tabs->tabRect(0).left(), tabs->tabRect(1).left())
                << "the first tab stands on the right";
        EXPECT_TRUE(stripped(0));
        EXPECT_FALSE(stripped(1));
        const QImage shot = tabs->grab().toImage();
        for (int index = 0; index < 2; ++index) {
            const QRect tab = tabs->tabRect(index);
            const int size = tab.width() - 6; // each tab is its picture and 6 pixels wide
            const int across = (tab.width() - size - 3) / 2;
            EXPECT_EQ(PictureLefts(shot, tab, index, turned), std::vector<int>{across}) << "tab " << index;
            // A picture that differs from its mirror image is not found the way it faces left to right.
            if (turned && PictureLefts(shot, tab, index, false) == PictureLefts(shot, tab, index, true))
                ADD_FAILURE() << "tab " << index << " shows a picture that reads the same either way round";
            // The strip of the first tab is whole: lime in its three columns from top to bottom.
            if (index == 0)
                for (int x = tab.right() - 2; x <= tab.right(); ++x)
                    for (int y = tab.top(); y <= tab.bottom(); ++y)
                        ASSERT_EQ(shot.pixelColor(x, y).name(), QStringLiteral("#00ff00"))
                            << x - tab.left() << "," << y;
        }
        EXPECT_TRUE(testsupport::SaveTestScreen(*tabs, testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QString::fromLatin1(direction.Screen)));
    }
    tabs->setLayoutDirection(Qt::LeftToRight);

    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return picture(0) == idleFirst; }, kStepWaitMs));
}

} // namespace
