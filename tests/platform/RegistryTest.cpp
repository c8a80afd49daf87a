/*
 * Checks a registry kept in INI-like text files, one for the user and one for each of the two
 * machine views. Most tests write such a file by hand and read it through TRegistry, or write
 * through TRegistry and compare the file byte for byte. The fixture redirects the stores to a
 * temporary folder for each test and removes the redirection afterwards. A reader is given its
 * access flags when constructed, then a root key, and then opens a key before its values can be
 * used.
 */
#include "platform/Registry.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Store files written by hand in a temporary registry folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        SetRegistryFolder(FDir.path());
    }
    // The empty folder returns to the default location, so a later test does not point at a
    // temporary folder that has been deleted.
    void TearDown() override { SetRegistryFolder(QString()); }

    QString File(const char* name) const { return FDir.path() + "/" + name; }
    void Write(const char* name, const QByteArray& text) { testsupport::WriteFile(File(name), text); }
    QByteArray Read(const char* name) const { return testsupport::ReadFile(File(name)); }

    // The view is chosen by the access flags and the store by the root, so both must be set before
    // a path is looked up.
    static TRegistry Reader(TRegistryRoot root, uint32_t access = KEY_READ) {
        TRegistry registry(access);
        registry.SetRootKey(root);
        return registry;
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(RegistryTest, EachRootAndMachineViewReadsItsOwnStore) {
    // Each store holds one key that the others lack, so a hit or a miss tells which file was read.
    Write("CurrentUser.ini", "[Software\\Only User]\n");
    Write("LocalMachine.ini", "[Software\\IM Providers\\Lync]\n");
    Write("LocalMachine32.ini", "[Software\\IM Providers\\Communicator]\n");

    // Without a view flag the machine root behaves as the 64-bit view: the first two rows agree,
    // and the third, with the 32-bit flag, misses the same key.
    struct Case {
        TRegistryRoot Root;
        uint32_t Access;
        const char* Key;
        bool Exists;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\IM Providers\\Lync", true},
        {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY, "Software\\IM Providers\\Lync", true},
        {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY, "Software\\IM Providers\\Lync", false},
        {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY, "Software\\IM Providers\\Communicator", true},
        {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY, "Software\\IM Providers\\Communicator", false},
        // The user's keys are the same in both views, and never the machine's.
        {HKEY_CURRENT_USER, KEY_READ | KEY_WOW64_32KEY, "Software\\Only User", true},
        {HKEY_CURRENT_USER, KEY_READ | KEY_WOW64_64KEY, "Software\\Only User", true},
        {HKEY_CURRENT_USER, KEY_READ, "Software\\IM Providers\\Lync", false},
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\Only User", false},
        // Names compare without case; doubled, leading and trailing separators do not count; parents exist.
        {HKEY_LOCAL_MACHINE, KEY_READ, "\\SOFTWARE\\im providers\\LYNC\\", true},
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\\\IM Providers\\\\Lync", true},
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\IM Providers", true},
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\IM", false},
        {HKEY_LOCAL_MACHINE, KEY_READ, "Software\\IM Providers\\Lync\\Deeper", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + (c.Root == HKEY_CURRENT_USER ? " user " : " machine ") +
                     std::to_string(c.Access));
        // A fresh reader for each row keeps an open key from one case out of the next.
        EXPECT_EQ(Reader(c.Root, c.Access).KeyExists(c.Key), c.Exists);
    }
}

TEST_F(RegistryTest, ReadsTypedValuesOfTheOpenKey) {
    // Two levels of escaping apply. In the file the path reads "C:\\Program Files\\\"Client\"",
    // and the store's own unescaping turns that into C:\Program Files\"Client".
    Write("CurrentUser.ini", "; hand-written\n"
                             "[Software\\IM Providers\\Communicator]\n"
                             "\"UpAndRunning\"=dword:00000002\n"
                             "\"Negative\"=dword:FFFFFFFE\n"
                             "\"Path\"=\"C:\\\\Program Files\\\\\\\"Client\\\"\"\n"
                             "\"Lines\"=\"one\\ntwo\"\n"
                             "@=\"default\"\n"
                             "\n"
                             "[Software\\Other]\n"
                             "\"UpAndRunning\"=dword:00000007\n");
    TRegistry registry = Reader(HKEY_CURRENT_USER);
    // The leading separator makes the path start at the root.
    ASSERT_TRUE(registry.OpenKey("\\software\\im providers\\communicator", false));
    // The current path keeps the caller's spelling, not the file's, and drops the leading
    // separator.
    EXPECT_EQ(registry.CurrentPath(), "software\\im providers\\communicator");
    EXPECT_TRUE(registry.ValueExists("upandrunning"));
    EXPECT_EQ(registry.ReadInteger("UpAndRunning"), 2);
    // The eight hex digits are taken as a signed 32-bit number: FFFFFFFE is 2^32 - 2, hence -2.
    EXPECT_EQ(registry.ReadInteger("Negative"), -2);
    EXPECT_EQ(registry.ReadString("Path"), "C:\\Program Files\\\"Client\"");
    EXPECT_EQ(registry.ReadString("Lines"), "one\ntwo");
    // The empty name stands for the key's default value, written as @ in the file.
    EXPECT_EQ(registry.ReadString(""), "default");
    // A value of the other type, or none, reads as nothing.
    EXPECT_EQ(registry.ReadString("UpAndRunning"), std::nullopt);
    EXPECT_EQ(registry.ReadInteger("Path"), std::nullopt);
    EXPECT_FALSE(registry.ValueExists("Missing"));
    EXPECT_EQ(registry.ReadInteger("Missing"), std::nullopt);

    // A relative path continues from the open key.
    ASSERT_TRUE(registry.OpenKey("\\Software", false));
    // Without a leading separator the path is joined to the open key, which gives Software\Other.
    ASSERT_TRUE(registry.OpenKey("Other", false));
    EXPECT_EQ(registry.ReadInteger("UpAndRunning"), 7);
    EXPECT_FALSE(registry.OpenKey("Missing", false));
    // A failed open leaves the earlier key open, so the reader still stands where it was.
    EXPECT_EQ(registry.CurrentPath(), "Software\\Other");
}

TEST_F(RegistryTest, CreatesKeysAndWritesValuesInTheStoreForm) {
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Doubled and trailing separators are dropped before the key is created, so the header below
    // shows three clean parts.
    ASSERT_TRUE(registry.OpenKey("Software\\\\Main\\FeatureControl\\", true));
    ASSERT_TRUE(registry.WriteInteger("tesmara", 1));
    ASSERT_TRUE(registry.WriteString("Proxy \"Username\"", "a\\b\nc"));
    // Same name in another case replaces the value, keeping the first spelling.
    ASSERT_TRUE(registry.WriteInteger("TESMARA", -1));
    // The file is read while the key is still open, so each write must already have reached the
    // disk. -1 is stored as eight lower-case hex digits at the value's first position, and the
    // parent keys get no section of their own.
    EXPECT_EQ(Read("CurrentUser.ini"), "[Software\\Main\\FeatureControl]\n"
                                       "\"tesmara\"=dword:ffffffff\n"
                                       "\"Proxy \\\"Username\\\"\"=\"a\\\\b\\nc\"\n"
                                       "\n");
    EXPECT_EQ(registry.ReadString("proxy \"username\""), "a\\b\nc");
    // Writing to the user's store leaves no file behind for the machine.
    EXPECT_FALSE(QFile::exists(File("LocalMachine.ini")));

    // The machine's 32-bit view gets a store of its own.
    TRegistry machine32(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    machine32.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine32.OpenKey("Software\\IM Providers\\Lync", true));
    // A key without values is kept as a bare header and a blank line, so that it still exists when
    // read again.
    EXPECT_EQ(Read("LocalMachine32.ini"), "[Software\\IM Providers\\Lync]\n\n");
    EXPECT_FALSE(Reader(HKEY_LOCAL_MACHINE).KeyExists("Software\\IM Providers\\Lync"));
}

TEST_F(RegistryTest, OpeningForReadingMayCreateTheKeyButNeverWrites) {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("\\software\\IM Providers\\Communicator", true));
    EXPECT_EQ(Read("CurrentUser.ini"), "[software\\IM Providers\\Communicator]\n\n");
    EXPECT_FALSE(registry.WriteInteger("UpAndRunning", 1));
    // The refused write must not linger in memory either, where it could look as if it had been
    // stored.
    EXPECT_FALSE(registry.ValueExists("UpAndRunning"));

    TRegistry closed(KEY_ALL_ACCESS);
    closed.SetRootKey(HKEY_CURRENT_USER);
    // Full access is not enough: with no key open there is nothing to hold the value, so the write
    // is refused.
    EXPECT_FALSE(closed.WriteInteger("AtTheRoot", 1));
    // Opening an existing key does not touch the file.
    ASSERT_TRUE(closed.OpenKey("SOFTWARE\\im providers\\communicator", true));
    // The spelling in the file is still that of the first creation, although the key was just
    // opened as SOFTWARE.
    EXPECT_EQ(Read("CurrentUser.ini"), "[software\\IM Providers\\Communicator]\n\n");
}

