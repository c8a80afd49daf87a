// The keyboard commands against a window that records what it is asked to do: each key with its modifiers
// and the focus it is pressed in, the actions enabled and the facts that decide, and what it reaches. The
// key names of the log, the dial box's editing and the search fields' arrows are tables of their own.

#include "call_handling/KeyCommands.h"
#include "core/StringConstants.h"
#include "session/environment/FunctionKeys.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Turns a list into the word the expected records use. The value indexes the names directly, so
// they must stand in the order of TKeyList's enumerators, and a list added there needs its name
// here too, or the read runs past the array.
const char* ListName(TKeyList list) {
    static constexpr const char* kNames[] = {"progress", "current", "queued", "queues",
                                             "speed",    "history", "search"};
    return kNames[list];
}

// Stands in for the main window under the key commands. Each question is answered from the words
// and action names a row sets up, and nearly every request is appended to Record as a short
// phrase. A test therefore compares one text to learn what was reached and in which order, with no
// real window or call involved.
class TRecordingKeyWindow final : public IKeyCommandWindow {
public:
    // Facts named by words: "out" (logged out), "active" (the window is active), "linked", "blindxfer",
    // "dragdrop", "onekey", "filter", "main", "contacts", "feature", "speedpanel", "dialbox" (not empty),
    // "inhold", "indir", "inhistory".
    void SetFacts(const std::string& words) {
        // Facts last only for one row. Without this, an "out" or "blindxfer" left from an earlier
        // row would change what the following rows reach.
        Facts.clear();
        // Skipping empty parts makes "" mean no facts at all, and lets a row hold stray spaces
        // without adding an empty word.
        for (const QString& word : QString::fromStdString(words).split(' ', Qt::SkipEmptyParts))
            Facts.insert(word.toStdString());
    }
    // Replaces the whole set of enabled actions, so an action not named here is disabled for the
    // row. The names are separated by spaces and must match the ones the key commands ask for,
    // letter for letter.
    void SetEnabled(const std::string& names) {
        Enabled.clear();
        for (const QString& name : QString::fromStdString(names).split(' ', Qt::SkipEmptyParts))
            Enabled.insert(name.toStdString());
    }
    // A word not set simply reads as false. A misspelt fact in a table is therefore not reported
    // here; it shows only as a row that reaches something unexpected.
    bool Has(const char* fact) const { return Facts.count(fact) > 0; }
    void Note(const QString& text) { Record << text; }

    // The fact is inverted: logged in is the default, so that only the rows about being logged out
    // need the word "out".
    bool LoggedIn() const override { return !Has("out"); }
    TKeyFocus Focus() const override { return FocusedOn; }
    bool ActionEnabled(const char* name) const override { return Enabled.count(name) > 0; }
    // A disabled action leaves no trace in Record and returns false, so a row can tell an action
    // that ran from one that was refused. With only CallControlRetrieveAction enabled, Page Down
    // records just "run CallControlRetrieveAction"; nothing shows for the hold action.
    bool ExecuteAction(const char* name) override {
        if (!ActionEnabled(name)) return false;
        Note(QStringLiteral("run ") + QString::fromLatin1(name));
        return true;
    }
    // Checked starts empty and the tables do not fill it, so an action reads as unchecked. This is
    // why the F11 row expects the call filter to be switched to 1.
    bool ActionChecked(const char* name) const override { return Checked.count(name) > 0; }
    // Only notes the request and leaves Checked as it was, so a toggle in one row cannot turn the
    // next row's toggle round. The bool is formatted as a number, giving for example "check
    // INTToggleCallFilterAction=1".
    void SetActionChecked(const char* name, bool value) override {
        Note(QStringLiteral("check %1=%2").arg(QString::fromLatin1(name)).arg(value));
    }
    void FocusList(TKeyList list) override { Note(QStringLiteral("focus ") + ListName(list)); }
    // Three panels can hold the focus here, each through its own word; for another panel the
    // answer is false. With none of the three words set, F12 falls through to
    // ContactsPropertiesAction.
    bool FocusInside(TKeyPanel panel) const override {
        return (panel == kpHoldQueueList && Has("inhold")) || (panel == kpActiveDirectory && Has("indir")) ||
               (panel == kpCallHistory && Has("inhistory"));
    }
    bool CanViewContacts() const override { return Has("contacts"); }
    bool ActiveDirectoryIsMain() const override { return Has("main"); }
    // Both the fact and the exact feature name are needed. A command asking for a different
    // feature gets false, so the Ctrl+A row with "feature" also checks which feature is asked for.
    bool HasRoleFeature(const QString& feature) const override {
        return Has("feature") && feature == QStringLiteral("ROLE.Feature.CallHistory");
    }
    bool OneKeyPersonalCallPark() const override { return Has("onekey"); }
    bool ToggleCallFilter() const override { return Has("filter"); }
    bool BlindXFerOnDragDrop() const override { return Has("dragdrop"); }
    bool PerformingBlindXFer() const override { return Has("blindxfer"); }
    bool MainWindowActive() const override { return Has("active"); }
    bool CurrentCallHasLinkedCall() const override { return Has("linked"); }
    bool SpeedDialPanelEnabled() const override { return Has("speedpanel"); }
    // Deliberately silent: a call to this leaves no phrase, so the expected records neither
    // require it nor forbid it.
    void SetupToolButtonState(TCustomContactRepository*, TPhoneDisplayObject*) override {}
    // Noted even though it changes nothing here, because the order matters to the rows: "dir menu;
    // run NewPersonalDirGroupAction" requires the status to be set before the action is tried. The
    // contact and number are ignored, which lets the tests pass null for both.
    void SetDirectoryMenuStatus(TCustomContactRepository*, TPhoneDisplayObject*) override {
        Note("dir menu");
    }
    void SetQueueCallMenuStatus() override { Note("queue menu"); }
    void SetSpeedDialMenuStatus() override { Note("speed menu"); }
    // Inverted like LoggedIn: the box counts as empty unless a row says "dialbox".
    bool DialBoxEmpty() const override { return !Has("dialbox"); }
    void ClearDialBox() override { Note("clear dial box"); }
    // The invalid-number caption is recorded under a fixed phrase, so the rows do not depend on
    // the wording of the string constant. Other captions are recorded with their text and would
    // show up as a mismatch.
    void ShowDialBoxCaption(const QString& caption) override {
        Note(caption == strINVALID_CAPTION ? QStringLiteral("caption invalid") : "caption " + caption);
    }
    // The key is written as its decimal code, so Space appears as "dial box 32" and Backspace as
    // "dial box 8". A key delivered twice would give the phrase twice, which is how the rows check
    // that it arrives once.
    void DialingBoxCharKey(uint16_t key, TCustomContactRepository*, TPhoneDisplayObject*) override {
        Note(QStringLiteral("dial box %1").arg(key));
    }
    void ToggleContacts() override { Note("toggle contacts"); }
    void ToggleDirectoryGroups() override { Note("toggle groups"); }
    void EditSidebarField() override { Note("edit field"); }
    // Reports the arrow as used each time, so a handler that passes Up or Down on returns true.
    // The bounds of the list are tested separately through GP_SearchArrowRow.
    bool SearchArrow(uint16_t key) override {
        Note(QStringLiteral("arrow %1").arg(key));
        return true;
    }
    // The number is filled in even when no entry is selected, and only the result says whether it
    // counts. The first history row relies on this: it carries the valid number 2101 with no
    // selection and must reach nothing.
    bool HistoryEntryNumber(QString& number) const override {
        number = HistoryNumber;
        return HistorySelected;
    }
    // Completion is granted only when the digits passed in are 2101, whatever the row's own flag
    // says. The last two history rows differ just in the number: 2101 completes the transfer,
    // while 2102 gets false here and reaches nothing.
    THistoryCallFacts HistoryCallFacts(const QString& digits) const override {
        THistoryCallFacts facts = History;
        facts.CompletesTransferTo = History.CompletesTransferTo && digits == QStringLiteral("2101");
        return facts;
    }
    // The command indexes the names directly, so they must keep the order of THistoryCommand's
    // enumerators; a changed order there would make the rows fail under the wrong word.
    void RunHistoryCommand(THistoryCommand command) override {
        static constexpr const char* kNames[] = {"call", "complete", "blind", "consult"};
        Note(QStringLiteral("history ") + kNames[command]);
    }
    TSidebarRow SidebarRow() const override { return Sidebar; }
    void DialSidebarNumber(const QString& number) override { Note("dial " + number); }
    // Recorded differently from DialSidebarNumber, so that a row shows whether a double click went
    // blind ("post blind 2101") or took the ordinary path ("dial 2101").
    void PostSidebarBlindTransfer(const QString& number) override { Note("post blind " + number); }
    bool ValidEmail(const QString& address) const override { return address.contains('@'); }
    void SendEMail(const QString& address) override { Note("mail " + address); }

