// The toasts and the status bar's drawing: each toast type's instance, caption, message and link; the
// server toast's clear; the directory-group names; stacking; clicks, the timer and the hover that shows
// a panel's toast again. Then the window against the simulated server: a lost CTI server raises the
// server toast, and resting the mouse on the status panel shows it again. Pictures go to the test screens.

#include "console_window/Toasts.h"
#include "BuildFolders.h"
#include "ReadyOperatorWindow.h"
#include "console_window/ConsoleStatusBar.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/StatusBarLook.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Expected texts use CR LF, both between the lines of a message and between directory-group names,
// so a bare line feed in a toast's text fails the comparisons.
const QString kCrLf = QStringLiteral("\r\n");

// The folder is made on demand at each call; mkpath also succeeds when it already exists, so the
// tests can run in any order.
QString ToastScreens() {
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
    QDir().mkpath(folder);
    return folder;
}

// Pending events are handled first, so that layout and painting requested just before are in the
// picture. A failed save is a non-fatal failure that carries the picture's name, and the test goes
// on.
void SaveToast(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QDir(ToastScreens()).filePath(name + QStringLiteral(".png")), "PNG"))
        << name.toStdString();
}

// Constant answers, so what the status bar draws in these tests does not depend on a login or on
// which application has the focus.
class ToastStatusContext final : public IStatusBarContext {
public:
    bool AccessibilityRole() const override { return false; }
    bool ApplicationActive() const override { return false; }
    QString AgentLoginName() const override { return {}; }
};

// Each server name is different (ctpub, ctsub1, ctlast, dbsub), so an expected message also proves
// which of them the toast asked for. The two actions only count their calls, which lets a test
// tell a click that acts from one that merely closes.
class FakeToastContext final : public IToastContext {
public:
    QString PublisherServerName() const override { return QStringLiteral("ctpub"); }
    QString CurrentServerName() const override { return QStringLiteral("ctsub1"); }
    bool SubscriberServersConfigured() const override { return Subscribers; }
    QString LastConnectedServer() const override { return QStringLiteral("ctlast"); }
    QString DatabaseServerName() const override { return QStringLiteral("dbsub"); }
    bool ConnectedToPublisher() const override { return OnPublisher; }
    int32_t FailedLoginAttempts() const override { return 3; }
    bool AccessibilityRole() const override { return Accessibility; }
    QString PublisherServerShortCut() const override { return QStringLiteral("Ctrl+Alt+P"); }
    void ReconnectPublisher() override { ++Reconnects; }
    void OpenLoginHistory() override { ++Histories; }
    QPixmap ToastIcon() const override {
        QPixmap icon(16, 16);
        icon.fill(Qt::darkCyan);
        return icon;
    }
    // Tests change the flags before showing a toast. With the defaults the optional second lines
    // of the messages appear.
    bool Subscribers = true, OnPublisher = true, Accessibility = false;
    int Reconnects = 0, Histories = 0;
};

class ToastFixture : public ::testing::Test {
protected:
    // The window is shown and its events handled before the toasts are made, because toasts are
    // placed by the global position of the status panels, which is settled only once the window is
    // laid out. The window owns the bar, so the fixture keeps a plain pointer.
    void SetUp() override {
        Window.resize(1000, 400);
        Bar = new TConsoleStatusBar(StatusContext, &Window);
        Window.setStatusBar(Bar);
        Window.move(100, 100);
        Window.show();
        QCoreApplication::processEvents();
        Toasts = std::make_unique<TToasts>(Window, *Bar, Context);
    }
    // The toasts hold on to the window, the bar and the context, so they go while all three still
    // exist.
    void TearDown() override { Toasts.reset(); }

    // A click at a point of the toast (press and release there).
    static void Click(TToastMessage& toast, QPoint at) {
        // The point is in the toast's own coordinates, as are the rectangles the tests take it
        // from. Both events are delivered before the call returns, so the result can be checked at
        // once.
        QTest::mousePress(&toast, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&toast, Qt::LeftButton, Qt::NoModifier, at);
    }

