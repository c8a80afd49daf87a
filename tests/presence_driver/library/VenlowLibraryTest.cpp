// The built libVenlow.so at its boundary, loaded and bound as the console does, with no instant-messaging
// client on the machine (the library's own default): its export table, defaults, version, connection
// state across reloads and the log procedure.

#include "VenlowLibrary.h"
#include "BuildFolders.h"

#include "core/CommonGenproc.h"

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// LogLines() does no locking of its own, so every access to the list has to hold this mutex, as
// the three helpers below do.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

QStringList& LogLines() {
    static QStringList lines;
    return lines;
}

// The text is copied into a QString at once, so the captured lines do not depend on how long the
// library keeps its buffer.
void CaptureLog(const char16_t* line) {
    std::lock_guard<std::mutex> guard(LogLock());
    LogLines().append(QString::fromUtf16(line));
}

// Returns a copy made under the lock, so a test can examine it while further lines arrive.
QStringList Logged() {
    std::lock_guard<std::mutex> guard(LogLock());
    return LogLines();
}

void ClearLog() {
    std::lock_guard<std::mutex> guard(LogLock());
    LogLines().clear();
}

// Keeps a null result apart from an empty one: nullptr becomes "<nil>" while u"" stays "", so a
// comparison with "" fails on null.
QString Text(const char16_t* result) {
    return result == nullptr ? QStringLiteral("<nil>") : QString::fromUtf16(result);
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started. The failure is
    // recorded without ending the test, and the caller goes on with an empty string.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

class VenlowLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(V.Load()) << V.Error().toStdString();
        V.RegisterLCSLogFunction(&CaptureLog);
        // Cleared after the registration, so that lines written up to this point cannot upset a
        // test that expects an empty log.
        ClearLog();
    }
    void TearDown() override {
        EXPECT_TRUE(V.Unload());
        ClearLog();
    }

    // The log procedure has to be registered again because the newly loaded library knows nothing
    // of the old one. Captured lines stay, so a test that counts lines after a reload calls
    // ClearLog() itself.
    void Reload() {
        ASSERT_TRUE(V.Unload());
        ASSERT_TRUE(V.Load()) << V.Error().toStdString();
        V.RegisterLCSLogFunction(&CaptureLog);
    }

    // Registry keys as the library finds them from the profile folders.
    void WriteMachineKeys(const QByteArray& text) {
        testsupport::WriteFile(FProfile.AllUsers() + "/Tesmara/Registry/LocalMachine.ini", text);
    }

    // Declared before the library so that it is built first and destroyed last, keeping the
    // sandboxed folders in place for as long as V exists.
    testsupport::SandboxedProfile FProfile;
    VenlowLibrary V;
};

} // namespace

TEST(VenlowExportTable, HoldsExactlyTheNineteenExports) {
    QSet<QString> defined;
    // The -D option reads the dynamic symbol table, which is what a program can bind to, and
    // --defined-only leaves out the symbols that the library imports.
    for (const QString& line :
         RunTool("nm", {"-D", "--defined-only", testsupport::BuildPath(VENLOW_LIBRARY_PATH)}).split('\n')) {
        // A line such as "0000000000001a20 T GetNotes" gives address, kind and name. Shorter
        // lines, like the empty one after the last newline, are skipped.
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() < 3) continue;
        // T marks a global symbol in the code section, so exported data or a weak symbol fails
        // here.
        EXPECT_EQ(parts[1], "T") << line.toStdString();
        defined.insert(parts[2]);
    }
    QSet<QString> expected;
#define VENLOW_NAME(name) expected.insert(QStringLiteral(#name));
    VENLOW_EXPORT_LIST(VENLOW_NAME)
#undef VENLOW_NAME
    EXPECT_EQ(expected.size(), 19);
    // Comparing whole sets catches a missing export as well as an extra one.
    EXPECT_EQ(defined, expected);
}

TEST(VenlowExportTable, NeedsNoWindowingLibraries) {
    const QString dynamic = RunTool("readelf", {"-d", testsupport::BuildPath(VENLOW_LIBRARY_PATH)});
    // This also shows that readelf gave real output; on empty text the checks for absent names
    // would pass by themselves.
    EXPECT_TRUE(dynamic.contains("libQt6Core.so")) << dynamic.toStdString();
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libGL"})
        EXPECT_FALSE(dynamic.contains(library)) << library;
    // Nothing keeps it loaded after the last unload.
    EXPECT_FALSE(dynamic.contains("NODELETE"));
}

