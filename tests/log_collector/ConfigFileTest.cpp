/*
 * Tests how a configuration file is loaded and how private folders and files are made, using real
 * files in a Sandbox. Loading returns a document and sets a root pointer for reading it, so the
 * tests keep the document while they use the root. Refusals arrive as EXMLError, while the folder
 * and file functions return false and take an error string. Modes, links, owners and sizes are set
 * up on disk first, since these decide whether a file is accepted.
 */
#include "GathrelTestSupport.h"

#include "log_collector/GathrelFiles.h"
#include "log_collector/XMLGathrelType.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace gathreltest;

namespace {

// MainDisplay is left out on purpose of the loading test, which expects its default to be filled
// in.
const QByteArray kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Gathrel MainCaption="Collect"><Module><ContentSource Path="/var/log/*.log"/></Module></Gathrel>
)";

} // namespace

TEST(GathrelConfigFile, LoadsTheUsersOwnFile) {
    Sandbox box;
    const QString path = box.MakeFile("Qel.config", kConfig);
    TXMLGathrelType* root = nullptr;
    auto document = LoadGathrelConfig(path, root);
    EXPECT_EQ(root->MainCaption(), "Collect");
    EXPECT_EQ(root->Module()->Items(0)->ContentSource()->Items(0)->Path(), "/var/log/*.log");
    // Defaults are written back into the document in memory, never into the file.
    EXPECT_TRUE(root->MainDisplay());
    EXPECT_EQ(root->FindAttribute("MainDisplay"), QString("true"));
    EXPECT_EQ(testsupport::ReadFile(path), kConfig);
}

TEST(GathrelConfigFile, RefusesFilesItCannotTrust) {
    Sandbox box;
    const QString good = box.MakeFile("good.config", kConfig);
    const QString shared = box.MakeFile("shared.config", kConfig);
    // 0646 lets users outside the group write, which is enough for a refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0646), 0);
    const QString group = box.MakeFile("group.config", kConfig);
    // 0660 gives write access to the group only, and that is refused as well.
    ASSERT_EQ(::chmod(QFile::encodeName(group).constData(), 0660), 0);
    const QString link = box.Root() + "/link.config";
    // The target is the acceptable good.config, so the link itself must be the reason for the
    // refusal.
    ASSERT_TRUE(QFile::link(good, link));
    const QString empty = box.MakeFile("empty.config", "");
    const QString folder = box.Root() + "/folder.config";
    QDir().mkpath(folder);
    const QString foreign = box.MakeFile("foreign.config", kConfig);
    // Giving a file away normally needs root; without that right the foreign case is left out
    // instead of failing.
    const bool canChown = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    for (const QString& path : {shared, group, link, empty, folder, box.Root() + "/missing.config"}) {
        TXMLGathrelType* root = nullptr;
        EXPECT_THROW(LoadGathrelConfig(path, root), EXMLError) << path.toStdString();
    }
    if (canChown) {
        TXMLGathrelType* root = nullptr;
        EXPECT_THROW(LoadGathrelConfig(foreign, root), EXMLError);
    }
}

TEST(GathrelConfigFile, AFileOverTheSizeLimitIsRefusedUnread) {
    Sandbox box;
    // A well-formed configuration padded with a comment to the size wanted.
    const auto padded = [](qint64 size) {
        QByteArray data = kConfig + "<!--";
        // The opening mark is already counted in data.size(), and 3 is the length of the closing
        // "-->", so the result has exactly the size asked for.
        data += QByteArray(size - data.size() - 3, 'x');
        data += "-->";
        return data;
    };
    // A file of exactly the limit must still load; one byte more must not.
    const QString atLimit = box.MakeFile("at-limit.config", padded(XML_FILE_SIZE_LIMIT));
    const QString overLimit = box.MakeFile("over-limit.config", padded(XML_FILE_SIZE_LIMIT + 1));
    ASSERT_EQ(QFileInfo(overLimit).size(), XML_FILE_SIZE_LIMIT + 1);
    TXMLGathrelType* root = nullptr;
    auto document = LoadGathrelConfig(atLimit, root);
    EXPECT_EQ(root->MainCaption(), "Collect");
    // Caught by hand because the message matters: a parse error is also an EXMLError and would not
    // prove that the size was the cause.
    try {
        LoadGathrelConfig(overLimit, root);
        ADD_FAILURE() << "a file over the limit was loaded";
    } catch (const EXMLError& e) {
        EXPECT_TRUE(e.Message().contains("too large")) << e.Message().toStdString();
    }
}

TEST(GathrelPrivateFolder, IsTheUsersOwnAndFilesInItAreNew) {
    Sandbox box;
    EXPECT_EQ(GathrelPrivateFolder(), box.Private());
    QString error;
    ASSERT_TRUE(GathrelMakePrivateFolder(box.Private() + "/Gathrel", error)) << error.toStdString();
    EXPECT_EQ(Mode(box.Private()), 0700u);
    EXPECT_EQ(Mode(box.Private() + "/Gathrel"), 0700u);

    // A folder that is too open is narrowed; a link in its place is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(box.Private()).constData(), 0755), 0);
    ASSERT_TRUE(GathrelMakePrivateFolder(box.Private(), error));
    EXPECT_EQ(Mode(box.Private()), 0700u);
    const QString elsewhere = box.Root() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, box.Root() + "/linked"));
    EXPECT_FALSE(GathrelMakePrivateFolder(box.Root() + "/linked", error));

    const QString file = box.Private() + "/secret.config";
    ASSERT_TRUE(GathrelWriteNewFile(file, "secret", error)) << error.toStdString();
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(testsupport::ReadFile(file), "secret");
    // An existing file is neither replaced nor extended, so the first content must still be there.
    EXPECT_FALSE(GathrelWriteNewFile(file, "again", error));
    EXPECT_EQ(testsupport::ReadFile(file), "secret");
    // Never through a link planted where the file should go.
    const QString planted = box.Private() + "/planted.config";
    // The link points to a file that does not exist. An ordinary create would follow it and make
    // victim, which the last check of this block rules out.
    ASSERT_TRUE(QFile::link(box.Root() + "/victim", planted));
    EXPECT_FALSE(GathrelWriteNewFile(planted, "secret", error));
    EXPECT_FALSE(QFileInfo::exists(box.Root() + "/victim"));

    testsupport::ScopedEnv env;
    // Without the runtime variable the function has to fall back to another folder, still ending
    // in "/Gathrel".
    env.Unset("XDG_RUNTIME_DIR");
    EXPECT_TRUE(GathrelPrivateFolder().endsWith("/Gathrel"));
    EXPECT_NE(GathrelPrivateFolder(), box.Private());
}