    // The list-handler, history and side bar tests leave this value alone, since they call their
    // handler directly and do not go through the choice by focus.
    TKeyFocus FocusedOn = kfOther;
    std::set<std::string> Facts;
    std::set<std::string> Enabled;
    std::set<std::string> Checked;
    // The phrases in the order of the calls. The tests join them with "; ", so an extra, missing
    // or swapped call changes the text compared.
    QStringList Record;
    bool HistorySelected = false;
    QString HistoryNumber;
    THistoryCallFacts History;
    TSidebarRow Sidebar;
};

// Gives each test a fresh recording window and the key commands working on it, with the function
// keys set up in the global registry object.
class KeyCommandsTest : public ::testing::Test {
protected:
    // The F-key rows need this: the bindings come from the global registry object, and without it
    // F5 is not handled at all, as one of the tests below shows.
    void SetUp() override {
        G_RegistryObject = std::make_unique<TRegistryObject>();
        G_RegistryObject->SetupFunctionKeys();
    }
    // The registry object is global, so it is dropped after each test to keep its bindings from
    // reaching tests that do not use this fixture.
    void TearDown() override { G_RegistryObject.reset(); }

    // Must stay declared before Commands: members are constructed in the order of declaration, and
    // Commands is constructed on this window.
    TRecordingKeyWindow Window;
    TKeyCommands Commands{Window};
};

constexpr TShiftState kNone = 0;
// The combined sets serve the rows that tell "contains Ctrl" from "is exactly Ctrl". Ctrl+Shift+F5
// still shows the camp-on calls, while Ctrl+Shift+S does not send a message.
constexpr TShiftState kCtrlShift = ssCtrl | ssShift;
constexpr TShiftState kAltShift = ssAlt | ssShift;

// ---- The console-wide keys
// ---------------------------------------------------------------------------------

struct TGlobalKeyCase {
    uint16_t Key;
    TShiftState Shift;
    // Among the console-wide rows only F2 is tried with a focus other than kfOther: on the side
    // bar's new details it edits the field, even though the action for alternate numbers is
    // enabled.
    TKeyFocus Focus;
    // Rows often enable two actions to fix which of them wins. With both conference actions
    // enabled, End runs CallControlStartConferenceAction; with only the other one enabled it runs
    // CallControlConferenceAction.
    const char* Enabled;
    const char* Facts;
    // Whether the key is consumed, which is independent of whether anything ran. Pause with no
    // action enabled is true with an empty record, while Ctrl+A with the feature moves the focus
    // to the history and is still false.
    bool Handled;
    const char* Reached; // the window's record, joined by "; "
};

