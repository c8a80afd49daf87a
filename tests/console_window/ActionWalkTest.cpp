// Every action of the window's action table does what it is for: each enabled one the logged-in operator
// can reach (in a menu, a tool bar or by its key) is triggered in turn, with no call up, with a call on the
// line, with callers waiting and with a call ringing, and must have the effect its line of the table names: a
// window or box opened, a panel or bar shown or hidden, a choice kept, a list or the font changed, or a
// request ctsim received. An action the table offers must be enabled, and one it does not offer must not be.
// Only the actions this platform cannot offer (instant messages, calendars) are held back.

#include "AwayContact.h"
#include "BuildFolders.h"
#include "ReadyOperatorWindow.h"
#include "TestSupport.h"
#include "call_handling/CallRequestLines.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QMap>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

namespace {

using windowtest::kStepWaitMs;

// How long an action may take to show its effect; the walk waits for the effect, not for the time. Every
// action the walk offers has one, so only a fault waits the whole time: a search again goes to the search
// thread, which a loaded machine may keep waiting for seconds.
constexpr uint64_t kEffectWaitMs = kStepWaitMs;

// What the walk looks at before and after each action.
struct TWalkSnapshot {
    QStringList StatusTexts;
    size_t Received = 0;
    QStringList Checked;
    QStringList ShownParts;
    QStringList ListRows;
    // The row chosen in each directory list.
    QStringList ChosenRows;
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
// other dialog with its cancel. The mail client the desktop would start is recorded too, with the link it
// was handed, in place of being started.
class TWindowsOpened {
public:
    TWindowsOpened() {
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &FMailClient, "setSource");
        QObject::connect(&FMailClient, &QTextBrowser::sourceChanged, [this](const QUrl& url) {
            if (url.scheme() != QLatin1String("mailto")) return;
            Opened << QStringLiteral("mail:") + url.toString();
            // Ready for the next link, even one to the same address.
            FMailClient.setSource(QUrl());
        });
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
            Answer(modal);
            // Gone once answered: a window the console keeps may be shown again by the very next action,
            // before this timer has seen it go.
            if (!modal->isVisible()) {
                modal->setProperty("walkAnswered", false);
                FAnswered = nullptr;
            }
        });
        FTimer.start();
    }
    ~TWindowsOpened() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    TWindowsOpened(const TWindowsOpened&) = delete;
    TWindowsOpened& operator=(const TWindowsOpened&) = delete;
    QStringList Opened;

private:
    void Answer(QWidget* modal) {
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
    }
    QTextBrowser FMailClient;
    QTimer FTimer;
    QPointer<QWidget> FAnswered;
};

// What an action changed, as the operator sees it or the server receives it: "opened:<what opened>",
// "request:<the request as ctsim received it>", "checked" (a choice marked), "shown" (a panel, bar or
// window shown or hidden), "rows" (a list's rows), "status" (a status bar text), "font", "display" (what the
// call lists show), "choice" (a search or tool bar choice kept), "fills" (the directory lists filled anew).
QStringList EffectsBetween(const TWalkSnapshot& before, const TWalkSnapshot& after,
                           const std::vector<QByteArray>& received, const QStringList& opened) {
    QStringList effects;
    for (const QString& window : opened)
        effects << QStringLiteral("opened:") + window;
    for (size_t i = before.Received; i < after.Received && i < received.size(); ++i)
        effects << QStringLiteral("request:") +
                       requestlines::DescribeRequests({received[i]}).value(0).trimmed();
    // The parts, choices and lists that changed, each by its name.
    const auto named = [&](const QStringList& was, const QStringList& now, const char* added,
                           const char* removed) {
        for (const QString& name : now)
            if (!was.contains(name)) effects << QString::fromLatin1(added) + name;
        for (const QString& name : was)
            if (!now.contains(name)) effects << QString::fromLatin1(removed) + name;
    };
    named(before.Checked, after.Checked, "checked:", "unchecked:");
    named(before.ShownParts, after.ShownParts, "shown:", "hidden:");
    for (const QString& list : after.ListRows)
        if (!before.ListRows.contains(list)) effects << QStringLiteral("rows:") + list.section('=', 0, 0);
    for (const QString& list : after.ChosenRows)
        if (!before.ChosenRows.contains(list)) effects << QStringLiteral("chosen:") + list.section('=', 0, 0);
    const std::pair<bool, const char*> changes[] = {{before.StatusTexts != after.StatusTexts, "status"},
                                                    {before.FontSize != after.FontSize, "font"},
                                                    {before.CampedOnCalls != after.CampedOnCalls ||
                                                         before.SerialCalls != after.SerialCalls ||
                                                         before.Salutation != after.Salutation,
                                                     "display"},
                                                    {before.Choices != after.Choices, "choice"},
                                                    {before.DirectoryFills != after.DirectoryFills, "fills"}};
    for (const auto& [changed, effect] : changes)
        if (changed) effects << QString::fromLatin1(effect);
    return effects;
}