    // No test reads this member; it is here for what its construction does, and being declared
    // first it outlives the window and the toasts.
    const TStringConstantsForm Messages{nullptr};
    QMainWindow Window;
    ToastStatusContext StatusContext;
    TConsoleStatusBar* Bar = nullptr;
    FakeToastContext Context;
    std::unique_ptr<TToasts> Toasts;
};

// One row of the table below. Group is also the number of the status panel the toast stands on: 0
// for the server and failed-login toasts, 1 for directory groups, 2 for the database.
struct ToastCase {
    TToastType Type;
    const char* Instance;
    int32_t Group;
    QString Caption;
    QString Message;
    bool Link;
};

TEST_F(ToastFixture, EachTypeShowsItsInstanceCaptionMessageAndLink) {
    const QString pub = QStringLiteral("Your Publisher Server \"ctpub\" has come back online.");
    const QString problem =
        QStringLiteral("Your server \"ctlast\" has indicated it has a problem handling calls.");
    // Eleven types share four instances: six use ServerToast, three DirGroupToast, and the failed
    // logins and the database have one each. A row therefore also checks that nothing of the
    // previous type's text or link state is left on a reused instance.
    const std::vector<ToastCase> cases = {
        {ttPublisherOnline, "ServerToast", 0, "Server Connection",
         pub + kCrLf + "Click here to re-connect (Ctrl+Alt+P)", true},
        {ttLostConnection, "ServerToast", 0, "Server Connection",
         "You have lost connection with your Server \"ctsub1\"." + kCrLf +
             "Attempting to connect to another server.",
         false},
        {ttLostConnectionCTIServer, "ServerToast", 0, "Server Connection", problem, false},
        {ttCantHandleCalls, "ServerToast", 0, "Server Connection",
         problem + kCrLf + "You will be connected to a different server.", false},
        {ttWillConnectPublisher, "ServerToast", 0, "Server Connection",
         pub + kCrLf + "You will now be reconnected to this server.", false},
        {ttConnectedSubscriber, "ServerToast", 0, "Server Connection",
         "You are connected to server \"ctsub1\" which is your subscriber server.", false},
        {ttFailedLogins, "FailedLoginsToast", 0, "Failed Login Attempts.",
         "WARNING: There has been 3 failed login attempt(s) since you last logged in.", true},
        {ttConnectedSubscriberDB, "DatabaseToast", 2, "Database Connection",
         "You are connected to database \"dbsub\" which is your subscriber database." + kCrLf + kCrLf +
             "Unable to update user preferences.",
         false},
        {ttPDGShared, "DirGroupToast", 1, "Personal Directory Group Added",
         "The following Personal Directory Group(s) have been shared with you:" + kCrLf + kCrLf + "Sales" +
             kCrLf + kCrLf + "Click to close.",
         true},
        {ttPDGUnshared, "DirGroupToast", 1, "Personal Directory Group Removed",
         "The following Personal Directory Group(s) are no longer shared with you:" + kCrLf + kCrLf +
             "Sales" + kCrLf + kCrLf + "Click to close.",
         true},
        {ttPDGDeleted, "DirGroupToast", 1, "Personal Directory Group Removed",
         "The following Personal Directory Group(s) have been deleted:" + kCrLf + kCrLf + "Sales" + kCrLf +
             kCrLf + "Click to close.",
         true},
    };
    for (const ToastCase& c : cases) {
        SCOPED_TRACE(ToastTypeName(c.Type).toStdString());
        // The group name is passed for every type, yet only the three directory-group rows expect
        // it in their text; the others must ignore it.
        Toasts->ShowToastMessage(c.Type, QRect(), QStringLiteral("Sales"));
        TToastMessage& toast = Toasts->Instance(c.Type);
        EXPECT_EQ(toast.objectName(), c.Instance);
        EXPECT_TRUE(toast.isVisible());
        EXPECT_EQ(toast.Group(), c.Group);
        EXPECT_EQ(toast.CaptionText(), c.Caption);
        EXPECT_EQ(toast.MessageText(), c.Message);
        EXPECT_EQ(toast.IsLink, c.Link);
        // Above its status panel, bottom on the panel's top.
        const QLabel* panel = Bar->Panel(static_cast<TStatusPanel>(c.Group));
        // The toast's geometry is in screen coordinates, so the panel's corner is mapped to the
        // screen before the two are compared.
        const QPoint panelTop = panel->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(toast.geometry().left(), panelTop.x());
        // The height of the failed-logins toast is not checked here; the stacking test checks it
        // against the server toast.
        if (c.Type != ttFailedLogins) {
            // QRect::bottom() is the last row inside the rectangle, top + height - 1. A toast with
            // top 300 and height 100 has bottom 399, and the panel must start at 400, with no gap
            // and no overlap.
            EXPECT_EQ(toast.geometry().bottom() + 1, panelTop.y());
        }
        // A 16 by 16 button whose left edge is 22 from the toast's right edge, which leaves a
        // margin of 6: in a toast 200 wide it covers x 178 to 193.
        EXPECT_EQ(toast.CloseButtonRect(), QRect(toast.width() - 22, 2, 16, 16));
        SaveToast(toast, QStringLiteral("toast-") + ToastTypeName(c.Type));
        // Hidden before the next row, since a toast still in view would push another of its group
        // upwards and break the position check.
        toast.hide();
    }
}

