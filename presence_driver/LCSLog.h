#pragma once
// The library's one log writer: every line goes to the procedure the console registered, on the calling
// thread, and nowhere else. Also the texts of a caught exception for the lines that report it.

#include "presence_driver/VenlowDef.h"

#include <QString>

namespace venlow {

void SetLogFunction(LCSLogProc proc) noexcept;
// True while a procedure is registered.
bool LogEnabled() noexcept;
// Hands the line to the registered procedure; nothing when none is, and whatever the procedure throws
// stays here.
void Log(const QString& line) noexcept;
// Builds the line only while a procedure is registered; a failure to build it is dropped too. For catch
// blocks, which must not throw again.
template <class Build> void LogWith(Build&& build) noexcept {
    if (!LogEnabled()) return;
    try {
        Log(build());
    } catch (...) {
    }
}

// Inside a catch block: the message and the class name of the exception being handled.
QString CurrentExceptionMessage() noexcept;
QString CurrentExceptionClassName() noexcept;

// Inside a catch block: logs "Exception","<unit>","<operation>","<message>", followed by
// ", DebugCode: <code>" when a code is given.
void LogCaughtException(const char* unit, const char* operation) noexcept;
void LogCaughtException(const char* unit, const char* operation, int debugCode) noexcept;

} // namespace venlow
