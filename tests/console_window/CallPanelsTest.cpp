// The window's call panels without a session: the last current call's row going while an automatic
// logout waits posts the forced logout, once.

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"

#include "IdleWindowHandlers.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/links/PresenceLink.h"
#include "session/sso/SSOServices.h"
#include "support/WidgetPictures.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

class LogoutCounter final : public TIdleWindowHandlers {
public:
    void ForceUserLogout() override { ++Posts; }
    int Posts = 0;
};

class PendingLogout final : public ISSOHost {
public:
    bool AgentConnected() override { return false; }
    QString AgentUserName() override { return {}; }
    int32_t DiscoverSSOHomeRealm(const QString&, int32_t&) override { return -1; }
    bool RequestingServerData() override { return false; }
    bool AllowLogin() override { return false; }
    void ConnectSSO(const QString&) override {}
    void ForceAllowLogin() override {}
    bool LoginWindowExists() override { return false; }
    bool LoginWindowVisible() override { return false; }
    QString LoginWindowUserName() override { return {}; }
    void EnableLoginWindowControls() override {}
    bool AutoLogoutPending() override { return Pending; }
    void MouseOn() override {}
    void PostToMainWindow(uint32_t, uintptr_t, intptr_t) override {}
    bool Pending = true;
};

TEST(CallPanels, TheLastCallGoingWithALogoutPendingPostsTheLogoutOnce) {
    for (const bool pending : {true, false}) {
        LogoutCounter handlers;
        PendingLogout sso;
        sso.Pending = pending;
        const TScopedService<ISSOHost> scope(&sso);
        TConsoleWindow window(handlers);
        TCallPanels& panels = window.CallPanels();
        panels.CallEvents().Announce(crlCurrentCalls, 1, crmAdd);
        panels.CallEvents().Announce(crlCurrentCalls, 2, crmAdd);
        panels.CallEvents().Announce(crlCurrentCalls, 1, crmRemove);
        panels.CallEvents().Announce(crlCurrentCalls, 2, crmRemove);
        panels.CallEvents().Announce(crlCurrentCalls, 2, crmRemove); // no row left to remove
        QCoreApplication::processEvents();
        EXPECT_EQ(handlers.Posts, pending ? 1 : 0) << "pending " << pending;
        EXPECT_EQ(panels.CurrentCalls().rowCount(), 0);
    }
}

// The states are worked out again only when what they are worked out from changed; the same table is
// An idle window whose Clear action had its worked-out state flipped by other code.
class CallPanelsStates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Clear, nullptr);
        Panels.SetupToolButtonState();
        Decided = Clear->isEnabled(); // with no call selected
        Clear->setEnabled(!Decided);
    }

    TIdleWindowHandlers Handlers;
    TConsoleWindow Window{Handlers};
    TCallPanels& Panels = Window.CallPanels();
    QAction* Clear = Window.Actions().Action("CallControlClearAction");
    bool Decided = false;
};

// The states are worked out again only when what they are worked out from changed; the same table is
// applied again once another part of the window changed one of its actions.
TEST_F(CallPanelsStates, StatesAreAppliedAgainOverAnActionChangedElsewhere) {
    Panels.SetupToolButtonState();
    EXPECT_EQ(Clear->isEnabled(), Decided);
}

// A new table is applied where it differs from the one applied before, but in whole over an action that
// other code changed since, even where the two tables agree.
TEST_F(CallPanelsStates, ANewTableCorrectsAnActionChangedElsewhere) {
    Panels.CallEvents().Announce(crlCurrentCalls, 950, crmAdd); // one row more: other facts
    Panels.SetupToolButtonState();
    EXPECT_EQ(Clear->isEnabled(), Decided);
}

// A call event leaves the states to be worked out by the frame's end, but whoever looks an action up
// before then finds them worked out.
TEST_F(CallPanelsStates, CallEventsLeaveTheStatesDueUntilAnActionIsLookedUp) {
    for (const TCallRowMode mode : {crmAdd, crmRefresh, crmRemove}) {
        Panels.CallEvents().Announce(crlCurrentCalls, 950, mode);
        EXPECT_EQ(Clear->isEnabled(), !Decided) << "worked out at a call event";
    }
    EXPECT_EQ(Window.Actions().Action("CallControlClearAction")->isEnabled(), Decided);
}

// Presence that is available, with the remote sources allowed or not as the test says.
class SwitchablePresence final : public IPresenceStartup {
public:
    bool IsPresenceAvailable() override { return true; }
    bool IsPresenceAvailableRegardless() override { return true; }
    bool CTIServerCreated() override { return false; }
    void CreateCTIServer() override {}
    bool StatusUpdateThreadExists() override { return false; }
    void CreateStatusUpdateThread() override {}
    void DisablePresence() override {}
    bool IsSourceAllowed(int32_t) override { return RemoteAllowed; }
    bool IsDriverActive(int32_t) override { return false; }
    bool HasConfiguredDriver(int32_t) override { return false; }
    bool RemoteAllowed = false;
};

