/*
 * Handles the console's keyboard through an event filter on the whole application. A key press at
 * the focused widget is turned into a virtual key code and shift bits, then goes to SystemKey if
 * Alt is held without Ctrl, else to KeyDown and, if not taken there, to Character. What these do
 * not settle themselves goes to FCommands, which asks its questions and runs its actions through
 * the methods in the second half. Returning true from a step consumes the key, and false lets the
 * widget have it, so the order of the tests decides who gets each key.
 */
#include "console_window/WindowKeyboard.h"

#include "call_handling/CallStatus.h"
#include "call_handling/DialKey.h"
#include "call_handling/KeyCallClearing.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/CallParkKeySwap.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DockCaptions.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowContactActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/BLFResource.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/FunctionKeys.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/BLFListsLink.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QTreeWidget>

#include <memory>

namespace {

// The dialling characters: those a typed key puts into the dial box wherever the focus is.
bool IsDialCharacter(QChar c) {
    // QChar::isDigit also accepts digits of other scripts, such as the Arabic-Indic ones; the
    // limit of 128 keeps only 0 to 9.
    return c.isDigit() && c.unicode() < 128 ? true : c == u'#' || c == u'*' || c == u'+';
}

// Characters whose held-down repeats would run a call command again and again.
bool SwallowedWhenRepeated(uint16_t code, TShiftState shift) {
    switch (code) {
    case 13:
    case 19:
    case 45:
    case 46:
    case 107:
    case 109:
        return true;
    case 80:
        return (shift & ssAlt) != 0;
    default:
        return (code >= 32 && code <= 36) || (code >= 114 && code <= 116);
    }
}

// X11's modifier bit of NumLock on the usual key maps.
constexpr quint32 kX11NumLockMask = 0x10;

// Ctrl or Shift pressed or let go: the directory list under the mouse shows its cross-tab link as the
// keys now say.
void FollowCrossTabModifiers(const QKeyEvent& event) {
    // Platforms differ on whether a modifier's own press or release is already included in
    // modifiers(), so the changed key's bit is set from the event type. With Shift held, pressing
    // Ctrl gives Shift and Ctrl, and releasing Ctrl gives Shift alone. Callers must pass only
    // Shift or Ctrl events, as any other key would be treated as Shift.
    Qt::KeyboardModifiers modifiers = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const Qt::KeyboardModifier changed =
        event.key() == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier;
    modifiers.setFlag(changed, event.type() == QEvent::KeyPress);
    // Every top-level window is searched, because a directory list can also sit in a window other
    // than the console.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->viewport()->underMouse())
                list->SetHotModifiers(modifiers);
}

} // namespace

// Translates a Qt key into a Windows-style virtual key code, or 0 when there is none. Keypad keys
// are tested first because Qt gives keypad digits the same key values as the top row and marks
// them only with KeypadModifier: 5 on the keypad becomes VK_NUMPAD0 + 5, but 5 on the top row
// becomes 53. Keypad keys not listed there, such as arrows with NumLock off, fall through to the
// common cases.
uint16_t GP_VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint16_t(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 110;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        default:
            break;
        }
    }
    // Qt's values for 0 to 9 and A to Z are their upper-case ASCII codes, the same as the virtual
    // key codes, so no table is needed. Key_A is 65 in both.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint16_t(qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return uint16_t(VK_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    // Qt reports Shift+Tab as Backtab. Both give the same code, and the direction is left to the
    // shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_NumLock:
        return 144;
    default:
        return 0;
    }
}

// Keeps only Shift, Alt and Ctrl. Dropping the keypad and Meta bits lets callers compare exactly,
// as in shift == ssCtrl, for a keypad key too.
TShiftState GP_ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState shift = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) shift |= ssShift;
    if (modifiers.testFlag(Qt::AltModifier)) shift |= ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier)) shift |= ssCtrl;
    return shift;
}

TWindowKeyboard::TWindowKeyboard(TConsoleWindow& window)
    : QObject(&window), FWindow(window), FCommands(*this) {
    setObjectName(QStringLiteral("WindowKeyboard"));
    // The window's creation sets up the default function keys and their captions.
    if (!G_RegistryObject) {
        // Made only if it does not exist yet, so function keys that were set up earlier are kept.
        G_RegistryObject = std::make_unique<TRegistryObject>();
        G_RegistryObject->SetupFunctionKeys();
    }
    GP_SetDockPanelCaptions(window);
    FollowSidebarDoubleClicks();
    // A filter on the application sees the events of every object in it, which is why eventFilter
    // must narrow them down to the focused widget.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Activated();
        else
            Deactivated();
    });
}

