// What the window offers of the presence sources, against ctsim, as the sources come and go: the presence
// window's page of the console's own presence follows the CT server's presence service (up, down, up
// again, and down while the window is open); the service going down redraws the directory list and
// drops the status definitions, which come back with the service, also under an open status window; and
// the Presence page of the Preferences offers "Enable Status" while a source has a driver the presence
// server configures, also to an operator who switched presence off.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleSession.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/StatusActions.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/StringConstants.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/PresenceStatusFrames.h"
#include "dialogs/StatusForm.h"
#include "presence/PresenceServices.h"
#include "presence/PresenceStatus.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/QelPresenceStatus.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

using windowtest::kStepWaitMs;

class WindowPresenceSourcePages : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Pages-Pass-51c0e7");
        // The CT server's presence service is up at login; the presence server reports Alice Anderson
        // through its driver XMPP1.
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
        QJsonObject exchange = scenario["exchange"].toObject();
        exchange["presenceService"] = true;
        scenario["exchange"] = exchange;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {QSize(1280, 760), true, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
    TDirectoryListView& List() { return Window().DirectoryArea().MainFrame()->ListView(); }

    // The CT server reports its presence service up or down.
    void ReportPresenceService(bool up) {
        Server->LastSession()->SendKinds(
            QJsonArray{
                QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", up ? 1 : 0}}},
            0);
    }
    static bool OwnSourceEnabled() { return GP_Service<IOwnPresenceSource>().IsEnabled(); }
    static bool RemoteDriverActive() { return GP_Service<IPresenceStartup>().IsDriverActive(dtXMPPonSite); }
    // The operator's resource group names a presence driver with a known, configured status (XMPP1,
    // while the presence server's link is up and reports it).
    static bool GroupDriverValid() {
        const TRRGDetails* group = GP_GetPriorityBasedRRG();
        return group && group->HasValidPresenceDriver();
    }

    // The pages of the presence window opened on the contact; a picture is saved under the name.
    QList<int32_t> PresenceWindowPages(TCustomContactRepository& contact, const QString& name) {
        TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
        EXPECT_NE(hook, nullptr);
        if (!hook) return {};
        hook->ShowPresenceWarning(contact);
        TPresenceSetWarningForm* form = hook->Form();
        EXPECT_TRUE(form && platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
        if (!form) return {};
        const QList<int32_t> pages = form->Pages();
        testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")), name);
        form->CloseButton->click();
        EXPECT_TRUE(platform::pumpUntil([&] { return !form->isVisible(); }, kStepWaitMs));
        return pages;
    }

    // Opens Options -> Preferences and tells whether its Presence page offers "Enable Status", and
    // whether that box is ticked; a picture of the page is saved under the name.
    struct TOffered {
        bool Shown = false;
        bool Ticked = false;
    };
    TOffered PresenceSwitchOffered(const QString& name) {
        TOffered offered;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            if (!form) return;
            ran = true;
            auto* box = form->findChild<QCheckBox*>(QStringLiteral("EnablePresenceCheckBox"));
            auto* group = box ? qobject_cast<QGroupBox*>(box->parentWidget()) : nullptr;
            if (group) {
                offered.Shown = !group->isHidden();
                offered.Ticked = box->isChecked();
            }
            if (TSettingsPage* page = form->Page(QStringLiteral("Presence"))) form->ShowPage(page);
            testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")), name);
            form->CancelBtnClick();
        });
        Window().Actions().Action("OptionsPreferencesAction")->trigger();
        EXPECT_TRUE(ran) << name.toStdString();
        return offered;
    }

    // The CT server's presence status definitions the console holds.
    int32_t DefinitionCount() {
        return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount();
    }
    // The contact's own status, as the window reads it.
    TKeldryPresenceStatus* OwnStatusOf(TCustomContactRepository& contact) {
        TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
        if (!hook) return nullptr;
        TPresenceStatuses statuses{};
        hook->StatusesOf(contact, statuses);
        return dynamic_cast<TKeldryPresenceStatus*>(statuses[dtKeldry]);
    }
    // The own status shows the definition of that description.
    bool ShowsDefinition(TCustomContactRepository& contact, const QString& description) {
        const TKeldryPresenceStatus* own = OwnStatusOf(contact);
        return own && own->PresenceStatus() && own->GetStatusText() == description;
    }
    // Every row of the list was drawn again since the spy started.
    bool WholeListRedrawn(const QSignalSpy& spy) {
        const int32_t rows = List().Model().rowCount();
        for (const QList<QVariant>& signal : spy) {
            const auto first = signal.at(0).value<QModelIndex>();
            const auto last = signal.at(1).value<QModelIndex>();
            if (first.row() == 0 && last.row() == rows - 1) return true;
        }
        return false;
    }

    template <class T> T* Child() {
        for (QObject* child : Window().children())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
};

// The page of the console's own presence ("Keldry Presence") is listed while the CT server's presence
// service is up, and not while it is down; a window open when the service goes down drops the page at
// the contact's next presence change.
TEST_F(WindowPresenceSourcePages, TheOwnSourcesPageFollowsThePresenceService) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_TRUE(platform::pumpUntil([] { return OwnSourceEnabled(); }, kStepWaitMs)) << SimOutput();
    // Her status from the presence server has come in.
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            TPresenceStatuses statuses{};
            hook->StatusesOf(*alice, statuses);
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(statuses[dtXMPPonSite]);
            return status && status->StateReceived.load() && status->CanSubscribe();
        },
        kStepWaitMs))
        << SimOutput();

    struct TStep {
        const char* Name;
        bool ServiceUp;
    };
    const TStep steps[] = {{"presence-own-page-service-up", true},
                           {"presence-own-page-service-down", false},
                           {"presence-own-page-service-up-again", true}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        ReportPresenceService(step.ServiceUp);
        ASSERT_TRUE(platform::pumpUntil([&] { return OwnSourceEnabled() == step.ServiceUp; }, kStepWaitMs));
        const QList<int32_t> pages = PresenceWindowPages(*alice, QLatin1String(step.Name));
        EXPECT_EQ(pages.contains(dtKeldry), step.ServiceUp);
        // Her relayed source is listed either way.
        EXPECT_TRUE(pages.contains(dtXMPPonSite));
    }

    // Open with the page; the service goes down, then her presence changes: the page goes.
    hook->ShowPresenceWarning(*alice);
    TPresenceSetWarningForm* form = hook->Form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
    EXPECT_TRUE(form->Pages().contains(dtKeldry));
    ReportPresenceService(false);
    ASSERT_TRUE(platform::pumpUntil([] { return !OwnSourceEnabled(); }, kStepWaitMs));
    ASSERT_EQ(Ctl({"presence", "alice.anderson@example.com", "away"}), "ok") << SimOutput();
    EXPECT_TRUE(platform::pumpUntil([&] { return !form->Pages().contains(dtKeldry); }, kStepWaitMs));
    EXPECT_TRUE(form->Pages().contains(dtXMPPonSite));
    form->CloseButton->click();
    EXPECT_TRUE(platform::pumpUntil([&] { return !form->isVisible(); }, kStepWaitMs));
}

