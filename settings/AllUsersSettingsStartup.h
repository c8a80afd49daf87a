#pragma once
// The program entry's first step with the settings: the all-users settings loaded as the console does.

#include <QString>
#include <QStringList>

// The console's fatal text when the all-users file does not load.
extern const QString kUnableToLoadMainConfig;

// Initialises the defaults for the console (variant 2) when nobody has yet, creates Qelcfg, sets its
// settings mode from the first command-line parameter when that is an integer (arguments as
// QCoreApplication::arguments(), program first) and loads the all-users file. Returns the load result:
// 1 when it loaded, and report then names the server (which may be empty). Otherwise the failure is
// written to the trace log and report is kUnableToLoadMainConfig; the console then ends.
int GP_LoadAllUsersSettings(const QStringList& arguments, QString& report);
