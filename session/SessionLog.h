#pragma once
// Trace lines and the catch-log-continue boundary of the session subsystem.

#include <QString>

#include <cstdint>
#include <exception>
#include <initializer_list>

// The text an exception carries: the project message, or what() of any other.
QString GP_SessionExceptionText(const std::exception& e);

// Writes "\"field1\",\"field2\",..." when trace logging is on.
void GP_SessionTrace(std::initializer_list<QString> fields);

// Writes the exception line "\"routine\",\"message\"" (only while trace logging is on).
void GP_SessionLogException(const char* routine, const std::exception& e);
void GP_SessionLogException(const char* routine, const QString& message);

// Runs fn; an exception is logged under routine and goes no further. True when fn returned normally.
template <class F> bool GP_SessionGuard(const char* routine, F&& fn) noexcept {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        GP_SessionLogException(routine, e);
    } catch (...) {
        GP_SessionLogException(routine, QStringLiteral("unknown exception"));
    }
    return false;
}

// "dd/mm/yy hh:nn:ss.zzz" of a local wall-clock time given in ms (see LocalWallMs).
QString GP_FormatLocalWallMs(int64_t localMs);
