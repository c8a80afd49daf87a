/*
 * Maps key presses in the operator's window to actions, depending on the key, the modifiers and
 * the focused control. Both entries, KP_ProcessCharKey and KP_ProcessVirtualKey, first offer the
 * key to ProcessGlobalKey, which tries the configurable function keys and then the fixed
 * call-control keys; a key left over goes to the handler of the focused list. The handlers hold no
 * call state: they ask FWindow which actions are enabled and have it execute them, so the menu or
 * button state must be refreshed before it is tested. The free functions at the end compute text,
 * caret and row without touching the window.
 */
#include "call_handling/KeyCommands.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/environment/FunctionKeys.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {

void KeyTrace(const QString& line) {
    if (GP_TraceLineWanted()) GP_WriteTraceLog(line);
}

// One line of a routine and its quoted text.
void KeyTrace(const char* routine, const QString& text) {
    if (GP_TraceLineWanted())
        GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QString::fromLatin1(routine), text));
}

// The function keys' action types by name, for the log.
const char* ActionTypeName(TFKeyActionType type) {
    // Indexed directly by the enum value, so the names must stay in the order of TFKeyActionType;
    // a value past the end gives an empty name.
    static constexpr std::array kNames = {
        "atSelectDirectory", "atCallsInProgress", "atCurrentCalls", "atWaitingCalls",
        "atNewDirectoryTab", "atLateralSearch",   "atQueues",       "atUnavailable",
        "atToggleDirGroups", "atContactDetails",  "atSpeedDial",
    };
    return size_t(type) < kNames.size() ? kNames[type] : "";
}

struct TKeyName {
    uint16_t Code;
    const char* Name;
};
// Serves the log alone: GetKey takes the first entry with a matching code, and no key is
// dispatched through this table.
constexpr TKeyName kKeyNames[] = {
    {8, "KEY_BACKSPACE"},
    {13, "KEY_MULTI_FUNCTION"},
    {19, "RECORD_CALL"},
    {32, "KEY_ESCAPE"},
    {33, "KEY_HOLD_WITH_NOTES"},
    {34, "KEY_HOLD"},
    {35, "KEY_CONFERENCE"},
    {36, "KEY_PARK"},
    {45, "KEY_CAMPON"},
    {46, "KEY_REESTABLISH"},
    {80, "KEY_PAGE"},
    {83, "KEY_SMS"},
    {107, "KEY_ANSWER_NEXT / KEY_TOGGLE_CALL"},
    {109, "KEY_CLEAR_CONSULT_CALL"},
    {111, "KEY_TRANSFER_VOICEMAIL"},
    {113, "DEF_LATERAL_SEARCH"},
    {114, "DEF_SELECT_DIRECTORY"},
    {115, "DEF_NEW_DIRECTORY_TAB"},
    {116, "DEF_CALLS_IN_PROGRESS_QUEUE"},
    {117, "DEF_SPEED_DIAL_LIST"},
    {118, "DEF_CURRENT_CALL_LIST"},
    {119, "DEF_CALL_LIST"},
    {120, "DEF_QUEUE_LIST"},
    {121, "DEF_UNAVAILABLE"},
    {122, "DEF_TOGGLE_DIRECTORY_GROUP"},
    {123, "DEF_UPDATE_CONTACT_PROPS"},
};

// True when the member is among the modifiers held, whatever else is down. The handlers use ==
// instead where the modifiers must match exactly, so swapping one test for the other changes which
// combinations work.
bool With(TShiftState shift, TShiftState member) {
    return (shift & member) != 0;
}

// The handler's first line: its name, the key and, where it takes one, the modifier set.
void HandlerTrace(const char* routine, uint16_t key, const TShiftState* shift, const QString& before = {}) {
    if (!GP_TraceLineWanted()) return;
    // The last quote is left open here and closed when the line is written, so that the modifiers
    // can be put in between. Key 13 without modifiers to log gives
    // "KP_ProcessHoldListCharKey","Key:KEY_MULTI_FUNCTION".
    QString line = QStringLiteral("\"%1\",\"%2Key:%3").arg(QString::fromLatin1(routine), before, GetKey(key));
    if (shift) line += QStringLiteral("\",\"Shift:") + GetShift(*shift);
    GP_WriteTraceLog(line + QLatin1Char('"'));
}

} // namespace

// A code missing from the table is still shown by number: 65 gives "Unknown - (65)".
QString GetKey(uint16_t key) {
    for (const TKeyName& name : kKeyNames)
        if (name.Code == key) return QString::fromLatin1(name.Name);
    return QStringLiteral("Unknown - (%1)").arg(key);
}