// clang-format off
const TGlobalKeyCase kGlobalKeys[] = {
    // F3: the directory's search.
    {VK_F3, ssAlt, kfOther, "RefreshSearchAction", "contacts", true, "run RefreshSearchAction"},
    {VK_F3, kNone, kfOther, "RefreshSearchAction", "contacts", true, "focus search"},
    {VK_F3, ssCtrl, kfOther, "", "contacts main", true, "focus search; toggle contacts"},
    {VK_F3, ssCtrl, kfOther, "", "contacts", true, "focus search"},
    {VK_F3, kNone, kfOther, "", "", true, ""},
    // F5: the calls in progress, or the camp-on and serial displays.
    {VK_F5, kNone, kfOther, "", "", true, "focus progress"},
    {VK_F5, ssCtrl, kfOther, "DisplayCamponCallsAction DisplaySerialCallsAction", "", true, "run DisplayCamponCallsAction"},
    {VK_F5, kCtrlShift, kfOther, "DisplayCamponCallsAction DisplaySerialCallsAction", "", true, "run DisplayCamponCallsAction"},
    {VK_F5, ssShift, kfOther, "DisplayCamponCallsAction DisplaySerialCallsAction", "", true, "run DisplaySerialCallsAction"},
    {VK_F5, ssShift, kfOther, "", "", true, ""},
    // F7 only without modifiers; F8, F9 whatever they are.
    {VK_F7, kNone, kfOther, "", "", true, "focus current"},
    {VK_F7, ssShift, kfOther, "", "", false, ""},
    {VK_F7, ssAlt, kfOther, "", "", false, ""},
    {VK_F8, kNone, kfOther, "", "", true, "queue menu; focus queued"},
    {VK_F8, kCtrlShift, kfOther, "", "", true, "queue menu; focus queued"},
    {VK_F9, ssAlt, kfOther, "", "", true, "focus queues"},
    // F4: the personal directory groups.
    {VK_F4, kNone, kfOther, "NewPersonalDirGroupAction", "", true, "dir menu; run NewPersonalDirGroupAction"},
    {VK_F4, ssShift, kfOther, "PersonalDirGroupDetailsAction DeletePersonalDirGroupAction", "", true, "dir menu; run PersonalDirGroupDetailsAction"},
    {VK_F4, ssCtrl, kfOther, "PersonalDirGroupDetailsAction DeletePersonalDirGroupAction", "", true, "dir menu; run DeletePersonalDirGroupAction"},
    {VK_F4, ssAlt, kfOther, "NewPersonalDirGroupAction", "", true, "dir menu"},
    // F2: the side bar's field, the presence of alternate numbers, the lateral search.
    {VK_F2, kNone, kfSidebarNewDetails, "ContactsViewAltNosPresenceAction", "", true, "dir menu; edit field"},
    {VK_F2, kNone, kfOther, "ContactsViewAltNosPresenceAction", "", true, "dir menu; run ContactsViewAltNosPresenceAction"},
    {VK_F2, ssCtrl, kfOther, "DirectoryLateralSearchAction", "", true, "dir menu; run DirectoryLateralSearchAction"},
    // F10 is no binding: the Unavailable action's own short cut has it.
    {VK_F10, kNone, kfOther, "OperatorUnavailableAction", "", false, ""},
    // F11: the directory groups, with the preference, on the main tab.
    {VK_F11, kNone, kfOther, "", "", true, ""},
    {VK_F11, kNone, kfOther, "", "filter", true, ""},
    {VK_F11, kNone, kfOther, "", "filter main", true, "check INTToggleCallFilterAction=1; toggle groups"},
    // F12: the details of what has the focus.
    {VK_F12, kNone, kfOther, "HoldDetailsAction ContactsPropertiesAction", "inhold", true, "run HoldDetailsAction"},
    {VK_F12, ssCtrl, kfOther, "ContactsViewAlternateNumbersAction ContactsPropertiesAction", "inhold", true, "run ContactsViewAlternateNumbersAction"},
    {VK_F12, kNone, kfOther, "DirectoryContactsPropertiesAction ContactsPropertiesAction", "indir", true, "run DirectoryContactsPropertiesAction"},
    {VK_F12, kNone, kfOther, "ContactProperties_CallHistory_Action ContactsPropertiesAction", "inhistory", true, "run ContactProperties_CallHistory_Action"},
    {VK_F12, ssShift, kfOther, "ContactsPropertiesAction", "", true, "run ContactsPropertiesAction"},
    // F6: the speed dials, the panel switched on first when it is off.
    {VK_F6, kNone, kfOther, "ViewSpeedDialAction", "", true, "run ViewSpeedDialAction; focus speed"},
    {VK_F6, kNone, kfOther, "ViewSpeedDialAction", "speedpanel", true, "focus speed"},
    {VK_F6, ssCtrl, kfOther, "ViewSpeedDialAction", "", false, ""},
    // The call-control keys: consumed whether or not their action is enabled.
    {VK_PAUSE, kNone, kfOther, "CallControlRecordAction", "", true, "run CallControlRecordAction"},
    {VK_PAUSE, kNone, kfOther, "", "", true, ""},
    {VK_PRIOR, kNone, kfOther, "CallControlHoldWithNotesAction HoldDetailsAction", "", true, "run CallControlHoldWithNotesAction"},
    {VK_PRIOR, kNone, kfOther, "HoldDetailsAction", "", true, "run HoldDetailsAction"},
    {VK_NEXT, kNone, kfOther, "CallControlHoldAction CallControlRetrieveAction", "", true, "run CallControlHoldAction"},
    {VK_NEXT, ssShift, kfOther, "CallControlRetrieveAction", "", true, "run CallControlRetrieveAction"},
    {VK_NEXT, kNone, kfOther, "", "", true, ""},
    {VK_END, kNone, kfOther, "CallControlStartConferenceAction CallControlConferenceAction", "", true, "run CallControlStartConferenceAction"},
    {VK_END, kNone, kfOther, "CallControlConferenceAction", "", true, "run CallControlConferenceAction"},
    // Home parks; Ctrl, or the one-key preference, makes it personal and the two swap.
    {VK_HOME, kNone, kfOther, "CallControlParkAction PersonalCallParkAction", "", true, "run CallControlParkAction"},
    {VK_HOME, ssCtrl, kfOther, "CallControlParkAction PersonalCallParkAction", "", true, "run PersonalCallParkAction"},
    {VK_HOME, kNone, kfOther, "CallControlParkAction PersonalCallParkAction", "onekey", true, "run PersonalCallParkAction"},
    {VK_HOME, ssCtrl, kfOther, "CallControlParkAction PersonalCallParkAction", "onekey", true, "run CallControlParkAction"},
    {VK_HOME, ssShift, kfOther, "CallControlParkAction CallControlParkWithNotesAction", "", true, "run CallControlParkWithNotesAction"},
    {VK_HOME, ssShift, kfOther, "CallControlParkWithNotesAction", "", true, ""},
    {VK_HOME, kCtrlShift, kfOther, "PersonalCallParkAction CallControlPersonalParkWithNotesAction", "", true, "run CallControlPersonalParkWithNotesAction"},
    {VK_INSERT, ssCtrl, kfOther, "SerialCallAction CallControlCamponAction", "", true, "run SerialCallAction"},
    {VK_INSERT, kNone, kfOther, "SerialCallAction CallControlCamponAction", "", true, "run CallControlCamponAction"},
    // Ctrl+A shows the call history, for a role with the feature, and never consumes the key.
    {65, ssCtrl, kfOther, "", "feature", false, "focus history"},
    {65, ssCtrl, kfOther, "", "", false, ""},
    {65, kCtrlShift, kfOther, "", "feature", false, ""},
    {65, kNone, kfOther, "", "feature", false, ""},
    // P and S: exactly Alt, exactly Ctrl; consumed only when the action ran.
    {80, ssAlt, kfOther, "CallControlPageAction", "", true, "run CallControlPageAction"},
    {80, kAltShift, kfOther, "CallControlPageAction", "", false, ""},
    {80, ssAlt, kfOther, "", "", false, ""},
    {83, ssCtrl, kfOther, "SendSMSAction", "", true, "run SendSMSAction"},
    {83, kCtrlShift, kfOther, "SendSMSAction", "", false, ""},
    // The numeric-pad plus answers the next queued call; with none to answer it is left to the lists.
    {VK_ADD, kNone, kfOther, "QueuedCallsAnswerNextAction QueuedCallsHoldAnswerNextAction", "", true, "queue menu; run QueuedCallsAnswerNextAction"},
    {VK_ADD, ssShift, kfOther, "QueuedCallsAnswerNextAction QueuedCallsHoldAnswerNextAction", "", true, "queue menu; run QueuedCallsHoldAnswerNextAction"},
    {VK_ADD, ssShift, kfOther, "QueuedCallsAnswerNextAction", "", true, "queue menu; run QueuedCallsAnswerNextAction"},
    {VK_ADD, kNone, kfOther, "", "", false, "queue menu"},
    {VK_DIVIDE, kNone, kfOther, "", "", true, ""},
    {VK_DIVIDE, ssCtrl, kfOther, "CallControlTransferToVoicemailAction", "", true, "run CallControlTransferToVoicemailAction"},
    // Keys with names that act only in the lists, and keys with none.
    {VK_BACK, kNone, kfOther, "", "", false, ""},
    {VK_RETURN, kNone, kfOther, "CallControlClearAction", "active", false, ""},
    {VK_DELETE, kNone, kfOther, "CallControlReEstablishAction", "", false, ""},
    {VK_SUBTRACT, kNone, kfOther, "CallControlClearAction", "linked", false, ""},
    {VK_SPACE, kNone, kfOther, "", "dialbox", false, ""},
};
// clang-format on