// The kept tables are told apart by a digest of the facts that change most before the facts are compared
// in whole: facts that differ only where the digest does not look (here the presence sources, which show
// or hide the presence status action) each find their own table, also once both tables are kept.
TEST(CallPanels, KeptStatesFollowFactsOutsideTheirDigest) {
    TIdleWindowHandlers handlers;
    SwitchablePresence presence;
    const TScopedService<IPresenceStartup> scope(&presence);
    TConsoleWindow window(handlers);
    TCallPanels& panels = window.CallPanels();
    QAction* status = window.Actions().Action("StatusPresenceAction");
    ASSERT_NE(status, nullptr);
    for (const bool allowed : {true, false, true, false, true}) {
        presence.RemoteAllowed = allowed;
        panels.SetupToolButtonState();
        EXPECT_EQ(status->isVisible(), allowed) << "remote sources allowed " << allowed;
    }
}

// A queued call's row leaves the caption's count to the frame's end; a picture of the window taken before
// then shows the count as it stands.
TEST(CallPanels, TheQueuedCallsCaptionCountsOnceAFrameAndInAPicture) {
    const TStringConstantsForm messages(nullptr);
    TQueuesList queues(nullptr);
    G_QueuesList = &queues;
    queues.AddQueue(QStringLiteral("Q1"), QStringLiteral("Sales"), 6, QString(), QString(), QString());
    auto* call = new TQueueCall; // the queue owns it
    call->CallID = 850;
    call->SetCallStatus(ICDAC_STATUS_QUEUED);
    call->DestinationUnique = QStringLiteral("Q1");
    ASSERT_TRUE(queues.AddCall(QStringLiteral("Q1"), call));
    {
        TIdleWindowHandlers handlers;
        TConsoleWindow window(handlers);
        // The panels as after a login: nothing covers them.
        window.ShowAllPanels(true);
        auto* caption = window.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
        ASSERT_NE(caption, nullptr);
        const QString before = caption->text();
        window.CallPanels().CallEvents().Announce(crlQueuedCalls, 850, crmAdd);
        ASSERT_EQ(window.CallPanels().QueuedCalls().rowCount(), 1);
        EXPECT_EQ(caption->text(), before) << "counted at the call event";
        const QImage picture = window.grab().toImage();
        EXPECT_EQ(caption->text(), QStringLiteral("[F8] All Queues (1)"));
    }
    G_QueuesList = nullptr;
}

// The queued calls' caption is copied from a picture kept for each text it showed: the copy shows what the
// label paints itself (a label with a buddy paints itself), for each text, in the colours of the caption's
// state (its window inactive, or the caption disabled) and for a text broken onto two lines; and a text
// shown again shows as it did.
TEST(CallPanels, TheQueuedCallsCaptionShowsWhatTheLabelPaints) {
    const TStringConstantsForm messages(nullptr);
    TIdleWindowHandlers handlers;
    TConsoleWindow window(handlers);
    window.resize(1024, 700);
    window.show();
    window.ShowAllPanels(true);
    auto* caption = window.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
    // The panels take their sizes over a few passes: until the caption's stays for a few.
    const auto settle = [&] {
        QSize seen;
        for (int pass = 0, quiet = 0; pass < 200 && quiet < 5; ++pass) {
            QCoreApplication::processEvents();
            quiet = caption->size() == seen ? quiet + 1 : 0;
            seen = caption->size();
        }
    };
    QLabel buddy;
    QPalette grouped = caption->palette();
    grouped.setColor(QPalette::Active, caption->foregroundRole(), Qt::darkBlue);
    grouped.setColor(QPalette::Inactive, caption->foregroundRole(), Qt::darkRed);
    grouped.setColor(QPalette::Disabled, caption->foregroundRole(), Qt::darkGreen);
    grouped.setColor(QPalette::Active, caption->backgroundRole(), Qt::yellow);
    grouped.setColor(QPalette::Inactive, caption->backgroundRole(), Qt::cyan);
    grouped.setColor(QPalette::Disabled, caption->backgroundRole(), Qt::lightGray);
    const struct {
        const char* Name;
        QString Text;
        bool Grouped;
        QPalette::ColorGroup Group;
    } cases[] = {
        {"a count", QStringLiteral("Queued Calls All Queues (7)"), false, QPalette::Active},
        {"another count", QStringLiteral("Queued Calls All Queues (8)"), false, QPalette::Active},
        {"colours by state", QStringLiteral("Queued Calls All Queues (8)"), true, QPalette::Active},
        {"window inactive", QStringLiteral("Queued Calls All Queues (8)"), true, QPalette::Inactive},
        {"disabled", QStringLiteral("Queued Calls All Queues (8)"), true, QPalette::Disabled},
        {"two lines",
         QStringLiteral(
             "Queued Calls Customer Service Overflow And After Hours Enquiries Queue Of The Day (12)"),
         false, QPalette::Active},
        {"the first count again", QStringLiteral("Queued Calls All Queues (7)"), false, QPalette::Active},
    };
    // Another window to make active; the window system activates a window shown once it has settled.
    QWidget other;
    other.show();
    settle();
    const QPalette plain = caption->palette();
    QImage first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        caption->setPalette(c.Grouped ? grouped : plain);
        caption->setEnabled(c.Group != QPalette::Disabled);
        caption->setText(c.Text);
        settle();
        QApplication::setActiveWindow(c.Group == QPalette::Inactive ? &other
                                                                    : static_cast<QWidget*>(&window));
        ASSERT_EQ(caption->palette().currentColorGroup(), c.Group);
        caption->setBuddy(&buddy);
        const QImage own = caption->grab().toImage();
        caption->setBuddy(nullptr);
        EXPECT_EQ(caption->grab().toImage(), own) << "drawn into a picture";
        EXPECT_EQ(caption->grab().toImage(), own) << "copied from the picture";
        if (first.isNull())
            first = own;
        else if (c.Text != cases[0].Text)
            EXPECT_NE(own, first) << "the text did not change the caption";
    }
    EXPECT_EQ(caption->grab().toImage(), first);
}

