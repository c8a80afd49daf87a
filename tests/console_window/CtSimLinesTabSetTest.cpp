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

class CtSimLinesTabSet : public windowtest::CtSimWindow {};

TEST_F(CtSimLinesTabSet, TheTabsChooseTheActiveLine) {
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
    auto* tabs = qobject_cast<QTabBar*>(Window().Part(QStringLiteral("LinesTabSet")));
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

} // namespace