TEST_F(KeyCommandsTest, EachConsoleKeyReachesItsCommand) {
    // One window and one command object serve all the rows, so each row has to set every input it
    // depends on before the key is sent.
    for (const TGlobalKeyCase& row : kGlobalKeys) {
        // A failure inside the loop would otherwise not say which row it belongs to. The trace
        // names the key and modifiers in their log form, followed by the row's actions and facts.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(GetKey(row.Key), GetShift(row.Shift), row.Enabled, row.Facts)
                         .toStdString());
        // Without clearing, the phrases of earlier rows would still stand in front and every later
        // comparison would fail.
        Window.Record.clear();
        Window.FocusedOn = row.Focus;
        Window.SetEnabled(row.Enabled);
        Window.SetFacts(row.Facts);
        // Null is passed for the contact and the number because the recording window does not look
        // at either.
        EXPECT_EQ(Commands.ProcessGlobalKey(row.Key, row.Shift, nullptr, nullptr), row.Handled);
        // Comparing the joined text checks content, count and order in one go. An empty
        // expectation is a real check too: it says that the key reached nothing that is recorded.
        EXPECT_EQ(Window.Record.join("; ").toStdString(), row.Reached);
    }
}

// The same F5 press that focuses the calls in progress in the table above must here be neither
// consumed nor recorded, because the bindings are gone.
TEST_F(KeyCommandsTest, WithoutTheFunctionKeysTheFKeysAreOrdinaryKeys) {
    // Undoes part of SetUp on purpose. TearDown resets the pointer again, which does no harm on an
    // empty one.
    G_RegistryObject.reset();
    Window.SetEnabled("OperatorUnavailableAction");
    EXPECT_FALSE(Commands.ProcessGlobalKey(VK_F5, kNone, nullptr, nullptr));
    EXPECT_TRUE(Window.Record.isEmpty());
}

// ---- The entries: logged out, by focus, characters as keys ------------------------------------------------

struct TEntryCase {
    bool Character; // KP_ProcessCharKey, else KP_ProcessVirtualKey
    uint16_t Key;
    // The key codes are shared between both entries, so the same number can mean different things:
    // 46 is "." when typed and also Delete, which is why the rows with "." depend on the list that
    // has the focus.
    TShiftState Shift;
    TKeyFocus Focus;
    const char* Enabled;
    const char* Facts;
    // Compared only for key presses. The rows for typed characters carry false as a filler, even
    // where their action runs.
    bool Handled; // of the key entry
    const char* Reached;
};

