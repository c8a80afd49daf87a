// The contact's own presence sources as the window works its actions out, against ctsim: the colleague the
// presence server reports on has a status from a relayed source, which counts while the presence server
// reports that source's driver active. Reported stopped (ctsimctl), it no longer counts and the status
// window drops the source's page; back again, both return. A contact without a presence address has
// none.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/ActionStates.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleSession.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/StatusActions.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowTransferActions.h"
#include "dialogs/PresenceStatusFrames.h"
#include "dialogs/StatusForm.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QTabWidget>
#include <QTimer>

namespace {

using windowtest::kStepWaitMs;

class WindowPresenceSources : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Sources-Pass-7d20b4");
        // The demo's presence server reports Alice Anderson through its driver XMPP1.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {QSize(1280, 760), false, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
    TDirectoryListView& List() { return Window().DirectoryArea().MainFrame()->ListView(); }
    const TDirectoryListModel& Model() { return List().Model(); }
    // The contact chosen in the directory, and whether the window, working the actions out for it, finds
    // a status of the contact's relayed sources that counts.
    bool RelayedStatusCounts(const QString& contactRef) {
        List().SelectRow(Model().RowOfContact(contactRef));
        TToolButtonFacts facts;
        GP_FillChosenRowFacts(Window(), facts);
        return facts.Presence.OtherSourceUsable;
    }
    // The status window opened on its presence page for the chosen contact: whether it shows the page of
    // the relayed source. A picture of it is saved under the name.
    bool StatusWindowShowsSourcePage(const QString& name) {
        bool shown = false;
        bool filled = false;
        G_OnStatusFormFilled = [&](TStatusForm& form) {
            filled = true;
            TPresenceStatusROFrame* frame = form.RemoteFrames[dtXMPPonSite];
            const int tab = frame ? form.PresencePageControl->indexOf(frame->parentWidget()) : -1;
            shown = tab >= 0 && form.PresencePageControl->isTabVisible(tab);
            QTimer::singleShot(0, &form, [&form, name] {
                EXPECT_TRUE(testsupport::SaveTestScreen(
                    form, testsupport::BuildPath(QStringLiteral("test-screens")), name));
                form.reject();
            });
        };
        GP_StatusActionExecute(Window(), FSession->Core(), spPresence);
        G_OnStatusFormFilled = nullptr;
        EXPECT_TRUE(filled) << name.toStdString();
        return shown;
    }
};

TEST_F(WindowPresenceSources, ARelayedStatusCountsWhileItsSourceIsActive) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    const QString aliceRef = alice->ContactRef;
    // Bram Holm of the full directory has no presence address.
    const QString bramRef = QStringLiteral("CON00001");
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Model().RowOfContact(aliceRef) >= 0 && Model().RowOfContact(bramRef) >= 0; },
        kStepWaitMs))
        << Model().RowOfContact(aliceRef) << " " << Model().RowOfContact(bramRef);
    auto* hook = dynamic_cast<TWindowPresenceWarning*>(
        Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    ASSERT_NE(hook, nullptr);
    // Her status from the presence server has come in.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            TPresenceStatuses statuses{};
            hook->StatusesOf(*alice, statuses);
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(statuses[dtXMPPonSite]);
            return status && status->StateReceived.load() && status->CanSubscribe();
        },
        kStepWaitMs))
        << SimOutput();

    EXPECT_TRUE(RelayedStatusCounts(aliceRef));
    QAction* presence = Window().Actions().Action("StatusPresenceAction");
    ASSERT_NE(presence, nullptr);
    Window().CallPanels().SetupToolButtonState();
    EXPECT_TRUE(presence->isVisible());
    EXPECT_TRUE(StatusWindowShowsSourcePage(QStringLiteral("presence-source-active")));
    EXPECT_FALSE(RelayedStatusCounts(bramRef)) << "no presence address, no relayed status";

    // The presence server reports the driver stopped: her status no longer counts, and her status window
    // has no page for the source.
    ASSERT_EQ(Ctl({"service", "XMPP1", "stopped"}), "ok") << SimOutput();
    EXPECT_TRUE(platform::pumpUntil([&] { return !RelayedStatusCounts(aliceRef); }, kStepWaitMs));
    EXPECT_FALSE(StatusWindowShowsSourcePage(QStringLiteral("presence-source-stopped")));

    // Active again: both come back.
    ASSERT_EQ(Ctl({"service", "XMPP1", "active"}), "ok") << SimOutput();
    EXPECT_TRUE(platform::pumpUntil([&] { return RelayedStatusCounts(aliceRef); }, kStepWaitMs));
    EXPECT_TRUE(StatusWindowShowsSourcePage(QStringLiteral("presence-source-active-again")));
}

} // namespace