TWindowKeyboard::~TWindowKeyboard() {
    qApp->removeEventFilter(this);
    // The global function key registry ends with this object, so code that outlives it must not
    // rely on the pointer.
    G_RegistryObject.reset();
}

QWidget* TWindowKeyboard::Named(const char* name) const {
    return FWindow.Part(QString::fromLatin1(name));
}

QWidget* TWindowKeyboard::FocusWidget() const {
    return QApplication::focusWidget();
}

// A floating dock is a top-level window of its own, so while it is active activeWindow() returns
// the dock and not the console. It still counts as the console if its parent is this window.
bool TWindowKeyboard::ConsoleActive() const {
    const QWidget* active = QApplication::activeWindow();
    if (active == &FWindow) return true;
    const auto* dock = qobject_cast<const QDockWidget*>(active);
    return dock && dock->isFloating() && dock->parentWidget() == &FWindow;
}

// Names the list with the focus in the active presence or cross-tab window, or slNone. Focus
// inside a child of the list, such as its viewport, counts as the list. MadeCrossTabForm may
// return null, in which case there is no such list to match.
TWindowKeyboard::TSecondaryList TWindowKeyboard::SecondaryListFocused() const {
    const QWidget* active = QApplication::activeWindow();
    const QWidget* focus = FocusWidget();
    if (!active || !focus || !active->isVisible()) return slNone;
    const auto inside = [focus](const QWidget* list) {
        return list && (focus == list || list->isAncestorOf(focus));
    };
    if (const auto* presence = dynamic_cast<const TPresenceSetWarningForm*>(active)) {
        if (presence->AltNumbersFrame && inside(&presence->AltNumbersFrame->DirectoryListView()))
            return slPresenceAlternates;
        return inside(presence->LinesEnhancedColumnsListView) ? slPresenceLines : slNone;
    }
    TCrossTabSearchForm* crossTab = FWindow.DirectoryArea().MadeCrossTabForm();
    return crossTab && active == crossTab && inside(&crossTab->ListView()) ? slCrossTab : slNone;
}

bool TWindowKeyboard::KeysBelongToConsole() const {
    return ConsoleActive() || SecondaryListFocused() != slNone;
}

// Tells a status caption in the dial box from a number. Character uses it so that Enter does not
// try to dial a caption.
bool TWindowKeyboard::DialBoxShowsCaption() const {
    const QString text = GP_Service<ICallStatusWindow>().DialingBoxText();
    return !text.isEmpty() && (text == strBUSY_CAPTION || text == strFAIL_CAPTION ||
                               text == strINVALID_CAPTION || text == strDO_NOT_DISTURB_CAPTION);
}

// Looks only among direct children, under the name the constructor sets. The result is null when
// the window has no such child.
TWindowKeyboard* GP_WindowKeyboard(TConsoleWindow& window) {
    return window.findChild<TWindowKeyboard*>(QStringLiteral("WindowKeyboard"), Qt::FindDirectChildrenOnly);
}

bool TWindowKeyboard::AccessibilityRole() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
}

void TWindowKeyboard::Deactivated() {
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Deactivate", [&] {
        // What the accessibility role's status line copied to the clipboard stays with the console.
        if (AccessibilityRole())
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
    });
}

void TWindowKeyboard::KeyUp(uint16_t key) {
    // Ctrl let go: the park button is the preference's again.
    if (key == VK_CONTROL && LoggedIn()) GP_SetupCallParkType(FWindow, OneKeyPersonalCallPark(), false);
}

void TWindowKeyboard::Activated() {
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Activate", [&] {
        if (LoggedIn()) FWindow.CallPanels().SetupToolButtonState();
    });
}