// The CT server's presence service going down redraws the whole directory list at once (no presence
// report of any contact comes with it) and frees the presence status definitions: the own status lets go
// of its definition and shows "Unknown". Up again, the definitions are downloaded again and the own
// status shows its definition's description again.
TEST_F(WindowPresenceSourcePages, TheOwnSourceOffDropsTheDefinitionsAndOnBringsThemBack) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    const QString meeting = QStringLiteral("In a meeting");
    ASSERT_TRUE(platform::pumpUntil([&] { return OwnSourceEnabled() && ShowsDefinition(*alice, meeting); },
                                    kStepWaitMs))
        << SimOutput();
    ASSERT_EQ(DefinitionCount(), 1);
    TKeldryPresenceStatus* own = OwnStatusOf(*alice);
    ASSERT_NE(own, nullptr);
    const int32_t busyPicture = own->GetImageIndex();

    struct TStep {
        const char* Name;
        bool ServiceUp;
        int32_t Definitions;
        bool DefinitionShown;
        const QString Text;
    };
    const TStep steps[] = {{"presence-service-down-definitions-freed", false, 0, false, strUNKNOWN_TEXT},
                           {"presence-service-up-definitions-back", true, 1, true, meeting},
                           {"presence-service-down-again", false, 0, false, strUNKNOWN_TEXT},
                           {"presence-service-up-again", true, 1, true, meeting}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        QSignalSpy redraws(&List().Model(), &QAbstractItemModel::dataChanged);
        ReportPresenceService(step.ServiceUp);
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return OwnSourceEnabled() == step.ServiceUp && DefinitionCount() == step.Definitions &&
                       (own->PresenceStatus() != nullptr) == step.DefinitionShown &&
                       own->GetStatusText() == step.Text;
            },
            kStepWaitMs))
            << SimOutput() << " definitions " << DefinitionCount() << " text "
            << own->GetStatusText().toStdString();
        EXPECT_TRUE(WholeListRedrawn(redraws));
        EXPECT_EQ(own->GetImageIndex() == busyPicture, step.ServiceUp);
        testsupport::SaveTestScreen(List(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QLatin1String(step.Name));
    }
}