// Bit n of the set stands for kMembers[n], so the value 5, bits 0 and 2, gives "[ssShift,ssCtrl]".
// A set with none of the seven known bits gives "Unknown"; an unknown bit beside known ones is
// left out.
QString GetShift(TShiftState shift) {
    static constexpr const char* kMembers[] = {"ssShift", "ssAlt",    "ssCtrl",  "ssLeft",
                                               "ssRight", "ssMiddle", "ssDouble"};
    if (shift == 0) return QStringLiteral("[]");
    QStringList names;
    for (int bit = 0; bit < 7; ++bit)
        if (shift & (1u << bit)) names << QString::fromLatin1(kMembers[bit]);
    if (names.isEmpty()) return QStringLiteral("Unknown");
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Tests, logs and executes one action. False means that the action was disabled, in which case
// nothing is logged, or that ExecuteAction itself returned false. Callers that chain alternatives
// go on to the next action in both cases.
bool TKeyCommands::Run(const char* routine, const char* action, const char* text) {
    if (!FWindow.ActionEnabled(action)) return false;
    KeyTrace(routine, QString::fromLatin1(text));
    return FWindow.ExecuteAction(action);
}

// ---- Entries ----------------------------------------------------------------------------------------------

void TKeyCommands::KP_ProcessCharKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                                     TPhoneDisplayObject* phone) {
    // The lambda's returns leave only the lambda. The results of the list handlers are dropped
    // here, since this entry reports nothing to its caller.
    GP_CatchLogContinue("KP_ProcessCharKey", [&] {
        if (!FWindow.LoggedIn()) return;
        if (ProcessGlobalKey(key, shift, contact, phone)) return;
        // Read after the global keys, which may move the focus, and kept for the dial box test at
        // the end. A handler that moves the focus therefore cannot make that test pass the same
        // Space or Backspace to the dial box twice.
        const TKeyFocus focus = FWindow.Focus();
        switch (focus) {
        case kfPresenceAltNumbers:
        case kfCrosstabDirectory:
        case kfDirectoryList:
            KP_ProcessDirectoryKeyPress(contact, phone, QStringLiteral("DirectoryListView"), false, key,
                                        shift);
            break;
        case kfDirectorySearchEdit:
            KP_ProcessDirectoryKeyPress(contact, phone, QStringLiteral("DirectoryListView"), true, key,
                                        shift);
            break;
        case kfSidebarDetails:
            KP_ProcessSidebarKeyPress(key, shift);
            break;
        case kfDialBox:
            FWindow.DialingBoxCharKey(key, contact, phone);
            break;
        case kfQueuedCalls:
            KP_ProcessQueueCallListCharKey(key, shift);
            break;
        // The character "." has code 46, the same as VK_DELETE, so without the test typing a dot
        // would re-establish the call.
        case kfCurrentCalls:
            // A "." there is nobody's.
            if (key != VK_DELETE) KP_ProcessCurrentCallListCharKey(key, shift, contact, phone);
            break;
        case kfHeldCalls:
            KP_ProcessHoldListCharKey(key, contact, phone);
            break;
        case kfParkDevices:
            KP_ProcessParkListCharKey(key, shift, contact, phone);
            break;
        case kfSpeedDials:
            KP_ProcessSpeedDialListCharKey(key, shift);
            break;
        case kfCallHistory:
            KP_ProcessCallHistoryListCharKey(key, shift);
            break;
        default:
            break;
        }
        // Space and Backspace empty or shorten the dial box from anywhere in the window.
        if ((key == VK_SPACE || key == VK_BACK) && focus != kfDialBox && !FWindow.DialBoxEmpty())
            FWindow.DialingBoxCharKey(key, contact, phone);
    });
}

bool TKeyCommands::KP_ProcessVirtualKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                                        TPhoneDisplayObject* phone) {
    // Stays false when nobody is logged in, when the focused control has no case below, or when an
    // exception cuts the handling short.
    bool handled = false;
    GP_CatchLogContinue("KP_ProcessVirtualKey", [&] {
        if (!FWindow.LoggedIn()) return;
        if (ProcessGlobalKey(key, shift, contact, phone)) {
            handled = true;
            return;
        }
        // Fewer controls are served than for characters: the dial box, the queued calls, the speed
        // dials, the sidebar and the call history get their keys through KP_ProcessCharKey.
        switch (FWindow.Focus()) {
        case kfDirectorySearchEdit:
            handled = KP_ProcessDirectoryKeyPress(contact, phone, QStringLiteral("DirectoryListView"), true,
                                                  key, shift);
            break;
        case kfDirectoryList:
            handled = KP_ProcessDirectoryKeyPress(contact, phone, QStringLiteral("DirectoryListView"), false,
                                                  key, shift);
            break;
        case kfCurrentCalls:
            handled = KP_ProcessCurrentCallListCharKey(key, shift, contact, phone);
            break;
        case kfHeldCalls:
            handled = KP_ProcessHoldListCharKey(key, contact, phone);
            break;
        case kfParkDevices:
            handled = KP_ProcessParkListCharKey(key, shift, contact, phone);
            break;
        default:
            break;
        }
    });
    return handled;
}