// A program keeps the library for its whole life and ends without unloading it: the process still ends
// cleanly, whatever the library built up (contacts, texts, the selected API, the log procedure). Both as
// this build made them and, in a sanitizer build, built once more as the release build does (optimised,
// without the sanitizers, whose runtime changes what runs at exit): a fault there showed only so.
TEST(VenlowProcessExit, AHostThatNeverUnloadsEndsCleanly) {
    const struct {
        const char* build;
        QString host, library;
    } builds[] = {
        {"as built", QStringLiteral(VENLOW_EXIT_HOST), QStringLiteral(VENLOW_LIBRARY_PATH)},
        {"as the release build", QStringLiteral(VENLOW_UNSANITIZED_EXIT_HOST),
         QStringLiteral(VENLOW_UNSANITIZED_LIBRARY)},
    };
    testsupport::SandboxedProfile profile;
    for (const auto& build : builds) {
        // The address comparison lets the first entry always run. The second is skipped when both
        // paths are equal, which leaves three runs instead of six.
        if (&build != builds && build.library == builds[0].library) continue; // the build is one
        // No keys, Communicator keys and Lync keys lead the host to different API selections, and
        // so to different state at exit.
        for (const QByteArray& keys : {QByteArray(), QByteArray("[Software\\IM Providers\\Communicator]\n"),
                                       QByteArray("[Software\\IM Providers\\Lync]\n")}) {
            SCOPED_TRACE(std::string(build.build) + " " + keys.toStdString());
            testsupport::WriteFile(profile.AllUsers() + "/Tesmara/Registry/LocalMachine.ini", keys);
            QProcess host;
            host.start(testsupport::BuildPath(build.host), {testsupport::BuildPath(build.library)});
            ASSERT_TRUE(host.waitForStarted());
            // Only a hang at exit takes this long.
            const bool ended = host.waitForFinished(120000);
            if (!ended) {
                // The host is ended and reaped before the assertion below, which returns from the
                // test at once and would destroy the QProcess while its program still runs.
                host.kill();
                host.waitForFinished();
            }
            ASSERT_TRUE(ended) << "the host hung at exit";
            // Checked apart from the exit code, since a process ended by a signal is reported
            // through the status.
            EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
            // The host returns 0 only if the library loaded, the exports it uses were found and at
            // least one log line arrived; without a line it returns 5.
            EXPECT_EQ(host.exitCode(), 0);
            EXPECT_EQ(host.readAllStandardOutput(), "done\n");
            EXPECT_EQ(host.readAllStandardError(), "");
        }
    }
}

TEST_F(VenlowLibraryTest, NoAddressGivesEachExportsDefaultSilently) {
    for (const char16_t* address : {static_cast<const char16_t*>(nullptr), u""}) {
        SCOPED_TRACE(address == nullptr ? "nil" : "empty");
        // The separator stays even with nothing on either side of it: empty status, semicolon,
        // empty note.
        EXPECT_EQ(Text(V.GetStatusAndNotes(address)), ";");
        EXPECT_EQ(Text(V.GetNotes(address)), "");
        EXPECT_EQ(Text(V.GetTooltips(address)), "");
        EXPECT_EQ(Text(V.GetCustomString(address)), "");
        EXPECT_EQ(Text(V.GetStatusText(address)), "");
        EXPECT_EQ(Text(V.GetFriendlyName(address)), "");
        EXPECT_EQ(V.GetStatus(address), 0);
        EXPECT_EQ(V.GetStatusDirect(address), 0);
        EXPECT_EQ(V.GetUserStatus(address), 0);
        EXPECT_EQ(V.GetCurrentCalendarState(address), 0);
        EXPECT_EQ(V.GetNextCalendarState(address), 0);
        EXPECT_EQ(V.GetNextCalendarStateTime(address), -1.0);
        // These three answer -1 when there is no address. With an address but no client,
        // StartInstantMessage() gives -3 instead, so callers can tell the cases apart.
        EXPECT_EQ(V.StartInstantMessage(address), -1);
        EXPECT_EQ(V.AddToContactList(address), -1);
        EXPECT_EQ(V.RemoveFromContactList(address), -1);
    }
    EXPECT_EQ(Logged(), QStringList());
    // Thirty calls without an address must not leave an entry in the contact cache.
    EXPECT_EQ(V.CachedContactCount(), 0);
}

TEST_F(VenlowLibraryTest, ReportsItsOwnVersionNotTheProgramsOne) {
    const QString version = QStringLiteral(VENLOW_FILE_VERSION);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(Text(V.GetLCSDllVersion(1)), "Keldry Presence LCS Driver, Version " + version);
    EXPECT_EQ(Text(V.GetLCSDllVersion(0)), version);
    // Only the low byte carries the flag.
    EXPECT_EQ(Text(V.GetLCSDllVersion(0x100)), version);
    // The low byte of 0x7F01 is 0x01, which asks for the long text; that of 0x100 is 0x00, which
    // gives the bare version.
    EXPECT_EQ(Text(V.GetLCSDllVersion(0x7F01)), "Keldry Presence LCS Driver, Version " + version);
    // The same general procedure answers for this program here.
    EXPECT_NE(GP_GetModuleVersionValue("FileDescription"), "Keldry Presence LCS Driver");
    EXPECT_EQ(GP_GetModuleVersionValue("FileDescription"),
              QString::fromUtf8(GP_ModuleVersionValues().FileDescription));
}

