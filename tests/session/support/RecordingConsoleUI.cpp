/*
 * Stands in for the console's windows: an interface call first logs its name and arguments as
 * text, then answers from, or changes, plain members that a test can set and inspect. The
 * constructor installs the object as the console UI, so code under test reaches it through the
 * global. FLock guards the logs and is also taken here around the action, component and dock
 * button maps. It is not recursive, so Record and Action, which lock it themselves, must be called
 * while it is not held. Test hooks run with the lock released and may call back into this object.
 */
#include "RecordingConsoleUI.h"

#include "core/Exception.h"
#include "platform/Messages.h"

namespace sessiontest {

RecordingConsoleUI::RecordingConsoleUI() {
    // Keys and items are action names. An item may itself be a key, as SubMenuQueuesAction is,
    // which is how a submenu hangs below its parent.
    MenuItems["TopLevelViewAction"] = {"ViewDirectoriesAction",  "ViewContactDetailsPanelAction",
                                       "ViewSpeedDialAction",    "ViewCallHistoryAction",
                                       "ViewCallParkAction",     "SubMenuToolbarsAction",
                                       "SubMenuQueuesAction",    "ViewDisplaySalutationAction",
                                       "ViewClassicStyleAction", "SubMenuFontSizeAction"};
    MenuItems["TopLevelOptionsAction"] = {"SubMenuFilterSearchAction", "StatusDeviceAction"};
    MenuItems["SubMenuQueuesAction"] = {"ViewAllQueuesAction", "ViewIndividualQueuesAction",
                                        "ViewQueueStatsAction"};
    MenuItems["SubMenuFilterSearchAction"] = {"UseANDSearchingAction", "UsePhoneticsAction"};
    MenuItems["SubMenuFontSizeAction"] = {"FontSizeDefaultAction", "FontSizeMediumAction",
                                          "FontSizeLargeAction", "FontSizeExtraLargeAction"};
    MenuItems["SubMenuToolbarsAction"] = {"ViewCallControlToolbarAction", "ViewDirectoryToolbarAction",
                                          "ViewQueuesToolbarAction"};
    // Installed last, so whoever reaches the UI through the global finds the menus filled. The
    // destructor withdraws it by passing nullptr.
    GP_SetConsoleUI(this);
}

// Const, with mutable logs, so that the const queries can be recorded too. The thread test
// concerns the caller, and both lists grow under one lock, so FOffMain keeps the order of FCalls.
void RecordingConsoleUI::Record(const QString& call) const {
    std::lock_guard guard(FLock);
    FCalls << call;
    if (!platform::IsMainThread()) FOffMain << call;
}

QStringList RecordingConsoleUI::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

QStringList RecordingConsoleUI::OffMainThread() const {
    std::lock_guard guard(FLock);
    return FOffMain;
}

// Empties only the two logs. The state left by earlier calls, such as actions, tabs and forms,
// stays, so a test can clear after its setup and still build on it.
void RecordingConsoleUI::ClearCalls() {
    std::lock_guard guard(FLock);
    FCalls.clear();
    FOffMain.clear();
}

// Matches the start of the text, so the prefix should include the opening bracket: "Form(" counts
// Form calls alone, while "Form" counts FormVisible as well.
int32_t RecordingConsoleUI::Count(const QString& prefix) const {
    std::lock_guard guard(FLock);
    int32_t count = 0;
    for (const QString& call : FCalls)
        if (call.startsWith(prefix)) ++count;
    return count;
}

void RecordingConsoleUI::PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) {
    // Posting is the one call any thread may make: not counted as off the main thread.
    std::lock_guard guard(FLock);
    // Appended directly because Record would also list a post from another thread in FOffMain. The
    // message is only logged, as its number, and reaches no window: message 5 with 1 and -1 gives
    // "PostToMainWindow(5,1,-1)".
    FCalls << QStringLiteral("PostToMainWindow(%1,%2,%3)")
                  .arg(static_cast<uint32_t>(msg))
                  .arg(wParam)
                  .arg(lParam);
}

void RecordingConsoleUI::ClearDialingBox() {
    Record("ClearDialingBox");
    // Runs after the call is logged, so calls the hook makes appear later in the log than this
    // one.
    if (DuringClearDialingBox) DuringClearDialingBox();
}

bool RecordingConsoleUI::IsShuttingDown() const {
    Record("IsShuttingDown");
    return ShuttingDown;
}

