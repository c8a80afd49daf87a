// The console's binding of the presence driver library, against stand-ins of libVenlow.so built from the
// library's own exports over a scriptable client, and libraries that lack an export.

#include "presence/VantrooLCSHook.h"
#include "BuildFolders.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The callbacks receive only the text and no context, so their lines go to static lists that
// outlast a test; SetUp empties them.
QStringList& FirstLines() {
    static QStringList lines;
    return lines;
}
QStringList& SecondLines() {
    static QStringList lines;
    return lines;
}
// fromUtf16 copies up to the terminating null, so the line does not depend on the library's buffer
// afterwards.
void FirstCallback(const char16_t* text) {
    FirstLines() << QString::fromUtf16(text);
}
void SecondCallback(const char16_t* text) {
    SecondLines() << QString::fromUtf16(text);
}

// Points into the string's own buffer, so it is valid only while that string lives unchanged. A
// temporary lasts just until the end of the call it is passed to.
const char16_t* Wide(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// The folder the build put a stand-in library into, of its own.
QString StandInFolder(const char* library) {
    return QFileInfo(testsupport::BuildPath(QString::fromUtf8(library))).absolutePath();
}

// Four values follow, separated by slashes, in the order the label names them.
const QString kStateLineStart =
    QStringLiteral("Tried To Start/Signed In/Lync Was Running/Lync Was Signed In: ");

// The binding keeps its library, folder and link values outside any object, so each test has to
// begin and end with them reset.
class VantrooLCSHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(FRegistry.isValid());
        testsupport::WriteFile(FRegistry.path() + "/LocalMachine.ini",
                               "[Software\\IM Providers\\Communicator]\n");
        FirstLines().clear();
        SecondLines().clear();
        // Unloading keeps the link values, so they need a reset of their own.
        VantrooLCSHook::ResetLinkValues();
    }
    // The binding lets go of the library first, then the test's own handle closes. The null folder
    // returns the binding to the program's folder, which the path test expects.
    void TearDown() override {
        VantrooLCSHook::UnloadDLL();
        VantrooLCSHook::SetLibraryFolder(QString());
        VantrooLCSHook::ResetLinkValues();
        if (FScripted != nullptr) dlclose(FScripted);
    }

    // The scripted library, set up with a signed-in client before the binding loads it.
    void UseScriptedLibrary() {
        // A handle of the test's own, so that the library outlives the binding's unload.
        FScripted = dlopen(QFile::encodeName(testsupport::BuildPath(SCRIPTED_VENLOW)).constData(), RTLD_NOW);
        ASSERT_NE(FScripted, nullptr) << dlerror();
        using SetUpProc = void (*)(const char16_t*);
        // Loading a file that is already loaded gives the same library, so what is set through
        // this handle is what the binding later sees.
        auto setUp = reinterpret_cast<SetUpProc>(dlsym(FScripted, "ScriptedVenlowSetUp"));
        ASSERT_NE(setUp, nullptr);
        setUp(Wide(FRegistry.path()));
        VantrooLCSHook::SetLibraryFolder(StandInFolder(SCRIPTED_VENLOW));
    }
    // Needs UseScriptedLibrary first, because the export is looked up in the handle it opens.
    void AddContact(const QString& address, int32_t status, const QString& note) {
        using AddProc = void (*)(const char16_t*, int32_t, const char16_t*);
        reinterpret_cast<AddProc>(dlsym(FScripted, "ScriptedVenlowAddContact"))(Wide(address), status,
                                                                                Wide(note));
    }
    // Asks through the test's own handle, so the count can still be read after the binding has
    // unloaded.
    int32_t InstantMessages() {
        using CountProc = int32_t (*)();
        return reinterpret_cast<CountProc>(dlsym(FScripted, "ScriptedVenlowInstantMessages"))();
    }

    QTemporaryDir FRegistry;
    // Stays null in tests that do not use the scripted library; TearDown then has nothing to
    // close.
    void* FScripted = nullptr;
};

