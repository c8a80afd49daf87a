/*
 * Turns exceptions into class names, messages or both as one text. The functions for a caught
 * exception each pass a describing function to DescribeCaught, which rethrows the current
 * exception to get it back as a typed reference.
 */
#include "core/ExceptionHandling.h"

#include "core/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

QString ExceptionClassName(const std::exception& e) {
    return GP_ClassNameOf(typeid(e));
}

QString GP_ClassNameOf(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The demangler allocates its result with malloc, so it is freed here, after the copy into
    // name; free accepts the null left by a failure.
    std::free(demangled);
    return name;
}

QString ExceptionMessage(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}

QString GetExceptionText(const std::exception& e) {
    // C++ has no access-violation exception; every exception is named with its message.
    return ExceptionClassName(e) + QStringLiteral(" - ") + ExceptionMessage(e);
}

namespace {

// Applies describe to the exception being handled when it is a std::exception; otherwise unknown.
template <typename Describe> QString DescribeCaught(Describe describe, const QString& unknown) {
    const std::exception_ptr caught = std::current_exception();
    // Outside a catch block there is no current exception, and rethrowing a null pointer is
    // undefined behaviour.
    if (!caught) return unknown;
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return unknown;
    }
}

} // namespace

QString CaughtExceptionClassName() {
    return DescribeCaught(ExceptionClassName, QStringLiteral("Unknown"));
}

QString CaughtExceptionMessage(const QString& ifUnknown) {
    return DescribeCaught(ExceptionMessage, ifUnknown);
}

QString CaughtExceptionText() {
    return DescribeCaught(GetExceptionText, QStringLiteral("Unknown"));
}