TEST_F(ToastFixture, WithoutSubscribersOrOnTheSubscriberTheOptionalLinesAreLeftOut) {
    // Both flags are off for both messages, and each must shrink to its first sentence with no
    // trailing line break.
    Context.Subscribers = false;
    Context.OnPublisher = false;
    Toasts->ShowToastMessage(ttLostConnection, QRect(), {});
    EXPECT_EQ(Toasts->ServerToast().MessageText(), "You have lost connection with your Server \"ctsub1\".");
    Toasts->ShowToastMessage(ttConnectedSubscriberDB, QRect(), {});
    EXPECT_EQ(Toasts->DatabaseToast().MessageText(),
              "You are connected to database \"dbsub\" which is your subscriber database.");
}

TEST_F(ToastFixture, ServerNoneKeepsALostConnectionInViewButHidesAPublisherOnline) {
    // For these three types the clear changes the type and drops the news but leaves the toast in
    // view, so the operator can finish reading it.
    for (const TToastType kept : {ttLostConnection, ttCantHandleCalls, ttWillConnectPublisher}) {
        Toasts->ShowToastMessage(kept, QRect(), {});
        Toasts->ShowToastMessage(ttServerNone, QRect(), {});
        EXPECT_TRUE(Toasts->ServerToast().isVisible()) << int(kept);
        EXPECT_EQ(Toasts->ServerToast().ToastType(), ttServerNone);
        EXPECT_FALSE(Toasts->HasNews(0));
        // Without this the next round would start with a visible toast, and its visibility check
        // would prove nothing.
        Toasts->ServerToast().hide();
    }
    Toasts->ShowToastMessage(ttPublisherOnline, QRect(), {});
    // The news must be there first, or the checks after the clear would pass even if the clear did
    // nothing.
    EXPECT_TRUE(Toasts->HasNews(0));
    Toasts->ShowToastMessage(ttServerNone, QRect(), {});
    EXPECT_FALSE(Toasts->ServerToast().isVisible());
    // The database and group clears hide their toasts.
    Toasts->ShowToastMessage(ttConnectedSubscriberDB, QRect(), {});
    Toasts->ShowToastMessage(ttDBNone, QRect(), {});
    EXPECT_FALSE(Toasts->DatabaseToast().isVisible());
    EXPECT_FALSE(Toasts->HasNews(2));
}

