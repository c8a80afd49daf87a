// Replays the fuzz corpora of the receive paths: seeds and every input that once failed.

#include "BuildFolders.h"
#include "fuzz/FramedReceiveFuzz.h"
#include "fuzz/ServerReceiveFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Folder serves twice, as the directory below fuzz/corpus/ and as the test name suffix, so it must
// be unique and hold only letters, digits and underscores.
struct CorpusCase {
    const char* Folder;
    bool (*RunOne)(const uint8_t* data, size_t size);
};

class FuzzCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheInvariants) {
    const QDir dir(testsupport::SourcePath(QStringLiteral("fuzz/corpus/")) +
                   QLatin1String(GetParam().Folder));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // A missing or empty folder gives an empty list; without this check the loop would run zero
    // times and the test would pass having replayed nothing.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        // EXPECT instead of ASSERT, so that one failing input does not hide the ones sorted after
        // it; the file name in the message tells which failed.
        EXPECT_TRUE(
            GetParam().RunOne(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())))
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(ReceivePaths, FuzzCorpus,
                         ::testing::Values(CorpusCase{"framed_receive", &FuzzFramedReceiveOne},
                                           CorpusCase{"server_receive", &FuzzServerReceiveOne}),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                             return std::string(info.param.Folder);
                         });

} // namespace