// What each action of the window's table does for the demo's ready operator, with no call up (Idle) and
// with a call talking on the line and two queued (CallUp): the effect the walk waits for, as
// EffectsBetween names it (a prefix of one of them). The walk goes through them in the order of the menus
// and tool bars, so a choice's effect is the one its turn makes (a panel shown at the start is hidden).
// nullptr: not offered then (greyed or hidden); "": acts only on a subject the walk does not make.
// Callers waiting with nothing on the line (Waiting) and a call ringing on the line (Ringing) are the idle
// state, but where their own column says otherwise.
constexpr const char* kAsIdle = "as idle";

struct TExpectedEffect {
    const char* Action;
    const char* Idle;
    const char* CallUp;
    const char* Waiting = kAsIdle;
    const char* Ringing = kAsIdle;
};

enum class TWalkState : uint8_t { Idle, Waiting, CallUp, Ringing };

// Whether the effects hold a request about a call (answer, move, park, call control or its data).
bool SentCallRequest(const QStringList& effects) {
    using namespace requestlines;
    for (const QString& effect : effects)
        for (const uint16_t type : {kCallRequest, kAcceptQueueCall, kMoveCall, kParkCall, kDeviceBatch,
                                    kDeleteData, kAttachQueuedData})
            if (effect.startsWith(QStringLiteral("request:%1 ").arg(type))) return true;
    return false;
}

const char* ExpectedIn(const TExpectedEffect& entry, TWalkState state) {
    if (state == TWalkState::CallUp) return entry.CallUp;
    if (state == TWalkState::Waiting && entry.Waiting != kAsIdle) return entry.Waiting;
    if (state == TWalkState::Ringing && entry.Ringing != kAsIdle) return entry.Ringing;
    return entry.Idle;
}

constexpr const char* kUnavailableBox = "opened:box:You are about to go unavailable";
constexpr const char* kNoHelpBox = "opened:box:Help is not currently available.";
// The walk's machine has no log collector beside the tests: the operator is told where it was looked for.
constexpr const char* kNoCollectorBox = "opened:box:File doesn't exist";

