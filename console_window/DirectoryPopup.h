#pragma once
// The pop-up menu of the directory lists: its contact actions gathered in the "Contact" sub-menu, whose
// caption names the selected contact, and, each time it pops up, the action states worked out for the
// selected contact and its preferred number (the tool buttons' states first, then the directory menu's).
//
// Main thread.

#include "call_handling/ActionStates.h"

class QMenu;
class TConsoleWindow;
class TCustomContactRepository;
class TPhoneDisplayObject;

// The sub-menu's caption for the contact ("Contact (Full Name)", or "Contact" without a name or contact).
QString GP_ContactSubMenuCaption(const TCustomContactRepository* contact);

// What the directory menu's rules read of the contact, its number row and the operator's calls; the
// window's part (visible actions, log-in, calls) is filled by the caller.
void GP_FillDirectoryMenuContact(const TCustomContactRepository* contact, const TPhoneDisplayObject* number,
                                 TDirectoryMenuFacts& facts);

// The active directory tab's selected contact and its number row (a contact row gives its preferred
// number); both nullptr without a selection.
void GP_DirectorySelection(TConsoleWindow& window, TCustomContactRepository*& contact,
                           TPhoneDisplayObject*& number);
// The directory menu's states worked out for the contact and number row (either nullptr) and applied over
// the window's actions.
void GP_SetDirectoryMenuStatus(TConsoleWindow& window, TCustomContactRepository* contact,
                               TPhoneDisplayObject* number);

// Gathers the contact actions of the window's directory pop-up into its sub-menu and makes the pop-up
// work its states out when shown. The sub-menu; nullptr when the window has no directory pop-up.
QMenu* GP_SetupDirectoryPopup(TConsoleWindow& window);