TEST_F(VantrooLCSHookTest, TheLibraryIsLoadedOnlyByAbsolutePathFromTheProgramsFolder) {
    EXPECT_EQ(VantrooLCSHook::LibraryPath(), QCoreApplication::applicationDirPath() + "/libVenlow.so");
    // A relative folder would let the working directory choose the library.
    VantrooLCSHook::SetLibraryFolder(QStringLiteral("relative/folder"));
    // A refused folder gives an empty path, and Initialize then fails with a single error line.
    EXPECT_EQ(VantrooLCSHook::LibraryPath(), QString());
    EXPECT_FALSE(VantrooLCSHook::Initialize(&FirstCallback));
    EXPECT_FALSE(VantrooLCSHook::IsLoaded());
    ASSERT_EQ(FirstLines().size(), 1);
    EXPECT_TRUE(FirstLines()[0].startsWith("\"Error\",\"VantrooLCSHook.LoadDLL\","));
}

TEST_F(VantrooLCSHookTest, AMissingLibraryFailsWithALogLine) {
    QTemporaryDir empty;
    VantrooLCSHook::SetLibraryFolder(empty.path());
    EXPECT_FALSE(VantrooLCSHook::Initialize(&FirstCallback));
    EXPECT_FALSE(VantrooLCSHook::IsLoaded());
    // Fatal, because the next checks index the first line.
    ASSERT_EQ(FirstLines().size(), 1);
    EXPECT_TRUE(FirstLines()[0].startsWith("\"Error\",\"VantrooLCSHook.LoadDLL\",\""))
        << qPrintable(FirstLines()[0]);
    EXPECT_TRUE(FirstLines()[0].contains(empty.path() + "/libVenlow.so"));
    // Nothing bound: every wrapper gives its default.
    EXPECT_EQ(VantrooLCSHook::GetStatusAndNotes("ann@example.com"), ";");
    EXPECT_EQ(VantrooLCSHook::GetLCSDllVersion(true), "<not available>");
}

TEST_F(VantrooLCSHookTest, InitializeLinksToTheClientAndForwardsTheLibrarysLines) {
    UseScriptedLibrary();
    AddContact("ann@example.com", 2, "at lunch; back at 2");
    ASSERT_TRUE(VantrooLCSHook::Initialize(&FirstCallback)) << qPrintable(FirstLines().join('\n'));
    EXPECT_TRUE(VantrooLCSHook::IsLoaded());
    // At least the version line, which comes first, and the state line, which comes last.
    ASSERT_GE(FirstLines().size(), 2);
    EXPECT_EQ(FirstLines()[0], VantrooLCSHook::GetLCSDllVersion(true));
    EXPECT_TRUE(FirstLines()[0].contains(", Version ")) << qPrintable(FirstLines()[0]);
    // The library's own lines come through the same forwarder, before the binder's state line.
    EXPECT_GT(FirstLines().filter("TCommunicator.GetWindHandle").size(), 0)
        << qPrintable(FirstLines().join('\n'));
    const VantrooLCSHook::TLinkValues values = VantrooLCSHook::LinkValues();
    EXPECT_EQ(FirstLines().last(), kStateLineStart + QStringLiteral("%1/%2/%3/%4")
                                                         .arg(values.TriedToStart)
                                                         .arg(values.SignedIn)
                                                         .arg(values.WasRunning)
                                                         .arg(values.WasSignedIn));

    // The status stands before the first semicolon and the note after it. This note contains a
    // semicolon itself, so a reader must split at the first one only.
    EXPECT_EQ(VantrooLCSHook::GetStatusAndNotes("ann@example.com"), "2;at lunch; back at 2");
    VantrooLCSHook::StartInstantMessage("ann@example.com");
    EXPECT_EQ(InstantMessages(), 1);

    VantrooLCSHook::UnloadDLL();
    EXPECT_FALSE(VantrooLCSHook::IsLoaded());
    EXPECT_EQ(VantrooLCSHook::GetStatusAndNotes("ann@example.com"), ";");
    EXPECT_EQ(VantrooLCSHook::GetLCSDllVersion(false), "<not available>");
    VantrooLCSHook::StartInstantMessage("ann@example.com");
    // Still 1: after the unload the wrapper does nothing. The test's handle kept the library and
    // its counter alive, so the number was not simply reset.
    EXPECT_EQ(InstantMessages(), 1);
    // Unloading twice does nothing.
    VantrooLCSHook::UnloadDLL();
    EXPECT_FALSE(VantrooLCSHook::IsLoaded());
}