const TExpectedEffect kExpectedEffects[] = {
    // File
    {"FileLoginHistory", "opened:window:LoginHistory", "opened:window:LoginHistory"},
    {"ChangePassphraseAction", "opened:window:PassphraseChangeForm", "opened:window:PassphraseChangeForm"},
    {"OperatorUnavailableAction", kUnavailableBox, kUnavailableBox},
    {"QueueUnavailableAction", kUnavailableBox, kUnavailableBox},
    {"ActionCollectLogs", kNoCollectorBox, kNoCollectorBox},
    // A call held in the service queue keeps the operator in as a call on the line does.
    {"FileLogoutAction", "request:4", "opened:box:You cannot logout while you have active calls.",
     "opened:box:You cannot logout while there are still calls in progress.",
     "opened:box:You cannot logout while you have active calls."},
    {"FileExitAction", "opened:box:Are you sure you want to exit",
     "opened:box:You cannot exit while you have active calls.",
     "opened:box:You cannot exit while there are still calls in progress.",
     "opened:box:You cannot exit while you have active calls."},
    // View: the tool bars, the queue views, the font sizes, the panels and the call lists' display
    {"ViewCallControlToolbarAction", "hidden:CallControlActionToolBar", "hidden:CallControlActionToolBar"},
    {"ViewQueuesToolbarAction", "hidden:QueuesToolBar", "hidden:QueuesToolBar"},
    {"ViewDirectoryToolbarAction", "hidden:DirectoriesToolBar", "hidden:DirectoriesToolBar"},
    {"ViewAllQueuesAction", "rows:QueuesListBox", "rows:QueuesListBox"},
    // Both queue views off: the panel goes.
    {"ViewIndividualQueuesAction", "hidden:QueueListPanel", "hidden:QueueListPanel"},
    {"FontSizeMediumAction", "font", "font"},
    {"FontSizeLargeAction", "font", "font"},
    {"FontSizeExtraLargeAction", "font", "font"},
    // Searched in memory, the directories may be closed and taken back from the View menu.
    {"ViewDirectoriesAction", "hidden:PanelDirectories", "hidden:PanelDirectories"},
    {"ViewContactDetailsPanelAction", "hidden:ContactSidebarPanel", "hidden:ContactSidebarPanel"},
    {"ViewSpeedDialAction", "hidden:SpeedDialPanel", "hidden:SpeedDialPanel"},
    {"ViewCallParkAction", "hidden:ParkDevicesPanel", "hidden:ParkDevicesPanel"},
    {"ViewCallHistoryAction", "hidden:CallHistoryPanel", "hidden:CallHistoryPanel"},
    {"ViewDisplaySalutationAction", "display", "display"},
    {"DisplayCamponCallsAction", "display", "display"},
    {"DisplaySerialCallsAction", "display", "display"},
    // The panels hidden above come back in the one window; the reset puts the first layout back.
    {"SingleWindowLayoutAction", "shown:CallHistoryPanel", "shown:CallHistoryPanel"},
    {"ResetLayoutAction", "shown:CallControlActionToolBar", "shown:CallControlActionToolBar"},
    // Options and help
    // The search choices are kept for the next search.
    {"UseANDSearchingAction", "choice", "choice"},
    // Names are matched by sound only in a directory database: the walk's contacts are searched in memory.
    {"UsePhoneticsAction", nullptr, nullptr},
    {"OptionsPreferencesAction", "opened:window:OperatorSettingsForm", "opened:window:OperatorSettingsForm"},
    {"HelpContentsAction", kNoHelpBox, kNoHelpBox},
    {"HelpKeywordSearchAction", kNoHelpBox, kNoHelpBox},
    {"HelpAboutAction", "opened:window:AboutForm", "opened:window:AboutForm"},
    // The call on the line
    {"CallControlAnswerAction", nullptr, nullptr, kAsIdle, "request:223 call op=0 "},
    {"MuteAction", nullptr, "request:223 call op=2 "},
    {"CallControlClearAction", nullptr, "request:223 call op=1 "},
    {"CallControlConsultAction", nullptr, "request:223 call op=8 "},
    {"BlindTransferAction", nullptr, "request:121 move call="},
    {"CallControlHoldAction", nullptr, "request:121 move call="},
    {"CallControlHoldWithNotesAction", nullptr, "opened:window:HoldForm"},
    {"CallControlParkAction", nullptr, "request:126 park call="},
    {"CallControlParkWithNotesAction", nullptr, "opened:window:HoldForm"},
    {"PersonalCallParkAction", nullptr, "request:126 park call="},
    {"CallControlPersonalParkWithNotesAction", nullptr, "opened:window:HoldForm"},
    {"CallControlStartConferenceAction", nullptr, "request:223 call op=17 "},
    {"SerialCallAction", nullptr, "opened:window:SerialCallForm"},
    {"ContactsAddToSCAction", nullptr, "opened:window:SerialCallForm"},
    // The queued callers: answered while the line is free, the talking call held first while it is not.
    {"QueueCallsAnswerAction", nullptr, nullptr, "request:98 accept queue=Q1 call="},
    {"QueuedCallsAnswerNextAction", nullptr, nullptr, "request:98 accept queue=Q1 call="},
    {"QueuedCallsHoldAnswerNextAction", nullptr, "request:121 move call="},
    // The call held in the service queue: taken back, its notes edited, its contact opened.
    {"CallControlRetrieveAction", nullptr, nullptr, "request:98 accept queue=SQ call="},
    {"HoldDetailsAction", nullptr, nullptr, "opened:window:HoldForm"},
    // The contact chosen in the directory, hidden or not, while no call is chosen; the chosen call's caller
    // otherwise (the call ringing has a number, the walk's talking caller none). A call held in the service
    // queue is not the call in hand.
    {"ContactsPropertiesAction", "opened:window:UpdateContactForm", nullptr, kAsIdle,
     "opened:window:UpdateContactForm"},
    {"ContactsNotesAction", "opened:window:UpdateContactForm", nullptr, kAsIdle,
     "opened:window:UpdateContactForm"},
    {"QueuedCallsHoldAnswerAction", nullptr, "request:121 move call="},
    // A call still ringing is answered before it is paged about.
    {"CallControlPageAction", "opened:window:SelectPageGroupForm", "opened:window:SelectPageGroupForm",
     kAsIdle, nullptr},
    // The directory's contact and the panels' own actions
    {"DirectorySendSMSAction", "opened:window:SMSForm", "opened:window:SMSForm"},
    {"SendSMSAction", "opened:window:SMSForm", "opened:window:SMSForm"},
    {"StatusDeviceAction", "opened:window:StatusForm", "opened:window:StatusForm"},
    {"StatusPresenceAction", "opened:window:StatusForm", "opened:window:StatusForm"},
    {"DirectoryContactsPropertiesAction", "opened:window:UpdateContactForm",
     "opened:window:UpdateContactForm"},
    {"DirectoryContactsNotesAction", "opened:window:UpdateContactForm", "opened:window:UpdateContactForm"},
    // The call menu's alternates are the worked contact's: the contact chosen in the directory, hidden or
    // not, else the call's caller.
    {"ContactsViewAltNosPresenceAction", "opened:window:PresenceSetWarningForm",
     "opened:window:PresenceSetWarningForm", kAsIdle, "opened:window:PresenceSetWarningForm"},
    {"DirectoryViewAltNosPresenceAction", "opened:window:PresenceSetWarningForm",
     "opened:window:PresenceSetWarningForm"},
    // One park view at a time: choosing one leaves the one before.
    {"CallParkViewAvailableAction", "unchecked:CallParkViewAllAction", "unchecked:CallParkViewAllAction"},
    {"CallParkViewMyAction", "unchecked:CallParkViewAvailableAction",
     "unchecked:CallParkViewAvailableAction"},
    {"CallParkViewColleagueAction", "unchecked:CallParkViewMyAction", "unchecked:CallParkViewMyAction"},
    {"AddSpeedAction", "opened:window:SpeedDialForm", "opened:window:SpeedDialForm"},
    // Searches again and shows the list from the row the search finds (the walk chooses another first), with
    // the contact the walk adds at the server just before. With a call talking the list may be searched
    // again on its own before the refresh (the fresh call's records can start that).
    {"RefreshSearchAction", "chosen:", ""},
    // Takes back the call transferred last through the service queue: the walk transfers one out first.
    {"RetrieveLastXFerCallAction",
     "request:123 complete queue=SQ call=", "request:123 complete queue=SQ call="},
};

