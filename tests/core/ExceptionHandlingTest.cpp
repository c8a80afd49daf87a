/*
 * Checks how a caught exception is described and how it reaches the trace log. The first test
 * throws one exception per row and compares the class name, message and combined text, read both
 * from the exception being handled and from the object itself. The second runs bodies through
 * GP_CatchLogContinue, then reads the captured log back. The last calls the same helpers with no
 * exception being handled, where they must fall back to fixed answers.
 */
#include "core/ExceptionHandling.h"
#include "TestSupport.h"
#include "core/Exception.h"
#include "support/TraceLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// What each description gives for the thrown object, inside the catch block and (for a std::exception)
// from the object itself.
TEST(ExceptionHandling, DescribesOwnStandardAndForeignExceptions) {
    struct Case {
        const char* name;
        // Stored as a callable so that the throw happens inside the loop's try block, not while
        // the table is built.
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
            // FAIL returns from the test function, so a row that throws nothing also ends the rows
            // after it.
            FAIL() << "nothing thrown";
        } catch (...) {
            // These helpers take no exception argument, so they have to be called while the
            // handler is still active.
            EXPECT_EQ(CaughtExceptionClassName(), c.className);
            EXPECT_EQ(CaughtExceptionMessage(), c.message);
            EXPECT_EQ(CaughtExceptionText(), c.text);
            try {
                // Rethrows the same exception so it can be caught by type. The int 42 does not
                // match std::exception and ends in the empty handler, which keeps it from leaving
                // the test.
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

// A body run at a boundary: what escapes it is one exception line of the trace log, and the caller goes on.
TEST(ExceptionHandling, CatchLogContinueWritesOneExceptionLine) {
    testsupport::SandboxedProfile profile;
    GP_RemoveRuntimeTraceLog();
    testsupport::TraceLogCapture log;
    // A fatal assertion inside Open would return only from Open; the wrapper makes this test stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));

    int ran = 0;
    // The result tells the caller whether the body finished: true here, false for each of the
    // three bodies below that throw.
    EXPECT_TRUE(GP_CatchLogContinue("Quiet.Body", [&] { ++ran; }));
    EXPECT_FALSE(GP_CatchLogContinue(
        "Own.Body", [] { throw EListError(QStringLiteral("List index out of bounds (3)")); }));
    EXPECT_FALSE(
        GP_CatchLogContinue("Standard.Body", [] { throw std::runtime_error("Gerät nicht bereit"); }));
    EXPECT_FALSE(GP_CatchLogContinue("Foreign.Body", [] { throw 42; }));
    try {
        throw std::out_of_range("no such slot");
    } catch (...) {
        // Called directly from a handler, without the wrapper, this must produce the same form of
        // log line.
        GP_LogCaughtException(QStringLiteral("In.Catch"));
    }
    EXPECT_EQ(ran, 1);

    log.Close();
    const QString text = log.Text();
    EXPECT_FALSE(text.contains("Quiet.Body"));
    // A count of exactly one catches both a missing line and a double one. For the thrown int the
    // log says "unknown exception", although CaughtExceptionMessage gives an empty string for it
    // in the test above.
    for (const QString& line : {QStringLiteral("\"EXCEPTION\",\"Own.Body\",\"List index out of bounds (3)\""),
                                QStringLiteral("\"EXCEPTION\",\"Standard.Body\",\"Gerät nicht bereit\""),
                                QStringLiteral("\"EXCEPTION\",\"Foreign.Body\",\"unknown exception\""),
                                QStringLiteral("\"EXCEPTION\",\"In.Catch\",\"no such slot\"")})
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
}

TEST(ExceptionHandling, OutsideACatchBlockNothingIsKnown) {
    EXPECT_EQ(CaughtExceptionClassName(), "Unknown");
    // The argument is the fallback returned when there is no message to give.
    EXPECT_EQ(CaughtExceptionMessage(QStringLiteral("none")), "none");
    EXPECT_EQ(CaughtExceptionText(), "Unknown");
    // In C++ a bare throw with no exception being handled calls std::terminate, so a helper that
    // rethrows to learn the type must check for this case first.
    EXPECT_NO_THROW(GP_LogCaughtException(QStringLiteral("Routine")));
}

} // namespace
