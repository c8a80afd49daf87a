#pragma once
// The log handlers the console gives to the objects that talk to the servers and to the settings, so that
// their texts reach the trace log in one format whichever front end runs: each writes through the trace
// log, and a failure inside one is written as its exception line and goes no further.

#include <QString>

// sender: the class name of the object that calls.
void GP_LogCommsError(const QString& sender, const QString& text);
void GP_LogCommsDebug(const QString& sender, const QString& text);
void GP_LogConfigDebug(const QString& text);
void GP_LogConfigError(const QString& text);
void GP_LogWindowsActivationDebug(const QString& text);
// An exception nothing else handled: logged, never shown. sender empty: no class available.
void GP_LogUnhandledException(const QString& sender, const QString& message);
// The screen-pop server's error and debug lines, while its logging (the current user's host CTI service
// logging) is on; its transport's lines go through GP_LogCommsDebug.
void GP_LogScreenPopError(const QString& text);
void GP_LogScreenPopDebug(const QString& text);
void GP_LogScreenPopCommsDebug(const QString& text);
