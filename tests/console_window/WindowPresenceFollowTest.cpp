// The presence window and the directory hint follow their contact while open, against ctsim: with the
// window open on a colleague a presence report of the presence server shows in it (her button, summary and
// caption), and with the hint open over the row that shows her phone's lamp a lamp change of the CTI server,
// or a presence report of the presence server for the row's contact, shows in the hint.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleSession.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DirectoryHintText.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace {

using windowtest::kStepWaitMs;

// Bram Holm, the full directory's colleague on 2101.
const QString kHintColleague = QStringLiteral("CON00001");

class WindowPresenceFollow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Follow-Pass-3c9e12");
        // The directory's colleague on 2101 has a presence address too, at which the presence server
        // reports him available.
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray items = configuration["contactItem"].toArray();
        items.append(QJsonObject{{"itemRef", "ITM90101"},
                                 {"contactRef", kHintColleague},
                                 {"propertyRef", "PRP000002"},
                                 {"value", "bram.holm"}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        QJsonObject presence = scenario["presence"].toObject();
        QJsonArray states = presence["states"].toArray();
        states.append(QJsonObject{{"address", "bram.holm@example.com"},
                                  {"driver", "XMPP1"},
                                  {"statecode", 1},
                                  {"state", "Available"}});
        presence["states"] = states;
        scenario["presence"] = presence;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {QSize(1280, 760), false, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
    TDirectoryListView& List() { return FSession->Window().DirectoryArea().MainFrame()->ListView(); }
    template <class T> T* Child() {
        for (QObject* child : FSession->Window().children())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    // The text of the open hint window; empty while none is open.
    QString HintShown() {
        auto* label = qobject_cast<QLabel*>(Child<TDirectoryHintText>()->HintWindow());
        return label ? label->text() : QString();
    }
    // Opens the hint over the row as hovering does.
    void HoverOver(int row) {
        const QRect rect = List().visualRect(List().Model().index(row, 0));
        QHelpEvent hover(QEvent::ToolTip, rect.center(), List().viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(List().viewport(), &hover);
    }
    // The text of the row of that page, and its status line.
    static QString ButtonOf(const TPresenceSetWarningForm& form, int32_t page) {
        const int row = int(form.Pages().indexOf(page));
        return row < 0 ? QString() : form.ButtonStatusText(row);
    }
};

TEST_F(WindowPresenceFollow, PresenceAndLampChangesShowInTheOpenWindowAndHint) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    ASSERT_GT(FSession->Session().ShowContactPresence(), 0);
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*alice, statuses);
        return statuses[dtXMPPonSite];
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->StateReceived.load() && status->CanSubscribe() && status->IsAvailable();
        },
        kStepWaitMs))
        << SimOutput();
    // Her phone's lamp shows on the row of Bram Holm of the full directory, who shares her number and whose
    // directory group number carries the lamp (hers carries none).
    const int row = List().Model().RowOfContact(QStringLiteral("CON00001"));
    ASSERT_GE(row, 0);
    ASSERT_EQ(List().Model().NumberAt(row)->Number(), "2101");
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    // His row has taken the phone's lamp (the CT server reported the device at login).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = List().Model().NumberAt(row);
            return phone && phone->BLFResource();
        },
        kStepWaitMs));
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);

    bool checked = false;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            ASSERT_TRUE(form->Pages().contains(dtXMPPonSite));
            const QString available = ButtonOf(*form, dtXMPPonSite);
            EXPECT_FALSE(available.isEmpty());

            // The presence server reports her away: her button, her summary and the caption follow.
            ASSERT_EQ(Ctl({"presence", "alice.anderson@example.com", "away"}), "ok");
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return !reported()->IsAvailable() && ButtonOf(*form, dtXMPPonSite) != available; },
                kStepWaitMs))
                << ButtonOf(*form, dtXMPPonSite).toStdString();
            EXPECT_EQ(ButtonOf(*form, dtXMPPonSite), reported()->GetStatusText());
            EXPECT_TRUE(form->SummaryTexts[dtXMPPonSite]->text().contains(reported()->GetStatusText()))
                << form->SummaryTexts[dtXMPPonSite]->text().toStdString();
            EXPECT_TRUE(testsupport::SaveTestScreen(*form, testsupport::BuildPath("test-screens"),
                                                    "presence-window-follows"));
            checked = true;
        }();
        form->CloseButton->click();
    });
    // The window opens as the warning before calling her, the contact the presence server reports on.
    hook->ShowPresenceWarning(*alice);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return hook->Form() && !hook->Form()->isVisible(); }, 4 * kStepWaitMs));
    EXPECT_TRUE(checked);

    // The hint over his row: the phone rings and the open hint shows it in place.
    HoverOver(row);
    ASSERT_TRUE(platform::pumpUntil([&] { return HintShown().contains("On hook"); }, kStepWaitMs))
        << HintShown().toStdString();
    QWidget* hint = Child<TDirectoryHintText>()->HintWindow();
    EXPECT_EQ(hint->font().pointSize(), FSession->Window().font().pointSize()) << "at the window's font size";
    const QPoint corner = hint->pos();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintContactKey(), List().Model().ContactAt(row)->ContactRef);
    ASSERT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return HintShown().contains("Ringing"); }, kStepWaitMs))
        << HintShown().toStdString();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintWindow(), hint) << "the same window, redrawn";
    EXPECT_EQ(hint->pos(), corner);
    EXPECT_TRUE(
        testsupport::SaveTestScreen(*hint, testsupport::BuildPath("test-screens"), "presence-hint-follows"));
    // Hidden, the hint names no contact to the presence engine and the status update thread.
    QToolTip::hideText();
    EXPECT_TRUE(platform::pumpUntil([&] { return Child<TDirectoryHintText>()->HintContactKey().isEmpty(); },
                                    kStepWaitMs));
}

