// The scenario file's include: the kinds named are taken from another scenario, after the scenario's own.

#include "tools/ctsim/CtSimScenario.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The included file is named without a folder and found through the folder handed to Parse, here
// the temporary one.
TEST(CtSimScenario, AnIncludeAppendsTheNamedKindsOfAnotherScenario) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile other(dir.filePath("other.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(R"({ "configuration": {
        "contactDetails": [ { "contactRef": "C2" }, { "contactRef": "C3" } ],
        "speedDial": [ { "speedDialRef": "S9" } ] } })");
    // Closed first, so that the text is on disk when Parse opens the file.
    other.close();

    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(R"({ "listeners": [ { "name": "publisher" } ],
        "include": [ { "file": "other.json", "kinds": [ "contactDetails" ] } ],
        "configuration": { "contactDetails": [ { "contactRef": "C1" } ] } })",
                                             dir.path(), scenario, error))
        << error.toStdString();
    QStringList refs;
    for (const QJsonValue& record : scenario.Configuration.value("contactDetails").toArray())
        refs << record.toObject().value("contactRef").toString();
    // The scenario's own C1 comes first, then C2 and C3 in the order of the included file.
    EXPECT_EQ(refs, (QStringList{"C1", "C2", "C3"}));
    EXPECT_FALSE(scenario.Configuration.contains("speedDial")) << "a kind not named is not taken";

    // Even with no kinds to take, a file that cannot be found fails the parse, and the error names
    // it. Only the result and the error are checked here, not the scenario passed in again.
    EXPECT_FALSE(ctsim::TCtSimScenario::Parse(R"({ "include": [ { "file": "missing.json", "kinds": [] } ] })",
                                              dir.path(), scenario, error));
    EXPECT_TRUE(error.contains("missing.json")) << error.toStdString();
}