bool RecordingConsoleUI::ProcessingDialKey() const {
    Record("ProcessingDialKey");
    return DialKeyBusy;
}

bool RecordingConsoleUI::WaitForBlindXFer() const {
    Record("WaitForBlindXFer");
    return BlindXFer;
}

void RecordingConsoleUI::SetWaitForBlindXFer(bool value) {
    Record(QStringLiteral("SetWaitForBlindXFer(%1)").arg(value ? 1 : 0));
    // Both a scripted answer and kept state: WaitForBlindXFer returns whichever value the test or
    // this setter stored last.
    BlindXFer = value;
}

void RecordingConsoleUI::ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number,
                                        int32_t key, TDialKeyMode mode, const QString& destination) {
    // The two pointers are logged only as present or nil and are not dereferenced. A null contact,
    // a number, key 13, mode value 0 and destination 200 give
    // "ProcessDialKey(nil,number,13,0,200)".
    Record(QStringLiteral("ProcessDialKey(%1,%2,%3,%4,%5)")
               .arg(contact ? "contact" : "nil", number ? "number" : "nil")
               .arg(key)
               .arg(int32_t(mode))
               .arg(destination));
    if (OnProcessDialKey) OnProcessDialKey(key, mode, destination);
}

QString RecordingConsoleUI::RoutingGroupOf(TCustomContactRepository*, TPhoneDisplayObject*) {
    Record("RoutingGroupOf");
    // Thrown after recording, so a failed lookup still shows in the log. Otherwise the answer is
    // the same group whatever the arguments.
    if (RoutingGroupFails) throw Exception(QStringLiteral("no contact"));
    return QStringLiteral("RRG-1");
}

int32_t RecordingConsoleUI::QueuedCallCount() const {
    Record("QueuedCallCount");
    return QueuedCalls;
}

void RecordingConsoleUI::SelectCallProgressCall(int32_t callID) {
    Record(QStringLiteral("SelectCallProgressCall(%1)").arg(callID));
}

bool RecordingConsoleUI::RetrieveActionEnabled() const {
    Record("RetrieveActionEnabled");
    return RetrieveEnabled;
}

bool RecordingConsoleUI::ResetAnswerRequested(int32_t callID) {
    Record(QStringLiteral("ResetAnswerRequested(%1)").arg(callID));
    // The hook runs before the answer is read, so it can change AnswerRequestedFound and thereby
    // the result of this very call.
    if (DuringAnswerReset) DuringAnswerReset(callID);
    return AnswerRequestedFound;
}

void RecordingConsoleUI::SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) {
    Record(QStringLiteral("SetFunctionKeyCaption(%1,%2,%3,%4)")
               .arg(control.Name)
               .arg(static_cast<int>(control.Kind))
               .arg(control.Section)
               .arg(text));
}

void RecordingConsoleUI::SetActionShortCut(TConsoleAction action, const QString& shortCut) {
    const QString actionName = ConsoleActionName(action);
    // Must come before the guard below, because Record locks the same mutex and would otherwise
    // deadlock.
    Record(QStringLiteral("SetActionShortCut(%1,%2)").arg(actionName, shortCut));
    std::lock_guard guard(FLock);
    // The index operator creates a missing entry with the defaults, so setting a shortcut on a new
    // action leaves it visible, enabled and unchecked.
    Actions[actionName].ShortCut = shortCut;
}

