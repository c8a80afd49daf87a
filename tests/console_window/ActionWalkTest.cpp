// Every action of the window's action table does something: each enabled one the logged-in operator can
// reach (in a menu, a tool bar or by its key) is triggered in turn and must change the window's or the
// session's state, send a request to the server, open a window, write a status text or fill a list anew.
// Only the actions this platform cannot offer (instant messages, calendars) are held back.

#include "BuildFolders.h"
#include "ReadyOperatorWindow.h"
#include "TestSupport.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindowSession.h"
#include "platform/Messages.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <QActionGroup>

#include <algorithm>
#include <set>

namespace {

using windowtest::kStepWaitMs;

// How long an action may take to show its effect; the walk waits for the effect, not for the time.
constexpr uint64_t kEffectWaitMs = 3000;

// What the walk looks at before and after each action.
struct TWalkSnapshot {
    QStringList StatusTexts;
    size_t Received = 0;
    QStringList Checked;
    QStringList ShownParts;
    QStringList ListRows;
    int FontSize = 0;
    // The display choices the operator keeps (a choice of what to see, with nothing to show yet, is
    // still kept).
    bool CampedOnCalls = false;
    bool SerialCalls = false;
    bool Salutation = false;
    // The operator's search and tool bar choices.
    std::vector<bool> Choices;
    // How often the directory lists were filled.
    int32_t DirectoryFills = 0;
    bool operator==(const TWalkSnapshot&) const = default;
};

// Answers every modal window that opens, recording what it was: a message box with No, Cancel or OK, any
// other dialog with its cancel.
class TWindowsOpened {
public:
    TWindowsOpened() {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Marked once answered: a new box may take the memory of the last one. A window the console
            // keeps and shows again is answered again once it has gone.
            QWidget* modal = QApplication::activeModalWidget();
            if (FAnswered && FAnswered != modal) {
                FAnswered->setProperty("walkAnswered", false);
                FAnswered = nullptr;
            }
            if (!modal || modal->property("walkAnswered").toBool()) return;
            modal->setProperty("walkAnswered", true);
            FAnswered = modal;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Opened << QStringLiteral("box:") + box->text();
                for (const QMessageBox::StandardButton answer :
                     {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
                    if (QAbstractButton* button = box->button(answer)) {
                        button->click();
                        return;
                    }
                box->reject();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                Opened << QStringLiteral("window:") + dialog->objectName();
                dialog->reject();
                // A dialog that refuses its cancel is closed as its owner would.
                if (dialog->isVisible()) dialog->done(QDialog::Rejected);
            }
        });
        FTimer.start();
    }
    QStringList Opened;

private:
    QTimer FTimer;
    QPointer<QWidget> FAnswered;
};