// Qt sends ShortcutOverride before a possible short cut. Accepting it makes Qt deliver an ordinary
// key press instead of triggering the matching QAction, and that press then comes back through
// this filter and runs the command in ProcessShortCut.
bool TWindowKeyboard::eventFilter(QObject* watched, QEvent* event) {
    // The console's own short cuts are taken before the platform's: the key press runs them.
    if (event->type() == QEvent::ShortcutOverride) {
        const QWidget* focus = FocusWidget();
        if ((watched == focus || (focus == nullptr && watched == &FWindow)) &&
            TakesShortCut(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    // Each key once: to the control that has the focus (not again while it travels up to the parents).
    QWidget* focus = FocusWidget();
    // Qt shows the same key to the window object, the focused widget and, if ignored, its parents.
    // Without this test one press could run a command several times. With no focus widget, the
    // console window stands in for it.
    if (watched != focus && !(focus == nullptr && watched == &FWindow))
        return QObject::eventFilter(watched, event);
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Native modifier bits have this meaning only under X11, so on other platforms the NumLock
    // state is left as it was.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        FNumLockKnown = true;
        FNumLockOn = (key.nativeModifiers() & kX11NumLockMask) != 0;
    }
    bool handled = false;
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Message", [&] {
        const uint16_t code = GP_VirtualKeyOf(key.key(), key.modifiers());
        const TShiftState shift = GP_ShiftStateOf(key.modifiers());
        if (event->type() == QEvent::KeyRelease) {
            // X11 reports a held key as repeated release and press pairs. Skipping the repeated
            // releases keeps a held Ctrl from switching the park button back and forth.
            if (key.isAutoRepeat()) return;
            if (code == VK_SHIFT || code == VK_CONTROL) FollowCrossTabModifiers(key);
            KeyUp(code);
            return;
        }
        // Logged out, only the console's own Ctrl short cuts are looked at.
        if (!LoggedIn()) {
            // The shift state must be exactly Ctrl, so Ctrl+Shift and Ctrl+Alt combinations do
            // nothing while logged out.
            if (!key.isAutoRepeat() && code != VK_CONTROL && shift == ssCtrl)
                handled = ProcessShortCut(key, code, shift);
            return;
        }
        // A key pressed with Alt (and without Ctrl) is a system key; it has no character of the console's.
        if ((shift & ssAlt) && !(shift & ssCtrl)) {
            handled = SystemKey(key, code, shift);
            return;
        }
        // Repeats skip KeyDown but still reach Character, so holding a digit goes on entering it
        // while commands run once per press.
        if (!key.isAutoRepeat() && KeyDown(key, code, shift)) {
            handled = true;
            return;
        }
        const QString text = key.text();
        // Keys without text, such as arrows, and text of more than one UTF-16 unit stop here with
        // handled still false.
        if (text.size() == 1) handled = Character(key, text.at(0).unicode(), shift);
    });
    return handled || QObject::eventFilter(watched, event);
}

// Returns true when the key is used up. After false, Character still gets the key's text, and only
// then may the widget have it. The tests run from the most specific to the most general, so moving
// one changes which command wins a shared key.
bool TWindowKeyboard::KeyDown(const QKeyEvent& event, uint16_t code, TShiftState shift) {
    if (code == VK_SHIFT || code == VK_CONTROL) FollowCrossTabModifiers(event);
    if (code == VK_SHIFT) return false;
    if (code == VK_CONTROL) {
        // Done before the check on who owns the keys, so the buttons follow Ctrl whichever window
        // of the application is active. KeyUp puts the park type back when Ctrl is released.
        FWindow.CallPanels().SetupToolButtonState();
        // While Ctrl is held the park button offers the other kind of park.
        GP_SetupCallParkType(FWindow, !OneKeyPersonalCallPark(), false);
        return true;
    }
    if (!KeysBelongToConsole()) return false;
    // End in the accessibility role ends the conference controller's call.
    if (code == VK_END && AccessibilityRole() && Focus() == kfCurrentCalls) {
        GP_ClearConferenceControllerByKey();
        return true;
    }
    if (code == VK_ESCAPE && SearchEditEscape()) return true;
    if (ProcessShortCut(event, code, shift)) return true;
    // Ctrl with a dialling key: a tone on the talking outbound call, else the dial box.
    if (shift & ssCtrl) {
        // With Ctrl held, the event's own text is a control character or empty, so the character
        // is taken from the key's name instead. Ctrl+5 gives "5" and is passed on, while Ctrl+F5
        // gives "F5", which is too long to be a dialling character.
        const QString text = QKeySequence(event.key()).toString();
        if (text.size() == 1 && IsDialCharacter(text.at(0))) {
            GP_ProcessDialKey(nullptr, nullptr, text.at(0).unicode(), TDialKeyMode::Control, QString());
            FWindow.CallPanels().SetupToolButtonState();
            return true;
        }
    }
    if (EditKeepsKey(code)) return false;
    if (code == VK_TAB && SidebarTab(shift)) return true;
    // Ctrl+V and Shift+Insert paste into the dial box unless another edit has the focus.
    if (event.matches(QKeySequence::Paste) || (code == VK_INSERT && shift == ssShift)) {
        // With the focus on a list, or nowhere, the paste goes to the dial box. A different line
        // edit gets false and does its own paste.
        const auto* edit = qobject_cast<QLineEdit*>(FocusWidget());
        if (!edit || edit == Named("InternalDialingBox")) {
            FWindow.CallPanels().PasteToDialEdit();
            return true;
        }
        return false;
    }
    if (code == VK_RETURN && EnterStartsSearch()) return true;
    if (code == VK_RETURN && shift == ssCtrl) {
        // Refreshes the action states first, so the test below sees whether calls can be joined
        // now and not at the last refresh.
        FWindow.CallPanels().SetupToolButtonState();
        if (ActionEnabled("JoinCallsAction")) {
            ExecuteAction("JoinCallsAction");
            return true;
        }
        return false;
    }
    if (code == VK_F3 && shift == ssShift && ActionEnabled("ResetSearchAction")) {
        ExecuteAction("ResetSearchAction");
        return false;
    }
    // Keys that nothing above has claimed go to the command table, whose answer decides whether
    // the widget sees them.
    return FCommands.KP_ProcessVirtualKey(code, shift, nullptr, nullptr);
}

