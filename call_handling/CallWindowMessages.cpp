/*
 * Claims one Qt event type for the call messages, on first use.
 */
#include "call_handling/CallWindowMessages.h"

QEvent::Type TCallWindowEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