namespace {
QString B(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

QStringList RecordingConsoleUI::CallsStartingWith(const QString& prefix) const {
    std::lock_guard guard(FLock);
    QStringList result;
    for (const QString& call : FCalls)
        if (call.startsWith(prefix)) result << call;
    return result;
}

// Unlike ActionVisible and its siblings, this leaves no trace in the log, so a test can look at
// the state without disturbing its counts. It returns a copy, and an unknown name gets the
// defaults without being added to the map.
RecordingConsoleUI::TActionState RecordingConsoleUI::Action(const QString& name) const {
    std::lock_guard guard(FLock);
    const auto it = Actions.find(name);
    return it == Actions.end() ? TActionState() : it->second;
}

void RecordingConsoleUI::SetStatusPanelText(TStatusPanel panel, const QString& text) {
    Record(QStringLiteral("SetStatusPanelText(%1,%2)").arg(static_cast<int32_t>(panel)).arg(text));
    // Four panels are kept, 0 to 3. A call for panel 4 is logged but stored nowhere, and reading
    // it back gives an empty text.
    if (panel >= 0 && panel < 4) StatusPanels[panel] = text;
}

QString RecordingConsoleUI::StatusPanelText(TStatusPanel panel) const {
    Record(QStringLiteral("StatusPanelText(%1)").arg(static_cast<int32_t>(panel)));
    return panel >= 0 && panel < 4 ? StatusPanels[panel] : QString();
}

void RecordingConsoleUI::SetStatusPanelBevel(TStatusPanel panel, bool raised) {
    Record(QStringLiteral("SetStatusPanelBevel(%1,%2)").arg(static_cast<int32_t>(panel)).arg(B(raised)));
    if (panel >= 0 && panel < 4) StatusBevelRaised[panel] = raised;
}

void RecordingConsoleUI::SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) {
    Record(QStringLiteral("SetProgressBar(%1,%2,%3,%4)").arg(min).arg(max).arg(position).arg(step));
    // The values are stored as given, without checking the position against the limits. Visibility
    // is separate and stays as it was.
    ProgressBar.Min = min;
    ProgressBar.Max = max;
    ProgressBar.Position = position;
    ProgressBar.Step = step;
}

void RecordingConsoleUI::SetProgressBarVisible(bool visible) {
    Record(QStringLiteral("SetProgressBarVisible(%1)").arg(B(visible)));
    ProgressBar.Visible = visible;
}

void RecordingConsoleUI::StepProgressBar() {
    Record("StepProgressBar");
    // Stops at the maximum: from 95 with step 10 and maximum 100 the position becomes 100, not
    // 105. The minimum plays no part.
    ProgressBar.Position = std::min(ProgressBar.Max, ProgressBar.Position + ProgressBar.Step);
}

void RecordingConsoleUI::ShowToastMessage(TToastType type, const QString& text) {
    Record(QStringLiteral("ShowToastMessage(%1,%2)").arg(static_cast<int>(type)).arg(text));
    // Only ttServerNone and the types from ttPublisherOnline to ttFailedLogins replace the
    // remembered server toast; others are logged and leave it alone. The range relies on the order
    // of the enum, so a type inserted between those two counts as a server toast.
    if (type == ttServerNone || (type >= ttPublisherOnline && type <= ttFailedLogins)) ServerToast = type;
}

TToastType RecordingConsoleUI::ServerToastType() const {
    Record("ServerToastType");
    return ServerToast;
}

void RecordingConsoleUI::AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind,
                                    const QString& text2) {
    Record(QStringLiteral("AutoMsgBox(%1,%2,%3,%4)")
               .arg(text)
               .arg(option)
               .arg(static_cast<int32_t>(kind))
               .arg(text2));
}

int32_t RecordingConsoleUI::MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) {
    Record(QStringLiteral("MessageDialog(%1,%2,%3)").arg(text).arg(static_cast<int>(type)).arg(buttons));
    // The scripted answer is returned whatever the type and buttons, so a test must choose a value
    // that fits the buttons its dialog offers.
    return DialogAnswer;
}

void RecordingConsoleUI::SetActionVisible(TConsoleAction action, bool value) {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("SetActionVisible(%1,%2)").arg(actionName, B(value)));
    std::lock_guard guard(FLock);
    Actions[actionName].Visible = value;
}

void RecordingConsoleUI::SetActionEnabled(TConsoleAction action, bool value) {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("SetActionEnabled(%1,%2)").arg(actionName, B(value)));
    std::lock_guard guard(FLock);
    Actions[actionName].Enabled = value;
}

void RecordingConsoleUI::SetActionChecked(TConsoleAction action, bool value) {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("SetActionChecked(%1,%2)").arg(actionName, B(value)));
    std::lock_guard guard(FLock);
    Actions[actionName].Checked = value;
}

bool RecordingConsoleUI::ActionVisible(TConsoleAction action) const {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("ActionVisible(%1)").arg(actionName));
    // Action takes the lock itself, which is why none is held here. An action that was never set
    // answers true.
    return Action(actionName).Visible;
}

bool RecordingConsoleUI::ActionEnabled(TConsoleAction action) const {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("ActionEnabled(%1)").arg(actionName));
    return Action(actionName).Enabled;
}