const TExpectedEffect* ExpectedEffectOf(const QString& action) {
    for (const TExpectedEffect& entry : kExpectedEffects)
        if (action == QLatin1String(entry.Action)) return &entry;
    return nullptr;
}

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
            if (view->model()) {
                snapshot.ListRows << view->objectName() + QLatin1Char('=') +
                                         QString::number(view->model()->rowCount());
                if (const auto* list = dynamic_cast<const TDirectoryListView*>(view))
                    snapshot.ChosenRows
                        << view->objectName() + QLatin1Char('=') + QString::number(list->SelectedRow());
            }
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
    // Two actions act on what happened since: the directory changed at the server since the last search (a
    // contact added), a call transferred out through the service queue and ringing at the colleague's
    // phone. The walk makes that happen just before their turn; what it leaves behind goes after.
    std::function<void()> PrepareFor(const QString& action) {
        // The directories come back from the View menu for the actions after, and the contact details with
        // them when they showed.
        if (action == QLatin1String("ViewDirectoriesAction")) {
            const bool sideBar = Window().Part(QStringLiteral("ContactSidebarPanel"))->isVisibleTo(&Window());
            return [this, sideBar] {
                QAction* view = Window().Actions().Action("ViewDirectoriesAction");
                ASSERT_TRUE(view->isEnabled());
                if (!view->isChecked()) view->trigger();
                EXPECT_TRUE(platform::pumpUntil(
                    [&] { return Window().Part(QStringLiteral("PanelDirectories"))->isVisibleTo(&Window()); },
                    kStepWaitMs));
                QAction* details = Window().Actions().Action("ViewContactDetailsPanelAction");
                if (sideBar && !details->isChecked()) details->trigger();
                EXPECT_EQ(Window().Part(QStringLiteral("ContactSidebarPanel"))->isVisibleTo(&Window()),
                          sideBar);
            };
        }
        if (action == QLatin1String("RefreshSearchAction")) {
            // The contact chosen before stays chosen for the actions after. It is taken before the contact
            // is added: the list shows the directory as it is filed, so the row chosen may show the added
            // contact once it is in.
            TDirectoryListView& list = Window().DirectoryArea().ActiveFrame()->ListView();
            const TCustomContactRepository* chosen = list.Model().ContactAt(list.SelectedRow());
            const QString chosenRef = chosen ? chosen->ContactRef : QString();
            const QString contact = QStringLiteral("6B1D0F52-09%1-4C1B-9E3D-5E6F00001234")
                                        .arg(++FAddedContacts, 2, 10, QLatin1Char('0'));
            Push(
                {QJsonObject{{"kind", "configurationChange"},
                             {"state", "add"},
                             {"recordKind", "contactDetails"},
                             {"record", QJsonObject{{"contactRef", contact},
                                                    {"contactType", 1},
                                                    {"field3", "Walker"},
                                                    {"field4", QStringLiteral("Rita %1").arg(FAddedContacts)},
                                                    {"field5", "Reception"}}}},
                 QJsonObject{
                     {"kind", "configurationChange"},
                     {"state", "add"},
                     {"recordKind", "contactNumber"},
                     {"record",
                      QJsonObject{{"numberRef", QStringLiteral("{8D3F2174-09%1-4C1B-9E3D-5E6F00001234}")
                                                    .arg(FAddedContacts, 2, 10, QLatin1Char('0'))},
                                  {"contactRef", contact},
                                  {"numberType", 1},
                                  {"number", QStringLiteral("016329609%1")
                                                 .arg(FAddedContacts, 2, 10, QLatin1Char('0'))}}}},
                 QJsonObject{{"kind", "configurationChange"},
                             {"state", "add"},
                             {"recordKind", "dirGroupNumber"},
                             {"record", QJsonObject{{"groupNumberRef",
                                                     QStringLiteral("AF514396-09%1-4C1B-9E3D-5E6F00001234")
                                                         .arg(FAddedContacts, 2, 10, QLatin1Char('0'))},
                                                    {"contactRef", contact},
                                                    {"groupRef", "9E403285-0001-4C1B-9E3D-5E6F00001234"}}}}});
            // Filed in the operator's directory, and the list shows it at once: the list of the whole
            // directory takes new contacts as they come. Waited for here, so that the refresh is judged by
            // what it does itself.
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    TCustomContactRepository* row =
                        G_ContactRepositoryList ? G_ContactRepositoryList->Find(contact) : nullptr;
                    IContactIndex* own = GP_Service<IDirectoryIndexes>().OwnDirectory();
                    return row && own && own->Contains(row) && list.Model().RowOfContact(contact) >= 0;
                },
                kStepWaitMs))
                << "the contact added at the server reached the console";
            // The refresh searches again and goes back to the row its search finds (the first, with nothing
            // typed): the walk chooses the last row before it.
            if (list.Model().rowCount() > 1) list.SelectRow(list.Model().rowCount() - 1);
            return [&list, chosenRef, contact] {
                EXPECT_GE(list.Model().RowOfContact(contact), 0)
                    << "the refreshed list shows the new contact";
                if (!chosenRef.isEmpty()) list.SelectRow(list.Model().RowOfContact(chosenRef));
            };
        }
        if (action == QLatin1String("RetrieveLastXFerCallAction")) {
            const int32_t call = ++FTransferredCall;
            const QString completion = QStringLiteral("123 complete queue=SQ call=%1 type=%2 to=2102")
                                           .arg(call)
                                           .arg(ICDCC_TYPE_TRANSFER);
            // The call as the server reports it once the operator has transferred it to 2102: back in the
            // service queue, which the console asks to complete the transfer.
            Push({windowtest::CallRecord(
                call, ICDAC_STATUS_QUEUED,
                {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}},
                QJsonObject{{"callCategory", ICDAC_CATEGORY_ICD},
                            {"callInstance", ICDAC_INSTANCE_TRANSFER},
                            {"packets", QJsonArray{QJsonObject{{"type", 0},
                                                               {"label", "Console_CallReason"},
                                                               {"data", "Transfer"}},
                                                   QJsonObject{{"type", 0},
                                                               {"label", "Console_TransferToDialledNumber"},
                                                               {"data", "2102"}}}}})});
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    const auto& received = Server->LastSession()->Received();
                    return std::any_of(received.begin(), received.end(), [&](const QByteArray& request) {
                        return requestlines::DescribeRequests({request}).value(0) == completion;
                    });
                },
                kStepWaitMs))
                << "the transfer was completed";
            // Once retrieved (or not), the call leaves the service queue as it would on the operator's line.
            return [this, call] {
                Push({windowtest::CallRecord(call, ICDAC_STATUS_FINISH, {{"CallDestinationUnique", "SQ"}},
                                             windowtest::CallRecordParts().QueuedFinish)});
                EXPECT_TRUE(platform::pumpUntil(
                    [&] { return Window().CallPanels().CallProgress().RowOf(call) < 0; }, kStepWaitMs));
            };
        }
        return {};
    }
    int32_t FAddedContacts = 0;
    int32_t FTransferredCall = 960;
    int32_t FDirectoryFills = 0;
    std::set<QAction*> FKeyOnly;
    struct TWalk {
        QStringList Walked, Idle, HiddenOrGreyed, Opened;
        // Enabled though the table says not offered, or missing from the table; offered in the table but
        // not enabled; acted, but not as the table says.
        QStringList Unexpected, Missed, Wrong;
    };
    // Triggers every enabled action of the menus, tool bars and keys in turn, answering what opens, and
    // checks that each does what the table says for the state. beforeEach puts back what the
    // last action changed, given what it did.
    TWalk Walk(TWalkState state, const std::function<void(const QStringList&)>& beforeEach = {}) {
        TWalk walk;
        // The demo's colleague on 2101 has a presence source: until the presence server has reported her
        // available, the actions that page or call the chosen contact would stop at the presence warning.
        // Passing the warning alone is not enough: before her source is made, nothing warns yet.
        const auto reported = [&] {
            TCustomContactRepository* alice = windowtest::DemoAlice();
            return alice && windowtest::ReportedAvailable(Window(), *alice) &&
                   windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101"));
        };
        EXPECT_TRUE(platform::pumpUntil(reported, kStepWaitMs));
        TWindowsOpened windows;
        CountDirectoryFills();
        QStringList last;
        for (QAction* action : ReachableActions()) {
            const QString name = action->objectName();
            // The operator finds an action by its key or in a menu shown, and either has the window work
            // out the states its last events left due first: the walk reads the state as they would.
            Window().CallPanels().SettleToolButtonStates();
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
            if (beforeEach) {
                beforeEach(last);
                if (!action->isEnabled()) continue;
            }
            // The actions before may have had her presence asked for again: Page finds it reported, as the
            // operator who chose her would.
            if (name == QLatin1String("CallControlPageAction"))
                EXPECT_TRUE(platform::pumpUntil(reported, kStepWaitMs)) << "her presence before Page";
            const std::function<void()> cleanUp = PrepareFor(name);
            const TExpectedEffect* entry = ExpectedEffectOf(name);
            const char* expected = entry ? ExpectedIn(*entry, state) : nullptr;
            const TWalkSnapshot before = Snapshot(action);
            const qsizetype opened = windows.Opened.size();
            const auto effects = [&] {
                return EffectsBetween(before, Snapshot(action), Server->LastSession()->Received(),
                                      windows.Opened.mid(opened));
            };
            const auto shows = [&](const QStringList& seen) {
                return expected && *expected
                           ? std::any_of(seen.begin(), seen.end(),
                                         [&](const QString& effect) {
                                             return effect.startsWith(QString::fromUtf8(expected));
                                         })
                           : !seen.isEmpty();
            };
            action->trigger();
            const bool acted = platform::pumpUntil([&] { return shows(effects()); }, kEffectWaitMs);
            last = effects();
            if (cleanUp) cleanUp();
            walk.Walked << name;
            if (!expected) walk.Unexpected << name + QStringLiteral(": ") + last.join(" | ");
            if (last.isEmpty() && !(expected && !*expected))
                walk.Idle << name;
            else if (!acted && expected && *expected)
                walk.Wrong << name + QStringLiteral(": ") + last.join(" | ");
        }
        for (const TExpectedEffect& entry : kExpectedEffects)
            if (ExpectedIn(entry, state) && !walk.Walked.contains(QLatin1String(entry.Action)))
                walk.Missed << QString::fromLatin1(entry.Action);
        walk.Opened = windows.Opened;
        RecordProperty("walked", walk.Walked.join(' ').toStdString());
        RecordProperty("held", walk.HiddenOrGreyed.join(' ').toStdString());
        RecordProperty("opened", walk.Opened.join(" | ").toStdString());
        return walk;
    }
    static void ExpectAsTheTableSays(const TWalk& walk) {
        EXPECT_TRUE(walk.Idle.isEmpty())
            << "actions that did nothing: " << walk.Idle.join(", ").toStdString();
        EXPECT_TRUE(walk.Wrong.isEmpty()) << "actions that did something else:\n"
                                          << walk.Wrong.join('\n').toStdString();
        EXPECT_TRUE(walk.Unexpected.isEmpty())
            << "enabled, though not offered in this state or not in the table:\n"
            << walk.Unexpected.join('\n').toStdString();
        EXPECT_TRUE(walk.Missed.isEmpty())
            << "offered in this state, but not enabled: " << walk.Missed.join(", ").toStdString();
    }
};