// The window's call-control bar, its first action shown as a button, and that button; null where missing.
struct TShownButton {
    QToolBar* Bar = nullptr;
    QAction* Action = nullptr;
    QToolButton* Button = nullptr;
};
TShownButton FirstCallControlButton(TConsoleWindow& window) {
    TShownButton shown;
    shown.Bar = qobject_cast<QToolBar*>(window.Part(QStringLiteral("CallControlActionToolBar")));
    if (!shown.Bar) return shown;
    for (QAction* candidate : shown.Bar->actions())
        if (!candidate->isSeparator() && candidate->isVisible() && shown.Bar->widgetForAction(candidate)) {
            shown.Action = candidate;
            shown.Button = qobject_cast<QToolButton*>(shown.Bar->widgetForAction(candidate));
            break;
        }
    return shown;
}

// The call-control tool bar's buttons follow their actions: the enabled state at once, and a new caption
// with a new size.
TEST(CallPanels, ToolBarButtonsFollowTheirActionsStateAndCaption) {
    TIdleWindowHandlers handlers;
    TConsoleWindow window(handlers);
    window.show();
    const TShownButton shown = FirstCallControlButton(window);
    QAction* action = shown.Action;
    QToolButton* button = shown.Button;
    ASSERT_NE(shown.Bar, nullptr);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return button->width() > 0; }, 10000));

    for (const bool enabled : {false, true, false}) {
        action->setEnabled(enabled);
        EXPECT_EQ(button->isEnabled(), enabled);
    }
    action->setCheckable(true);
    action->setChecked(true);
    EXPECT_TRUE(button->isChecked());

    const int width = button->width();
    action->setIconText(action->iconText() + QStringLiteral(" with a much longer caption"));
    EXPECT_EQ(button->text(), action->iconText());
    EXPECT_TRUE(platform::pumpUntil([&] { return button->width() > width; }, 10000));
}

// Counts the paints of the widgets it watches.
class PaintCounter final : public QObject {
public:
    std::map<const QObject*, int> Paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints[watched];
        return false;
    }
};