bool RecordingConsoleUI::ActionChecked(TConsoleAction action) const {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("ActionChecked(%1)").arg(actionName));
    return Action(actionName).Checked;
}

void RecordingConsoleUI::ExecuteAction(TConsoleAction action) {
    const QString actionName = ConsoleActionName(action);
    Record(QStringLiteral("ExecuteAction(%1)").arg(actionName));
    // The hook gets the action's name, not its enum value. No state changes here, so any effect of
    // the action has to come from the hook.
    if (OnExecuteAction) OnExecuteAction(actionName);
}

bool RecordingConsoleUI::MenuHasVisibleItem(TConsoleAction menuAction) const {
    const QString menuActionName = ConsoleActionName(menuAction);
    Record(QStringLiteral("MenuHasVisibleItem(%1)").arg(menuActionName));
    const auto it = MenuItems.find(menuActionName);
    // A menu without an entry in MenuItems has nothing to show.
    if (it == MenuItems.end()) return false;
    for (const QString& item : it->second)
        if (Action(item).Visible) return true;
    return false;
}

void RecordingConsoleUI::SetComponentVisible(TConsoleComponent component, bool value) {
    const QString componentName = ConsoleComponentName(component);
    Record(QStringLiteral("SetComponentVisible(%1,%2)").arg(componentName, B(value)));
    std::lock_guard guard(FLock);
    Components[componentName].Visible = value;
}

void RecordingConsoleUI::SetComponentEnabled(TConsoleComponent component, bool value) {
    const QString componentName = ConsoleComponentName(component);
    Record(QStringLiteral("SetComponentEnabled(%1,%2)").arg(componentName, B(value)));
    std::lock_guard guard(FLock);
    Components[componentName].Enabled = value;
}

bool RecordingConsoleUI::ComponentVisible(TConsoleComponent component) const {
    const QString componentName = ConsoleComponentName(component);
    Record(QStringLiteral("ComponentVisible(%1)").arg(componentName));
    std::lock_guard guard(FLock);
    const auto it = Components.find(componentName);
    // A component that was never set counts as visible, and asking does not create an entry for
    // it.
    return it == Components.end() || it->second.Visible;
}

bool RecordingConsoleUI::FormVisible(TConsoleForm form) const {
    const QString formName = ConsoleFormName(form);
    Record(QStringLiteral("FormVisible(%1)").arg(formName));
    // Visibility comes from the Forms list, not from RegisteredForms: a form can exist in the
    // registry and still be reported as not visible.
    return Forms.contains(formName);
}

void RecordingConsoleUI::SetMultiWindowMode(bool value) {
    Record(QStringLiteral("SetMultiWindowMode(%1)").arg(B(value)));
    MultiWindowMode = value;
}

void RecordingConsoleUI::CreateEmergencyShortcutActions() {
    Record("CreateEmergencyShortcutActions");
    // Only a newly made set starts disabled. Create, enable, create again leaves the shortcuts
    // enabled; create, enable, free, create leaves them disabled.
    if (!EmergencyShortcutsExist) EmergencyShortcutsEnabled = false;
    EmergencyShortcutsExist = true;
    std::lock_guard guard(FLock);
    // Cleared on each call, even when the set already existed. The action's other flags keep their
    // values.
    Actions["EmergencyAction"].ShortCut.clear();
}

void RecordingConsoleUI::FreeEmergencyShortcutActions() {
    Record("FreeEmergencyShortcutActions");
    EmergencyShortcutsExist = false;
    EmergencyShortcutsEnabled = false;
}

void RecordingConsoleUI::SetEmergencyShortcutActionsEnabled(bool value) {
    Record(QStringLiteral("SetEmergencyShortcutActionsEnabled(%1)").arg(B(value)));
    // Ignored while no set exists, so these methods never leave the shortcuts enabled without
    // existing.
    if (EmergencyShortcutsExist) EmergencyShortcutsEnabled = value;
}

void RecordingConsoleUI::ShowAllPanels(bool value) {
    // Logged only: no component's visibility changes, so a test must look for the call and not for
    // its effect.
    Record(QStringLiteral("ShowAllPanels(%1)").arg(B(value)));
}

void RecordingConsoleUI::UpdateToolBarSeparators(TConsoleComponent toolBar) {
    Record(QStringLiteral("UpdateToolBarSeparators(%1)").arg(ConsoleComponentName(toolBar)));
}