TEST_F(RegistryTest, ADamagedStoreIsNeitherReadNorOverwritten) {
    // One value of a type the store does not take spoils the whole file: even the key in the line
    // above it is not found.
    const QByteArray damaged = "[Software\\IM Providers\\Lync]\n\"Value\"=qword:1\n";
    Write("LocalMachine.ini", damaged);
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.KeyExists("Software\\IM Providers\\Lync"));
    EXPECT_FALSE(registry.OpenKey("Software\\IM Providers\\Lync", true));
    // Creating any key would mean rewriting the file and losing what could not be read, so a new
    // name is refused as well.
    EXPECT_FALSE(registry.OpenKey("Software\\New", true));
    EXPECT_EQ(Read("LocalMachine.ini"), damaged);

    // In turn: a value before any section, a header without its closing bracket, a name whose
    // closing quote is not followed by an equals sign, an unknown escape, and nine hex digits
    // where a dword takes at most eight.
    for (const QByteArray& text :
         {QByteArray("\"Orphan\"=dword:1\n"), QByteArray("[Unclosed\n"), QByteArray("[K]\n\"Open=\"x\"\n"),
          QByteArray("[K]\n\"V\"=\"bad\\q\"\n"), QByteArray("[K]\n\"V\"=dword:123456789\n")}) {
        SCOPED_TRACE(text.toStdString());
        Write("CurrentUser.ini", text);
        TRegistry user(KEY_ALL_ACCESS);
        user.SetRootKey(HKEY_CURRENT_USER);
        EXPECT_FALSE(user.OpenKey("K", true));
        // Asking to create the key must leave the unreadable text in place byte for byte.
        EXPECT_EQ(Read("CurrentUser.ini"), text);
    }
}

TEST(RegistryLocation, DefaultsToTheUserAndMachineProfileFolders) {
    // Must stand before the first key is opened, because with no folder set the stores go to the
    // profile folders.
    testsupport::SandboxedProfile profile;
    SetRegistryFolder(QString());
    TRegistry user(KEY_ALL_ACCESS);
    user.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey("Software\\A", true));
    TRegistry machine(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("Software\\B", true));
    EXPECT_TRUE(QFile::exists(profile.AppData() + "/Tesmara/Registry/CurrentUser.ini"));
    EXPECT_TRUE(QFile::exists(profile.AllUsers() + "/Tesmara/Registry/LocalMachine32.ini"));
    // The 32-bit view touches its own file only; the ordinary machine store is not created along
    // with it.
    EXPECT_FALSE(QFile::exists(profile.AllUsers() + "/Tesmara/Registry/LocalMachine.ini"));
}
