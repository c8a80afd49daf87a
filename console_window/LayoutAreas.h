#pragma once
// The active layout's entries of the main window's dock panels, as the window's files read and set them.
// Main thread.

#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"

// The active layout's entry of an area; nullptr without a layout, and for the held calls (no entry).
TDBUserPreferences::TLayoutWindowProperties* GP_ActiveLayoutArea(TLayoutPanel area);