TEST_F(ToastFixture, GroupNamesAreSortedCappedAtTenAndStartAgainForAnotherKind) {
    // Names arrive as G11 down to G01, padded to two digits, so the sorted result cannot come from
    // the order of arrival. The first ten, G11 to G02, fill the list; G01 and G12 come too late.
    for (int i = 11; i >= 1; --i)
        Toasts->ShowToastMessage(ttPDGShared, QRect(), QStringLiteral("G%1").arg(i, 2, 10, QChar('0')));
    Toasts->ShowToastMessage(ttPDGShared, QRect(), QStringLiteral("G12"));
    Toasts->ShowToastMessage(ttPDGShared, QRect(), QStringLiteral("G03")); // a duplicate
    TToastMessage& toast = Toasts->DirGroupToast();
    QStringList expected;
    // The cap goes by arrival and not by sorting: G02 to G11 remain, whereas the first ten in
    // sorted order would be G01 to G10. The duplicate G03 appears once, and one "(...)" stands for
    // all the names left out.
    for (int i = 2; i <= 11; ++i)
        expected << QStringLiteral("G%1").arg(i, 2, 10, QChar('0'));
    expected << QStringLiteral("(...)");
    EXPECT_EQ(toast.GroupNamesText(), expected.join(kCrLf));
    SaveToast(toast, QStringLiteral("toast-ttPDGShared-eleven-groups"));
    // A different kind of group message starts an empty list, so neither the shared names nor the
    // "(...)" may survive.
    Toasts->ShowToastMessage(ttPDGUnshared, QRect(), QStringLiteral("Other"));
    EXPECT_EQ(toast.GroupNamesText(), "Other");
}

TEST_F(ToastFixture, ToastsOfOneGroupStackUpwards) {
    Toasts->ShowToastMessage(ttLostConnection, QRect(), {});
    Toasts->ShowToastMessage(ttFailedLogins, QRect(), {});
    const QRect server = Toasts->ServerToast().geometry(), failed = Toasts->FailedLoginsToast().geometry();
    // Both toasts belong to group 0. The one shown second sits directly on top of the first: its
    // last row is the one just above the server toast's top.
    EXPECT_EQ(failed.bottom() + 1, server.top());
    SaveToast(Window, QStringLiteral("toast-stacked-window"));
}

TEST_F(ToastFixture, ClicksCloseWithTheirReasonAndOnlyTheMessageOfALinkActs) {
    Toasts->ShowToastMessage(ttPublisherOnline, QRect(), {});
    TToastMessage& server = Toasts->ServerToast();
    // The caption strip of a link toast closes it without the link's action.
    Click(server, server.CaptionArea().center());
    EXPECT_FALSE(server.isVisible());
    EXPECT_EQ(Context.Reconnects, 0);
    Toasts->ShowToastMessage(ttPublisherOnline, QRect(), {});
    // The same instance is shown again, and this time the click lands on the message, which closes
    // the toast and also runs the link's action.
    Click(server, server.MessageRect().center());
    EXPECT_FALSE(server.isVisible());
    EXPECT_EQ(Context.Reconnects, 1);

    Toasts->ShowToastMessage(ttFailedLogins, QRect(), {});
    Click(Toasts->FailedLoginsToast(), Toasts->FailedLoginsToast().MessageRect().center());
    EXPECT_EQ(Context.Histories, 1);

    // A plain toast closes wherever it is clicked; a group toast clears its news when clicked.
    Toasts->ShowToastMessage(ttLostConnection, QRect(), {});
    Click(server, server.MessageRect().center());
    EXPECT_FALSE(server.isVisible());
    Toasts->ShowToastMessage(ttPDGDeleted, QRect(), QStringLiteral("Sales"));
    EXPECT_TRUE(Toasts->HasNews(1));
    Click(Toasts->DirGroupToast(), Toasts->DirGroupToast().MessageRect().center());
    EXPECT_FALSE(Toasts->HasNews(1));
    // Still 1: neither the plain toast nor the directory-group toast, shown after the reconnect,
    // may trigger it again.
    EXPECT_EQ(Context.Reconnects, 1);
}