// Handles the character a press produced, after KeyDown has declined it. The code is therefore a
// character here and not a virtual key, though Enter (13), Backspace (8) and Space (32) have the
// same value in both.
bool TWindowKeyboard::Character(const QKeyEvent& event, uint16_t code, TShiftState shift) {
    // Tested first so that a held Enter dials once: the first press goes on below and its repeats
    // end here.
    if (event.isAutoRepeat() && SwallowedWhenRepeated(code, shift)) return true;
    if (!KeysBelongToConsole()) return false;
    const QString dialBox = GP_Service<ICallStatusWindow>().DialingBoxText();
    if (code == VK_BACK && DialBoxShowsCaption()) return false;
    // Enter dials a number standing in the dial box wherever in the console the focus is, and with
    // Shift alone it dials in Blind mode. This comes before the side bar and edit tests, so a
    // waiting number takes Enter ahead of them.
    if (code == VK_RETURN && !DialBoxShowsCaption() && !dialBox.isEmpty()) {
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey,
                          shift == ssShift ? TDialKeyMode::Blind : TDialKeyMode::Plain, dialBox);
        FWindow.CallPanels().SetupToolButtonState();
        return true;
    }
    // Enter on the side bar's details list acts on its selected row; the list still gets the key.
    if (code == VK_RETURN && FocusInSidebarDetails()) {
        FCommands.KP_ProcessCharKey(code, shift, nullptr, nullptr);
        return false;
    }
    // The side bar's edits and lists, and its open field editor, keep what is typed into them.
    if (FocusInSidebarControl() || (FSidebar.EditorOpen && FSidebar.EditorOpen())) return false;
    // Another edit keeps what is typed into it (Enter excepted).
    QWidget* focus = FocusWidget();
    // The dial box is also a QLineEdit but must not keep its keys as other edits do: its digits
    // have to go through GP_ProcessDialKey below.
    const bool dialBoxFocused = focus && focus == Named("InternalDialingBox");
    if (qobject_cast<QLineEdit*>(focus) && !dialBoxFocused && code != VK_RETURN) return false;
    const QChar character(code);
    // Typing to search is the main window's; in the presence and cross-tab windows the list keeps letters.
    if (character == u'=' || character.isLetter())
        return ConsoleActive() && !DialBoxShowsCaption() && TypeToSearch(character);
    if (IsDialCharacter(character)) {
        // The view's current row is used as the index into the current calls, and -1 stands for no
        // selection or no view.
        const auto* view = qobject_cast<const QAbstractItemView*>(Named("CurrentCallList"));
        const int32_t row = view ? view->currentIndex().row() : -1;
        const TCustomCallObject* selected =
            row >= 0 ? FWindow.CallPanels().CurrentCalls().CallAt(row) : nullptr;
        // With such a call selected, dialling characters are used up without being sent or put
        // into the dial box.
        if (selected && selected->Instance == ICDAC_INSTANCE_DATA) return true;
        if (!dialBox.isEmpty() && dialBox == strBUSY_CAPTION) return false;
        GP_ProcessDialKey(nullptr, nullptr, code, TDialKeyMode::Plain, QString());
        FWindow.CallPanels().SetupToolButtonState();
        return true;
    }
    // Read before the command runs, because the command may close that window or move the focus,
    // and the return value below needs the state at the time of the press.
    const TSecondaryList secondary = SecondaryListFocused();
    FCommands.KP_ProcessCharKey(code, shift, nullptr, nullptr);
    // The dial box takes only dialling characters: what else is typed there is the commands' alone. Enter
    // in the presence or cross-tab window's list acts on its row, and does not close that window as well.
    return dialBoxFocused ||
           (code == VK_RETURN && (secondary == slPresenceAlternates || secondary == slCrossTab));
}

