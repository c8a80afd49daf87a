#pragma once
// The console core run headless with the text form of the UI port, as the main window runs it: connect
// to the server the settings name and start the screen-pop server, ask for the password, log the
// current-user settings' operator in, bring up the CTI server link after login, wait for the logon
// download, subscribe the operator's own phone and the downloaded hunt devices and show the own phone's
// lamp as it changes, start presence and show the directory's contacts' presence as the presence server
// reports it, log out (the presence threads and server and the CTI server link going first) and end. This
// is the console without a display (--console-core, and the demo of scripts/run.sh without one).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>

// Reads the password from the first line of the stream (without echo on a terminal); false when there
// is none or the line is over 1023 bytes. The password is never taken from the command line.
bool GP_ReadPassword(std::FILE* in, std::FILE* prompt, QString& password);

// The run, after the settings are loaded and the trace log started; the password is read from in once
// the console is up (the screen-pop server listening), and wiped after the login. Returns the program's
// exit code: 0 when logged in, downloaded and logged out; 1 when no password was given, the login failed
// or a step did not finish within timeoutMs. startedFeatures, when given, takes the names of the features the
// console's session started, in order.
int GP_RunConsoleCore(std::FILE* in, std::FILE* out, uint64_t timeoutMs,
                      QStringList* startedFeatures = nullptr);
