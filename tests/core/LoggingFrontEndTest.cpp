/*
 * Checks the free logging functions that stand in front of one process-wide trace log, and a few
 * text helpers beside them. The fixture's tests share global state: the installed log,
 * G_TraceLogOpen, G_LoggingOn and the message box starter, so set-up and tear-down put these back.
 * A test opens the log with Open, writes through the GP_ functions and reads the file back through
 * Written or the capture's RawLines. The FrontEndHelpers tests need no log and run tables of input
 * and expected result.
 */
#include "core/LoggingFrontEnd.h"
#include "TestSupport.h"
#include "core/RollingLog2U.h"
#include "support/TraceLogCapture.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Installs and opens a trace log in a sandbox; leaves the front end as it found it.
class FrontEndTest : public ::testing::Test {
protected:
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FLog;

    void SetUp() override {
        // A second install is refused while a log is in place, so one left over from an earlier
        // test has to go first.
        GP_RemoveRuntimeTraceLog();
        G_LoggingOn = false;
    }
    void TearDown() override {
        FLog.Close();
        // The starter is global, and one test installs a lambda that refers to a local variable;
        // left in place it would outlive that variable.
        GP_SetMsgBoxThreadStarter(nullptr);
    }
    // Tracing stays off: the tests switch it on where it matters.
    void Open(int32_t maxLines = 10000) {
        ASSERT_NO_FATAL_FAILURE(FLog.Open(FProfile.Root(), maxLines, false));
        ASSERT_TRUE(G_TraceLogOpen);
    }
    QString Written() const { return FLog.RawLines().join('\n'); }
};

TEST_F(FrontEndTest, LinesReachTheFileOnlyWhileTheLogIsOpen) {
    GP_WriteTraceLog("\"Test\",\"no log yet\"");
    Open();
    // The refused log changes nothing: the line written next must still land in the first log's
    // file.
    EXPECT_FALSE(GP_InstallRuntimeTraceLog(std::make_shared<TRuntimeTraceLogging>(
        "Qel", "Console", FProfile.Root() + "/other", "/Quorvel/Tesmara/")));
    GP_WriteTraceLog("\"Test\",\"open\"");
    // The flag alone is enough to drop a line, although the log is still installed. It is set
    // again afterwards, since the check that removal clears it would otherwise prove nothing.
    G_TraceLogOpen = false;
    GP_WriteTraceLog("\"Test\",\"flag cleared\"");
    G_TraceLogOpen = true;
    GP_RemoveRuntimeTraceLog();
    EXPECT_FALSE(G_TraceLogOpen);
    EXPECT_FALSE(G_RuntimeTraceLog.load());
    GP_WriteTraceLog("\"Test\",\"removed\"");

    const QString text = Written();
    EXPECT_TRUE(text.contains("\"Test\",\"open\""));
    for (const char* dropped : {"no log yet", "flag cleared", "removed"})
        EXPECT_FALSE(text.contains(dropped)) << dropped;
    EXPECT_TRUE(FLog.RawLines().last().endsWith("\"Stopping the logging (application shutting down)\""));
}

TEST_F(FrontEndTest, ExceptionLinesOnlyWhileLoggingIsOn) {
    Open();
    // The trace log is open for both lines, so G_LoggingOn is what decides between them.
    GP_LogException("\"Routine\",\"while off\"");
    G_LoggingOn = true;
    GP_LogException("\"Routine\",\"while on\"");
    const QString text = Written();
    EXPECT_FALSE(text.contains("while off"));
    EXPECT_TRUE(text.contains("\",\"EXCEPTION\",\"Routine\",\"while on\""));
}

TEST_F(FrontEndTest, RemovalWhileThreadsWriteNeverFreesTheLogUnderAWriter) {
    // One file whatever the machine's speed: how many lines the writers get in before the removal is not
    // the test's to decide.
    Open(0);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&] {
            while (!stop) {
                GP_WriteTraceLog("\"Writer\",\"line\"");
                // Counted after the call has returned, so a count of 3000 means 3000 finished
                // writes; the check on the file at the end rests on that.
                ++written;
            }
        });
    while (written < 3000)
        std::this_thread::yield();
    // Expires when the last owner lets go. The capture's own reference is released before the
    // removal, or it would keep the log alive whatever the front end does.
    std::weak_ptr<TRuntimeTraceLogging> watch = FLog.Log();
    FLog.Release();
    GP_RemoveRuntimeTraceLog(false);
    const int atRemoval = written;
    while (written < atRemoval + 3000)
        std::this_thread::yield(); // writers go on after the removal
    stop = true;
    for (auto& writer : writers)
        writer.join();

    // Looked at after the join, when no writer can be inside a call any more.
    EXPECT_TRUE(watch.expired());
    const QStringList lines = FLog.RawLines();
    // Nothing follows the stop line, however the writers raced with it.
    EXPECT_TRUE(lines.last().endsWith("\"Stopping the logging (application shutting down)\""));
    // Every write that had returned before the removal began is in the file.
    EXPECT_GE(lines.filter("\"Writer\",\"line\"").size(), 3000);
    EXPECT_EQ(QDir(FProfile.Root() + "/logs").entryList({"Qel_*.log"}, QDir::Files).size(), 1);
}