TEST_F(ToastFixture, TheTimerRunsWhileShownStopsUnderTheMouseAndClosesWithReasonZero) {
    Toasts->ShowToastMessage(ttLostConnection, QRect(), {});
    TToastMessage& toast = Toasts->ServerToast();
    EXPECT_TRUE(toast.HideTimer().isActive());
    EXPECT_EQ(toast.HideTimer().interval(), 10000);
    // The events are sent straight to the toast, so the result does not depend on where the real
    // mouse is, and the timer can be checked right after each one.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&toast, &enter);
    EXPECT_FALSE(toast.HideTimer().isActive());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&toast, &leave);
    EXPECT_TRUE(toast.HideTimer().isActive());
    // Leaving starts the wait of 10000 ms again; the bound of 9000 allows a slow machine up to a
    // second between the event and this check.
    EXPECT_GT(toast.HideTimer().remainingTime(), 9000);
    std::vector<TToastCloseReason> reasons;
    toast.OnToastClose = [&](TToastMessage&, TToastCloseReason reason) { reasons.push_back(reason); };
    // Time runs out (made short here).
    toast.HideTimer().start(0);
    ASSERT_TRUE(platform::pumpUntil([&] { return !toast.isVisible(); }, 30000));
    // Comparing the whole vector also proves that the close was reported exactly once.
    EXPECT_EQ(reasons, std::vector<TToastCloseReason>{tcrTimedOut});
}