// Tries, in order, the short-cut table, directory tabs by keypad digit, the global commands, and
// directory tabs by top-row digit. A keypad digit thus beats a global command on the same key,
// while a top-row digit gives way to one. Alt+3 on the keypad and on the top row both ask
// DirGroupSelection for 3.
bool TWindowKeyboard::SystemKey(const QKeyEvent& event, uint16_t code, TShiftState shift) {
    if (!ConsoleActive()) return false;
    // Repeats are used up, so holding an Alt combination runs it once and does not pass the rest
    // to the widget.
    if (event.isAutoRepeat()) return true;
    // Alt by itself and Alt+F4 are left to the toolkit and the desktop, for opening menus and
    // closing the window.
    if (code == VK_MENU || (code == VK_F4 && shift == ssAlt)) return false;
    if (shift == ssAlt && ProcessShortCut(event, code, shift)) return true;
    // Alt with a digit of the numeric pad picks a directory tab first.
    if (shift == ssAlt && code >= VK_NUMPAD0 && code <= VK_NUMPAD9 && DirGroupSelection(code - VK_NUMPAD0))
        return true;
    if (FCommands.ProcessGlobalKey(code, shift, nullptr, nullptr)) return true;
    // Alt with a digit character picks the tab when no command took the key.
    return shift == ssAlt && code >= u'0' && code <= u'9' && DirGroupSelection(code - u'0');
}

// The console's short-cut table, in the order the keys are compared: the action and what is worked out
// afresh before it runs; a shared key runs the fallback while the action is disabled.
enum TShortCutRefresh : uint8_t { srNone, srContactOptions, srSpeedDials };
struct TShortCutRow {
    const char* Action;
    TShortCutRefresh Refresh;
    // Null for a key that belongs to one action only.
    const char* Fallback;
};
namespace {
// The first row whose short cut matches wins, so the order matters if two actions are given the
// same key. The names must match those in the action registry.
constexpr TShortCutRow kShortCuts[] = {
    {"ContactsSendEMailAction", srNone, nullptr},
    {"ContactsAddContactAction", srContactOptions, nullptr},
    {"ContactsDeleteContactAction", srContactOptions, nullptr},
    {"AddSpeedAction", srSpeedDials, nullptr},
    {"EditSpeedDialAction", srSpeedDials, nullptr},
    {"DeleteSpeedDialAction", srSpeedDials, nullptr},
    {"ViewDisplaySalutationAction", srNone, nullptr},
    {"FileLoginAction", srNone, "sendInstantMessageAction"},
};
} // namespace

// Only Ctrl alone or Alt alone can match, so Ctrl+Shift+E never finds a row. The keypad bit is
// removed because it would make the pressed sequence differ from the stored one. Short cuts are
// read from the registry on each press, so a changed key works at once.
const TShortCutRow* TWindowKeyboard::ShortCutRow(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier && modifiers != Qt::AltModifier) return nullptr;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(event.key())));
    for (const TShortCutRow& row : kShortCuts)
        if (FWindow.Actions().ShortCut(QString::fromLatin1(row.Action)) == pressed) return &row;
    return nullptr;
}

// Used both for the override event and for the key press, so a key claimed in the first is also
// run in the second. The two would drift apart if either made its own test.
bool TWindowKeyboard::TakesShortCut(const QKeyEvent& event) const {
    if (!ShortCutRow(event)) return false;
    // As the key press goes on: logged out only Ctrl keys; Alt keys while the console is active; Ctrl
    // keys while the keys are the console's.
    if (event.modifiers().testFlag(Qt::AltModifier)) return LoggedIn() && ConsoleActive();
    return LoggedIn() ? KeysBelongToConsole() : ConsoleActive();
}

