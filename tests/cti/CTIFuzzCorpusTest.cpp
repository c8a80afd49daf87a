// Replays the fuzz corpus of the CTI receive path: seeds and every input that once failed.

#include "BuildFolders.h"
#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "fuzz/CtiReceiveFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Returns the name and bytes of each corpus file that can be opened, sorted by name so that
// failures appear in the same order on every run. A file that cannot be opened is left out.
std::vector<std::pair<QString, QByteArray>> CorpusInputs() {
    std::vector<std::pair<QString, QByteArray>> inputs;
    const QDir dir(testsupport::SourcePath(QStringLiteral("fuzz/corpus/cti_receive")));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) inputs.emplace_back(name, file.readAll());
    }
    return inputs;
}

TEST(CTIFuzzCorpus, EveryInputKeepsTheInvariants) {
    const auto inputs = CorpusInputs();
    // A missing folder gives an empty list, and the loop below would then pass without having
    // checked anything.
    ASSERT_FALSE(inputs.empty());
    for (const auto& [name, input] : inputs)
        EXPECT_TRUE(
            FuzzCTIReceiveOne(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())))
            << name.toStdString();
}

// The same inputs through the whole link, its handlers and lamp objects included.
TEST(CTIFuzzCorpus, TheLinkReadsEveryInput) {
    TStringConstantsForm messages(nullptr);
    for (const auto& [name, input] : CorpusInputs()) {
        SCOPED_TRACE(name.toStdString());
        // Two inputs are recognised by file name and have their outcome checked; the others only
        // have to get through the link. The init-capture is there because C++17 lambdas cannot
        // capture a structured binding directly.
        FuzzCTILinkOne(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()),
                       [&name = name](TCTIServer& link, int32_t raised) {
                           if (name == QLatin1String("devices_and_calls")) {
                               const TCTIServer::TDriverRef driver =
                                   link.GetCTDriverDetails(QStringLiteral("A"));
                               // Leaves only the callback when it fails: the dereference below is
                               // skipped and the loop goes on to the next input.
                               ASSERT_NE(driver, nullptr);
                               EXPECT_NE(driver->Subscriptions.FindByRID(QStringLiteral("R9")), nullptr);
                           }
                           if (name == QLatin1String("short_frames")) {
                               EXPECT_EQ(raised, 0);
                           }
                       });
    }
}

} // namespace