TEST_F(ToastFixture, TheToastFollowsTheWindowAndItsHeightButNotItsWidth) {
    Toasts->ShowToastMessage(ttLostConnection, QRect(), {});
    TToastMessage& toast = Toasts->ServerToast();
    const QPoint before = toast.pos();
    Window.move(Window.pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    // Moving the window by (30, 20) moves the toast by the same amount.
    EXPECT_EQ(toast.pos(), before + QPoint(30, 20));
    Window.resize(Window.width() + 100, Window.height() + 50);
    QCoreApplication::processEvents();
    // The extra height of 50 lowers the status bar, so y goes from 20 to 70. The extra width of
    // 100 changes nothing, because the toast is aligned with the left edge of its panel.
    EXPECT_EQ(toast.pos(), before + QPoint(30, 70));
}

TEST_F(ToastFixture, AnUnknownTypeIsLoggedByShowAndRaisedByReshow) {
    // The value 14 is no known toast type. Showing it must merely not throw, and the log is not
    // inspected; showing it again as the last toast must throw.
    EXPECT_NO_THROW(Toasts->ShowToastMessage(static_cast<TToastType>(14), QRect(), {}));
    EXPECT_THROW(Toasts->ShowLastToast(static_cast<TToastType>(14)), std::runtime_error);
}

// The status bar's panels.

struct LookCase {
    TStatusPanel Panel;
    QString Text;
    TStatusDrawState State;
    TStatusPanelLook Look;
};

TEST(StatusPanelLook, ColoursIconsAndHiddenTextFollowTheState) {
    const TStringConstantsForm messages(nullptr);
    // The states below are built as copies of one another, each changing a little, so a field set
    // here carries over: nativeLost, for one, is still logged in and still has the server and
    // group news.
    TStatusDrawState in;
    in.LoggedIn = true;
    in.ServerToastNews = in.DirGroupToastNews = true;
    TStatusDrawState out = in;
    out.LoggedIn = false;
    TStatusDrawState direct = in;
    direct.DirectMode = true;
    TStatusDrawState directLost = direct;
    directLost.DBSearchConnected = true;
    directLost.PublisherDBConnected = false;
    TStatusDrawState nativeLost = directLost;
    nativeLost.DirectMode = false;
    TStatusDrawState reader = in;
    reader.AccessibilityRole = true;
    // The "not connected" text turns red even with " - timeout" after it, but "searching" turns
    // lime only as the whole text: with "..." added it stays default. A lost publisher database
    // sets the look's second field only in direct mode. With the accessibility role the third
    // field is set.
    const std::vector<LookCase> cases = {
        {spLogin, "Logged In.", in, {spcDefault, true, false}},
        {spAgent, "Ready.", in, {spcDefault, true, false}},
        {spLogin, "Logged Out.", out, {spcDefault, false, false}},
        {spAgent, "Not Ready.", out, {spcDefault, false, false}},
        {spDownload, "Database not connected - timeout", direct, {spcRed, false, false}},
        {spDownload, "Database searching", direct, {spcLime, false, false}},
        {spDownload, "Database searching...", direct, {spcDefault, false, false}},
        {spDownload, "Database connected", directLost, {spcDefault, true, false}},
        {spDownload, "Database not connected", nativeLost, {spcDefault, false, false}},
        {spExtra, "text", reader, {spcDefault, false, true}},
    };
    for (const LookCase& c : cases)
        EXPECT_EQ(StatusPanelLook(c.Panel, c.Text, c.State), c.Look)
            << c.Panel << " " << c.Text.toStdString();
}

TEST(StatusPanelLook, TheDatabaseColoursFollowTheTextsOfTheCurrentLanguage) {
    const TStringConstantsForm messages(nullptr);
    // These texts are globals shared with the other tests, so they are kept here and put back at
    // the end. The checks between are non-fatal ones, so a failing check cannot skip the restore.
    const QString keptLost = strDATABASE_NOT_CONNECTED, keptSearching = strDATABASE_SEARCHING;
    strDATABASE_NOT_CONNECTED = QStringLiteral("Datenbank nicht verbunden");
    strDATABASE_SEARCHING = QStringLiteral("Datenbank sucht");
    TStatusDrawState direct;
    direct.DirectMode = true;
    EXPECT_EQ(StatusPanelLook(spDownload, QStringLiteral("Datenbank nicht verbunden"), direct).Colour,
              spcRed);
    EXPECT_EQ(StatusPanelLook(spDownload, QStringLiteral("Datenbank sucht"), direct).Colour, spcLime);
    // The English text no longer matches once the language has changed, so it gets the default
    // colour.
    EXPECT_EQ(StatusPanelLook(spDownload, QStringLiteral("Database searching"), direct).Colour, spcDefault);
    strDATABASE_NOT_CONNECTED = keptLost;
    strDATABASE_SEARCHING = keptSearching;
}

TEST_F(ToastFixture, RestingOnAPanelWithNewsShowsItsToastOncePerVisit) {
    // The hover refers to the bar and the toasts, and is therefore deleted at the end of the test,
    // before TearDown releases the toasts.
    auto* hover = new TStatusBarHover(
        *Bar, *Toasts, [] { return false; }, [] { return false; });
    // Sends the move directly to the panel's label, so the test does not need the real mouse.
    const auto moveTo = [&](int panel) {
        QLabel* label = Bar->Panel(static_cast<TStatusPanel>(panel));
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), label->mapToGlobal(QPointF(10, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
    };
    // Returns false at once when the move did not start the hover timer, and otherwise waits until
    // it has run out. False thus normally means that the hover ignored the move.
    const auto rest = [&] {
        if (!hover->HoverTimer().isActive()) return false;
        return platform::pumpUntil([&] { return !hover->HoverTimer().isActive(); }, 30000);
    };
    // No news: the mouse is not watched.
    moveTo(2);
    EXPECT_FALSE(hover->HoverTimer().isActive());

    Toasts->ShowToastMessage(ttConnectedSubscriberDB, QRect(), {});
    // Hiding the toast leaves its news in place, and that news is what makes the panel worth
    // watching.
    Toasts->DatabaseToast().hide();
    moveTo(2);
    ASSERT_TRUE(rest());
    EXPECT_TRUE(Toasts->DatabaseToast().isVisible());
    EXPECT_EQ(hover->LastHoverPanel(), 2);
    // Again on the same panel: not shown again.
    Toasts->DatabaseToast().hide();
    moveTo(2);
    // The panel is still the last one shown, so the timer does not even start.
    EXPECT_FALSE(rest());
    EXPECT_FALSE(Toasts->DatabaseToast().isVisible());
    // Elsewhere and back: shown again.
    moveTo(3);
    // Panel 3 has no toast of its own here, but resting on it still counts as a visit and makes
    // panel 2 new again.
    ASSERT_TRUE(rest());
    moveTo(2);
    ASSERT_TRUE(rest());
    EXPECT_TRUE(Toasts->DatabaseToast().isVisible());
    delete hover;
}

// The window against the simulated server.

class ToastWindow : public windowtest::ReadyOperatorWindow {
protected:
    // A service status event (323, single E, header status 2) for the CTI service, written out by hand:
    // header type, status, invoke id, a word not read, entry size 15; the entry the service as a UTF-16
    // text after its byte count, the status byte, the reason and an empty instance.
    static QJsonObject CTIStatus(bool up) {
        // Numbers are little-endian: 4301 is 0x0143, or 323, and 0f000000 is 15. The entry adds up
        // to that size: 2 bytes of count (6), 6 of text ("CTI"), 1 of status, 4 of reason and 2
        // for the empty instance. A change to any entry field must keep the entry size in step.
        const QStringList parts = {"4301", "0200",         "00000000",       "00000000", "0f000000",
                                   "0600", "430054004900", up ? "01" : "00", "00000000", "0000"};
        const QString hex = parts.join(QString());
        return QJsonObject{{"kind", "raw"}, {"hex", hex}};
    }
};

TEST_F(ToastWindow, ALostCTIServerRaisesTheServerToastAndTheStatusBarShowsItAgain) {
    // A fatal failure inside a helper only leaves the helper, so the wrapper is needed to stop the
    // test here too.
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TToasts& toasts = Window().Toasts().Toasts();
    Push({CTIStatus(false)});
    // The event comes through the server's connection, so the event loop must run until the toast
    // appears; on failure the server's log is printed.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return toasts.ServerToast().isVisible(); }, windowtest::kStepWaitMs))
        << Log();
    EXPECT_EQ(toasts.ServerToast().ToastType(), ttLostConnectionCTIServer);
    EXPECT_TRUE(toasts.ServerToast().MessageText().contains("has indicated it has a problem handling calls"));
    // The window's own record of the server toast must agree with the toast itself.
    EXPECT_EQ(Window().ServerToastType(), ttLostConnectionCTIServer);
    SaveToast(Window(), QStringLiteral("toast-window-lost-cti"));
    SaveToast(toasts.ServerToast(), QStringLiteral("toast-window-lost-cti-toast"));
    SaveToast(Window().Status(), QStringLiteral("toast-window-status-bar-warning"));

    // Closed by the operator, then shown again from the status panel.
    TToastMessage& toast = toasts.ServerToast();
    // The lost-server message is no link, so a click on it just closes the toast and its news
    // stays.
    QTest::mousePress(&toast, Qt::LeftButton, Qt::NoModifier, toast.MessageRect().center());
    QTest::mouseRelease(&toast, Qt::LeftButton, Qt::NoModifier, toast.MessageRect().center());
    ASSERT_FALSE(toast.isVisible());
    // The login panel is the one the server toast belongs to.
    QLabel* panel = Window().Status().Panel(spLogin);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), panel->mapToGlobal(QPointF(10, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    // The wait covers the hover timer, which must run out before the toast is shown again.
    ASSERT_TRUE(platform::pumpUntil([&] { return toast.isVisible(); }, windowtest::kStepWaitMs));
    EXPECT_EQ(toast.ToastType(), ttLostConnectionCTIServer);

    // The server handles calls again: the news is gone, and the toast stays in view until it times out.
    Push({CTIStatus(true)});
    // The type is awaited rather than the visibility, because this clear does not hide the toast.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return toast.ToastType() == ttServerNone; }, windowtest::kStepWaitMs));
    EXPECT_FALSE(toasts.HasNews(0));
    ASSERT_NO_FATAL_FAILURE(Finish());
}

} // namespace