// The hint over Bram Holm's row shows the status the presence server reports for him; reported busy, then
// away (ctsimctl), the open hint shows each in place, without being opened again.
TEST_F(WindowPresenceFollow, APresenceReportShowsInTheOpenHint) {
    // Logged in without the login dialog, whose closing starts the directory watch: the contacts' presence
    // is shown here as that watch does.
    ASSERT_GT(FSession->Session().ShowContactPresence(), 0);
    int row = -1;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            row = List().Model().RowOfContact(kHintColleague);
            return row >= 0;
        },
        kStepWaitMs));
    TCustomContactRepository* bram = List().Model().ContactAt(row);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*bram, statuses);
        return statuses[dtXMPPonSite];
    };
    // Subscribed, he is reported available (ctsim's presence server plays no state of its own for him).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->CanSubscribe() &&
                   Ctl({"presence", "bram.holm@example.com", "available"}) == "ok" &&
                   status->StateReceived.load();
        },
        kStepWaitMs))
        << SimOutput();
    row = List().Model().RowOfContact(kHintColleague);
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    const QString available = reported()->GetStatusText();
    HoverOver(row);
    ASSERT_TRUE(platform::pumpUntil([&] { return HintShown().contains(available); }, kStepWaitMs))
        << available.toStdString() << " in:\n"
        << HintShown().toStdString();
    QWidget* hint = Child<TDirectoryHintText>()->HintWindow();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintContactKey(), kHintColleague);
    for (const char* state : {"busy", "away"}) {
        SCOPED_TRACE(state);
        const QString before = reported()->GetStatusText();
        ASSERT_EQ(Ctl({"presence", "bram.holm@example.com", state}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return reported()->GetStatusText() != before; }, kStepWaitMs));
        const QString now = reported()->GetStatusText();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return HintShown().contains(now) && !HintShown().contains(before); }, kStepWaitMs))
            << "'" << now.toStdString() << "' in:\n"
            << HintShown().toStdString();
        EXPECT_EQ(Child<TDirectoryHintText>()->HintWindow(), hint) << "the same window, redrawn";
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(*hint, testsupport::BuildPath("test-screens"),
                                            "presence-hint-follows-presence"));
    QToolTip::hideText();
}

} // namespace
