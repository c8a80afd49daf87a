#pragma once
// Where the alternate picker searches in the window: the active directory tab's index, search thread,
// sort and search columns and list columns, with the operator's search preferences.
//
// Main thread.

#include "console_window/AlternatePickerForm.h"

#include <functional>

class TConsoleActionRegistry;
class TDirectoryArea;

TAlternatePickerSource GP_AlternatePickerSourceOf(TDirectoryArea& area, TConsoleActionRegistry& actions);

// Runs the picker modally for a call forward destination (the caption after "Select "): the chosen
// contact, nullptr when cancelled.
TCustomContactRepository* GP_PickForwardDestination(TDirectoryArea& area, TConsoleActionRegistry& actions,
                                                    const QString& caption,
                                                    TCustomContactRepository* contact);
// Runs the picker once it is filled, before it is shown modally (tests drive it); unassigned: nothing.
extern std::function<void(TAlternatePickerForm& picker)> G_OnAlternatePickerShown;