// clang-format off
const TEntryCase kEntries[] = {
    // Logged out nothing is reached.
    {false, VK_NEXT, kNone, kfCurrentCalls, "CallControlHoldAction", "out", false, ""},
    {true, VK_RETURN, kNone, kfQueuedCalls, "QueueCallsAnswerAction", "out dialbox", false, ""},
    // Characters share the key codes: "$" parks, "!" holds with notes, "{" is F12.
    {true, '$', kNone, kfOther, "CallControlParkAction", "", false, "run CallControlParkAction"},
    {true, '!', kNone, kfQueuedCalls, "CallControlHoldWithNotesAction QueueCallsAnswerAction", "", false, "run CallControlHoldWithNotesAction"},
    {true, '{', kNone, kfOther, "ContactsPropertiesAction", "", false, "run ContactsPropertiesAction"},
    // Enter typed on the lists.
    {true, VK_RETURN, kNone, kfQueuedCalls, "QueueCallsAnswerAction", "", false, "run QueueCallsAnswerAction"},
    {true, VK_RETURN, ssShift, kfQueuedCalls, "QueueCallsAnswerAction QueuedCallsHoldAnswerAction", "", false, "run QueuedCallsHoldAnswerAction"},
    {true, VK_RETURN, kNone, kfSpeedDials, "CallControlConsultAction CallControlCallAction", "", false, "speed menu; run CallControlConsultAction"},
    {true, VK_RETURN, kNone, kfDirectoryList, "CallControlCallAction", "", false, "dir menu; run CallControlCallAction"},
    {true, VK_RETURN, kNone, kfCrosstabDirectory, "CallControlCallAction", "", false, "dir menu; run CallControlCallAction"},
    // A "." on the current calls is nobody's; the same code on the held calls is Delete's.
    {true, '.', kNone, kfCurrentCalls, "CallControlReEstablishAction", "", false, ""},
    {true, '.', kNone, kfHeldCalls, "CallControlReEstablishAction", "", false, "run CallControlReEstablishAction"},
    // Space and Backspace reach the dial box from anywhere while it holds something; in it, once.
    {true, VK_SPACE, kNone, kfQueuedCalls, "", "dialbox", false, "dial box 32"},
    {true, VK_BACK, kNone, kfCurrentCalls, "", "dialbox", false, "dial box 8"},
    {true, VK_SPACE, kNone, kfQueuedCalls, "", "", false, ""},
    {true, VK_SPACE, kNone, kfDialBox, "", "dialbox", false, "dial box 32"},
    {true, VK_BACK, kNone, kfDialBox, "", "", false, "dial box 8"},
    // Key presses go to the current, held and park lists and the directory, not to the queued calls.
    {false, VK_RETURN, kNone, kfCurrentCalls, "CallControlClearAction", "active", true, "clear dial box; run CallControlClearAction"},
    {false, VK_RETURN, kNone, kfHeldCalls, "CallControlRetrieveAction", "", true, "run CallControlRetrieveAction"},
    {false, VK_RETURN, kNone, kfParkDevices, "CallControlRetrieveAction", "", true, "run CallControlRetrieveAction"},
    {false, VK_RETURN, kNone, kfQueuedCalls, "QueueCallsAnswerAction", "", false, ""},
    {false, VK_DOWN, kNone, kfDirectorySearchEdit, "", "", true, "arrow 40"},
    {false, VK_DOWN, kNone, kfDirectoryList, "", "", false, ""},
    // The console's keys come first, whatever has the focus.
    {false, VK_NEXT, kNone, kfHeldCalls, "CallControlHoldAction CallControlRetrieveAction", "", true, "run CallControlHoldAction"},
    {false, VK_F7, kNone, kfDialBox, "", "", true, "focus current"},
};
// clang-format on

TEST_F(KeyCommandsTest, TheEntriesPickTheHandlerOfTheFocus) {
    // Unlike the tables for single handlers, these rows go in through the two public entries, so
    // they check the log-in test, the priority of the console's own keys and the choice by focus
    // together.
    for (const TEntryCase& row : kEntries) {
        SCOPED_TRACE(QStringLiteral("%1 %2 focus %3 %4")
                         .arg(row.Character ? "char" : "key")
                         .arg(row.Key)
                         .arg(row.Focus)
                         .arg(row.Facts)
                         .toStdString());
        Window.Record.clear();
        // Here the focus is the main input. Enter pressed as a key clears the call on
        // kfCurrentCalls, retrieves on kfHeldCalls and does nothing on kfQueuedCalls, which
        // answers only to Enter as a typed character.
        Window.FocusedOn = row.Focus;
        Window.SetEnabled(row.Enabled);
        Window.SetFacts(row.Facts);
        if (row.Character) {
            // No result is compared for a typed character; what it did is judged by the record
            // alone.
            Commands.KP_ProcessCharKey(row.Key, row.Shift, nullptr, nullptr);
        } else {
            EXPECT_EQ(Commands.KP_ProcessVirtualKey(row.Key, row.Shift, nullptr, nullptr), row.Handled);
        }
        EXPECT_EQ(Window.Record.join("; ").toStdString(), row.Reached);
    }
}

// ---- The list handlers
// --------------------------------------------------------------------------------------

enum THandler { hCurrent, hQueued, hHeld, hPark, hSpeed, hDirectory, hSearch };

// One row for one handler called directly, so a handler's own order of preference can be tested
// without the console-wide keys taking the key first.
struct THandlerCase {
    THandler Handler;
    uint16_t Key;
    TShiftState Shift;
    const char* Enabled;
    // For the current calls "active" changes the outcome of Enter: with clear and answer both
    // enabled, the active window clears the call and an inactive one answers it.
    const char* Facts;
    bool Handled; // for the handlers with a result
    const char* Reached;
};