bool TKeyCommands::ProcessGlobalKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                                    TPhoneDisplayObject* phone) {
    bool handled = false;
    GP_CatchLogContinue("ProcessGlobalKey", [&] {
        // A configured binding wins over a fixed key. Once a key is bound, RunFixedKey is not
        // tried for it, even if RunFunctionKey returns false. Without a registry object no key
        // counts as bound and the fixed keys still work.
        const int32_t binding = G_RegistryObject ? G_RegistryObject->KeysActions.IndexOfVirtualKey(key) : -1;
        if (binding >= 0) {
            if (GP_TraceLineWanted())
                GP_WriteTraceLog(QStringLiteral("\"ProcessGlobalKey\",\"Key:%1\",\"Shift:%2\"")
                                     .arg(QString::fromLatin1(ActionTypeName(
                                              G_RegistryObject->KeysActions.Action(binding)->ActionType)),
                                          GetShift(shift)));
            handled = RunFunctionKey(binding, key, shift, contact, phone);
            return;
        }
        if (GP_TraceLineWanted())
            GP_WriteTraceLog(QStringLiteral("\"ProcessGlobalKey\",\"Key:%1\",\"Shift:%2\"")
                                 .arg(GetKey(key), GetShift(shift)));
        // Refreshes the queue actions first, because the plus key's branch in RunFixedKey decides
        // by whether they are enabled.
        if (key == VK_ADD) FWindow.SetQueueCallMenuStatus();
        handled = RunFixedKey(key, shift);
    });
    return handled;
}

// ---- The function-key bindings -------------------------------------------------------------------------

