// The composed main window: its status bar, the port's actions and components, and pictures of it.

#include "console_window/ConsoleWindow.h"
#include "BuildFolders.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/MessageBoxes.h"

#include "IdleWindowHandlers.h"
#include "TestSupport.h"
#include "core/StringConstants.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "support/TraceLogCapture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Counts how often the window passes on a request for the login window; its other handlers come
// from TIdleWindowHandlers. The count starts at 0 with each fixture, so a test can read it
// directly.
class TLoginWindowCounter final : public TIdleWindowHandlers {
public:
    void DisplayLoginWindow() override { ++LoginWindows; }
    int LoginWindows = 0;
};

// What the status bar asks, set by the test.
class TFixedContext final : public IStatusBarContext {
public:
    // The defaults describe an active application outside the accessibility role with nobody
    // logged in, so a test sets just the fields it is about. Each test declares the context ahead
    // of the bar that refers to it, so it is destroyed after the bar.
    bool Accessibility = false;
    bool Active = true;
    QString LoginName;
    bool AccessibilityRole() const override { return Accessibility; }
    bool ApplicationActive() const override { return Active; }
    QString AgentLoginName() const override { return LoginName; }
};

// Where the pictures go for people to look at; not compared.
QString ScreensFolder() {
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
    // mkpath also succeeds when the folder is already there. Its result is not looked at here: a
    // folder that could not be made shows up as a failed save in the picture test.
    QDir().mkpath(folder);
    return folder;
}

TEST(ConsoleStatusBar, FourPanelsOfAQuarterOfTheWindowEach) {
    TFixedContext context;
    QWidget window;
    auto* bar = new TConsoleStatusBar(context, &window);
    // The plain parent widget has no layout, so the bar gets its geometry by hand. At 1000 wide a
    // quarter is 250, and the tolerance of 8 accepts panels from 242 to 258.
    bar->setGeometry(0, 0, 1000, 24);
    window.resize(1000, 24);
    window.show();
    // Walking from spLogin to spExtra by number relies on the panels' values following each other
    // without gaps.
    for (int32_t panel = spLogin; panel <= spExtra; ++panel)
        EXPECT_NEAR(bar->Panel(TStatusPanel(panel))->width(), 250, 8) << panel;
}

TEST(ConsoleStatusBar, TextsContainingTheOperatorsNameAreShownButNotLogged) {
    // Declared before the log capture, so the folder is removed only after the capture has been
    // destroyed.
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    // Stops the test if opening the capture fails. Otherwise the check that the name is absent
    // would run against a log that was never written.
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    TFixedContext context;
    // The name differs in case from the one in the status text, "Operator7" against "OPERATOR7",
    // so a case-sensitive comparison would let the text into the log.
    context.LoginName = QStringLiteral("Operator7");
    TConsoleStatusBar bar(context);

    bar.UpdateText(spLogin, QStringLiteral("Logged in as OPERATOR7 at 2001"));
    bar.UpdateText(spAgent, QStringLiteral("Not Ready."));
    EXPECT_EQ(bar.Text(spLogin), QStringLiteral("Logged in as OPERATOR7 at 2001"));
    EXPECT_EQ(bar.Text(spAgent), QStringLiteral("Not Ready."));
    log.Close();
    const QString text = log.Text();
    EXPECT_FALSE(text.contains(QStringLiteral("OPERATOR7"), Qt::CaseInsensitive)) << text.toStdString();
    // The harmless text has to be in the log. Without this check an empty log would also pass the
    // one above.
    EXPECT_TRUE(text.contains(QStringLiteral("\"GP_UpdateStatusBar\",\"1\",\"Not Ready.\"")))
        << text.toStdString();
}