// A call-control button whose action's state changed is painted alone, without the bar and the window
// behind it, and shows on screen what Qt paints for it over the bar: disabled, enabled and checked. A look
// shown again is painted from the picture kept for it, the bar not drawn again.
TEST(CallPanels, ToolBarButtonsPaintAloneAsOverTheirBar) {
    TIdleWindowHandlers handlers;
    TConsoleWindow window(handlers);
    window.resize(1024, 700);
    window.show();
    window.ShowAllPanels(true); // the operator's panels, the call-control bar among them
    const TShownButton shown = FirstCallControlButton(window);
    QToolBar* bar = shown.Bar;
    QAction* action = shown.Action;
    QToolButton* button = shown.Button;
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    PaintCounter counter;
    button->installEventFilter(&counter);
    bar->installEventFilter(&counter);
    // The window is active (the buttons' looks follow it) and shown before the action is changed.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(platform::pumpUntil([&] { return window.isActiveWindow(); }, 10000));
    ASSERT_TRUE(platform::pumpUntil([&] { return !button->visibleRegion().isEmpty(); }, 10000));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    window.CallPanels().SettleToolButtonStates();
    const QRect place(button->mapTo(&window, QPoint()), button->size());
    const auto blank = [&] { return testsupport::BlankPicture(*button); };
    const auto onScreen = [&] { return testsupport::PictureOnScreen(window, place); };
    // What Qt paints there, drawn at once: the window down to the bar, then the button painting itself over
    // it as any tool button does.
    const auto asQtPaintsIt = [&] {
        QImage image = blank();
        const bool opaque = button->testAttribute(Qt::WA_OpaquePaintEvent);
        button->setAttribute(Qt::WA_OpaquePaintEvent, false);
        counter.Paints.clear();
        window.render(&image, QPoint(), QRegion(place));
        EXPECT_GT(counter.Paints[bar], 0);
        button->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        return image;
    };
    // What the button paints by itself, nothing drawn under it; counts the bar's paints meanwhile.
    const auto alone = [&] {
        QImage image = blank();
        counter.Paints.clear();
        button->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const auto painted = [&] {
        counter.Paints.clear();
        return platform::pumpUntil([&] { return counter.Paints[button] > 0; }, 10000);
    };
    button->update();
    ASSERT_TRUE(painted());
    action->setCheckable(true);
    struct Case {
        bool Enabled;
        bool Checked;
    };
    // Each case changes the button from the one before, the first from the last. The first time a look is
    // shown it is compared with what Qt paints; the second time it is painted again as it was, from the
    // picture kept for it.
    const bool first = !action->isEnabled();
    const Case cases[] = {{first, false}, {!first, false}, {!first, true}, {first, true}};
    std::vector<QImage> looks;
    for (const bool again : {false, true})
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case c = cases[i];
            action->setEnabled(c.Enabled);
            action->setChecked(c.Checked);
            ASSERT_TRUE(painted());
            ASSERT_EQ(button->isEnabled(), c.Enabled);
            ASSERT_EQ(button->isChecked(), c.Checked);
            // Opaque: Qt paints nothing under the button for its own repaints.
            EXPECT_TRUE(button->testAttribute(Qt::WA_OpaquePaintEvent));
            const QImage shown = onScreen();
            if (again) {
                EXPECT_EQ(shown, looks[i]) << "case " << i;
                EXPECT_EQ(alone(), looks[i]) << "case " << i;
                EXPECT_EQ(counter.Paints[bar], 0) << "the bar drawn again for a kept look, case " << i;
                continue;
            }
            looks.push_back(shown);
            const QImage expected = asQtPaintsIt();
            EXPECT_EQ(shown, expected) << "enabled " << c.Enabled << ", checked " << c.Checked;
            EXPECT_EQ(alone(), expected) << "enabled " << c.Enabled << ", checked " << c.Checked;
        }
    EXPECT_NE(looks[0], looks[1]) << "the enabled state does not show";
    EXPECT_NE(looks[1], looks[2]) << "the check does not show";
}

// Clear with the calls in progress focused: a held data item is deleted from the service queue and
// nothing else is cleared; a held voice call leaves the choice to the current calls.
TEST(CallPanels, ClearWithTheCallsInProgressFocused) {
    LogoutCounter handlers;
    TServiceQueueList serviceQueues;
    G_ServiceQueueList = &serviceQueues;
    auto* data = new TServiceQCall; // the list owns it
    data->CallID = 901;
    data->Instance = 4;
    auto* voice = new TServiceQCall;
    voice->CallID = 902;
    serviceQueues.ServiceCalls.Insert(data);
    serviceQueues.ServiceCalls.Insert(voice);
    {
        TConsoleWindow window(handlers);
        window.show();
        QApplication::setActiveWindow(&window);
        TCallPanels& panels = window.CallPanels();
        panels.CallEvents().Announce(crlCurrentCalls, 950,
                                     crmAdd); // an active call, whose call object has gone
        panels.CallEvents().Announce(crlCallProgress, 901, crmAdd);
        panels.CallEvents().Announce(crlCallProgress, 902, crmAdd);
        auto* progress =
            qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CallProgressListView")));
        ASSERT_NE(progress, nullptr);
        progress->setFocus();
        ASSERT_TRUE(progress->hasFocus());

        progress->setCurrentIndex(panels.CallProgress().index(panels.CallProgress().RowOf(902)));
        panels.ClearAction();
        EXPECT_FALSE(voice->Marks.CompletionRequested) << "a voice call is not deleted from the queue";

        progress->setCurrentIndex(panels.CallProgress().index(panels.CallProgress().RowOf(901)));
        panels.ClearAction();
        EXPECT_TRUE(data->Marks.CompletionRequested) << "the data item is deleted";
    }
    G_ServiceQueueList = nullptr;
}

} // namespace
