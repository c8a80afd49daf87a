#pragma once
// The contact an action of the main window works on, taken from the place the operator works in: the
// presence window while it is open, else the cross-tab window while it shows, else the contact chosen in
// the active directory tab (while the Directories panel is hidden too: the menus' states take it), and
// failing these the selected current call, whose contact is looked up by the call's number.
//
// Main thread.

#include <QString>

class TConsoleWindow;
class TCustomContactRepository;
class TLocalCall;
class TPhoneDisplayObject;

struct TSelectedDisplayObject {
    TCustomContactRepository* Contact = nullptr; // nullptr when the number is nobody's
    TPhoneDisplayObject* Row = nullptr;          // the contact's phone of that number, when it has one
    QString Number;                              // the number the action is for
    TLocalCall* Call = nullptr;                  // set when taken from the selected current call
};

enum TSelectedDisplaySource {
    sdsAny,         // where the operator works
    sdsDirectory,   // as sdsAny; named by the directory's own entries
    sdsCurrentCall, // the selected current call alone
};

// Nothing while nobody is logged in.
TSelectedDisplayObject GP_SelectedDisplayObject(TConsoleWindow& window, TSelectedDisplaySource source);
