/*
 * Builds the window's actions from one static table and keeps track of which action answers to
 * which key sequence. FByKeys is the source for the keys: SetShortCut edits its lists and
 * ApplySharedSequence then brings Qt into line with them. A sequence with one action is set on
 * that action; one with several is taken off them all and given to a single QShortcut, which asks
 * SharedShortcutTarget at each key press what to run. Look-ups through Action first let the due
 * states be applied, so the enabled states used there are current.
 */
#include "console_window/ConsoleActions.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// clang-format off
constexpr std::array kActionDefinitions = std::to_array<TActionDefinition>({
    {"TopLevelFileAction", "&File"},
    {"TopLevelViewAction", "&View"},
    {"TopLevelOptionsAction", "&Options"},
    {"TopLevelConnectionsAction", "&Connections"},
    {"TopLevelLayoutAction", "&Layout"},
    {"TopLevelHelpAction", "&Help"},
    {"SubMenuToolbarsAction", "&Toolbars"},
    {"SubMenuQueuesAction", "&Queues"},
    {"SubMenuFilterSearchAction", "&Filter Searching"},
    {"Action1", "&Filter Searching"},
    {"SubMenuFontSizeAction", "F&ont Size"},
    {"FileLoginAction", "&Login", "Ctrl+I"},
    {"FileLogoutAction", "L&ogout", "Ctrl+O"},
    {"FileLoginHistory", "Login History..."},
    {"ChangePassphraseAction", "Change &Passphrase...", "Ctrl+P"},
    {"FileExitAction", "E&xit"},
    {"OperatorUnavailableAction", "Go Unavailable", "F10"},
    {"QueueUnavailableAction", "Go Queue Unavailable", "Ctrl+F10"},
    {"ConnectionPrimaryServerAction", "Publisher Server", "Ctrl+Alt+P"},
    {"ConnectionAlternateServerAction", "Subscriber Server", "Ctrl+Alt+A"},
    {"AutoGreetAction", "Auto Greet..."},
    {"ActionCollectLogs", "Collect &Logs..."},
    {"EmergencyAction", "Emergency..."},
    {"HelpContentsAction", "&Contents"},
    {"HelpKeywordSearchAction", "&Search for Help On..."},
    {"HelpAboutAction", "&About..."},
    {"CallControlAnswerAction", "Answer"},
    {"CallControlClearAction", "Clear"},
    {"CallControlTransferAction", "Complete Transfer"},
    {"CallControlRetrieveAction", "Retrieve"},
    {"CallControlToggleAction", "Toggle"},
    {"CallControlReEstablishAction", "Re-establish"},
    {"CallControlReEstablishIgnoreAction", "Re-establish (ignore last number)"},
    {"CallControlHoldAction", "Hold"},
    {"CallControlHoldWithNotesAction", "Hold With Notes..."},
    {"CallControlStartConferenceAction", "Start Conference"},
    {"CallControlConferenceAction", "Conference"},
    {"CallControlCamponAction", "Campon"},
    {"CallControlRecordAction", "Record Call"},
    {"CallControlParkAction", "Park Call"},
    {"CallControlParkWithNotesAction", "Park Call With Notes"},
    {"CallControlPersonalParkWithNotesAction", "Personal Call Park With Notes"},
    {"CallControlPageAction", "Page...", "Alt+P"},
    {"CallControlCallAction", "Call"},
    {"CallControlConsultAction", "Consult"},
    {"CallControlTransferToVoicemailAction", "Transfer To Voicemail"},
    {"CallControlBLFAnswerAction", "Answer"},
    {"BlindTransferAction", "Blind Transfer"},
    {"PersonalCallParkAction", "Personal Call Park"},
    {"MuteAction", "Mute", "Ctrl+Q"},
    {"HoldDetailsAction", "Hold Details..."},
    {"JoinCallsAction", "Join Calls..."},
    {"RetrieveLastXFerCallAction", "", "Ctrl+R"},
    {"ViewPageResponseAction", "View Page Response..."},
    {"RetractLastPageMsgAction", "Retract Last Page Message", "Ctrl+L"},
    {"QueueCallsAnswerAction", "Answer"},
    {"QueuedCallsAnswerNextAction", "Answer Next"},
    {"QueuedCallsHoldAnswerAction", "Answer"},
    {"QueuedCallsHoldAnswerNextAction", "Answer Next"},
    {"ActiveCallsHoldAnswerAction", "Answer"},
    {"BLFClearAction", "Clear"},
    {"BlindTransferToParkAction", "Blind Transfer"},
    {"ConsultTransferToParkAction", "Consult Transfer"},
    {"CallParkViewAllAction", "All"},
    {"CallParkViewAvailableAction", "Available"},
    {"CallParkViewMyAction", "In use by me"},
    {"CallParkViewColleagueAction", "In use by colleague"},
    {"SerialCallAction", "Serial Call"},
    {"ContactsAddToSCAction", "Add number to serial call list..."},
    {"SerialCall_CallHistory_Action", "Add to Serial Call"},
    {"DisplaySerialCallsAction", "Display My Serial Calls", "Shift+F5"},
    {"DisplayCamponCallsAction", "Display My Camped On Calls"},
    {"ContactsPropertiesAction", "Contact Details..."},
    {"ContactsNotesAction", "Contact Notes...", "Ctrl+N"},
    {"DirectoryContactsPropertiesAction", "Contact Details"},
    {"DirectoryContactsNotesAction", "Contact Notes"},
    {"ContactsSendEMailAction", "Send Email...", "Ctrl+M"},
    {"DirectorySendEMailAction", "Send Email"},
    {"SendSMSAction", "Send SMS...", "Ctrl+S"},
    {"DirectorySendSMSAction", "Send SMS"},
    {"sendInstantMessageAction", "Send Instant Message...", "Ctrl+I"},
    {"DirectorySendInstantMessageAction", "Send Instant Message"},
    {"viewCalenderAction", "View Calendar...", "Ctrl+L"},
    {"ContactsViewAlternateNumbersAction", "View Alternate Numbers..."},
    {"ContactsViewAltNosPresenceAction", "View Alternate Numbers with Presence..."},
    {"DirectoryViewAlternateNumbersAction", "View Alternate Numbers"},
    {"DirectoryViewAltNosPresenceAction", "View Alternate Numbers With Presence"},
    {"ContactsAddContactAction", "Add Contact...", "Ctrl+T"},
    {"ContactsDeleteContactAction", "Delete Contact...", "Ctrl+D"},
    {"DirectoryTransferToVoicemailAction", "Transfer To Voicemail"},
    {"DirectoryLateralSearchAction", "Lateral Search", "Ctrl+F2"},
    {"ResetSearchAction", "Reset Search"},
    {"RefreshSearchAction", "Refresh Directory"},
    {"UsePhoneticsAction", "Use &Phonetics"},
    {"UseANDSearchingAction", "Use &AND Searching"},
    {"INTToggleCallFilterAction", ""},
    {"INTToggleContactsAction", ""},
    {"NewPersonalDirGroupAction", "New..."},
    {"PersonalDirGroupDetailsAction", "Details..."},
    {"DeletePersonalDirGroupAction", "Delete..."},
    {"RemoveContactDirGroupAction", "Remove Contact From Group..."},
    {"PDGSharingAction", "Sharing...", "Ctrl+H"},
    {"StatusDeviceAction", "Device Features..."},
    {"StatusCallsAction", "Calls..."},
    {"StatusMessagesAction", "Messages..."},
    {"StatusPresenceAction", "Presence..."},
    {"StatusCalendarAction", "Calendar..."},
    {"AddSpeedAction", "Add Speed Dial...", "Alt+F6"},
    {"EditSpeedDialAction", "Edit Speed Dial...", "Alt+S"},
    {"DeleteSpeedDialAction", "Delete Speed Dial...", "Alt+D"},
    {"ClearHistoryAction", "Clear History"},
    {"Call_CallHistory_Action", "Call"},
    {"Consult_CallHistory_Action", "Consult"},
    {"BlindTransfer_CallHistory_Action", "Blind Transfer"},
    {"StartConference_CallHistory_Action", "Start Conference"},
    {"SendSMS_CallHistory_Action", "Send SMS"},
    {"ContactProperties_CallHistory_Action", "Contact Details"},
    {"ViewCallControlToolbarAction", "Call Control"},
    {"ViewQueuesToolbarAction", "Queues"},
    {"ViewDirectoryToolbarAction", "Directories"},
    {"ViewAllQueuesAction", "View All Queues"},
    {"ViewIndividualQueuesAction", "View Individual Queues"},
    {"ViewQueueStatsAction", "View Queue Statistics"},
    {"ViewContactDetailsPanelAction", "Contact Sidebar"},
    {"ViewSpeedDialAction", "Speed Dial"},
    {"ViewCallParkAction", "Call Park"},
    {"ViewCallHistoryAction", "Call History"},
    {"ViewDirectoriesAction", "Directories"},
    {"ViewDisplaySalutationAction", "Display Salutation", "Ctrl+F7"},
    {"ViewClassicStyleAction", "Classic Style"},
    {"FontSizeDefaultAction", "Default"},
    {"FontSizeMediumAction", "Medium"},
    {"FontSizeLargeAction", "Large"},
    {"FontSizeExtraLargeAction", "Extra Large"},
    {"SingleWindowLayoutAction", "Single Window"},
    {"ResetLayoutAction", "Reset Current Layout", "Alt+Backspace"},
    {"OptionsPreferencesAction", "Preferences..."},
});
// clang-format on