TEST_F(VantrooLCSHookTest, ASecondInitializeKeepsTheLibraryAndSendsLinesToTheNewCallback) {
    UseScriptedLibrary();
    ASSERT_TRUE(VantrooLCSHook::Initialize(&FirstCallback));
    // The old callback must get nothing more, so its count is taken before the second call. The
    // new one receives the version and state lines again, although the library was not reloaded.
    const qsizetype firstCount = FirstLines().size();
    ASSERT_TRUE(VantrooLCSHook::Initialize(&SecondCallback));
    EXPECT_EQ(FirstLines().size(), firstCount);
    EXPECT_EQ(SecondLines().first(), VantrooLCSHook::GetLCSDllVersion(true));
    EXPECT_TRUE(SecondLines().last().startsWith(kStateLineStart));
    // A reload registers the forwarder anew; the values handed to the library are kept across it.
    const VantrooLCSHook::TLinkValues kept = VantrooLCSHook::LinkValues();
    VantrooLCSHook::UnloadDLL();
    // Emptied so that the check below can only find lines from the reload.
    SecondLines().clear();
    ASSERT_TRUE(VantrooLCSHook::Initialize(&SecondCallback));
    EXPECT_GT(SecondLines().filter("TCommunicator.GetWindHandle").size(), 0);
    EXPECT_EQ(VantrooLCSHook::LinkValues().WasRunning, kept.WasRunning);
}

TEST_F(VantrooLCSHookTest, ALibraryWithoutTheLinkExportLogsTheStartValuesAndStaysLoaded) {
    VantrooLCSHook::SetLibraryFolder(StandInFolder(PARTIAL_NO_LINK_VENLOW));
    // False does not mean unloaded: without the link export the start fails, yet the library stays
    // bound and its other exports work.
    EXPECT_FALSE(VantrooLCSHook::Initialize(&FirstCallback));
    EXPECT_TRUE(VantrooLCSHook::IsLoaded());
    // The library logs while it is asked for its version, so its line comes before the version
    // itself; the forwarder must therefore be registered before the question. The start values are
    // 0 for tried and signed in, and -1 for was running and was signed in.
    EXPECT_EQ(FirstLines(), (QStringList{"partial library asked for its version",
                                         "Partial library, Version 0.1", kStateLineStart + "0/0/-1/-1"}));
    EXPECT_EQ(VantrooLCSHook::GetStatusAndNotes("ann@example.com"), "5;partial");
}

TEST_F(VantrooLCSHookTest, ALibraryWithoutTheLogExportIsRefusedAndFreed) {
    VantrooLCSHook::SetLibraryFolder(StandInFolder(PARTIAL_NO_LOG_VENLOW));
    // Unlike the link export, a missing log export makes the binding give the library up, so the
    // wrappers return their defaults again.
    EXPECT_FALSE(VantrooLCSHook::Initialize(&FirstCallback));
    EXPECT_FALSE(VantrooLCSHook::IsLoaded());
    ASSERT_EQ(FirstLines().size(), 1);
    EXPECT_TRUE(FirstLines()[0].contains("has no RegisterLCSLogFunction"));
    EXPECT_EQ(VantrooLCSHook::GetStatusAndNotes("ann@example.com"), ";");
}

// Needs no library, hence no fixture.
TEST(VantrooLCSHookMarkers, ErrorCodeToText) {
    const struct {
        // Unsigned and compared in full: uint32_t(-3) is 0xFFFFFFFD, which differs from 0x0FFFFFFD
        // only in the top four bits, so a comparison of the lower bits would confuse the two.
        uint32_t Code;
        const char* Text;
    } cases[] = {
        {0x0FFFFFFD, "Single Contact error"},
        {0x0FFFFFFE, "User not signed in"},
        {0x0FFFFFFF, "General Error"},
        // The markers are not the negative numbers of the same low bits.
        {uint32_t(-3), "Unknown"},
        {uint32_t(-1), "Unknown"},
        {2, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantrooLCSHook::ErrorCodeToText(c.Code), c.Text) << c.Code;
}

} // namespace
