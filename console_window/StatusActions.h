#pragma once
// The Status actions of the main window (calls, messages, presence, device features, calendar): each
// opens the status window on its page for the selected contact and number, or for the party of the
// selected current call, and frees it when it closes.
//
// Main thread.

#include <cstdint>
#include <functional>
#include <initializer_list>

class TConsoleCore;
class TConsoleCTILink;
class TCTIServer;
class TConsoleWindow;
class TCustomContactRepository;
class TPhoneDisplayObject;
class TStatusForm;
struct TDirectoryMenuFacts;

// Connects the five actions; core gives the running session's core and cti its CTI link holder (nullptr
// while none).
void GP_BindStatusActions(TConsoleWindow& window, std::function<TConsoleCore*()> core,
                          std::function<TConsoleCTILink*()> cti = {});

// Opens the status window of that kind (0 calls, 1 messages, 2 presence, 3 device features, 4 calendar);
// cti gives the CTI server link through which the number's device is watched on demand (none: not).
void GP_StatusActionExecute(TConsoleWindow& window, TConsoleCore* core, int32_t kind,
                            const std::function<TCTIServer*()>& cti = {});

// What the directory menu's Status actions depend on: the device-feature right, on-demand lamps, the
// number's and the contact's extension's lamps and device checks, and an active presence driver of the
// contact's resource group.
void GP_FillStatusMenuFacts(const TCustomContactRepository* contact, const TPhoneDisplayObject* number,
                            TDirectoryMenuFacts& facts);

// Whether the contact has a status from one of the presence sources (driver types) that the console may
// subscribe to again (a status refreshed from its source); false without a contact.
bool GP_HasPresenceSourceStatus(const TCustomContactRepository* contact,
                                std::initializer_list<int32_t> types);

// Runs the window once it is filled, before it is shown modally (tests read it); unassigned: nothing.
extern std::function<void(TStatusForm& form)> G_OnStatusFormFilled;
