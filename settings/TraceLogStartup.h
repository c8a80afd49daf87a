#pragma once
// Creating, starting and stopping the console's one trace log from the two settings objects. Main
// thread only; none of them throws.

#include <QString>

// Creates the trace log from the settings once: the switches from the current-user settings, the folder,
// limits and control file from the all-users settings. Does nothing while a log exists.
void GP_InitialiseTraceLog();
// Starts the trace log unless the settings mode forbids logging, it is open already, logging is off and
// force is false, or a log exists (a start that failed twice stays until GP_StopTraceLog). A control
// file held by another console is retried once as "ALT.log".
void GP_StartTraceLog(bool force);
// Stops the trace log with the shut-down line and frees it.
void GP_StopTraceLog();
// Where the running trace log writes, as the program prints it when it ends: the log file and the control
// file, one line each; a line saying that it was not started when no log is open.
QString GP_TraceLogFilesReport();
// A line found before the trace log exists (the settings are read before it starts): written by the next
// start of the log, after its opening lines.
void GP_HoldTraceLine(const QString& line);