// An action whose shared key runs another action while it is disabled: the login key opens the instant
// message once the operator is logged in.
struct TSharedKeyFallback {
    // Has to be the first action on its sequence in table order, since SharedShortcutTarget
    // compares only the first one with this name.
    const char* Action;
    // Runs only if it is enabled and still on the same sequence as the first action.
    const char* Fallback;
};
constexpr std::array kSharedKeyFallbacks = std::to_array<TSharedKeyFallback>({
    {"FileLoginAction", "sendInstantMessageAction"},
});

// The actions this platform never offers: the instant message and the calendar need an instant-messaging
// client and a calendar source that the presence driver can reach, and Linux has neither. They stay hidden
// and disabled (a key sequence shared with another action reaches only enabled ones), whatever the
// session's state procedures ask for.
constexpr std::array kUnreachableActions = std::to_array<const char*>({
    "sendInstantMessageAction",
    "DirectorySendInstantMessageAction",
    "viewCalenderAction",
    "StatusCalendarAction",
});

// The comparison is exact and case-sensitive, so the names in the list have to match the action
// table letter for letter.
bool IsUnreachable(const QString& name) {
    return std::any_of(kUnreachableActions.begin(), kUnreachableActions.end(),
                       [&](const char* unreachable) { return name == QLatin1String(unreachable); });
}

} // namespace