// The status window keeps its own copies of the definitions: the service going down while the operator
// amends a contact's own status frees the console's definitions, and the one chosen afterwards is the
// window's copy, not the freed object.
TEST_F(WindowPresenceSourcePages, AnOpenStatusWindowOutlivesTheDefinitions) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    const QString meeting = QStringLiteral("In a meeting");
    ASSERT_TRUE(platform::pumpUntil([&] { return OwnSourceEnabled() && ShowsDefinition(*alice, meeting); },
                                    kStepWaitMs))
        << SimOutput();
    TDirectoryListView& list = List();
    list.SelectRow(list.Model().RowOfContact(alice->ContactRef));

    // The console's definitions, which go while the window is open.
    QSet<const TPresenceStatus*> freed;
    TDisplayOrderList& definitions = FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses;
    for (int index = 0; index < definitions.GetCount(); ++index)
        freed << dynamic_cast<const TPresenceStatus*>(definitions.GetObject(index));
    ASSERT_EQ(freed.size(), 1);

    bool filled = false;
    QString chosen;
    bool pointsAtFreed = true;
    int32_t selected = -1;
    G_OnStatusFormFilled = [&](TStatusForm& form) {
        filled = true;
        QTimer::singleShot(0, &form, [&] {
            form.PresenceEditButton->click();
            TPresenceStatusAmendFrame& frame = *form.PresenceStatusAmendFrame;
            selected = frame.PresenceAmendStatusComboBox->currentIndex();
            ReportPresenceService(false);
            EXPECT_TRUE(platform::pumpUntil([&] { return DefinitionCount() == 0; }, kStepWaitMs));
            // "Available", then the definition.
            frame.PresenceAmendStatusComboBox->setCurrentIndex(0);
            frame.PresenceAmendStatusComboBox->setCurrentIndex(1);
            const TPresenceStatus* definition = frame.SelectedDefinition();
            chosen = definition ? definition->Field5 : QString();
            pointsAtFreed = definition && freed.contains(definition);
            testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("status-window-definitions-freed"));
            form.reject();
        });
    };
    GP_StatusActionExecute(Window(), FSession->Core(), spPresence);
    G_OnStatusFormFilled = nullptr;
    ASSERT_TRUE(filled);
    // Her own status's definition was the one selected when the window filled.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(chosen, meeting);
    EXPECT_FALSE(pointsAtFreed) << "the window reads a definition the console freed";
}

// "Enable Status" is offered while some source has a driver the presence server configures, whatever the
// operator's own choice: switched off (the presence server's link then closes), it is still there to be
// switched back on. With the only driver reported not configured, it is not offered.
TEST_F(WindowPresenceSourcePages, ThePresenceSwitchIsOfferedWhileASourceIsConfigured) {
    ASSERT_NE(G_DBUserPreferences, nullptr);
    ASSERT_TRUE(platform::pumpUntil([] { return RemoteDriverActive() && GroupDriverValid(); }, kStepWaitMs))
        << SimOutput();

    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::function<bool()> Done; // the event the step waits for
        bool Shown;
        bool Ticked;
    };
    const std::vector<TStep> steps = {
        {"preferences-presence-on", [] {}, [] { return true; }, true, true},
        // As Apply does for a cleared "Enable Status": presence stops and the server's link closes.
        {"preferences-presence-switched-off", [] { G_DBUserPreferences->SetBoolValue(52, false); },
         [] { return !GroupDriverValid(); }, true, false},
        {"preferences-presence-switched-on", [] { G_DBUserPreferences->SetBoolValue(52, true); },
         [] { return RemoteDriverActive() && GroupDriverValid(); }, true, true},
        {"preferences-presence-not-configured",
         [&] {
             ASSERT_EQ(Ctl({"service", "XMPP1", "notconfigured"}), "ok") << SimOutput();
         },
         [] { return !GroupDriverValid(); }, false, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_TRUE(platform::pumpUntil(step.Done, kStepWaitMs));
        const TOffered offered = PresenceSwitchOffered(QLatin1String(step.Name));
        EXPECT_EQ(offered.Shown, step.Shown);
        EXPECT_EQ(offered.Ticked, step.Ticked);
    }
}

} // namespace
