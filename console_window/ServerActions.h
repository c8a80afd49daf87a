#pragma once
// The two server actions of the Connections menu: the one of the server the console last connected to is
// checked, and whether a server answers is asked with a test connection before the console switches.
// Main thread.

class QString;
class TConsoleActionRegistry;

// The publisher action is checked when the all-users server name is exactly the server last connected to;
// the subscriber action otherwise.
void GP_SetupCorrectServerActions(TConsoleActionRegistry& actions);
// Whether the server of the action (by name: the publisher or the subscriber action) takes a test
// connection; false without a server name, for any other action and after a failure. Waits, processing
// events, for the answer.
bool GP_IsServerAvailable(const QString& serverAction);