// clang-format off
const THandlerCase kHandlers[] = {
    // The current calls: a blind transfer under way swallows Enter.
    {hCurrent, VK_RETURN, kNone, "CallControlTransferAction CallControlClearAction", "active blindxfer", true, ""},
    {hCurrent, VK_RETURN, kNone, "CallControlTransferAction CallControlClearAction", "active", true, "clear dial box; run CallControlTransferAction"},
    {hCurrent, VK_RETURN, kNone, "CallControlClearAction CallControlAnswerAction", "active", true, "clear dial box; run CallControlClearAction"},
    // Clear takes precedence over hold-and-answer, and Shift+Enter then does nothing but is consumed.
    {hCurrent, VK_RETURN, ssShift, "CallControlClearAction ActiveCallsHoldAnswerAction", "active", true, ""},
    {hCurrent, VK_RETURN, ssShift, "CallControlClearAction ActiveCallsHoldAnswerAction", "", true, "clear dial box; run ActiveCallsHoldAnswerAction"},
    {hCurrent, VK_RETURN, kNone, "CallControlClearAction CallControlAnswerAction", "", true, "clear dial box; run CallControlAnswerAction"},
    {hCurrent, VK_RETURN, kNone, "", "active", false, ""},
    {hCurrent, VK_DELETE, kNone, "CallControlReEstablishAction", "", true, "run CallControlReEstablishAction"},
    {hCurrent, VK_DELETE, kNone, "", "", true, ""},
    {hCurrent, VK_DELETE, ssShift, "CallControlReEstablishAction", "", false, ""},
    {hCurrent, VK_ADD, kNone, "CallControlToggleAction", "", true, "run CallControlToggleAction"},
    {hCurrent, VK_ADD, kNone, "", "", false, ""},
    // The numeric-pad minus is always consumed and clears only a consultation.
    {hCurrent, VK_SUBTRACT, kNone, "CallControlClearAction", "linked", true, "clear dial box; run CallControlClearAction"},
    {hCurrent, VK_SUBTRACT, kNone, "CallControlClearAction", "", true, ""},
    {hCurrent, 'A', kNone, "CallControlAnswerAction", "", false, ""},
    // The queued calls.
    {hQueued, VK_RETURN, kNone, "QueueCallsAnswerAction QueuedCallsHoldAnswerAction", "", false, "run QueueCallsAnswerAction"},
    {hQueued, VK_RETURN, ssShift, "QueueCallsAnswerAction QueuedCallsHoldAnswerAction", "", false, "run QueuedCallsHoldAnswerAction"},
    {hQueued, VK_RETURN, ssShift, "QueueCallsAnswerAction", "", false, "run QueueCallsAnswerAction"},
    {hQueued, VK_SPACE, kNone, "QueueCallsAnswerAction", "", false, ""},
    // The held calls: Delete re-establishes whatever the modifiers.
    {hHeld, VK_RETURN, kNone, "CallControlRetrieveAction", "", true, "run CallControlRetrieveAction"},
    {hHeld, VK_RETURN, kNone, "", "", false, ""},
    {hHeld, VK_DELETE, kNone, "CallControlReEstablishAction", "", true, "run CallControlReEstablishAction"},
    // The park devices: a double click consults, or goes blind with the preference; Shift+Enter is blind.
    {hPark, VK_RETURN, ssDouble, "BlindTransferToParkAction ConsultTransferToParkAction", "", true, "run ConsultTransferToParkAction"},
    {hPark, VK_RETURN, ssDouble, "BlindTransferToParkAction ConsultTransferToParkAction", "dragdrop", true, "run BlindTransferToParkAction"},
    {hPark, VK_RETURN, ssShift, "BlindTransferToParkAction ConsultTransferToParkAction", "", true, "run BlindTransferToParkAction"},
    {hPark, VK_RETURN, kNone, "CallControlRetrieveAction", "", true, "run CallControlRetrieveAction"},
    {hPark, VK_RETURN, kNone, "", "", false, ""},
    // The speed dials.
    {hSpeed, VK_RETURN, kNone, "CallControlTransferAction CallControlConsultAction", "", false, "speed menu; run CallControlTransferAction"},
    {hSpeed, VK_RETURN, ssDouble, "BlindTransferAction CallControlConsultAction", "dragdrop", false, "speed menu; run BlindTransferAction"},
    {hSpeed, VK_RETURN, ssDouble, "BlindTransferAction CallControlConsultAction", "", false, "speed menu; run CallControlConsultAction"},
    {hSpeed, VK_RETURN, kNone, "CallControlCallAction", "", false, "speed menu; run CallControlCallAction"},
    {hSpeed, VK_DELETE, kNone, "CallControlCallAction", "", false, ""},
    // The directory: Call unless a lamp's call can be answered.
    {hDirectory, VK_RETURN, kNone, "CallControlCallAction CallControlBLFAnswerAction", "", true, "dir menu; run CallControlBLFAnswerAction"},
    {hDirectory, VK_RETURN, kNone, "CallControlCallAction CallControlConsultAction", "", true, "dir menu; run CallControlCallAction"},
    {hDirectory, VK_RETURN, ssDouble, "BlindTransferAction CallControlConsultAction", "dragdrop", true, "dir menu; run BlindTransferAction"},
    {hDirectory, VK_RETURN, kNone, "CallControlTransferAction", "", true, "dir menu; run CallControlTransferAction"},
    {hDirectory, VK_RETURN, kNone, "", "", false, "dir menu"},
    {hDirectory, VK_UP, kNone, "", "", true, "arrow 38"},
    // The search fields: only Up and Down.
    {hSearch, VK_UP, kNone, "", "", true, "arrow 38"},
    {hSearch, VK_LEFT, kNone, "", "", false, ""},
    {hSearch, VK_RETURN, kNone, "", "", false, ""},
};
// clang-format on

TEST_F(KeyCommandsTest, TheListHandlersChooseTheActionThatFits) {
    // The focus is not set here, because the row itself names the handler to call.
    for (const THandlerCase& row : kHandlers) {
        SCOPED_TRACE(QStringLiteral("handler %1 key %2 shift %3 %4 %5")
                         .arg(row.Handler)
                         .arg(row.Key)
                         .arg(GetShift(row.Shift), row.Enabled, row.Facts)
                         .toStdString());
        Window.Record.clear();
        Window.SetEnabled(row.Enabled);
        Window.SetFacts(row.Facts);
        // The queued-call and speed-dial handlers are called without taking a result, so this
        // value stands for them, and their rows must state false even where an action ran.
        bool handled = false;
        switch (row.Handler) {
        case hCurrent:
            handled = Commands.KP_ProcessCurrentCallListCharKey(row.Key, row.Shift, nullptr, nullptr);
            break;
        case hQueued:
            Commands.KP_ProcessQueueCallListCharKey(row.Key, row.Shift);
            break;
        case hHeld:
            // This handler takes no modifiers, so the row's Shift is not passed on and affects
            // only the trace.
            handled = Commands.KP_ProcessHoldListCharKey(row.Key, nullptr, nullptr);
            break;
        case hPark:
            handled = Commands.KP_ProcessParkListCharKey(row.Key, row.Shift, nullptr, nullptr);
            break;
        case hSpeed:
            Commands.KP_ProcessSpeedDialListCharKey(row.Key, row.Shift);
            break;
        case hDirectory:
            // The list name and the flag are the same for each directory row; only the key, the
            // modifiers, the enabled actions and the facts vary.
            handled = Commands.KP_ProcessDirectoryKeyPress(nullptr, nullptr, "DirectoryListView", true,
                                                           row.Key, row.Shift);
            break;
        case hSearch:
            // Only Up and Down are taken. Left and Enter return false and leave the record empty,
            // so they remain available to the search field.
            handled = Commands.KP_ProcessSearchArrowKeyPress(row.Key, row.Shift);
            break;
        }
        EXPECT_EQ(handled, row.Handled);
        EXPECT_EQ(Window.Record.join("; ").toStdString(), row.Reached);
    }
}