class ActionWalk : public windowtest::ReadyOperatorWindow {
protected:
    TWalkSnapshot Snapshot(const QAction* excluded) {
        TWalkSnapshot snapshot;
        for (const TStatusPanel panel : {spLogin, spAgent, spDownload, spExtra})
            snapshot.StatusTexts << Window().StatusPanelText(panel);
        snapshot.Received = Server->LastSession() ? Server->LastSession()->Received().size() : 0;
        for (const QAction* action : Window().Actions().Actions())
            if (action != excluded && action->isChecked()) snapshot.Checked << action->objectName();
        for (QWidget* part : Window().findChildren<QWidget*>())
            if (!part->objectName().isEmpty() && part->isVisible()) snapshot.ShownParts << part->objectName();
        for (const QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (view->model())
                snapshot.ListRows << view->objectName() + QLatin1Char('=') +
                                         QString::number(view->model()->rowCount());
        snapshot.FontSize = Window().font().pointSize();
        if (G_DBUserPreferences) {
            snapshot.CampedOnCalls = G_DBUserPreferences->ViewCampedOnCalls;
            snapshot.SerialCalls = G_DBUserPreferences->ViewSerialCalls;
            snapshot.Salutation = G_DBUserPreferences->ViewSalutation;
            const TDBUserPreferences& p = *G_DBUserPreferences;
            snapshot.Choices = {p.PhoneticSearch,  p.UseANDSearching, p.DirShrink,
                                p.IntFilterSearch, p.ViewQueuesTB,    p.ViewDirectoriesTB};
        }
        snapshot.DirectoryFills = FDirectoryFills;
        return snapshot;
    }

    // The actions of every menu and tool bar of the window, each once, in the order found; the ones that
    // leave the session (logout, exit) last.
    std::vector<QAction*> ReachableActions() {
        std::vector<QAction*> found;
        std::set<QAction*> seen;
        const auto add = [&](const QList<QAction*>& actions) {
            for (QAction* action : actions)
                if (!action->isSeparator() && !action->menu() && seen.insert(action).second)
                    found.push_back(action);
        };
        for (const QMenu* menu : Window().findChildren<QMenu*>())
            add(menu->actions());
        for (const QToolBar* bar : Window().findChildren<QToolBar*>())
            add(bar->actions());
        // Then the rest of the table: the actions reached by their keys alone (menu headers open menus).
        for (QAction* action : Window().Actions().Actions())
            if (!action->menu() && !IsMenuHeader(action->objectName()) && seen.insert(action).second) {
                found.push_back(action);
                FKeyOnly.insert(action);
            }
        std::stable_partition(found.begin(), found.end(), [](const QAction* action) {
            return action->objectName() != QLatin1String("FileLogoutAction") &&
                   action->objectName() != QLatin1String("FileExitAction");
        });
        return found;
    }
    static bool IsMenuHeader(const QString& name) {
        return name.startsWith(QLatin1String("TopLevel")) || name.startsWith(QLatin1String("SubMenu")) ||
               name == QLatin1String("Action1");
    }
    // Counts the fills of every directory list from now on.
    void CountDirectoryFills() {
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (view->model() && dynamic_cast<TDirectoryListView*>(view))
                QObject::connect(view->model(), &QAbstractItemModel::modelReset, &Window(),
                                 [this] { ++FDirectoryFills; });
    }
    int32_t FDirectoryFills = 0;
    // Actions whose result needs what the walk does not make; their keys are driven elsewhere.
    static bool ActsOnlyOnItsSubject(const QString& name) {
        // Retrieves the call transferred last: the walk transfers none out of the service queue.
        if (name == QLatin1String("RetrieveLastXFerCallAction")) return true;
        // Searches again: shows something new only when the directory changed since the last search.
        return name == QLatin1String("RefreshSearchAction");
    }
    std::set<QAction*> FKeyOnly;
    struct TWalk {
        QStringList Walked, Idle, HiddenOrGreyed, Opened;
    };
    // Triggers every enabled action of the menus and tool bars in turn, answering what opens.
    TWalk Walk() {
        TWalk walk;
        TWindowsOpened windows;
        CountDirectoryFills();
        for (QAction* action : ReachableActions()) {
            const QString name = action->objectName();
            // Reached only in the menu or tool bar it is shown in; one without a place by its key alone.
            if ((!action->isVisible() && !FKeyOnly.count(action)) || !action->isEnabled()) {
                if (Window().Actions().Unreachable(name)) walk.HiddenOrGreyed << name;
                continue;
            }
            EXPECT_FALSE(Window().Actions().Unreachable(name)) << name.toStdString() << " is offered";
            EXPECT_NE(action->text(), name) << "shows its object name";
            // Choosing the choice already made (the font size in use) has nothing left to change.
            if (action->isChecked() && action->actionGroup() && action->actionGroup()->isExclusive())
                continue;
            const TWalkSnapshot before = Snapshot(action);
            const qsizetype opened = windows.Opened.size();
            action->trigger();
            const bool acted = platform::pumpUntil(
                [&] { return windows.Opened.size() > opened || !(Snapshot(action) == before); },
                kEffectWaitMs);
            walk.Walked << name;
            if (!acted && !ActsOnlyOnItsSubject(name)) walk.Idle << name;
        }
        walk.Opened = windows.Opened;
        RecordProperty("walked", walk.Walked.join(' ').toStdString());
        RecordProperty("held", walk.HiddenOrGreyed.join(' ').toStdString());
        RecordProperty("opened", walk.Opened.join(" | ").toStdString());
        return walk;
    }
};

TEST_F(ActionWalk, EveryEnabledActionOfTheMenusAndToolBarsDoesSomething) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    const TWalk walk = Walk();
    EXPECT_TRUE(walk.Idle.isEmpty()) << "actions that did nothing: " << walk.Idle.join(", ").toStdString();
    // The walk reached the session's own actions and the help.
    for (const char* name : {"ChangePassphraseAction", "ActionCollectLogs", "HelpAboutAction",
                             "HelpContentsAction", "FileLogoutAction", "FileExitAction"})
        EXPECT_TRUE(walk.Walked.contains(QString::fromLatin1(name)))
            << name << " walked: " << walk.Walked.join(", ").toStdString();
    EXPECT_TRUE(walk.Opened.contains(QStringLiteral("window:AboutForm")))
        << walk.Opened.join('\n').toStdString();
    EXPECT_TRUE(walk.Opened.contains(QStringLiteral("window:PassphraseChangeForm")))
        << walk.Opened.join('\n').toStdString();
    EXPECT_FALSE(walk.HiddenOrGreyed.isEmpty());
}