bool TKeyCommands::RunFunctionKey(int32_t binding, uint16_t /*key*/, TShiftState shift,
                                  TCustomContactRepository* contact, TPhoneDisplayObject* phone) {
    const auto run = [&](const char* action, const char* text) {
        return Run("ProcessGlobalKey", action, text);
    };
    // True means that the key is used up, not that something ran: most cases return it even when
    // their action is disabled, so the key does not go on to the focused list. A case that returns
    // false leaves the key to that list.
    switch (G_RegistryObject->KeysActions.Action(binding)->ActionType) {
    case atSelectDirectory:
        if (!FWindow.CanViewContacts()) return true;
        // Alt must be the only modifier here, whereas Ctrl below may come with others: Ctrl and
        // Alt together skip the refresh, focus the search field and toggle the contacts.
        if (shift == ssAlt) {
            run("RefreshSearchAction", "ALT-F3: RefreshSearchAction.Execute");
            return true;
        }
        KeyTrace("ProcessGlobalKey", QStringLiteral("Focus first search field"));
        FWindow.FocusList(klDirectorySearch);
        if (With(shift, ssCtrl) && FWindow.ActiveDirectoryIsMain()) {
            KeyTrace("ProcessGlobalKey", QStringLiteral("Toggle contacts"));
            FWindow.ToggleContacts();
        }
        return true;
    case atCallsInProgress:
        // Ctrl is tested before Shift, so with both down the camp-on calls are shown.
        if (With(shift, ssCtrl))
            run("DisplayCamponCallsAction", "Display campon calls");
        else if (With(shift, ssShift))
            run("DisplaySerialCallsAction", "Display serial calls");
        else
            FWindow.FocusList(klCallProgress);
        return true;
    case atCurrentCalls:
        // With any modifier the key is declined and goes on to the handler of the focused list.
        if (shift != 0) return false;
        FWindow.FocusList(klCurrentCalls);
        return true;
    case atWaitingCalls:
        FWindow.SetQueueCallMenuStatus();
        FWindow.FocusList(klQueuedCalls);
        return true;
    case atNewDirectoryTab:
        // Brings the directory actions in line with the given contact and phone before run tests
        // them. Shift goes before Ctrl in the choice below; Alt alone matches no branch, yet the
        // key is used up.
        FWindow.SetDirectoryMenuStatus(contact, phone);
        if (With(shift, ssShift))
            run("PersonalDirGroupDetailsAction", "Dir group details");
        else if (With(shift, ssCtrl))
            run("DeletePersonalDirGroupAction", "Delete dir group");
        else if (shift == 0)
            run("NewPersonalDirGroupAction", "New dir group");
        return true;
    case atLateralSearch:
        FWindow.SetDirectoryMenuStatus(contact, phone);
        if (shift == 0) {
            // The same key starts editing when a new contact's details have the focus in the
            // sidebar, and shows the presence of alternate numbers elsewhere.
            if (FWindow.Focus() == kfSidebarNewDetails) {
                KeyTrace("ProcessGlobalKey", QStringLiteral("Sidebar Add contact: Start editing"));
                FWindow.EditSidebarField();
            } else {
                run("ContactsViewAltNosPresenceAction", "View alt numbers presence");
            }
        } else if (With(shift, ssCtrl)) {
            // Executed without the enabled test that run makes, and without a trace line of its
            // own.
            FWindow.ExecuteAction("DirectoryLateralSearchAction");
        }
        return true;
    case atQueues:
        FWindow.FocusList(klQueues);
        return true;
    case atUnavailable:
        return false;
    case atToggleDirGroups:
        // With this setting off the key is used up without effect, so it does not reach the
        // focused list either.
        if (!FWindow.ToggleCallFilter()) return true;
        if (FWindow.ActiveDirectoryIsMain()) {
            // The action's check mark is flipped before the groups are toggled; keep the two
            // together, or the mark and the groups drift apart.
            FWindow.SetActionChecked("INTToggleCallFilterAction",
                                     !FWindow.ActionChecked("INTToggleCallFilterAction"));
            KeyTrace("ProcessGlobalKey", QStringLiteral("Toggle dir groups"));
            FWindow.ToggleDirectoryGroups();
        }
        return true;
    case atContactDetails:
        // The order decides which details open. The hold queue counts only while its action is
        // enabled; otherwise the key falls through to the later choices, ending with the contact
        // of the call.
        if (FWindow.FocusInside(kpHoldQueueList) && FWindow.ActionEnabled("HoldDetailsAction"))
            run("HoldDetailsAction", "Hold details");
        else if (With(shift, ssCtrl))
            run("ContactsViewAlternateNumbersAction", "View alt numbers");
        else if (FWindow.FocusInside(kpActiveDirectory))
            run("DirectoryContactsPropertiesAction", "(Directory) Contact properties");
        else if (FWindow.FocusInside(kpCallHistory)) {
            KeyTrace("ProcessGlobalKey", QStringLiteral("(Call History) Contact properties"));
            FWindow.ExecuteAction("ContactProperties_CallHistory_Action");
        } else
            run("ContactsPropertiesAction", "(Call) Contact properties");
        return true;
    case atSpeedDial:
        if (shift != 0) return false;
        // The panel is opened first when it is not enabled, so that the focus change after it has
        // a list to go to.
        if (!FWindow.SpeedDialPanelEnabled()) run("ViewSpeedDialAction", "View speed dial");
        FWindow.FocusList(klSpeedDials);
        return true;
    }
    return false;
}

// ---- The fixed call-control keys -------------------------------------------------------------------------