TEST(ConsoleStatusBar, FreeTextPanelReachesTheClipboardOnlyInTheAccessibilityRoleWhileActive) {
    struct TCase {
        bool Accessibility;
        bool Active;
        TStatusPanel Panel;
        bool Copied;
    };
    // The first row meets all the conditions and is copied. Each later row changes just one of
    // them, the role, the active state or the panel, so a failing row names the condition that was
    // ignored.
    const TCase cases[] = {
        {true, true, spExtra, true},
        {false, true, spExtra, false},
        {true, false, spExtra, false},
        {true, true, spAgent, false},
    };
    for (const TCase& test : cases) {
        TFixedContext context;
        context.Accessibility = test.Accessibility;
        context.Active = test.Active;
        TConsoleStatusBar bar(context);
        // The clipboard is shared by the whole process and outlives each bar. Without this reset,
        // the text copied by the first row would still be there for the second, which expects
        // "before".
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        bar.UpdateText(test.Panel, QStringLiteral("3 calls waiting"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  test.Copied ? QStringLiteral("3 calls waiting") : QStringLiteral("before"))
            << test.Accessibility << test.Active << int(test.Panel);
    }
}

// The order of the members matters: the message table and the handlers are built before the
// window, which is constructed with the handlers, and are destroyed after it.
class ConsoleWindow : public ::testing::Test {
protected:
    // The window's texts from the message table, whichever tests ran before in this process.
    const TStringConstantsForm FMessages{nullptr};
    TLoginWindowCounter FHandlers;
    TConsoleWindow FWindow{FHandlers};
};

TEST_F(ConsoleWindow, IsTheRegisteredPortWhileItExists) {
    // Comparing addresses shows that the service is this very window. The cast gives the address
    // of the interface's own part of the object, which can differ from the window's address when a
    // class has several bases.
    EXPECT_EQ(&GP_Service<IStatusUI>(), static_cast<IStatusUI*>(&FWindow));
    EXPECT_EQ(&GP_Service<IActionsUI>(), static_cast<IActionsUI*>(&FWindow));
}

TEST_F(ConsoleWindow, PortReachesTheNamedActionsAndParts) {
    FWindow.SetActionEnabled(caFileLogoutAction, false);
    EXPECT_FALSE(FWindow.Actions().Action("FileLogoutAction")->isEnabled());
    EXPECT_FALSE(FWindow.ActionEnabled(caFileLogoutAction));
    FWindow.SetActionVisible(caFileLoginHistory, false);
    EXPECT_FALSE(FWindow.ActionVisible(caFileLoginHistory));
    FWindow.SetActionChecked(caUsePhoneticsAction, true);
    EXPECT_TRUE(FWindow.Actions().Action("UsePhoneticsAction")->isChecked());

    // A disabled action does nothing when executed.
    int logouts = 0;
    QObject::connect(FWindow.Actions().Action("FileLogoutAction"), &QAction::triggered, [&] { ++logouts; });
    // The action is still disabled from the start of the test, so the count stays at 0. Once it is
    // enabled, the second execution raises it to 1.
    FWindow.ExecuteAction(caFileLogoutAction);
    FWindow.SetActionEnabled(caFileLogoutAction, true);
    FWindow.ExecuteAction(caFileLogoutAction);
    EXPECT_EQ(logouts, 1);

    // The test does not show the window, and Qt reports a child of a hidden window as not visible.
    // The port's answer therefore has to follow the component's own shown or hidden setting.
    EXPECT_FALSE(FWindow.ComponentVisible(ccLinesTabSet));
    FWindow.SetComponentVisible(ccLinesTabSet, true);
    EXPECT_TRUE(FWindow.ComponentVisible(ccLinesTabSet));
    // A component the window lacks is found once it is added, and not once it has gone.
    EXPECT_FALSE(FWindow.ComponentVisible(ccOutOfServiceImage));
    // The object name set below is what the port finds the label by. Deleting the label later also
    // takes it out of the window's children, so the window does not delete it again, and the
    // lookup must not hold on to the old pointer.
    auto* image = new QLabel(&FWindow);
    image->setObjectName(QStringLiteral("OutOfServiceImage"));
    FWindow.SetComponentVisible(ccOutOfServiceImage, true);
    EXPECT_TRUE(FWindow.ComponentVisible(ccOutOfServiceImage));
    delete image;
    EXPECT_FALSE(FWindow.ComponentVisible(ccOutOfServiceImage));
    FWindow.SetProgressBar(0, 10, 2, 3);
    // One step adds 3 to the position 2, giving 5 within the range 0 to 10.
    FWindow.StepProgressBar();
    EXPECT_EQ(FWindow.Status().ProgressBar()->value(), 5);

    // The Layout menu's items are there for the session to show.
    FWindow.SetActionVisible(caSingleWindowLayoutAction, true);
    EXPECT_TRUE(FWindow.MenuHasVisibleItem(caTopLevelLayoutAction));
    EXPECT_TRUE(FWindow.Actions().Action("ResetLayoutAction")->isVisible());
    // The View menu loses its last visible item, the font sizes.
    EXPECT_TRUE(FWindow.MenuHasVisibleItem(caTopLevelViewAction));
    // A submenu appears in its parent menu as its menuAction(), so that action is what has to be
    // compared and hidden below, not the QMenu itself.
    auto* fontSizes = FWindow.findChild<QMenu*>(QStringLiteral("SubMenuFontSizeActionMenu"));
    ASSERT_NE(fontSizes, nullptr);
    auto* view = FWindow.findChild<QMenu*>(QStringLiteral("TopLevelViewActionMenu"));
    ASSERT_NE(view, nullptr);
    // With the other items hidden, the font sizes entry alone still counts as a visible item.
    // Hiding it as well turns the answer to false.
    for (QAction* item : view->actions())
        if (item != fontSizes->menuAction()) item->setVisible(false);
    EXPECT_TRUE(FWindow.MenuHasVisibleItem(caTopLevelViewAction));
    fontSizes->menuAction()->setVisible(false);
    EXPECT_FALSE(FWindow.MenuHasVisibleItem(caTopLevelViewAction));

    // Each panel number from 0 up to the count must have a name that leads to an existing part, so
    // a new panel without its part fails here with its index.
    for (int32_t index = 0; index < DockPanelCount; ++index)
        EXPECT_NE(FWindow.Part(DockPanelName(TDockPanel(index))), nullptr) << index;
}

// The session asks on every call event whether the phone's notices are up: the window's answer follows
// each notice shown, closed and destroyed, however often it was asked meanwhile.
TEST_F(ConsoleWindow, FormsShownFollowTheNoticesShowingAndGoing) {
    FWindow.show();
    for (const TConsoleForm notice : {cfOutOfServiceMsgBox, cfPhoneSettingsChangedForm}) {
        // Asked before the notice exists, and again once it exists but is hidden. Neither early
        // "no" may stick when the box is shown afterwards.
        EXPECT_FALSE(FWindow.FormVisible(notice));
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Phone"),
                                    QStringLiteral("Notice"), QMessageBox::Ok, &FWindow);
        box->setObjectName(ConsoleFormName(notice));
        EXPECT_FALSE(FWindow.FormVisible(notice));
        box->show();
        EXPECT_TRUE(FWindow.FormVisible(notice));
        EXPECT_TRUE(FWindow.VisibleForms().contains(ConsoleFormName(notice)));
        // Closing hides the box without deleting it, which is why the same box can be shown again
        // below and is then deleted by hand.
        FWindow.CloseForm(ConsoleFormName(notice));
        EXPECT_FALSE(FWindow.FormVisible(notice));
        box->show();
        EXPECT_TRUE(FWindow.FormVisible(notice));
        // Deleted while still showing and without a close first, so the window has to notice the
        // destruction itself.
        delete box;
        EXPECT_FALSE(FWindow.FormVisible(notice));
    }
    EXPECT_TRUE(FWindow.FormVisible(cfConsoleForm));
    FWindow.hide();
    EXPECT_FALSE(FWindow.FormVisible(cfConsoleForm));
}

