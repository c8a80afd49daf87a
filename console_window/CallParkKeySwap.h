#pragma once
// The call-control tool bar's one park button: it parks either to the operator's park devices
// (CallControlParkAction) or to the operator's personal park (PersonalCallParkAction). The preference
// "one key personal call park" chooses which; holding Ctrl offers the other kind while it is held.

class QToolBar;
class TConsoleActionRegistry;

// What decides the swap, read by the caller.
struct TCallParkKeyFacts {
    bool ViewParkDevices = false;       // the active layout shows the park devices
    bool PersonalParkAvailable = false; // personal call park is available to the operator
    bool HasCurrentCalls = false;       // the current call list holds a call
};

// Gives the tool bar's park button (and its with-notes partner, where the bar has one) the personal park
// when personalFirst and personal park is available, and the ordinary park otherwise. The personal park
// replaces the ordinary one only while that is enabled (or when forced); the ordinary one comes back only
// while a call is current (or when forced). Returns true when the bar's park button changed.
bool GP_SwapCallParkKey(QToolBar& toolBar, TConsoleActionRegistry& actions, const TCallParkKeyFacts& facts,
                        bool personalFirst, bool force);

class TConsoleWindow;
// The window's swap: the facts from the session, the tool bar's drawing paused around it, and the tool
// buttons' states refreshed after it.
void GP_SetupCallParkType(TConsoleWindow& window, bool personalFirst, bool force);