bool TKeyCommands::RunFixedKey(uint16_t key, TShiftState shift) {
    const auto run = [&](const char* action, const char* text) {
        return Run("ProcessGlobalKey", action, text);
    };
    // The navigation keys and the divide key are used up whether or not an action ran. The letters
    // and the plus key report what really happened, so that they can still reach the focused
    // control.
    switch (key) {
    case VK_PAUSE:
        run("CallControlRecordAction", "Record call");
        return true;
    case VK_PRIOR:
        // Two actions share the key: hold details are tried when holding with notes is disabled or
        // returns false. Page Down and End below pair their actions in the same way.
        if (!run("CallControlHoldWithNotesAction", "Hold with notes"))
            run("HoldDetailsAction", "Hold details");
        return true;
    case VK_NEXT:
        // Which of the two is enabled makes the key hold a call or fetch one back.
        if (!run("CallControlHoldAction", "Hold call")) run("CallControlRetrieveAction", "Retrieve call");
        return true;
    case VK_END:
        if (!run("CallControlStartConferenceAction", "Start conference call"))
            run("CallControlConferenceAction", "Conference call");
        return true;
    case VK_HOME:
        Park(shift);
        return true;
    case VK_INSERT:
        if (With(shift, ssCtrl))
            run("SerialCallAction", "Serial call");
        else
            run("CallControlCamponAction", "Campon call");
        return true;
    case 65: // A
        // Returns false even after moving the focus, so a character key goes on to the handler of
        // whatever has the focus by then.
        if (shift == ssCtrl && FWindow.HasRoleFeature(QStringLiteral("ROLE.Feature.CallHistory")))
            FWindow.FocusList(klCallHistory);
        return false;
    case 80: // P
        // Needs exactly Alt, and S below exactly Ctrl; a plain letter gives false and stays
        // available for typing.
        return shift == ssAlt && run("CallControlPageAction", "Page call");
    case 83: // S
        return shift == ssCtrl && run("SendSMSAction", "SMS call");
    case VK_ADD:
        // If the variant that holds the current call first cannot run, Shift and plus fall back to
        // the plain answer. When that fails too, the result is false, and with the current calls
        // focused the key then toggles calls in KP_ProcessCurrentCallListCharKey.
        if (shift == ssShift && run("QueuedCallsHoldAnswerNextAction", "Auto hold, answer next queue call"))
            return true;
        return run("QueuedCallsAnswerNextAction", "Answer next queue call");
    case VK_DIVIDE:
        run("CallControlTransferToVoicemailAction", "Transfer to voicemail");
        return true;
    default:
        return false;
    }
}

// Parks the call personally or normally, with Shift adding notes. The != works as an exclusive or:
// with the preference on, the key alone gives true != false, a personal park, and Ctrl gives true
// != true, a normal one. With the preference off it is the other way round.
void TKeyCommands::Park(TShiftState shift) {
    // The preference swaps the plain and the Ctrl park, as it swaps the park buttons.
    const bool personal = FWindow.OneKeyPersonalCallPark() != With(shift, ssCtrl);
    if (personal) {
        if (!FWindow.ActionEnabled("PersonalCallParkAction")) return;
        // Both variants depend on the plain park action being enabled; the one with notes is then
        // executed without a test of its own.
        if (With(shift, ssShift)) {
            KeyTrace("ProcessGlobalKey", QStringLiteral("Personal park call with notes"));
            FWindow.ExecuteAction("CallControlPersonalParkWithNotesAction");
        } else {
            Run("ProcessGlobalKey", "PersonalCallParkAction", "Personal park call");
        }
        return;
    }
    if (!FWindow.ActionEnabled("CallControlParkAction")) return;
    if (With(shift, ssShift)) {
        KeyTrace("ProcessGlobalKey", QStringLiteral("Park call with notes"));
        FWindow.ExecuteAction("CallControlParkWithNotesAction");
    } else {
        Run("ProcessGlobalKey", "CallControlParkAction", "Park call");
    }
}

// ---- The list handlers -----------------------------------------------------------------------------------

bool TKeyCommands::KP_ProcessCurrentCallListCharKey(uint16_t key, TShiftState shift,
                                                    TCustomContactRepository* contact,
                                                    TPhoneDisplayObject* phone) {
    static constexpr const char* kRoutine = "KP_ProcessCurrentCallListCharKey";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        // Brings the buttons up to date for this contact and phone first, since the branches below
        // choose by which actions are enabled.
        FWindow.SetupToolButtonState(contact, phone);
        // Unlike Run, this does not test whether the action is enabled. The callers do so
        // beforehand, because they must know that the action will be executed before they empty
        // the dial box.
        const auto run = [&](const char* action, const char* text) {
            KeyTrace(kRoutine, QString::fromLatin1(text));
            FWindow.ExecuteAction(action);
        };
        switch (key) {
        case VK_RETURN:
            // Return takes the first that applies: complete a transfer, clear the call, hold and
            // answer, answer. While a blind transfer is under way it does nothing but count as
            // handled, so a second Return cannot start another action.
            if (FWindow.PerformingBlindXFer()) {
                KeyTrace(QStringLiteral(
                    "\"KP_ProcessCurrentCallListKey\",\"Already performing blind transfer - exiting\""));
                handled = true;
            } else if (FWindow.ActionEnabled("CallControlTransferAction")) {
                FWindow.ClearDialBox();
                run("CallControlTransferAction", "Transfer call");
                handled = true;
            } else if (FWindow.MainWindowActive() && FWindow.ActionEnabled("CallControlClearAction")) {
                // Set before the modifier test on purpose of order: while clearing is possible in
                // the active window, Return with a modifier is used up without clearing. Shift and
                // Return therefore reach the hold-and-answer branch only when clearing does not
                // apply.
                handled = true;
                if (shift == 0) {
                    FWindow.ClearDialBox();
                    run("CallControlClearAction", "Clear call");
                }
            } else if (shift == ssShift && FWindow.ActionEnabled("ActiveCallsHoldAnswerAction")) {
                FWindow.ClearDialBox();
                run("ActiveCallsHoldAnswerAction", "Auto hold, answer ringing in call");
                handled = true;
            } else if (FWindow.ActionEnabled("CallControlAnswerAction")) {
                FWindow.ClearDialBox();
                run("CallControlAnswerAction", "Answer call");
                handled = true;
            }
            return;
        case VK_DELETE:
            // With a modifier the key stays unhandled; without one it is used up even if the
            // action is disabled.
            if (shift != 0) return;
            handled = true;
            Run(kRoutine, "CallControlReEstablishAction", "Reestablish call");
            return;
        case VK_ADD:
            // The plus key gets this far only when ProcessGlobalKey did not take it, so answering
            // the next queued call goes before toggling.
            handled = Run(kRoutine, "CallControlToggleAction", "Toggle call");
            return;
        case VK_SUBTRACT:
            handled = true;
            // The linked call is required because the same action would otherwise end an ordinary
            // call. Without one the key is used up and nothing happens.
            if (FWindow.ActionEnabled("CallControlClearAction") && FWindow.CurrentCallHasLinkedCall()) {
                FWindow.ClearDialBox();
                run("CallControlClearAction", "Clear consult call");
            }
            return;
        default:
            return;
        }
    });
    return handled;
}