// Each list opens its own pop-up menu of the window's actions.
TEST_F(ConsoleWindow, ListsOpenTheirPopupMenus) {
    // Pairs each menu's object name with the part whose context menu request opens it.
    const std::map<QString, QString> popups = {
        {"CurrentCallListPopupActionBar", "CurrentCallList"},
        {"QueuedCallsPopupActionBar", "CallList"},
        {"BLFPopupActionBar", "DirectoryListView"},
        {"QueuesPopupActionBar", "QueuesListBox"},
        {"HoldQueuePopupActionBar", "CallProgressListView"},
        {"ParkPopupActionBar", "ParkedDevicesList"},
        {"SpeedDialPopupActionBar", "SpeedDialListView"},
        {"ContactsCallOptionsPopupActionBar", "ContactSidebarFrameX"},
        {"CallHistoryPopupActionBar", "CallHistoryList"},
    };
    FWindow.resize(1024, 700);
    FWindow.show();
    for (const auto& [name, listName] : popups) {
        auto* menu = FWindow.findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr) << name.toStdString();
        // An entry must be the same QAction object as the registered one, not a copy, so that
        // enabling or hiding the action also changes the menu. Separators are skipped because they
        // are not registered actions.
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            EXPECT_EQ(FWindow.Actions().Action(action->objectName()), action) << name.toStdString();
        }
        QWidget* list = FWindow.Part(listName);
        ASSERT_NE(list, nullptr) << listName.toStdString();
        // Emitting the signal directly stands in for a right click. The menu is checked straight
        // afterwards, so the handler must open it without waiting: a blocking exec() would not
        // return until the menu had closed.
        emit list->customContextMenuRequested(QPoint(5, 5));
        EXPECT_TRUE(menu->isVisible()) << name.toStdString();
        menu->hide();
    }
    // The 5 includes separators, since actions() returns them along with the other entries.
    EXPECT_EQ(FWindow.findChild<QMenu*>("QueuedCallsPopupActionBar")->actions().size(), 5);
}