// The span looks straight into the static table, so it stays valid for the whole run and nothing
// is copied.
std::span<const TActionDefinition> GP_ConsoleActionDefinitions() {
    return kActionDefinitions;
}

// The window is the parent of both the registry and the actions, so it owns them; FActions and
// FByName hold plain pointers. The order of work is actions first, then keys, then the hold on the
// unreachable ones.
TConsoleActionRegistry::TConsoleActionRegistry(QWidget* window, bool holdUnreachable)
    : QObject(window), FWindow(window) {
    FActions.reserve(kActionDefinitions.size());
    for (const TActionDefinition& definition : kActionDefinitions) {
        const QString name = QString::fromLatin1(definition.Name);
        // An action without a caption (one reached only by its key) shows no text; its name never.
        auto* action = new QAction(QString::fromLatin1(definition.Caption ? definition.Caption : ""), window);
        action->setObjectName(name);
        // Qt fires an action's own key sequence only through a widget the action was added to;
        // being a child of the window is not enough.
        window->addAction(action);
        FActions.push_back(action);
        // Names have to be unique in the table: a second entry of the same name would take over
        // the look-up and leave the first reachable only through Actions().
        FByName.insert(name, action);
    }
    for (const TActionDefinition& definition : kActionDefinitions)
        if (definition.ShortCut)
            SetShortCut(QString::fromLatin1(definition.Name),
                        QKeySequence(QString::fromLatin1(definition.ShortCut), QKeySequence::PortableText));
    if (holdUnreachable) HoldUnreachableActions();
}

bool TConsoleActionRegistry::Unreachable(const QString& name) const {
    return IsUnreachable(name);
}

// Switches the listed actions off once and then again after each change, so code that enables or
// shows them need not know about the hold.
void TConsoleActionRegistry::HoldUnreachableActions() {
    for (const char* name : kUnreachableActions) {
        QAction* action = FByName.value(QString::fromLatin1(name), nullptr);
        if (!action) continue;
        // Both setters emit changed, which calls this again from within. The two tests end that:
        // once the action is disabled and hidden, nothing is set and no further signal follows.
        const auto hold = [action] {
            if (action->isEnabled()) action->setEnabled(false);
            if (action->isVisible()) action->setVisible(false);
        };
        hold();
        // The session's state procedures set these actions as they set all others; they stay held.
        connect(action, &QAction::changed, this, hold);
    }
}

QAction* TConsoleActionRegistry::Action(const QString& name) const {
    // Runs on each look-up by name, even from const methods. An ApplyDueStates that itself looks
    // actions up here comes back into this line, so it has to mark its work as done before it does
    // so.
    if (FDueStates) FDueStates->ApplyDueStates();
    return FByName.value(name, nullptr);
}