// With a call talking on the line and two queued, the call-control actions are offered too.
TEST_F(ActionWalk, WithCallsUpTheCallActionsDoSomethingToo) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    const windowtest::CallRecordParts parts;
    Push({windowtest::CallRecord(850, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, parts.Queued),
          windowtest::CallRecord(851, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, parts.Queued),
          windowtest::CallRecord(852, ICDAC_STATUS_CONNECTED, {}, parts.OnLine)});
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.QueuedCalls().rowCount() == 2 && panels.CurrentCalls().rowCount() == 1; },
        kStepWaitMs));
    View("CallList")->setCurrentIndex(panels.QueuedCalls().index(0));
    View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
    TWalk walk = Walk();
    // Both hold-and-answer actions hold the talking call first: once one has asked for the hold, the other
    // finds the hold pending and has nothing left to send.
    const auto holdAnswers = {QStringLiteral("QueuedCallsHoldAnswerNextAction"),
                              QStringLiteral("QueuedCallsHoldAnswerAction")};
    const auto firstHold =
        std::find_first_of(walk.Walked.begin(), walk.Walked.end(), holdAnswers.begin(), holdAnswers.end());
    if (firstHold != walk.Walked.end())
        for (const QString& other : holdAnswers)
            if (other != *firstHold && walk.Walked.indexOf(other) > firstHold - walk.Walked.begin())
                walk.Idle.removeAll(other);
    // Start Conference (offered for the contact chosen in the directory) makes the talking call a
    // conference, which the hold-and-answer actions do not hold.
    const qsizetype conference = walk.Walked.indexOf(QStringLiteral("CallControlStartConferenceAction"));
    if (conference >= 0)
        for (const QString& other : holdAnswers)
            if (walk.Walked.indexOf(other) > conference) walk.Idle.removeAll(other);
    // Blind Transfer (offered for the contact chosen in the directory) hands the talking call on: the call
    // is moving, and Hold and Park after it have nothing left to send.
    const qsizetype transfer = walk.Walked.indexOf(QStringLiteral("BlindTransferAction"));
    if (transfer >= 0 && !walk.Idle.contains(QStringLiteral("BlindTransferAction")))
        for (const QString& other :
             {QStringLiteral("CallControlHoldAction"), QStringLiteral("CallControlParkAction")})
            if (walk.Walked.indexOf(other) > transfer) walk.Idle.removeAll(other);
    EXPECT_TRUE(walk.Idle.isEmpty()) << "actions that did nothing: " << walk.Idle.join(", ").toStdString();
    EXPECT_TRUE(walk.Walked.contains(QStringLiteral("CallControlHoldAction")))
        << walk.Walked.join(", ").toStdString();
}

} // namespace