bool RecordingConsoleUI::IsBeingCreated() const {
    Record("IsBeingCreated");
    return BeingCreated;
}

void RecordingConsoleUI::RefreshList(TConsoleList list) {
    Record(QStringLiteral("RefreshList(%1)").arg(ConsoleListName(list)));
}

void RecordingConsoleUI::RepaintBLFCells(const TBLFRepaint& cells) {
    QStringList ids;
    for (int32_t id : cells.CallIDs)
        ids << QString::number(id);
    // Semicolons part the fields because the lists inside use commas. Column State, no number
    // references, calls 7 and 9 and no park device give "RepaintBLFCells(State;;7,9;)". Filling
    // the texts in one arg call keeps a percent sign in one of them from being taken as a place
    // marker.
    Record(QStringLiteral("RepaintBLFCells(%1;%2;%3;%4)")
               .arg(cells.ColumnKey, cells.NumberRefs.join(','), ids.join(','), cells.ParkDeviceRef));
}

void RecordingConsoleUI::SetTabs(const QStringList& captions, int32_t activeIndex) {
    // Captions are joined with a bar, so All and Sales with the second active read
    // "SetTabs(All|Sales,1)". The index is stored without a check against the number of captions.
    Record(QStringLiteral("SetTabs(%1,%2)").arg(captions.join('|')).arg(activeIndex));
    Tabs = captions;
    ActiveTab = activeIndex;
}

void RecordingConsoleUI::SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) {
    const QString panelName = DockPanelName(panel);
    Record(QStringLiteral("SetDockPanelButtons(%1,%2)").arg(panelName).arg(static_cast<int>(buttons)));
    std::lock_guard guard(FLock);
    DockButtons[panelName] = buttons;
}

TDockPanelButtons RecordingConsoleUI::DockPanelButtons(TDockPanel panel) const {
    const QString panelName = DockPanelName(panel);
    Record(QStringLiteral("DockPanelButtons(%1)").arg(panelName));
    std::lock_guard guard(FLock);
    const auto it = DockButtons.find(panelName);
    // A panel whose buttons were never set reports dpbNone.
    return it == DockButtons.end() ? dpbNone : it->second;
}

void RecordingConsoleUI::SetDockSiteEnabled(bool value) {
    Record(QStringLiteral("SetDockSiteEnabled(%1)").arg(B(value)));
    DockSiteEnabled = value;
}

QStringList RecordingConsoleUI::VisibleForms() const {
    Record("VisibleForms");
    return Forms;
}

void RecordingConsoleUI::ShowDirectoryRows(const QString& listName, int32_t rowCount) {
    Record(QStringLiteral("ShowDirectoryRows(%1,%2)").arg(listName).arg(rowCount));
}

void RecordingConsoleUI::RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row,
                                              int32_t columnType, int32_t oldRow, int32_t newRow) {
    // The three texts fill the first places together and the numbers follow in order: list L,
    // references c1 and n2, column 3, rows 4 and 5 give "RepaintDirectoryRows(L,c1,n2,3,4,5)".
    Record(QStringLiteral("RepaintDirectoryRows(%1,%2,%3,%4,%5,%6)")
               .arg(listName, row.ContactRef, row.NumberRef)
               .arg(columnType)
               .arg(oldRow)
               .arg(newRow));
}

void RecordingConsoleUI::CloseForm(const QString& formName) {
    Record(QStringLiteral("CloseForm(%1)").arg(formName));
    // Takes the name off the visible list, and does nothing if it is not there. The registry is
    // untouched, so Form still returns the same object after a close.
    Forms.removeAll(formName);
}

IConsoleForm* RecordingConsoleUI::Form(TConsoleForm form, bool create) {
    const QString formName = ConsoleFormName(form);
    Record(QStringLiteral("Form(%1,%2)").arg(formName).arg(B(create)));
    const auto it = RegisteredForms.find(formName);
    // A registered form is returned whether or not create is set.
    if (it != RegisteredForms.end()) return it->second;
    if (!create || !MakeForm) return nullptr;
    IConsoleForm* made = MakeForm(formName);
    // A null result is not stored, so the next request with create set calls MakeForm again. The
    // registry holds bare pointers and nothing here deletes them; the test owns the forms and must
    // keep them alive while they are registered.
    if (made) RegisteredForms[formName] = made;
    return made;
}

} // namespace sessiontest