QKeySequence TConsoleActionRegistry::ShortCut(const QString& name) const {
    QAction* action = Action(name);
    if (!action) return {};
    for (auto it = FByKeys.cbegin(); it != FByKeys.cend(); ++it)
        if (std::find(it->begin(), it->end(), action) != it->end()) return it.key();
    return {};
}

QShortcut* TConsoleActionRegistry::SharedShortcut(const QKeySequence& keys) const {
    return FShared.value(keys, nullptr);
}

// Only the first action and its listed fallback are considered, not the next enabled one in the
// list. On Ctrl+L, a disabled RetractLastPageMsgAction therefore gives nullptr, although another
// action has that key too.
QAction* TConsoleActionRegistry::SharedShortcutTarget(const QKeySequence& keys) const {
    const auto it = FByKeys.constFind(keys);
    if (it == FByKeys.cend() || it->empty()) return nullptr;
    QAction* first = it->front();
    if (first->isEnabled()) return first;
    for (const TSharedKeyFallback& fallback : kSharedKeyFallbacks) {
        if (first->objectName() != QLatin1String(fallback.Action)) continue;
        QAction* other = Action(fallback.Fallback);
        if (other && other->isEnabled() && std::find(it->begin(), it->end(), other) != it->end())
            return other;
    }
    return nullptr;
}

// Moves an action from its present sequence to the new one and refreshes both. An unknown name
// changes nothing.
void TConsoleActionRegistry::SetShortCut(const QString& name, const QKeySequence& keys) {
    QAction* action = Action(name);
    if (!action) return;
    // Off the sequence it had.
    for (auto it = FByKeys.begin(); it != FByKeys.end(); ++it) {
        auto found = std::find(it->begin(), it->end(), action);
        if (found == it->end()) continue;
        it->erase(found);
        // A copy, because ApplySharedSequence removes the map entry when its list has become
        // empty, and the iterator's key goes with it.
        const QKeySequence old = it.key();
        // ApplySharedSequence sets keys only on actions still in the list, so the one just taken
        // out has to be cleared here.
        action->setShortcut({});
        ApplySharedSequence(old);
        // The loop must stop here: the entry the iterator stands on may be gone. Nothing is
        // missed, as an action is on one sequence only.
        break;
    }
    // An empty sequence just takes the short cut away, which the loop above has already done.
    if (keys.isEmpty()) return;
    std::vector<QAction*>& actions = FByKeys[keys];
    // In the window's action order, which decides who a shared key reaches first.
    const auto position = std::find_if(actions.begin(), actions.end(), [&](QAction* other) {
        // Finds the first action that stands later in FActions than the new one; with none, the
        // new one goes to the end. The order of the SetShortCut calls thus has no effect on who
        // comes first.
        return std::find(FActions.begin(), FActions.end(), other) >
               std::find(FActions.begin(), FActions.end(), action);
    });
    actions.insert(position, action);
    ApplySharedSequence(keys);
}

// Called after each change to a sequence's list, and works from the list's size: none drops the
// entry, one gets the key itself, two or more share a window shortcut. Going from two to one gives
// the key back to the remaining action and deletes the shortcut.
void TConsoleActionRegistry::ApplySharedSequence(const QKeySequence& keys) {
    std::vector<QAction*>& actions = FByKeys[keys];
    const bool shared = actions.size() > 1;
    // While shared, the actions must not carry the key themselves, or Qt would see it as ambiguous
    // beside the window's shortcut.
    for (QAction* action : actions)
        action->setShortcut(shared ? QKeySequence() : keys);
    QShortcut* shortcut = FShared.value(keys, nullptr);
    if (shared && !shortcut) {
        shortcut = new QShortcut(keys, FWindow);
        shortcut->setContext(Qt::WindowShortcut);
        // The target is looked up when the key is pressed, not when the shortcut is made, so
        // actions enabled, disabled or moved since then are taken into account.
        connect(shortcut, &QShortcut::activated, this, [this, keys] {
            if (QAction* target = SharedShortcutTarget(keys)) target->trigger();
        });
        FShared.insert(keys, shortcut);
    } else if (!shared && shortcut) {
        // Out of the map before it is deleted, so SharedShortcut can't hand out a dead pointer.
        FShared.remove(keys);
        delete shortcut;
    }
    // Removal ends the life of the list that actions refers to, so it comes last.
    if (actions.empty()) FByKeys.remove(keys);
}
