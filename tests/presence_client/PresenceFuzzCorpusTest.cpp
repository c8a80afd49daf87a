// Replays the fuzz corpus of the presence-server receive path: seeds and every input that once failed.

#include "BuildFolders.h"
#include "fuzz/PresenceReceiveFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(PresenceFuzzCorpus, EveryInputKeepsTheInvariants) {
    const QDir dir(testsupport::SourcePath(QStringLiteral("fuzz/corpus/presence_receive")));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        EXPECT_TRUE(
            FuzzPresenceReceiveOne(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())))
            << name.toStdString();
    }
}