TEST_F(ActionWalk, EveryEnabledActionOfTheMenusAndToolBarsDoesSomething) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    const TWalk walk = Walk(TWalkState::Idle);
    ExpectAsTheTableSays(walk);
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
    // An action that sent the server a request left the call moving, held, parked or cleared as far as
    // the console knows: the next one finds a fresh call talking on the line, the same two queued.
    int32_t line = 852;
    const auto freshCall = [&](const QStringList& lastEffects) {
        const bool sent = SentCallRequest(lastEffects);
        if (sent) {
            Push({windowtest::CallRecord(line, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
            Push({windowtest::CallRecord(++line, ICDAC_STATUS_CONNECTED, {}, parts.OnLine)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
            // The actions follow the new call once the window has updated them.
            View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return Window().Actions().Action("CallControlHoldAction")->isEnabled(); }, kStepWaitMs))
                << "the new call on the line may be held";
        }
        View("CallList")->setCurrentIndex(panels.QueuedCalls().index(0));
        View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
    };
    freshCall({});
    const TWalk walk = Walk(TWalkState::CallUp, freshCall);
    ExpectAsTheTableSays(walk);
    EXPECT_TRUE(walk.Walked.contains(QStringLiteral("CallControlHoldAction")))
        << walk.Walked.join(", ").toStdString();
}

// With two callers waiting, a call held in the service queue and nothing on the line, the answers and the
// retrieve are offered as well.
TEST_F(ActionWalk, WithCallersWaitingTheAnswersDoSomethingToo) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    const windowtest::CallRecordParts parts;
    TCallPanels& panels = Window().CallPanels();
    // A call held earlier waits in the service queue, for the retrieve.
    int32_t held = 890;
    const auto holdACall = [&] {
        Push({windowtest::CallRecord(held, ICDAC_STATUS_QUEUED,
                                     {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}},
                                     parts.HeldInServiceQueue)});
        ASSERT_TRUE(platform::pumpUntil([&] { return panels.CallProgress().rowCount() == 1; }, kStepWaitMs));
    };
    ASSERT_NO_FATAL_FAILURE(holdACall());
    // An answer leaves its caller being answered: the next action finds two new callers waiting.
    int32_t caller = 870;
    const auto freshCallers = [&](const QStringList& lastEffects) {
        const bool sent = SentCallRequest(lastEffects);
        if (sent) {
            Push({windowtest::CallRecord(caller - 2, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish),
                  windowtest::CallRecord(caller - 1, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 0; }, kStepWaitMs));
        }
        if (sent || panels.QueuedCalls().rowCount() == 0) {
            Push({windowtest::CallRecord(caller, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}},
                                         parts.Queued),
                  windowtest::CallRecord(caller + 1, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}},
                                         parts.Queued)});
            caller += 2;
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 2; }, kStepWaitMs));
        }
        if (sent) {
            Push({windowtest::CallRecord(held++, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.CallProgress().rowCount() == 0; }, kStepWaitMs));
            ASSERT_NO_FATAL_FAILURE(holdACall());
        }
        View("CallProgressListView")->setCurrentIndex(panels.CallProgress().index(0));
        View("CallList")->setCurrentIndex(panels.QueuedCalls().index(0));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Window().Actions().Action("QueueCallsAnswerAction")->isEnabled(); }, kStepWaitMs))
            << "the waiting caller may be answered";
    };
    freshCallers({});
    const TWalk walk = Walk(TWalkState::Waiting, freshCallers);
    ExpectAsTheTableSays(walk);
}

