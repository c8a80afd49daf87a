// The emergency and auto-greet items of the File menu against ctsim's demo exchange, for an operator whose
// permissions allow both: each is shown and enabled once the permissions come, and a click on it in the
// menu opens its dialog. Without the permissions both stay hidden. Login History shows the exchange's
// record of the operator's logins.

#include "CtSimWindowFixture.h"

#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>

namespace {

using windowtest::kStepWaitMs;

class CtSimFileMenuForms : public windowtest::CtSimWindow {
protected:
    // The demo with the emergency and queue-phrase permissions given (or not) after the login.
    void Start(bool permitted) {
        const QString password = QStringLiteral("Menu-Pass-90be17");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        if (permitted)
            windowtest::GrantAfterLogin(
                scenario, {"TRENV.Keldry.Option.Emergency", "TRENV.Keldry.Option.QueuePhrases"}, 10);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    QMenu* FileMenu() { return Window().findChild<QMenu*>(QStringLiteral("TopLevelFileActionMenu")); }
    // Clicks the item in the open File menu; returns the caption of the dialog it opened ("" for none).
    QString ClickItem(const char* name) {
        QMenu* menu = FileMenu();
        QAction* action = Window().Actions().Action(name);
        menu->popup(Window().mapToGlobal(QPoint(10, 30)));
        QString caption;
        const windowtest::TDriver driver([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !caption.isEmpty()) return;
            caption = dialog->windowTitle();
            EXPECT_TRUE(
                testsupport::SaveTestScreen(*dialog, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("file-menu-") + QString::fromLatin1(name)));
            dialog->reject();
        });
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        platform::pumpUntil([&] { return !caption.isEmpty(); }, kStepWaitMs);
        menu->close();
        return caption;
    }
};

TEST_F(CtSimFileMenuForms, EmergencyAndAutoGreetOpenTheirDialogsFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    QAction* emergency = Window().Actions().Action("EmergencyAction");
    QAction* greet = Window().Actions().Action("AutoGreetAction");
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return emergency->isVisible() && emergency->isEnabled() && greet->isVisible() &&
                   greet->isEnabled();
        },
        kStepWaitMs))
        << emergency->isVisible() << emergency->isEnabled() << greet->isVisible() << greet->isEnabled();
    ASSERT_TRUE(FileMenu()->actions().contains(emergency));
    ASSERT_TRUE(FileMenu()->actions().contains(greet));
    EXPECT_EQ(emergency->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(ClickItem("EmergencyAction"), "Emergency");
    EXPECT_EQ(ClickItem("AutoGreetAction"), "Auto Greet Phrase Assignment");
}

TEST_F(CtSimFileMenuForms, WithoutThePermissionsBothStayHidden) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The demo's own permissions have come: its presence right is on.
    ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment->PresenceRight.load(); }, kStepWaitMs));
    for (const char* name : {"EmergencyAction", "AutoGreetAction"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Window().Actions().Action(name)->isVisible());
        EXPECT_FALSE(Window().Actions().Action(name)->isEnabled());
    }
}

// Login History in the File menu shows what the exchange keeps of the operator's logins: the last
// successful and the last failed one, each with its day, extension and workstation.
TEST_F(CtSimFileMenuForms, LoginHistoryShowsTheExchangesRecordOfTheOperatorsLogins) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_TRUE(platform::pumpUntil([&] { return FSession->Core()->LoginDownloadComplete(); }, kStepWaitMs));
    QMenu* menu = FileMenu();
    QAction* action = Window().Actions().Action("FileLoginHistory");
    ASSERT_TRUE(menu->actions().contains(action));
    ASSERT_TRUE(action->isEnabled());
    QStringList shown;
    const windowtest::TDriver driver([&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !shown.isEmpty()) return;
        for (const char* name :
             {"LastLoginDateLabel", "LastLoginExtensionLabel", "LastLoginFromLabel", "FailedLoginDateLabel",
              "FailedLoginExtensionLabel", "FailedLoginFromLabel", "FailedAttemptsLabel"}) {
            auto* value = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
            shown << (value ? value->text() : QStringLiteral("no %1").arg(name));
        }
        EXPECT_TRUE(testsupport::SaveTestScreen(*dialog,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("file-menu-login-history")));
        dialog->accept();
    });
    menu->popup(Window().mapToGlobal(QPoint(10, 30)));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty(); }, kStepWaitMs));
    menu->close();
    // The demo's record: 15 December 2025, at 09:01 and (failed) at 08:59, from the reception's computer.
    const QLocale locale = QLocale::system();
    const QString day = locale.toString(QDate(2025, 12, 15), QLocale::ShortFormat);
    ASSERT_EQ(shown.size(), 7);
    EXPECT_TRUE(shown[0].startsWith(day)) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.mid(1, 2), (QStringList{"2001", "RECEPTION-PC"}));
    EXPECT_TRUE(shown[3].startsWith(day)) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.mid(4), (QStringList{"2001", "RECEPTION-PC", "0"}));
    EXPECT_FALSE(shown.contains("N/A")) << shown.join(" | ").toStdString();
}

} // namespace