TEST(FrontEndHelpers, YesNoTexts) {
    EXPECT_EQ(GP_GetStringValue(true), "Yes");
    EXPECT_EQ(GP_GetStringValue(false), "No");
    EXPECT_EQ(GP_GetStrFromBool(true), "Yes");
    EXPECT_EQ(GP_GetStrFromBool(false), "No");
    // The word must be yes and nothing more, in upper or lower case: a leading blank, a bare Y and
    // true all give false.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"yes", true},   {"Yes", true}, {"YES", true},   {"Y", false},
                 {"true", false}, {"", false},   {" yes", false}, {"No", false}};
    for (const auto& c : cases)
        EXPECT_EQ(GP_GetBoolFromStr(c.text), c.value) << c.text;
}

TEST(FrontEndHelpers, IsIPAddress) {
    // The table pins a test of shape, not of numbers: letters pass and a part may be empty, as in
    // abc.d.e.f and 1..2.3. Three dots are needed, so 1.2.3 and 1.2.3.4.5 fail, and so does a
    // first part of four characters.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"10.1.2.3", true},        {"1.2.3", false},
        {"192.168.100.200", true}, {"hosts.example.com", false},
        {"abcd.e.f.g", false},     {"abcde.f.g.h", false},
        {"abc.d.e.f", true},       {".1.2.3", true},
        {"1.2.3.4.5", false},      {"", false},
        {"1..2.3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_IsIPAddress(c.text), c.value) << c.text;
}

TEST(FrontEndHelpers, ReturnNumericOnlyString) {
    // Digits, blanks and the signs + ( ) * # stay; letters, dots and dashes go. Trimming comes
    // last: "ext. 4711" first leaves a blank before 4711, which is then cut off.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"+44 (0)20 7946-0018", "+44 (0)20 79460018"},
        {"  0800 FLOWERS.  ", "0800"},
        {"*123#", "*123#"},
        {"ext. 4711", "4711"},
        {"a-b.c", ""},
        // Only kept characters: still trimmed of outer blanks.
        {" 123", "123"},
        {"123 ", "123"},
        {"   ", ""},
        {"12 34", "12 34"},
        {"02012345678", "02012345678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReturnNumericOnlyString(c.in), QString(c.out)) << c.in;
}

TEST_F(FrontEndTest, DisplayMsgBoxHandsTheFourValuesToTheStarter) {
    GP_DisplayMsgBox("nobody listens", 1, 2, "caption"); // unassigned: nothing happens
    struct Seen {
        QString text, caption;
        uint16_t option = 0;
        int32_t kind = 0;
        int calls = 0;
    } seen;
    GP_SetMsgBoxThreadStarter(
        [&seen](const QString& text, uint16_t option, int32_t kind, const QString& caption) {
            // The whole struct is replaced, so the call count is carried over from its old value.
            seen = {text, caption, option, kind, seen.calls + 1};
        });
    GP_DisplayMsgBox("Server lost", 0x30, 7, "");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "Server lost");
    EXPECT_EQ(seen.option, 0x30);
    EXPECT_EQ(seen.kind, 7);
    EXPECT_EQ(seen.caption, "");

    // A failing starter is logged, not thrown.
    Open();
    // An EXCEPTION line needs this switch as well as the open log.
    G_LoggingOn = true;
    GP_SetMsgBoxThreadStarter(
        [](const QString&, uint16_t, int32_t, const QString&) { throw std::runtime_error("no thread"); });
    EXPECT_NO_THROW(GP_DisplayMsgBox("x", 0, 0, ""));
    EXPECT_TRUE(Written().contains("\"EXCEPTION\",\"GP_DisplayMsgBox\",\"no thread\""));
}

} // namespace
