#pragma once
// Trace lines of the session subsystem.

#include <QString>

#include <cstdint>
#include <initializer_list>

// Writes "\"field1\",\"field2\",..." when trace logging is on, each field as GP_TraceField quotes it, so a
// text from a peer in a field stays one field.
void GP_SessionTrace(std::initializer_list<QString> fields);
// Writes "\"routine\",\"text\"" when trace logging is on.
void GP_SessionTrace(const QString& routine, const QString& text);

// "Yes" or "No": a flag as trace lines show it.
QString GP_YesNoText(bool value);

// Writes the exception line "\"routine\",\"message\"" (only while trace logging is on). Exceptions
// themselves are logged by GP_CatchLogContinue and GP_LogCaughtException (core/ExceptionHandling.h).
void GP_SessionLogException(const char* routine, const QString& message);

// "dd/mm/yy hh:nn:ss.zzz" of a local wall-clock time given in ms (see LocalWallMs).
QString GP_FormatLocalWallMs(int64_t localMs);
