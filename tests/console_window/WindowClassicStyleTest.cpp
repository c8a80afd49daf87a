// The "Classic Style" choice of the View menu, against ctsim's demo exchange: where the site lets the
// operator change the style, choosing it swaps the drawing of every list at once (a queued call's row,
// the directory's rows in one line, the call history's rows) and keeps the choice; choosing it again
// brings the default style back.

#include "CtSimWindowFixture.h"

#include "call_lists/ClassicDrawingStyle.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/DrawingStyle.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

using windowtest::kStepWaitMs;

class WindowClassicStyle : public windowtest::CtSimWindow {
protected:
    int RowHeight(const char* list) {
        QAbstractItemView* view = View(list);
        return view && view->model()->rowCount() > 0 ? view->visualRect(view->model()->index(0, 0)).height()
                                                     : -1;
    }
    int DirectoryRowHeight() {
        TDirectoryListView& view = Window().DirectoryArea().MainFrame()->ListView();
        return view.Model().rowCount() > 0 ? view.visualRect(view.Model().index(0, 0)).height() : -1;
    }
    // The View menu's entry, as the operator finds it.
    QAction* MenuEntry(const QString& caption) {
        for (QAction* top : Window().menuBar()->actions())
            if (top->menu() && top->text() == QLatin1String("&View"))
                for (QAction* item : top->menu()->actions())
                    if (item->text() == caption) return item;
        return nullptr;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("classic-style-") + name));
    }
};

TEST_F(WindowClassicStyle, TheViewChoiceRedrawsEveryListFlatAndBack) {
    const QString password = QStringLiteral("Classic-Style-8c1f");
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 600000, 600000), password,
                                          {.Size = {1280, 760}}));
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    TConsoleCore& core = *FSession->Core();
    ASSERT_TRUE(platform::pumpUntil([&] { return core.LoginDownloadComplete() && DirectoryRowHeight() > 0; },
                                    kStepWaitMs));

    QAction* classic = MenuEntry(QStringLiteral("Classic Style"));
    ASSERT_NE(classic, nullptr);
    EXPECT_FALSE(classic->isVisible()) << "the site's setting keeps the style by default";
    // The site lets operators change the style: the actions are set up again as after a login.
    ASSERT_NE(Qelcfg, nullptr);
    Qelcfg->AllowStyleChange = true;
    G_LocalEnvironment->SetupActionVisibility();
    EXPECT_TRUE(classic->isVisible());
    EXPECT_TRUE(classic->isEnabled());
    EXPECT_TRUE(classic->isCheckable());
    EXPECT_FALSE(classic->isChecked()) << "loading the preferences switches the classic style off";
    EXPECT_FALSE(GP_ClassicStyleCurrent());

    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    const int queuedRow = RowHeight("CallList");
    const int directoryRow = DirectoryRowHeight();
    TDirectoryFrame& main = *Window().DirectoryArea().MainFrame();
    EXPECT_TRUE(main.ListView().RowOptions.TwoLine);
    Picture("1-default");

    classic->trigger();
    EXPECT_TRUE(classic->isChecked());
    EXPECT_TRUE(GP_ClassicStyleCurrent());
    EXPECT_TRUE(G_DBUserPreferences->ViewClassicStyle);
    // Every list measured again: the queued call in lines of the list's font, the directory in one line.
    ASSERT_TRUE(platform::pumpUntil([&] { return RowHeight("CallList") != queuedRow; }, kStepWaitMs));
    EXPECT_FALSE(main.ListView().RowOptions.TwoLine);
    TDirectoryRowOptions options = main.ListView().RowOptions;
    EXPECT_EQ(DirectoryRowHeight(), G_AppDrawingStyle->MeasureDirectoryItem(options));
    EXPECT_LT(DirectoryRowHeight(), directoryRow);
    Picture("2-classic");

    classic->trigger();
    EXPECT_FALSE(GP_ClassicStyleCurrent());
    EXPECT_FALSE(G_DBUserPreferences->ViewClassicStyle);
    ASSERT_TRUE(platform::pumpUntil([&] { return RowHeight("CallList") == queuedRow; }, kStepWaitMs));
    EXPECT_TRUE(main.ListView().RowOptions.TwoLine);
    EXPECT_EQ(DirectoryRowHeight(), directoryRow);
}

} // namespace
