#pragma once
// The console core run headless with the text form of the UI port: connect to the server the settings
// name, log the current-user settings' operator in, wait for the logon download, log out and end. Until
// the console window exists this is how the session is run by hand (and by the demo of scripts/run.sh).

#include <QString>

#include <cstdint>
#include <cstdio>

// Reads the password from the first line of the stream (without echo on a terminal); false when there
// is none or the line is over 1023 bytes. The password is never taken from the command line.
bool GP_ReadPassword(std::FILE* in, std::FILE* prompt, QString& password);

// The run, after the settings are loaded and the trace log started. password is wiped. Returns the
// program's exit code: 0 when logged in, downloaded and logged out; 1 when the login failed or a step
// did not finish within timeoutMs.
int GP_RunConsoleCore(QString& password, std::FILE* out, uint64_t timeoutMs);