// With a call ringing on the operator's line, the answer and what else may be done with a ringing call
// are offered.
TEST_F(ActionWalk, WithACallRingingTheAnswerDoesSomethingToo) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    const windowtest::CallRecordParts parts;
    TCallPanels& panels = Window().CallPanels();
    // An action that sent the server a request left the call answered or gone as far as the console
    // knows: the next one finds a fresh call ringing.
    int32_t line = 880;
    const auto freshCall = [&](const QStringList& lastEffects) {
        const bool sent = SentCallRequest(lastEffects);
        if (sent) {
            Push({windowtest::CallRecord(line++, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
        }
        if (sent || panels.CurrentCalls().rowCount() == 0) {
            Push({windowtest::CallRecord(line, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960880"}},
                                         parts.OnLine)});
            ASSERT_TRUE(
                platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
        }
        View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Window().Actions().Action("CallControlAnswerAction")->isEnabled(); }, kStepWaitMs))
            << "the ringing call may be answered";
    };
    freshCall({});
    const TWalk walk = Walk(TWalkState::Ringing, freshCall);
    ExpectAsTheTableSays(walk);
    EXPECT_TRUE(walk.Walked.contains(QStringLiteral("CallControlAnswerAction")))
        << walk.Walked.join(", ").toStdString();
}

} // namespace
