#pragma once
// The main window's caption: the product name, the operator's availability while logged in, and whether
// trace logging is on.

#include <QString>

struct TCaptionState {
    bool LoggedIn = false;
    bool Available = true;         // the operator
    bool QueueUnavailable = false; // the operator's queues
    bool Logging = false;
    bool FullLogging = false;
};

QString GP_ApplicationCaption(const TCaptionState& state);
// The state as the session and the logging have it now.
TCaptionState GP_CurrentCaptionState();