// One Enter on a history entry, with the state of the calls at that moment. Together the rows walk
// through the decision: no selection, an unusable number, no current call, then consult, blind
// transfer or completion.
struct THistoryCase {
    bool Selected;
    // The text as the entry holds it. "(2101)" is still called in spite of its brackets, while
    // "abc" only shows the invalid caption.
    const char* Number;
    bool AnyCurrentCall;
    // A current call is not enough by itself. In the fourth row a call exists but is not selected,
    // and Enter does nothing: it neither consults nor starts a second call.
    bool CallSelected;
    // With a linked call the choice is between completing and nothing. 2102 does not start another
    // consultation although the selected call is connected or held.
    bool Linked;
    // Decides whether a consultation may start. With a selected call but this false, Enter reaches
    // nothing; with it true, the same row consults, or goes blind on a double click with the
    // drag-and-drop preference.
    bool ConnectedOrHeld;
    bool Completes;
    TShiftState Shift;
    const char* Facts;
    const char* Reached;
};

// clang-format off
const THistoryCase kHistory[] = {
    {false, "2101", false, false, false, false, false, kNone, "", ""},
    {true, "abc", false, false, false, false, false, kNone, "", "caption invalid"},
    {true, "(2101)", false, false, false, false, false, kNone, "", "history call"},
    {true, "2101", true, false, false, true, false, kNone, "", ""},
    {true, "2101", true, true, false, true, false, kNone, "", "history consult"},
    {true, "2101", true, true, false, true, false, ssDouble, "dragdrop", "history blind"},
    {true, "2101", true, true, false, false, false, kNone, "", ""},
    {true, "2101", true, true, true, true, true, kNone, "", "history complete"},
    {true, "2102", true, true, true, true, true, kNone, "", ""},
};
// clang-format on

TEST_F(KeyCommandsTest, EnterOnACallHistoryEntryCallsConsultsOrCompletes) {
    // The enabled actions are not set in this loop; the outcome follows from the selection, the
    // number, the call facts and the modifiers.
    for (const THistoryCase& row : kHistory) {
        SCOPED_TRACE(QStringLiteral("%1 current %2 selected %3 linked %4")
                         .arg(row.Number)
                         .arg(row.AnyCurrentCall)
                         .arg(row.CallSelected)
                         .arg(row.Linked)
                         .toStdString());
        Window.Record.clear();
        Window.SetFacts(row.Facts);
        Window.HistorySelected = row.Selected;
        Window.HistoryNumber = row.Number;
        // The values are matched to the members by position. All five are bools, so a changed
        // order in THistoryCallFacts would still compile and silently mix them up.
        Window.History = {row.AnyCurrentCall, row.CallSelected, row.Linked, row.ConnectedOrHeld,
                          row.Completes};
        Commands.KP_ProcessCallHistoryListCharKey(VK_RETURN, row.Shift);
        EXPECT_EQ(Window.Record.join("; ").toStdString(), row.Reached);
    }
}

struct TSidebarCase {
    // The first value selects the treatment: the rows with 1 dial, those with 2 mail and the one
    // with 0 does nothing. For a number the last value must be true as well, or Enter is ignored.
    TSidebarRow Row;
    const char* Enabled;
    TShiftState Shift;
    const char* Facts;
    // Mailing an address leaves the key unconsumed even though the mail is sent. A number is
    // consumed only when something was dialled or posted; with no action enabled the menu status
    // is still refreshed, but the result is false.
    bool Handled;
    const char* Reached;
};

// Text is trimmed before use: " 2101 " is dialled as 2101, and a text of blanks alone is dropped
// before even the menu status is set. Dialling needs an enabled action, mailing does not.
TEST_F(KeyCommandsTest, EnterOnTheSideBarDialsANumberOrMailsAnAddress) {
    // clang-format off
    const TSidebarCase cases[] = {
        {{1, " 2101 ", true}, "CallControlCallAction CallControlConsultAction", kNone, "", true, "dir menu; dial 2101"},
        {{1, "2101", false}, "CallControlCallAction", kNone, "", false, ""},
        {{1, "  ", true}, "CallControlCallAction", kNone, "", false, ""},
        {{1, "2101", true}, "BlindTransferAction CallControlConsultAction", ssDouble, "dragdrop", true, "dir menu; post blind 2101"},
        {{1, "2101", true}, "BlindTransferAction CallControlConsultAction", ssDouble, "", true, "dir menu; dial 2101"},
        {{1, "2101", true}, "", kNone, "", false, "dir menu"},
        {{2, " ada@example.org ", false}, "", kNone, "", false, "mail ada@example.org"},
        {{2, "not an address", false}, "", kNone, "", false, ""},
        {{0, "", false}, "CallControlCallAction", kNone, "", false, ""},
    };
    // clang-format on
    for (const TSidebarCase& row : cases) {
        SCOPED_TRACE(row.Row.Text.toStdString());
        Window.Record.clear();
        Window.SetEnabled(row.Enabled);
        Window.SetFacts(row.Facts);
        // The window hands this row back whenever the handler asks for the side bar's row, so it
        // must be in place before Enter is sent.
        Window.Sidebar = row.Row;
        EXPECT_EQ(Commands.KP_ProcessSidebarKeyPress(VK_RETURN, row.Shift), row.Handled);
        EXPECT_EQ(Window.Record.join("; ").toStdString(), row.Reached);
    }
}

