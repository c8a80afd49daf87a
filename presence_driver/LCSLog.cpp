/*
 * Passes finished log lines to one registered procedure and turns the exception being handled into
 * text for them. The procedure pointer is the only shared state. The functions are noexcept and
 * keep their own failures inside, so they can be called from catch blocks.
 */
#include "presence_driver/LCSLog.h"

#include "core/ExceptionHandling.h"
#include "presence_driver/ClientAPI.h"

#include <atomic>
#include <exception>
#include <new>

namespace venlow {

namespace {

// Atomic, so that the procedure can be set on one thread while others log without a lock.
std::atomic<LCSLogProc> GLogProc{nullptr};

} // namespace

void SetLogFunction(LCSLogProc proc) noexcept {
    GLogProc.store(proc);
}

bool LogEnabled() noexcept {
    return GLogProc.load() != nullptr;
}

void Log(const QString& line) noexcept {
    // Read once, so that the test and the call use the same pointer even when SetLogFunction
    // changes it in between.
    const LCSLogProc proc = GLogProc.load();
    if (proc == nullptr) return;
    try {
        // The text belongs to the line, so the procedure may use the pointer only during the call.
        proc(reinterpret_cast<const char16_t*>(line.utf16()));
    } catch (...) {
        // The console's procedure failing must not fail the export that logged.
    }
}

QString CurrentExceptionMessage() noexcept {
    try {
        return CaughtExceptionMessage(QStringLiteral("Unknown exception"));
    } catch (...) {
        return {};
    }
}

QString CurrentExceptionClassName() noexcept {
    // A bare throw with no exception in flight would end the program, so this check must stay
    // ahead of it.
    if (!std::current_exception()) return {};
    try {
        try {
            // Rethrows the current exception to sort it by type. Handlers are tried from top to
            // bottom, so the specific classes must stay above Exception.
            throw;
        } catch (const EClientError&) {
            return QStringLiteral("EClientError");
        } catch (const EVariantError&) {
            return QStringLiteral("EVariantError");
        } catch (const ENilReference&) {
            return QStringLiteral("ENilReference");
        } catch (const Exception&) {
            return QStringLiteral("Exception");
        } catch (const std::bad_alloc&) {
            return QStringLiteral("EOutOfMemory");
        } catch (...) {
            return QStringLiteral("Exception");
        }
    } catch (...) {
        return {};
    }
}

void LogCaughtException(const char* unit, const char* operation) noexcept {
    LogWith([unit, operation] {
        return "\"Exception\",\"" + QLatin1String(unit) + "\",\"" + QLatin1String(operation) + "\",\"" +
               CurrentExceptionMessage() + "\"";
    });
}

void LogCaughtException(const char* unit, const char* operation, int debugCode) noexcept {
    LogWith([unit, operation, debugCode] {
        return "\"Exception\",\"" + QLatin1String(unit) + "\",\"" + QLatin1String(operation) + "\",\"" +
               CurrentExceptionMessage() + "\", DebugCode: " + QString::number(debugCode);
    });
}

} // namespace venlow