TEST_F(ConsoleWindow, SessionsStatusTextsShowInThePanels) {
    FWindow.SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
    FWindow.SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
    FWindow.SetStatusPanelText(spDownload, QStringLiteral("Database not connected"));
    // Texts set through the port are read back both from the panel and through the port. All three
    // are set first, so a text that landed in the wrong panel would show.
    EXPECT_EQ(FWindow.Status().Panel(spLogin)->text(), QStringLiteral("Logged Out."));
    EXPECT_EQ(FWindow.StatusPanelText(spAgent), QStringLiteral("Not Ready."));
    EXPECT_EQ(FWindow.StatusPanelText(spDownload), QStringLiteral("Database not connected"));
}

// The session asks the window to show the operator's and the queue's availability in the lists.
TEST_F(ConsoleWindow, AvailabilityShowsInTheListsBackgrounds) {
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    // The low byte is the red part: 0x0000FF is expected to come out as Qt::red, not as blue as in
    // the usual RGB order.
    G_DBUserPreferences->UnavailableColour = 0x0000FF;
    auto environment = std::make_unique<TLocalEnvironment>();
    const auto background = [&](const char* list) {
        return FWindow.Part(QString::fromLatin1(list))->palette().color(QPalette::Base);
    };
    // With status 0, all three lists take the unavailable colour.
    environment->AgentStatus = 0;
    FWindow.UpdateUnavailableBkGndColour();
    for (const char* list : {"CallList", "CallProgressListView", "ParkedDevicesList"})
        EXPECT_EQ(background(list), QColor(Qt::red)) << list;
    // With status 2 and the queue unavailable, only CallList keeps the colour. The other two must
    // return to the branding colour, so the update also has to undo an earlier change.
    environment->AgentStatus = 2;
    environment->QueueUnavailable = true;
    FWindow.UpdateUnavailableBkGndColour();
    EXPECT_EQ(background("CallList"), QColor(Qt::red));
    EXPECT_EQ(background("CallProgressListView"), G_BrandingBackColour);
    EXPECT_EQ(background("ParkedDevicesList"), G_BrandingBackColour);
    environment.reset();
    // The preferences are global and would otherwise carry this test's colour into later tests in
    // the same process.
    G_DBUserPreferences.reset();
}

TEST_F(ConsoleWindow, PostedSessionMessageRunsItsHandlerLater) {
    GP_PostWindowMessage(&FWindow, TConsoleWindowMessage::DisplayLoginWindow);
    EXPECT_EQ(FHandlers.LoginWindows, 0);
    // Delivers the events waiting for this window without running the event loop. A handler called
    // directly by the post would already have made the count 1 at the check above.
    QCoreApplication::sendPostedEvents(&FWindow);
    EXPECT_EQ(FHandlers.LoginWindows, 1);
}

TEST_F(ConsoleWindow, PictureOfTheLoggedOutWindow) {
    FWindow.SetupApplicationCaption();
    FWindow.SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
    FWindow.SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
    FWindow.resize(1024, 700);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    // Without a receiver this delivers the posted events of all objects in the thread, so pending
    // layout requests are carried out before the panels are measured.
    QCoreApplication::sendPostedEvents();
    // Taken from the bar's real width, not from the 1024 asked for, since the panels share the
    // bar.
    const int quarter = FWindow.Status().width() / 4;
    for (int32_t panel = spLogin; panel <= spExtra; ++panel)
        EXPECT_NEAR(FWindow.Status().Panel(TStatusPanel(panel))->width(), quarter, 8) << panel;
    const QImage picture = FWindow.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(ScreensFolder() + QStringLiteral("/console-window-logged-out.png")));
}

// The status bar shares out the window's width: having been wide (maximised, say) does not stop the
// window from being made narrow again.
TEST_F(ConsoleWindow, WindowNarrowsAgainAfterBeingWide) {
    FWindow.resize(1024, 700);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    QCoreApplication::sendPostedEvents();
    const int narrowest = FWindow.minimumSizeHint().width();
    // The narrowest width must be below 900. Otherwise the resize to 900 further down could never
    // succeed, and the test would say nothing about having been wide.
    ASSERT_LT(narrowest, 900);
    for (const int wide : {1500, 1588}) {
        FWindow.resize(wide, 700);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(FWindow.width(), wide);
        // If the panels kept their wide size as a minimum, 1588 would leave four panels of 397
        // each, and the window could not shrink to 900. The hint must therefore be the same as
        // before widening.
        EXPECT_EQ(FWindow.minimumSizeHint().width(), narrowest) << wide;
        FWindow.resize(900, 700);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(FWindow.width(), 900) << "after " << wide;
    }
    const int quarter = FWindow.Status().width() / 4;
    for (int32_t panel = spLogin; panel <= spExtra; ++panel)
        EXPECT_NEAR(FWindow.Status().Panel(TStatusPanel(panel))->width(), quarter, 8) << panel;
}