// ---- Names, the dial box and the search arrows
// --------------------------------------------------------------

TEST(KeyNames, EachKeyAndModifierSetHasItsLogName) {
    // The codes are written as numbers, so the test fixes the name for a code itself. A code
    // without a name yields its number: 65 is "Unknown - (65)" although Ctrl+A is handled, and
    // 65535, the largest 16-bit value, must print unsigned and not as -1.
    const std::pair<uint16_t, const char*> keys[] = {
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
        {65, "Unknown - (65)"},
        {0, "Unknown - (0)"},
        {112, "Unknown - (112)"},
        {65535, "Unknown - (65535)"},
    };
    for (const auto& [key, name] : keys)
        EXPECT_EQ(GetKey(key).toStdString(), name) << key;
    // The names come out in one fixed order, however the set was built: Ctrl with Alt gives
    // "[ssAlt,ssCtrl]". 0x7F sets all seven known bits. A set holding only the unknown bit 0x80 is
    // "Unknown", but beside a known one, as in 0x81, that bit is left out.
    const std::pair<TShiftState, const char*> shifts[] = {
        {0, "[]"},
        {ssShift, "[ssShift]"},
        {ssShift | ssCtrl, "[ssShift,ssCtrl]"},
        {ssCtrl | ssAlt, "[ssAlt,ssCtrl]"},
        {ssLeft | ssRight | ssMiddle, "[ssLeft,ssRight,ssMiddle]"},
        {ssDouble, "[ssDouble]"},
        {0x7F, "[ssShift,ssAlt,ssCtrl,ssLeft,ssRight,ssMiddle,ssDouble]"},
        {0x80, "Unknown"},
        {0x81, "[ssShift]"},
    };
    // The cast makes a failure print the set as a number whatever type TShiftState is; a type as
    // narrow as a character would be printed as one.
    for (const auto& [shift, text] : shifts)
        EXPECT_EQ(GetShift(shift).toStdString(), text) << int(shift);
}

// Both editing functions return the new text and update the caret through their argument, so each
// row checks the two together. A selection is replaced or removed with or without the focus; the
// focus matters only when nothing is selected.
TEST(DialBoxEditing, BackspaceAndTypedCharactersFollowTheCaretOnlyWithTheFocus) {
    struct Case {
        bool Backspace;
        const char* Text;
        int32_t Caret;
        // The number of characters selected, counted from Caret. In "12345" a caret of 1 with 3
        // selected covers "234", so Backspace leaves "15" with the caret at 1, and typing "#"
        // gives "1#5" with the caret at 2.
        int32_t Selection;
        // Without the focus, and with no selection, the edit happens at the end of the text: for
        // "12345" with the caret at 2, Backspace gives "1234" and a typed "#" gives "12345#".
        bool Focused;
        const char* After;
        // The caret stays within the text. At 0 Backspace leaves it at 0, and a caret of 9 in "12"
        // is treated as the end, so the "2" goes and the caret becomes 1.
        int32_t CaretAfter;
    };
    const Case cases[] = {
        // Backspace: the selection, the character before the caret, or the last one without the focus.
        {true, "12345", 1, 3, true, "15", 1},
        {true, "12345", 1, 3, false, "15", 1},
        {true, "12345", 3, 0, true, "1245", 2},
        {true, "12345", 0, 0, true, "12345", 0},
        {true, "12345", 2, 0, false, "1234", 1},
        {true, "", 0, 0, false, "", 0},
        {true, "12", 9, 0, true, "1", 1},
        // A typed character: over the selection, at the caret with the focus, else at the end.
        {false, "12345", 1, 3, false, "1#5", 2},
        {false, "12345", 2, 0, true, "12#345", 3},
        {false, "12345", 2, 0, false, "12345#", 3},
        {false, "", 0, 0, true, "#", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 at %3+%4 focus %5")
                         .arg(row.Backspace)
                         .arg(row.Text)
                         .arg(row.Caret)
                         .arg(row.Selection)
                         .arg(row.Focused)
                         .toStdString());
        // A working copy is needed because the call changes the caret, while the row is const and
        // still has to give the expected value afterwards.
        int32_t caret = row.Caret;
        // Every typing row inserts "#", a character found in none of the starting texts, so its
        // place in the result is unmistakable.
        const QString after = row.Backspace
                                  ? GP_DialBoxBackspace(row.Text, caret, row.Selection, row.Focused)
                                  : GP_DialBoxInsert(row.Text, u'#', caret, row.Selection, row.Focused);
        EXPECT_EQ(after.toStdString(), row.After);
        EXPECT_EQ(caret, row.CaretAfter);
    }
}

// The function only works out the row to move to from three numbers, so the limits can be tested
// without a list or a window.
TEST(SearchArrows, UpAndDownMoveWithinTheListAndStopAtItsEnds) {
    struct Case {
        uint16_t Key;
        // -1 stands for no current row. From there both Up and Down go to row 0 if the list has
        // rows.
        int32_t Current;
        int32_t Count;
        // -1 means there is no row to go to, either because the list is empty or because the key
        // is not Up or Down, as with Left on a list of three.
        int32_t Row;
    };
    // The ends hold and do not wrap: Up on row 0 stays at 0, and Down on row 2 of 3 stays at 2.
    // Between them a key moves by one, so Down from 0 gives 1.
    const Case cases[] = {
        {VK_UP, 1, 3, 0},  {VK_UP, 0, 3, 0},    {VK_DOWN, 2, 3, 2},  {VK_DOWN, 0, 3, 1},
        {VK_UP, -1, 3, 0}, {VK_DOWN, -1, 3, 0}, {VK_DOWN, 0, 0, -1}, {VK_LEFT, 1, 3, -1},
    };
    // The key, the current row and the count are added to the failure message because the loop has
    // no trace of its own.
    for (const Case& row : cases)
        EXPECT_EQ(GP_SearchArrowRow(row.Key, row.Current, row.Count), row.Row)
            << row.Key << " " << row.Current << "/" << row.Count;
}

} // namespace
