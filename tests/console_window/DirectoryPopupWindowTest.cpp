// The directory list's pop-up menu in the window against ctsim's demo: its contact actions sit in the
// "Contact" sub-menu, whose caption names the selected contact each time the menu pops up. Pictures go to
// test-screens/directory-popup-*.png.

#include "CtSimWindowFixture.h"

#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DirectoryPopup.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

using windowtest::kStepWaitMs;

class DirectoryPopupWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Dir-Popup-Pass-7e21");
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(windowtest::QuietDemoScenario(password), password, {.Size = {1280, 760}}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Main().ListView().Model().rowCount() > 0; }, kStepWaitMs));
    }
    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    QMenu* Popup() { return Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar")); }
    QMenu* ContactMenu() { return Window().findChild<QMenu*>(QStringLiteral("ContactSubMenu")); }
    // The pop-up shown over the list, as a right click shows it; closed again after the picture.
    void ShowPopup(const QString& picture) {
        QMenu* popup = Popup();
        ASSERT_NE(popup, nullptr);
        popup->popup(Main().ListView().viewport()->mapToGlobal(QPoint(60, 40)));
        Caption = ContactMenu()->title();
        ASSERT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
        EXPECT_TRUE(testsupport::SaveTestScreen(*popup,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-popup-") + picture));
        popup->close();
    }
    QString Caption;
};

TEST_F(DirectoryPopupWindow, TheContactSubMenuNamesTheSelectedContactAndTheMenuFollowsIt) {
    QMenu* contactMenu = ContactMenu();
    ASSERT_NE(contactMenu, nullptr);
    // The contact's actions are in the sub-menu, no longer in the pop-up itself.
    QAction* properties = Window().Actions().Action("DirectoryContactsPropertiesAction");
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(contactMenu->actions().contains(properties));
    EXPECT_FALSE(Popup()->actions().contains(properties));
    EXPECT_TRUE(Popup()->actions().contains(contactMenu->menuAction()));

    // Nothing selected: the plain caption.
    Main().ListView().SelectRow(-1);
    ASSERT_NO_FATAL_FAILURE(ShowPopup(QStringLiteral("01-nothing-selected")));
    EXPECT_EQ(Caption, "Contact");

    // A contact selected: named.
    G_DBUserPreferences->EnterStartsSearch = false;
    QLineEdit* lastName = nullptr;
    for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
        if (Main().SearchLabel(number)->text() == QLatin1String("Last Name"))
            lastName = Main().SearchEdit(number);
    ASSERT_NE(lastName, nullptr);
    QTest::keyClicks(lastName, QStringLiteral("Okafor"));
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TCustomContactRepository* contact = list.Model().ContactAt(list.SelectedRow());
            return contact && GP_ContactSubMenuCaption(contact).startsWith("Contact (") &&
                   list.Model().NumberAt(list.SelectedRow());
        },
        kStepWaitMs));
    const QString expected = GP_ContactSubMenuCaption(list.Model().ContactAt(list.SelectedRow()));
    EXPECT_TRUE(expected.contains("Okafor")) << expected.toStdString();
    ASSERT_NO_FATAL_FAILURE(ShowPopup(QStringLiteral("02-contact-selected")));
    EXPECT_EQ(Caption, expected);

    // Selected again to none: the menu follows.
    list.SelectRow(-1);
    ASSERT_NO_FATAL_FAILURE(ShowPopup(QStringLiteral("03-selection-cleared")));
    EXPECT_EQ(Caption, "Contact");
}

} // namespace
