/*
 * Both setters store the new text before calling OnChange, so the handler already reads it; equal
 * text reports nothing.
 */
#include "session/calls/ForwardDevice.h"

void TForwardDevice::SetDestination(const QString& text) {
    if (text == FDestination) return;
    FDestination = text;
    if (OnChange) OnChange(this);
}

void TForwardDevice::SetDestinationName(const QString& text) {
    if (text == FDestinationName) return;
    FDestinationName = text;
    if (OnChange) OnChange(this);
}
