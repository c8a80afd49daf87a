#include "core/ExceptionHandling.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// What each description gives for the thrown object, inside the catch block and (for a std::exception)
// from the object itself.
TEST(ExceptionHandling, DescribesOwnStandardAndForeignExceptions) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString className;
        QString message;
        QString text;
    } cases[] = {
        {"own", [] { throw EListError(QStringLiteral("List index out of bounds (3)")); }, "EListError",
         "List index out of bounds (3)", "EListError - List index out of bounds (3)"},
        // Our own messages are taken as they are, not through a byte copy.
        {"own, not Latin-1", [] { throw Exception(QStringLiteral("Zähler € ✓")); }, "Exception",
         QStringLiteral("Zähler € ✓"), QStringLiteral("Exception - Zähler € ✓")},
        // Any other exception's text is UTF-8.
        {"standard", [] { throw std::runtime_error("Gerät nicht bereit"); }, "std::runtime_error",
         QStringLiteral("Gerät nicht bereit"), QStringLiteral("std::runtime_error - Gerät nicht bereit")},
        {"foreign", [] { throw 42; }, "Unknown", "", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            FAIL() << "nothing thrown";
        } catch (...) {
            EXPECT_EQ(CaughtExceptionClassName(), c.className);
            EXPECT_EQ(CaughtExceptionMessage(), c.message);
            EXPECT_EQ(CaughtExceptionText(), c.text);
            try {
                throw;
            } catch (const std::exception& e) {
                EXPECT_EQ(ExceptionClassName(e), c.className);
                EXPECT_EQ(ExceptionMessage(e), c.message);
                EXPECT_EQ(GetExceptionText(e), c.text);
            } catch (...) {
            }
        }
    }
}

TEST(ExceptionHandling, OutsideACatchBlockNothingIsKnown) {
    EXPECT_EQ(CaughtExceptionClassName(), "Unknown");
    EXPECT_EQ(CaughtExceptionMessage(QStringLiteral("none")), "none");
    EXPECT_EQ(CaughtExceptionText(), "Unknown");
    EXPECT_NO_THROW(GP_LogCaughtException(QStringLiteral("Routine")));
}

} // namespace
