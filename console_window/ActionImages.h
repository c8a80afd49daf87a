#pragma once
// The pictures and hints of the window's actions. A picture is named by its identifier in the image sets
// (AppGraphics.h) and taken from the tool-bar list at the current font-size step, so a step change gives
// every action the picture of the new size.

#include <span>

class TConsoleActionRegistry;

struct TActionImage {
    int Id;           // picture identifier in the image sets
    const char* Name; // action
};

struct TActionHint {
    const char* Name;
    const char* Hint;
};

std::span<const TActionImage> GP_ActionImages();
std::span<const TActionHint> GP_ActionHints();

// Gives every action its picture from the tool-bar list as it is loaded now (none while no set is loaded)
// and its hint; an action without a hint of its own shows its caption as tool tip.
void GP_ApplyActionImagesAndHints(TConsoleActionRegistry& actions);