// The subject travels as one query item: "&" and "=" in a caller's name cannot start another field, and
// an address with a line break is refused.
TEST(WindowMailTo, AddressAndSubjectAreEncodedAsAWhole) {
    const QUrl url =
        GP_MailToUrl(QStringLiteral("ann@example.com"), QStringLiteral("Call from Smith & Co=1"));
    // In the encoded form the space becomes %20, "&" becomes %26 and "=" becomes %3D. The "?" and
    // the first "=" stay plain because they belong to the URL's own structure.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:ann@example.com?subject=Call%20from%20Smith%20%26%20Co%3D1"));
    // An unescaped "&" would split the query in two, with "Co=1" as a second item.
    EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded).size(), 1);
    // An empty subject adds no query at all, not even a bare "?".
    EXPECT_EQ(GP_MailToUrl(QStringLiteral("ann@example.com"), {}).toString(),
              QStringLiteral("mailto:ann@example.com"));
    // A line break could start another mail header, here a Bcc. It and a missing address both give
    // an invalid URL.
    for (const QString& bad : {QStringLiteral("ann@example.com\r\nBcc: eve@example.com"), QString()})
        EXPECT_FALSE(GP_MailToUrl(bad, QStringLiteral("x")).isValid()) << bad.toStdString();
}

} // namespace

namespace {

struct TBoxCase {
    // A set of buttons with one bit for each: button n is present when bit n is set. Zero asks for
    // no particular button.
    uint16_t Buttons;
    const char* Click; // the button's text; nullptr closes the box
    int32_t Result;
};

// The platform's button set and modal results: the button pressed, or the cancel button's result when the
// box is closed.
// However often the console went busy, one call gives the normal cursor back.
TEST(WindowCursor, BusyCursorDoesNotNest) {
    // Qt keeps override cursors on a stack, where two pushes need two restores. The second call
    // must therefore not push again, or the single GP_MouseOn below would leave the wait cursor in
    // place.
    GP_MouseOff();
    GP_MouseOff();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    GP_MouseOn();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // One call too many is allowed and leaves the normal cursor as it is.
    GP_MouseOn();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WindowMessageBox, ReturnsTheModalResultOfTheButtonPressed) {
    // The texts must match exactly, including the "&" that marks the shortcut key in Yes and No.
    // The third row closes the box and expects the cancel result; the last has no bits set and
    // still gets an OK button that returns mrOk.
    const TBoxCase cases[] = {
        {uint16_t(1u << mbYes | 1u << mbNo), "&No", mrNo},
        {uint16_t(1u << mbYes | 1u << mbNo), "&Yes", mrYes},
        {uint16_t(1u << mbOK | 1u << mbCancel), nullptr, mrCancel},
        {uint16_t(1u << mbOK | 1u << mbAll), "All", mrAll},
        {0, "OK", mrOk},
    };
    for (const TBoxCase& test : cases) {
        QStringList shown;
        QTimer clicker;
        // GP_MessageBox does not return until the box is answered, so the answer has to come from
        // a timer that fires inside the box's own event loop. An interval of 0 makes it try again
        // on each pass.
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up yet when the timer fires; leaving the timer running tries
            // again on the next pass.
            if (!box) return;
            // Stopped before the box is answered, so that the timer cannot fire again and act on
            // it twice.
            clicker.stop();
            // The button texts are collected for the failure message, which then shows what could
            // have been pressed.
            for (QAbstractButton* button : box->buttons())
                shown << button->text();
            if (!test.Click) {
                box->close();
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String(test.Click)) button->click();
        });
        clicker.start();
        EXPECT_EQ(GP_MessageBox(nullptr, QStringLiteral("text"), QStringLiteral("Sorvane"), mtConfirmation,
                                test.Buttons),
                  test.Result)
            << test.Buttons << " " << (test.Click ? test.Click : "closed") << " among "
            << shown.join(',').toStdString();
    }
}

} // namespace
