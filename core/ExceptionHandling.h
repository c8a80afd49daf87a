#pragma once
// How the trace log names an exception, and the one "catch, log, continue" step of the boundaries that no
// exception may cross (event handlers, thread bodies, library exports, timers).

#include "core/LoggingFrontEnd.h"

#include <QString>

#include <exception>

// The exception's class name, demangled: "EListError", "std::runtime_error".
QString ExceptionClassName(const std::exception& e);
// Message() of the project's own exceptions, what() (UTF-8) of any other.
QString ExceptionMessage(const std::exception& e);
// "<class name> - <message>".
QString GetExceptionText(const std::exception& e);

// The same of the exception being handled; call them inside a catch block only. A thrown object that is
// not a std::exception has the class name "Unknown", the message ifUnknown and the text "Unknown".
QString CaughtExceptionClassName();
QString CaughtExceptionMessage(const QString& ifUnknown = {});
QString CaughtExceptionText();

// Catch, log, continue: inside a catch block, writes "EXCEPTION","<routine>","<message>" to the trace log
// when logging is on, and lets the caller go on. Never throws.
inline void GP_LogCaughtException(const QString& routine) noexcept {
    try {
        GP_LogException("\"" + routine + "\",\"" + CaughtExceptionMessage() + "\"");
    } catch (...) {
    }
}