TEST_F(VenlowLibraryTest, WithoutAnyClientAPIGetWindHandleLeavesTheValuesAlone) {
    int32_t values[4] = {0, 0, -1, -1};
    EXPECT_EQ(V.GetWindHandle(&values[0], &values[1], &values[2], &values[3]), -1);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], -1);
    const QStringList lines = Logged();
    // Nothing follows the equals sign, which shows that no API was chosen.
    EXPECT_TRUE(lines.contains("GetAPIFromVersion result = "));
    EXPECT_TRUE(lines.contains("Selected API for Lync/Skype: "));
}

TEST_F(VenlowLibraryTest, TheCallersValuesCarryTheStartAttemptAcrossAReload) {
    // Written after SetUp() has loaded the library and with no reload, so the test relies on the
    // keys being read no earlier than the call below.
    WriteMachineKeys("[Software\\IM Providers\\Communicator]\n");
    int32_t values[4] = {0, 0, -1, -1};
    // No client on this machine: the one start attempt fails.
    EXPECT_EQ(V.GetWindHandle(&values[0], &values[1], &values[2], &values[3]), -1);
    // The array goes from {0, 0, -1, -1} to {1, 0, 0, 0}. The 1 records that the start attempt has
    // been used up.
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(Logged().filter("Communicator could not be initialized").size(), 1);

    // Reloading drops the library's own state, so only the caller's array can still tell it about
    // the attempt. The second call then logs that the client is not running rather than trying
    // again.
    Reload();
    ClearLog();
    EXPECT_EQ(V.GetWindHandle(&values[0], &values[1], &values[2], &values[3]), -1);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(Logged().filter("Cannot initialise, Comunicator not running at the moment").size(), 1);
    EXPECT_EQ(Logged().filter("Communicator could not be initialized").size(), 0);
}

TEST_F(VenlowLibraryTest, WithoutAClientEveryContactCarriesTheSingleContactMarker) {
    for (const QByteArray& keys : {QByteArray(), QByteArray("[Software\\IM Providers\\Communicator]\n"),
                                   QByteArray("[Software\\IM Providers\\Lync]\n")}) {
        SCOPED_TRACE(keys.toStdString());
        WriteMachineKeys(keys);
        // A fresh load keeps the API selection and the cached contact of the previous pass from
        // deciding this one.
        Reload();
        // The status in decimal comes first, then the semicolon and an empty note.
        EXPECT_EQ(Text(V.GetStatusAndNotes(u"ann@example.com")), "268435453;");
        EXPECT_EQ(V.GetStatus(u"ann@example.com"), LCS_SINGLE_CONTACT_ERROR);
        EXPECT_EQ(Text(V.GetNotes(u"ann@example.com")), "");
        EXPECT_EQ(V.StartInstantMessage(u"ann@example.com"), -3);
        // Four calls with the same address share one cache entry.
        EXPECT_EQ(V.CachedContactCount(), 1);
    }
}

TEST_F(VenlowLibraryTest, AReloadStartsFromAFreshState) {
    V.GetStatus(u"ann@example.com");
    V.GetStatus(u"bob@example.com");
    EXPECT_EQ(V.CachedContactCount(), 2);
    Reload();
    EXPECT_EQ(V.CachedContactCount(), 0);
}

TEST_F(VenlowLibraryTest, TheLogProcedureCannotHurtTheLibrary) {
    // A lambda without captures converts to the plain function pointer that the export takes. Its
    // exception must stay inside the library, and the calls below must return their usual results.
    V.RegisterLCSLogFunction([](const char16_t*) { throw std::runtime_error("log full"); });
    EXPECT_EQ(V.GetStatus(u"ann@example.com"), LCS_SINGLE_CONTACT_ERROR);
    EXPECT_EQ(Text(V.GetStatusAndNotes(u"ann@example.com")), "268435453;");
    int32_t values[4] = {0, 0, -1, -1};
    EXPECT_EQ(V.GetWindHandle(&values[0], &values[1], &values[2], &values[3]), -1);

    V.RegisterLCSLogFunction(&CaptureLog);
    V.GetStatus(u"bob@example.com");
    // A procedure that threw earlier must not have switched logging off for its successor.
    EXPECT_FALSE(Logged().isEmpty());
    V.RegisterLCSLogFunction(nullptr);
    ClearLog();
    // A new address, so that the call cannot simply be answered from a contact cached above and
    // stay silent for that reason.
    V.GetStatus(u"carol@example.com");
    V.GetWindHandle(&values[0], &values[1], &values[2], &values[3]);
    EXPECT_EQ(Logged(), QStringList());
}
