#pragma once
// The program entry's steps with the settings: both settings objects created, given the settings mode
// and loaded, with the trace log started to report a file that does not load.

#include <QString>
#include <QStringList>

// The console's fatal text when the all-users file does not load.
extern const QString kUnableToLoadMainConfig;
// Logged when the current-user file does not load; start-up goes on with the defaults.
extern const QString kUnableToLoadStartupConfig;

// Initialises the defaults for the console (variant 2) when nobody has yet, creates Qelcfg and then
// QelStartupCfg, gives both the settings mode from the first command-line parameter when that is an
// integer (arguments as QCoreApplication::arguments(), program first) and loads both files. Returns the
// all-users load result: 1 when it loaded. Otherwise the failure is in the trace log (started for it
// even with logging off) and the console must end. A current-user file that does not load is logged and
// its defaults stay.
int GP_LoadSettings(const QStringList& arguments);

// What the operator is told when the current-user file was there but could not be read: which file, why,
// and that it stays as it is until new settings are saved; empty when it loaded or there was none yet.
QString GP_StartupConfigProblem();