// Returns true when the key belongs to a console short cut, even if its action is disabled, so the
// widget does not receive the key as typing.
bool TWindowKeyboard::ProcessShortCut(const QKeyEvent& event, uint16_t key, TShiftState shift) {
    bool handled = false;
    GP_CatchLogContinue("TConsoleForm.ProcessShortCut", [&] {
        // Ctrl+Alt+P takes the console back to the publisher even while the switch action is disabled, as
        // the publisher-online message offers to.
        if (key == 80 && shift == (ssCtrl | ssAlt) && !ActionEnabled("ConnectionPrimaryServerAction")) {
            TServerConnections* connections =
                G_LocalEnvironment ? G_LocalEnvironment->ServerConnections.get() : nullptr;
            // The switch back is made only when the publisher is available and neither current
            // calls nor calls in progress are listed. The key is not marked as handled here, and
            // the exact Ctrl or Alt test below ends the routine for it.
            if (connections && connections->ServerStates.Has(ssPublisherAvailable) &&
                FWindow.CallPanels().CurrentCalls().rowCount() == 0 &&
                FWindow.CallPanels().CallProgress().rowCount() == 0)
                connections->ReconnectPublisher();
        }
        if (shift != ssCtrl && shift != ssAlt) return;
        // The clear short cut: re-establish without the last number.
        if (key == VK_DELETE && shift == ssCtrl) {
            FWindow.CallPanels().SetupToolButtonState();
            ExecuteAction("CallControlReEstablishIgnoreAction");
            handled = true;
            return;
        }
        if (!TakesShortCut(event)) return;
        // Cannot be null, because TakesShortCut has just found a row for the same event.
        const TShortCutRow* row = ShortCutRow(event);
        // The key is the console's whether or not its action runs.
        handled = true;
        // These actions depend on what is selected or permitted at the moment. Their state is
        // worked out before ExecuteAction, which refuses a disabled action.
        switch (row->Refresh) {
        case srContactOptions:
            if (auto* contacts = dynamic_cast<TWindowContactActions*>(
                    FWindow.findChild<QObject*>(QStringLiteral("WindowContactActions"))))
                contacts->SetContactOptionsFromPermissions();
            break;
        case srSpeedDials:
            FWindow.SpeedDials().SetSpeedDialMenuStatus();
            break;
        case srNone:
            break;
        }
        // ExecuteAction returns false for a disabled action, and that starts the fallback: when
        // FileLoginAction is disabled, the same key runs sendInstantMessageAction.
        if (!ExecuteAction(row->Action) && row->Fallback) ExecuteAction(row->Fallback);
    });
    return handled;
}

// ---- What the commands ask of the window ---------------------------------------------------------------

