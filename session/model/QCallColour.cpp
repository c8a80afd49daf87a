/*
 * Keeps one atomic count of the pairs that have a first colour, moved only when a pair gains or
 * loses it.
 */
#include "session/model/QCallColour.h"

#include <atomic>

namespace {
std::atomic<int> GSetColourCount{0};
} // namespace

void TQCallColour::SetColour(int32_t value) {
    if (value == FColour) return;
    if (FColour == clNone)
        ++GSetColourCount;
    else if (value == clNone)
        --GSetColourCount;
    FColour = value;
}

int TQCallColour::SetColourCount() {
    return GSetColourCount.load();
}
