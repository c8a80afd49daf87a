#pragma once
// How the trace log names an exception, and the one "catch, log, continue" step of the boundaries that no
// exception may cross (event handlers, thread bodies, library exports, timers).

#include "core/LoggingFrontEnd.h"

#include <QString>

#include <exception>
#include <typeinfo>

// A class's name as the trace log shows it, demangled: "TKeldryPresenceStatus", "std::runtime_error".
QString GP_ClassNameOf(const std::type_info& type);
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
// when logging is on ("unknown exception" for a thrown object that is not a std::exception), and lets
// the caller go on. Never throws.
inline void GP_LogCaughtException(const QString& routine) noexcept {
    try {
        GP_LogException("\"" + routine + "\",\"" +
                        CaughtExceptionMessage(QStringLiteral("unknown exception")) + "\"");
    } catch (...) {
    }
}
inline void GP_LogCaughtException(const char* routine) noexcept {
    try {
        GP_LogCaughtException(QString::fromLatin1(routine));
    } catch (...) {
    }
}

// The same around a body: runs fn; an exception it throws is logged under routine and goes no further.
// True when fn returned normally.
template <class F> bool GP_CatchLogContinue(const char* routine, F&& fn) noexcept {
    try {
        fn();
        return true;
    } catch (...) {
        GP_LogCaughtException(routine);
    }
    return false;
}