void TKeyCommands::KP_ProcessQueueCallListCharKey(uint16_t key, TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessQueueCallListCharKey";
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        if (key != VK_RETURN) return;
        // When holding and answering is not possible, Shift and Return still answer the queued
        // call through the plain action below.
        if (shift == ssShift && Run(kRoutine, "QueuedCallsHoldAnswerAction", "Auto hold, answer queue call"))
            return;
        Run(kRoutine, "QueueCallsAnswerAction", "Answer queue call");
    });
}

bool TKeyCommands::KP_ProcessHoldListCharKey(uint16_t key, TCustomContactRepository* contact,
                                             TPhoneDisplayObject* phone) {
    static constexpr const char* kRoutine = "KP_ProcessHoldListCharKey";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, nullptr);
        // Must come before the two tests below, as Run decides by the refreshed state.
        FWindow.SetupToolButtonState(contact, phone);
        if (key == VK_RETURN) handled = Run(kRoutine, "CallControlRetrieveAction", "Retrieve call");
        if (key == VK_DELETE) handled = Run(kRoutine, "CallControlReEstablishAction", "Reestablish call");
    });
    return handled;
}

bool TKeyCommands::KP_ProcessParkListCharKey(uint16_t key, TShiftState shift,
                                             TCustomContactRepository* contact, TPhoneDisplayObject* phone) {
    static constexpr const char* kRoutine = "KP_ProcessParkListCharKey";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, nullptr);
        FWindow.SetupToolButtonState(contact, phone);
        if (key != VK_RETURN) return;
        // Shift asks for a blind transfer outright, while ssDouble does so only if the
        // drag-and-drop preference allows it.
        const bool blind = With(shift, ssShift) || (With(shift, ssDouble) && FWindow.BlindXFerOnDragDrop());
        // The chain stops at the first action that runs. With Shift down but the blind transfer
        // disabled, a consultation transfer is tried, and then the retrieval of the parked call.
        handled = (blind && Run(kRoutine, "BlindTransferToParkAction", "BlindXFer call")) ||
                  Run(kRoutine, "ConsultTransferToParkAction", "ConsultXFer call") ||
                  Run(kRoutine, "CallControlRetrieveAction", "Retrieve call");
    });
    return handled;
}

void TKeyCommands::KP_ProcessSpeedDialListCharKey(uint16_t key, TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessSpeedDialListCharKey";
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        if (key != VK_RETURN) return;
        // Needed before the four attempts below, which all depend on the enabled state.
        FWindow.SetSpeedDialMenuStatus();
        const bool blind = With(shift, ssDouble) && FWindow.BlindXFerOnDragDrop();
        // Completing a transfer goes before starting anything new. After that come blind transfer,
        // consultation and, if none of them ran, a plain call.
        if (Run(kRoutine, "CallControlTransferAction", "Complete transfer")) return;
        if (blind && Run(kRoutine, "BlindTransferAction", "Blind")) return;
        if (Run(kRoutine, "CallControlConsultAction", "Consult")) return;
        Run(kRoutine, "CallControlCallAction", "Call");
    });
}