bool TWindowKeyboard::LoggedIn() const {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

// Tells the commands which part has the focus, testing the secondary windows before the console's
// own parts. The presence window's lines list counts as the console's in KeysBelongToConsole, yet
// is reported as kfOther here because no command belongs to it by name.
TKeyFocus TWindowKeyboard::Focus() const {
    const QWidget* focus = FocusWidget();
    if (!focus) return kfOther;
    // The presence window's and the cross-tab window's lists, while those windows are shown and active.
    switch (SecondaryListFocused()) {
    case slPresenceAlternates:
        return kfPresenceAltNumbers;
    case slCrossTab:
        return kfCrosstabDirectory;
    case slPresenceLines:
        return kfOther;
    case slNone:
        break;
    }
    struct TFocusPart {
        const char* Name;
        TKeyFocus Focus;
    };
    static constexpr TFocusPart kParts[] = {
        {"InternalDialingBox", kfDialBox},    {"CallList", kfQueuedCalls},
        {"CurrentCallList", kfCurrentCalls},  {"CallProgressListView", kfHeldCalls},
        {"ParkedDevicesList", kfParkDevices}, {"SpeedDialListView", kfSpeedDials},
        {"CallHistoryList", kfCallHistory},
    };
    for (const TFocusPart& part : kParts)
        if (const QWidget* widget = Named(part.Name);
            widget && (focus == widget || widget->isAncestorOf(focus)))
            return part.Focus;
    if (FocusInSidebarDetails()) return kfSidebarDetails;
    if (FocusInSidebarNewDetails()) return kfSidebarNewDetails;
    // Anything in the directories panel that is not a line edit is reported as the list, including
    // its buttons and tabs.
    if (const QWidget* directories = Named("PanelDirectories");
        directories && directories->isAncestorOf(focus))
        return qobject_cast<const QLineEdit*>(focus) ? kfDirectorySearchEdit : kfDirectoryList;
    return kfOther;
}

bool TWindowKeyboard::ActionEnabled(const char* name) const {
    const QAction* action = FWindow.Actions().Action(name);
    return action && action->isEnabled();
}

// Returns false when the action is unknown or disabled, which callers use to try something else.
// True means only that it was triggered, not that its work succeeded.
bool TWindowKeyboard::ExecuteAction(const char* name) {
    QAction* action = FWindow.Actions().Action(name);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

bool TWindowKeyboard::ActionChecked(const char* name) const {
    const QAction* action = FWindow.Actions().Action(name);
    return action && action->isChecked();
}

void TWindowKeyboard::SetActionChecked(const char* name, bool value) {
    if (QAction* action = FWindow.Actions().Action(name)) action->setChecked(value);
}

// Shows the list's panel if needed and gives the list the keyboard. A disabled panel is never
// shown, and a part that cannot be found makes the call do nothing.
void TWindowKeyboard::FocusList(TKeyList list) {
    if (list == klDirectorySearch) {
        // The Directories panel shown when the role gives it, and the active tab's first search field.
        QWidget* panel = Named("PanelDirectories");
        // isHidden is true only when the panel itself was hidden, not when a parent of it is out
        // of sight.
        if (panel && panel->isEnabled() && panel->isHidden()) panel->show();
        TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
        if (QLineEdit* edit = frame ? FirstSearchEdit(*frame) : nullptr)
            edit->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    struct TListPart {
        TKeyList List;
        const char* Panel;
        const char* View;
    };
    static constexpr TListPart kLists[] = {
        {klCallProgress, "HoldQueueListPanel", "CallProgressListView"},
        {klCurrentCalls, nullptr, "CurrentCallList"},
        {klQueuedCalls, nullptr, "CallList"},
        {klQueues, "QueueListPanel", "QueuesListBox"},
        {klSpeedDials, "SpeedDialPanel", "SpeedDialListView"},
        {klCallHistory, "CallHistoryPanel", "CallHistoryList"},
    };
    for (const TListPart& part : kLists) {
        if (part.List != list) continue;
        QWidget* panel = part.Panel ? Named(part.Panel) : nullptr;
        if (panel && !panel->isEnabled()) return;
        if (panel && !panel->isVisible()) panel->show();
        auto* view = qobject_cast<QAbstractItemView*>(Named(part.View));
        if (!view) return;
        // If the list has rows but no current one, the first is chosen so that the next key has a
        // row to act on. An existing choice is kept, and the queues list is left without this
        // step.
        if (list != klQueues && view->model() && view->model()->rowCount() > 0 &&
            !view->currentIndex().isValid())
            view->setCurrentIndex(view->model()->index(0, 0));
        view->setFocus(Qt::ShortcutFocusReason);
        FWindow.CallPanels().SetupToolButtonState();
        return;
    }
}

bool TWindowKeyboard::FocusInside(TKeyPanel panel) const {
    // Indexed directly by TKeyPanel, so the order here must follow the enum's values.
    static constexpr const char* kPanels[] = {"HoldQueueListPanel", "PanelDirectories", "CallHistoryPanel"};
    const QWidget* widget = Named(kPanels[panel]);
    const QWidget* focus = FocusWidget();
    if (!focus) return false;
    // The cross-tab window's list is the directory's while it shows: its keys act on its contact.
    if (panel == kpActiveDirectory)
        if (const TCrossTabSearchForm* crossTab = FWindow.DirectoryArea().MadeCrossTabForm();
            crossTab && crossTab->isVisible() && crossTab->isAncestorOf(focus))
            return true;
    return widget && widget->isAncestorOf(focus);
}

bool TWindowKeyboard::CanViewContacts() const {
    return G_LocalEnvironment && G_LocalEnvironment->CanViewContacts();
}

// While the preferences are not loaded this and the two preference questions below answer false,
// so key handling works without them.
bool TWindowKeyboard::OneKeyPersonalCallPark() const {
    return G_DBUserPreferences && G_DBUserPreferences->GetOneKeyPersonalCallPark();
}

bool TWindowKeyboard::ToggleCallFilter() const {
    return G_DBUserPreferences && G_DBUserPreferences->GetToggleCallFilter();
}

bool TWindowKeyboard::BlindXFerOnDragDrop() const {
    return G_DBUserPreferences && G_DBUserPreferences->PerformBlindXFerOnDragDrop;
}

bool TWindowKeyboard::PerformingBlindXFer() const {
    return G_PerformingBlindXFer;
}

// Stricter than ConsoleActive: a floating dock of the console does not count.
bool TWindowKeyboard::MainWindowActive() const {
    return QApplication::activeWindow() == &FWindow;
}

bool TWindowKeyboard::CurrentCallHasLinkedCall() const {
    const TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension && extension->CurrentCall && extension->CurrentCall->LinkedCall();
}

bool TWindowKeyboard::SpeedDialPanelEnabled() const {
    const QWidget* panel = Named("SpeedDialPanel");
    return panel && panel->isEnabled();
}

// The contact and display arguments are ignored, because the refresh works out the button states
// from the window itself.
void TWindowKeyboard::SetupToolButtonState(TCustomContactRepository*, TPhoneDisplayObject*) {
    FWindow.CallPanels().SetupToolButtonState();
}

void TWindowKeyboard::SetQueueCallMenuStatus() {
    FWindow.CallPanels().SetupToolButtonState();
}

bool TWindowKeyboard::DialBoxEmpty() const {
    return GP_Service<ICallStatusWindow>().DialingBoxText().isEmpty();
}

void TWindowKeyboard::ClearDialBox() {
    FWindow.ClearDialingBox();
}

void TWindowKeyboard::ShowDialBoxCaption(const QString& caption) {
    GP_Service<ICallStatusWindow>().SetDialingBoxText(caption);
}

// Acts on Space, which clears the box and ends a dialled call, and on Backspace. Other keys return
// without refreshing the buttons, as nothing has changed.
void TWindowKeyboard::DialingBoxCharKey(uint16_t key, TCustomContactRepository*, TPhoneDisplayObject*) {
    GP_CatchLogContinue("KP_ProcessDialingBoxCharKey", [&] {
        if (GP_TraceLineWanted())
            GP_WriteTraceLog(QStringLiteral("\"KP_ProcessDialingBoxCharKey\",\"Key:%1\"").arg(GetKey(key)));
        auto* box = qobject_cast<QLineEdit*>(Named("InternalDialingBox"));
        if (!box) return;
        if (key == VK_SPACE) {
            box->clear();
            if (G_AppTimer) G_AppTimer->SetDialTimerState(false);
            // The operator's call to the extension last dialled ends too: the call its lamp shows.
            if (!G_DialledBLFDeviceDDID.isEmpty()) {
                IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
                const auto* device = dynamic_cast<const TCustomBLFDevice*>(
                    devices ? devices->FindByDDID(G_DialledBLFDeviceDDID) : nullptr);
                // Passes -1 as the call when the dialled device is not in the list or is not a
                // TCustomBLFDevice.
                KP_ClearDialledDeviceCall(device ? device->GetCurrentCallID() : -1);
            }
        } else if (key == VK_BACK) {
            // With a selection, the edit starts at the selection and covers its length: "34"
            // selected in "12345" gives caret 2 and length 2. Without one, the length is 0 and the
            // caret is the cursor position.
            int32_t caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
            const int32_t length = box->hasSelectedText() ? int32_t(box->selectedText().size()) : 0;
            box->setText(GP_DialBoxBackspace(box->text(), caret, length, box->hasFocus()));
            // setText moves the cursor to the end, so the caret has to be set after it.
            box->setCursorPosition(caret);
        } else {
            return;
        }
        FWindow.CallPanels().SetupToolButtonState();
    });
}

// Moves from a search field into the directory list. The focus changes before the row is worked
// out, so a negative row returns false with the list focused and its current row unchanged.
bool TWindowKeyboard::SearchArrow(uint16_t key) {
    auto* edit = FocusWidget();
    QWidget* directories = Named("PanelDirectories");
    auto* view = directories ? directories->findChild<QAbstractItemView*>() : nullptr;
    if (!edit || !view || !view->model()) return false;
    view->setFocus(Qt::OtherFocusReason);
    const int32_t row = GP_SearchArrowRow(key, view->currentIndex().row(), view->model()->rowCount());
    if (row < 0) return false;
    view->setCurrentIndex(view->model()->index(row, 0));
    FWindow.CallPanels().SetupToolButtonState();
    return true;
}

bool TWindowKeyboard::ActiveDirectoryIsMain() const {
    const TDirectoryFrame* active = FWindow.DirectoryArea().ActiveFrame();
    // The test for null keeps two missing frames from counting as the main directory being active.
    return active && active == FWindow.DirectoryArea().MainFrame();
}

bool TWindowKeyboard::HasRoleFeature(const QString& feature) const {
    return G_LocalEnvironment && G_LocalEnvironment->GetRoleAvailability(feature);
}

void TWindowKeyboard::ToggleContacts() {
    // Ctrl+F3 on the full directory: the search filter switches as its tool button would.
    QAction* filter = FWindow.Actions().Action("INTToggleContactsAction");
    if (!filter || !filter->isEnabled()) return;
    filter->trigger();
}

void TWindowKeyboard::ToggleDirectoryGroups() {
    FWindow.DirectoryArea().ToggleDirectoryGroups();
}

void TWindowKeyboard::SetSpeedDialMenuStatus() {
    FWindow.SpeedDials().SetSpeedDialCallStates();
}

// The history panel owns the selection, so this and the next two methods only pass the question or
// command on. The returned bool tells whether number may be used.
bool TWindowKeyboard::HistoryEntryNumber(QString& number) const {
    return FWindow.CallHistory().SelectedNumber(number);
}

THistoryCallFacts TWindowKeyboard::HistoryCallFacts(const QString& digits) const {
    return FWindow.CallHistory().CallFacts(digits);
}

void TWindowKeyboard::RunHistoryCommand(THistoryCommand command) {
    FWindow.CallHistory().RunCommand(command);
}