void TKeyCommands::KP_ProcessCallHistoryListCharKey(uint16_t key, TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessCallHistoryListCharKey";
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        QString entry;
        // Asked before the key is tested, so a missing selection is traced for other keys as well
        // as for Return.
        if (!FWindow.HistoryEntryNumber(entry)) {
            KeyTrace(QStringLiteral("\"KP_ProcessCallHistoryListCharKey\",\"No Call History item selected"));
            return;
        }
        if (key != VK_RETURN) return;
        // The facts below are asked for this reduced number. When nothing is left of the entry,
        // the operator sees the invalid caption and the log keeps the entry as it was.
        const QString number = ReturnNumericOnlyString(entry);
        if (number.isEmpty()) {
            FWindow.ShowDialBoxCaption(strINVALID_CAPTION);
            KeyTrace(QStringLiteral("\"Cant call an extension without numbers: ") + entry);
            return;
        }
        const THistoryCallFacts facts = FWindow.HistoryCallFacts(number);
        // With no current call there is nothing to transfer, so the entry is simply called.
        if (!facts.AnyCurrentCall) {
            KeyTrace(kRoutine, QStringLiteral("Call"));
            FWindow.RunHistoryCommand(hcCall);
            return;
        }
        // Calls exist but none is selected, so there is no call to transfer or consult from, and
        // the key does nothing.
        if (!facts.Selected) return;
        // False as soon as there is a linked call. If that pair cannot complete its transfer to
        // this number, none of the branches below applies and no second consultation is started.
        const bool blindOrConsult = !facts.HasLinkedCall && facts.ConnectedOrHeldByOperator;
        if (facts.HasLinkedCall && facts.CompletesTransferTo) {
            KeyTrace(kRoutine, QStringLiteral("Complete transfer"));
            FWindow.RunHistoryCommand(hcCompleteTransfer);
        } else if (blindOrConsult && With(shift, ssDouble) && FWindow.BlindXFerOnDragDrop()) {
            KeyTrace(kRoutine, QStringLiteral("Blind"));
            FWindow.RunHistoryCommand(hcBlind);
        } else if (blindOrConsult) {
            KeyTrace(kRoutine, QStringLiteral("Consult"));
            FWindow.RunHistoryCommand(hcConsult);
        }
    });
}

bool TKeyCommands::KP_ProcessDirectoryKeyPress(TCustomContactRepository* contact, TPhoneDisplayObject* phone,
                                               const QString& listName, bool searchField, uint16_t key,
                                               TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessDirectoryKeyPress";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        // The list name goes in front of the key as a field of its own:
        // "KP_ProcessDirectoryKeyPress","ListBox:DirectoryListView","Key:KEY_MULTI_FUNCTION" and
        // then the modifiers.
        HandlerTrace(kRoutine, key, &shift,
                     QStringLiteral("ListBox:") + (listName.isEmpty() ? QStringLiteral("Nil") : listName) +
                         QStringLiteral("\",\""));
        if (key == VK_RETURN) {
            FWindow.SetDirectoryMenuStatus(contact, phone);
            // A plain call is tried first, but not while a ringing extension could be answered. In
            // that case the chain below runs, with answering as its last choice after blind
            // transfer, consultation and transfer.
            if (!FWindow.ActionEnabled("CallControlBLFAnswerAction") &&
                Run(kRoutine, "CallControlCallAction", "Call")) {
                handled = true;
                return;
            }
            const bool blind = With(shift, ssDouble) && FWindow.BlindXFerOnDragDrop();
            handled = (blind && Run(kRoutine, "BlindTransferAction", "Blind")) ||
                      Run(kRoutine, "CallControlConsultAction", "Consult") ||
                      Run(kRoutine, "CallControlTransferAction", "Transfer") ||
                      Run(kRoutine, "CallControlBLFAnswerAction", "Answer");
            return;
        }
        // The range covers the codes 37 to 40: left, up, right and down. Arrow keys pressed in the
        // list itself are left unhandled here.
        if (key >= VK_LEFT && key <= VK_DOWN && searchField)
            handled = KP_ProcessSearchArrowKeyPress(key, shift);
    });
    return handled;
}

bool TKeyCommands::KP_ProcessSearchArrowKeyPress(uint16_t key, TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessSearchArrowKeyPress";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        // Left and right stay unhandled; the window gets just the two keys that change the row.
        if (key != VK_UP && key != VK_DOWN) return;
        handled = FWindow.SearchArrow(key);
    });
    return handled;
}

bool TKeyCommands::KP_ProcessSidebarKeyPress(uint16_t key, TShiftState shift) {
    static constexpr const char* kRoutine = "KP_ProcessSidebarKeyPress";
    bool handled = false;
    GP_CatchLogContinue(kRoutine, [&] {
        HandlerTrace(kRoutine, key, &shift);
        if (key != VK_RETURN) return;
        const TSidebarRow row = FWindow.SidebarRow();
        const QString text = row.Text.trimmed();
        // Rows of kind 1 carry a number to dial and rows of kind 2 an e-mail address; Return does
        // nothing on other kinds.
        if (row.Kind == 1) {
            if (text.isEmpty() || !row.ContactHasNumber) return;
            // Uses the row's own contact and phone, so that the actions tested below describe what
            // the sidebar shows.
            FWindow.SetDirectoryMenuStatus(row.Contact, row.Phone);
            if (FWindow.ActionEnabled("CallControlCallAction")) {
                handled = true;
                KeyTrace(kRoutine, QStringLiteral("Call"));
                FWindow.DialSidebarNumber(text);
            } else if (FWindow.ActionEnabled("BlindTransferAction") && With(shift, ssDouble) &&
                       FWindow.BlindXFerOnDragDrop()) {
                handled = true;
                KeyTrace(kRoutine, QStringLiteral("WM_BLINDXFERCALL"));
                // This branch comes before consultation, so a double press with the preference on
                // wins when both are enabled.
                FWindow.PostSidebarBlindTransfer(text);
            } else if (FWindow.ActionEnabled("CallControlConsultAction")) {
                handled = true;
                KeyTrace(kRoutine, QStringLiteral("Consult"));
                FWindow.DialSidebarNumber(text);
            }
        } else if (row.Kind == 2 && FWindow.ValidEmail(text)) {
            // Sending mail leaves the result false; KP_ProcessCharKey, which calls this handler,
            // does not use it.
            KeyTrace(kRoutine, QStringLiteral("Send EMail"));
            FWindow.SendEMail(text);
        }
    });
    return handled;
}

// ---- Dial box and search field arithmetic
// ------------------------------------------------------------------

QString GP_DialBoxBackspace(const QString& text, int32_t& caret, int32_t selectionLength, bool focused) {
    // With a selection, caret is its start: "12345" with caret 1 and length 3 becomes "15" and the
    // caret stays at 1. Without one, a focused box loses the character before the caret, so "1234"
    // with caret 2 becomes "134" with caret 1.
    QString result = text;
    caret = std::clamp<int32_t>(caret, 0, int32_t(text.size()));
    if (selectionLength > 0) {
        result.remove(caret, selectionLength);
        return result;
    }
    // A focused box with the caret at 0 loses nothing. An unfocused one is shortened at its end
    // wherever the caret is, so "1234" becomes "123".
    if (focused) {
        if (caret > 0) result.remove(caret - 1, 1);
    } else if (!result.isEmpty()) {
        result.chop(1);
    }
    // Moves back by one in both cases and stops at 0, so an empty box is harmless.
    caret = std::max<int32_t>(caret - 1, 0);
    return result;
}

QString GP_DialBoxInsert(const QString& text, QChar character, int32_t& caret, int32_t selectionLength,
                         bool focused) {
    QString result = text;
    // Brings a caret outside the text back into it, as the positions used below must lie between 0
    // and the length.
    caret = std::clamp<int32_t>(caret, 0, int32_t(text.size()));
    if (selectionLength > 0)
        result.replace(caret, selectionLength, character);
    else if (focused)
        result.insert(caret, character);
    else
        result.append(character);
    // One past the new character: "1234" with caret 1, two characters selected and "9" typed
    // becomes "194" with caret 2. The upper limit keeps the caret within the text.
    caret = std::min<int32_t>(caret + 1, int32_t(result.size()));
    return result;
}

int32_t GP_SearchArrowRow(uint16_t key, int32_t current, int32_t count) {
    // The result -1 means that there is no row to go to: the list is empty or the key is neither
    // up nor down.
    if (count <= 0 || (key != VK_UP && key != VK_DOWN)) return -1;
    // Without a valid current row both keys start at the first one.
    if (current < 0 || current >= count) return 0;
    if (key == VK_UP) return current > 0 ? current - 1 : current;
    // The selection stops at the ends instead of wrapping: in five rows, down moves from 3 to 4
    // and then stays at 4.
    return current < count - 1 ? current + 1 : current;
}
