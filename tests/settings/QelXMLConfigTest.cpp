/*
 * Exercises TQelXMLConfig against real files: the values it starts with, how loading limits and
 * replaces them, and when and what it saves. Most tests put a shared settings file in place, load
 * it with LoadFromFile, look at the public fields, change something through a setter and call
 * UpdateXMLContents, then read the file back as bytes or through a second object. LoadFromFile
 * gives 1 for a loaded file and 0 for a fallback to defaults, while UpdateXMLContents gives 1 when
 * it wrote and 0 when there was nothing to write. The fixed Jitter value replaces the random part
 * of one delay wherever an exact result is needed.
 */
#include "SettingsTestSupport.h"

#include <QFile>

#include <functional>
#include <limits>

using settingstest::DataFile;
using settingstest::TFakeSession;
using settingstest::TTestQelXMLConfig;

namespace {

class QelXMLConfigTest : public settingstest::SettingsTest {
protected:
    // Replaces the shared file with a minimal document holding just these attributes. The texts go
    // in unescaped, so they must already be valid XML attribute text. Both are passed to one arg()
    // call, which substitutes them in a single pass, so a "%2" inside the first text would not be
    // filled in by mistake.
    void PutDefaults(const QString& defaultsAttributes, const QString& presenceAttributes = {}) const {
        PutShared(
            QStringLiteral("<Fenmoor><Operator><Defaults %1><Presence %2/></Defaults></Operator></Fenmoor>")
                .arg(defaultsAttributes, presenceAttributes)
                .toUtf8());
    }
};

} // namespace

// Nothing is loaded here: these are the constructor's values, which also remain in place after a
// load that fails.
TEST_F(QelXMLConfigTest, StartValues) {
    TTestQelXMLConfig config;
    EXPECT_EQ(config.DefaultLanguage, "English");
    EXPECT_EQ(config.SearchType, "Default Search");
    EXPECT_EQ(config.RemoveSearchCharacters, "'-");
    EXPECT_EQ(config.ContactNumberType, "Numeric");
    EXPECT_TRUE(config.WaveLocation.endsWith("/Wavs/"));
    EXPECT_EQ(config.MaxAlternates, 500);
    EXPECT_EQ(config.ServerPortNo, 1859);
    EXPECT_EQ(config.ServerRequestsTimeOutMS, 15000u);
    EXPECT_EQ(config.Delays[dtCalendar], 60000);
    EXPECT_EQ(config.Delays[dtKeldry], 10000);
    EXPECT_EQ(config.DisabledPresenceEngineCount, 0);
    EXPECT_EQ(config.GetControlLogFile(), "Qel.log");
    EXPECT_EQ(config.GetLoggingFilePath(), "%APPDATA%/Quorvel/Tesmara/Console/Logging/");
    // The node belongs to a loaded document, so callers have to expect null before LoadFromFile.
    EXPECT_EQ(config.GetGathrelNode(), nullptr);
    EXPECT_FALSE(config.Modified());
}

TEST_F(QelXMLConfigTest, ClampsOnLoad) {
    using Field = std::function<int64_t(const TQelXMLConfig&)>;
    // Each row sets one attribute, or two that must not be mixed up, and reads one field. Field
    // returns int64_t so that signed and unsigned 32-bit settings can share a column without
    // changing value. A number outside the range moves to the nearest limit, as 1000 becomes 500
    // and 1 becomes 3 for CallHistoryItemsLimit, but text that is no number gives the default:
    // RingDelay "abc" is 5000, not the minimum of 1000. RemotePresenceSourceRefreshDelay sets
    // three sources and leaves dtKeldry at 10000.
    struct Case {
        const char* defaults;
        const char* presence;
        Field field;
        int64_t expected;
    } cases[] = {
        {"", R"(PresenceScreenRefreshTriggerDelayMS="150")",
         [](auto& c) { return c.PresenceScreenRefreshTriggerDelayMS; }, 200},
        {"", R"(PresenceScreenRefreshTriggerDelayMS="201")",
         [](auto& c) { return c.PresenceScreenRefreshTriggerDelayMS; }, 201},
        {R"(CallHistoryItemsLimit="1000")", "", [](auto& c) { return c.CallHistoryItemsLimit; }, 500},
        {R"(CallHistoryItemsLimit="1")", "", [](auto& c) { return c.CallHistoryItemsLimit; }, 3},
        {R"(CallHistoryItemsLimit="250")", "", [](auto& c) { return c.CallHistoryItemsLimit; }, 250},
        {R"(RingDelay="500")", "", [](auto& c) { return c.RingDelay; }, 1000},
        {R"(RingDelay="abc")", "", [](auto& c) { return c.RingDelay; }, 5000},
        {R"(BeepDelay="2500")", "", [](auto& c) { return c.BeepDelay; }, 2500},
        {R"(BeepDelay="1500")", "", [](auto& c) { return c.BeepDelay; }, 2000},
        {R"(QelUnavailableColour="0")", "", [](auto& c) { return c.QelUnavailableColour; }, 4473924},
        {R"(QelUnavailableColour="255")", "", [](auto& c) { return c.QelUnavailableColour; }, 255},
        {R"(MaximumDBSearchLimit="5")", "", [](auto& c) { return c.MaximumDBSearchLimit; }, 10},
        {R"(SearchableDeviceStatusRefreshDelayMS="100")", "",
         [](auto& c) { return c.SearchableDeviceStatusRefreshDelayMS; }, 3000},
        // Read as signed: a negative timeout is the minimum, not some fifty days.
        {R"(ServerRequestsTimeOutMS="-1")", "", [](auto& c) { return c.ServerRequestsTimeOutMS; }, 1000},
        {R"(ServerRequestsTimeOutMS="500")", "", [](auto& c) { return c.ServerRequestsTimeOutMS; }, 1000},
        {R"(ServerRequestsTimeOutMS="20000")", "", [](auto& c) { return c.ServerRequestsTimeOutMS; }, 20000},
        {"", R"(SkypeSourceRefreshDelay="2000")", [](auto& c) { return c.Delays[dtSkype]; }, 2000},
        {"", R"(SkypeSourceRefreshDelay="500")", [](auto& c) { return c.Delays[dtSkype]; }, 1000},
        {"", R"(CalendarSourceRefreshDelay="30000")", [](auto& c) { return c.Delays[dtCalendar]; }, 30000},
        {"", R"(CalendarSourceRefreshDelay="5000")", [](auto& c) { return c.Delays[dtCalendar]; }, 10000},
        {"", R"(RemotePresenceSourceRefreshDelay="2000")", [](auto& c) { return c.Delays[dtXMPPonSite]; },
         3000},
        {"", R"(RemotePresenceSourceRefreshDelay="2000")", [](auto& c) { return c.Delays[dtHalcot]; }, 3000},
        {"", R"(RemotePresenceSourceRefreshDelay="2000")", [](auto& c) { return c.Delays[dtUCMA]; }, 3000},
        {"", R"(RemotePresenceSourceRefreshDelay="2000")", [](auto& c) { return c.Delays[dtKeldry]; }, 10000},
        {"", R"(RemotePresenceMaxTries="5" PresenceSkypeMaxTries="3")",
         [](auto& c) { return c.RemoteConnectionMaxTries; }, 5},
        {"", R"(RemotePresenceMaxTries="5" PresenceSkypeMaxTries="3")",
         [](auto& c) { return c.SkypeConnectionMaxTries; }, 3},
        {R"(MaxFiles="1")", "", [](auto& c) { return c.GetMaxFiles(); },
         50}, // under RuntimeLogging, not Defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.defaults << c.presence);
        PutDefaults(c.defaults, c.presence);
        // A new object per row, so that no value from the previous row can hide a setting that was
        // not read.
        TTestQelXMLConfig config;
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_EQ(c.field(config), c.expected);
    }
}

// Unlike the Defaults attributes, the numbers here are taken as they stand, even 1 file or a rate
// of -5. The path keeps its %TMP% unexpanded, and a blank file name leaves the start value in
// place.
TEST_F(QelXMLConfigTest, RuntimeLoggingIsTakenUnclamped) {
    PutShared(
        R"(<Fenmoor><Operator><RuntimeLogging LoggingFilePath="%TMP%/logs/" ControlLogFile=" " MaxFiles="1" MaxRate="-5" MaxLines="7"/></Operator></Fenmoor>)");
    TTestQelXMLConfig config;
    ASSERT_EQ(config.LoadFromFile(), 1);
    EXPECT_EQ(config.GetLoggingFilePath(), "%TMP%/logs/");
    EXPECT_EQ(config.GetControlLogFile(), "Qel.log");
    EXPECT_EQ(config.GetMaxFiles(), 1);
    EXPECT_EQ(config.GetMaxRate(), -5);
    EXPECT_EQ(config.GetMaxLines(), 7);
}

TEST_F(QelXMLConfigTest, DisabledPresenceEngines) {
    // Each character switches the source at its position. Missing characters mean enabled, so
    // "11111" leaves the sixth source on, and characters past the sixth are dropped. The first
    // entry is set whatever the text says and is counted once: "010001" gives 3, while "100000"
    // still gives 1.
    struct Case {
        const char* text;
        const char* entries; // one character per source, "1" disabled
        int count;
    } cases[] = {
        {"010001", "110001", 3}, // the calendar always counts as disabled
        {"", "100000", 1},       {"11111", "111110", 5}, {"1111111", "111111", 6},
        {"100000", "100000", 1}, {"x1", "110000", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PutDefaults("", QStringLiteral("DisabledPresenceEngines=\"%1\"").arg(c.text));
        TTestQelXMLConfig config;
        ASSERT_EQ(config.LoadFromFile(), 1);
        // Turning the flags into text compares all of them at once and shows the whole pattern
        // when a row fails.
        QString entries;
        for (bool disabled : config.DisabledPresenceEngines)
            entries += disabled ? '1' : '0';
        EXPECT_EQ(entries, QString(c.entries));
        EXPECT_EQ(config.DisabledPresenceEngineCount, c.count);
    }
}

TEST_F(QelXMLConfigTest, AFileThatNamesNoServerLoads) {
    PutSharedFixture("NoServer.config");
    TTestQelXMLConfig config;
    EXPECT_EQ(config.LoadFromFile(), 1);
    EXPECT_EQ(config.ServerName, "");
    // Differs from the start value of 1859, so the port did change during the load.
    EXPECT_EQ(config.ServerPortNo, 1860);
    EXPECT_EQ(config.SearchType, "Default Search"); // blank keeps the start value
    EXPECT_EQ(config.DefaultLanguage, "Deutsch");
    // Filling in values during a load must not count as a change, or opening the settings would be
    // enough to have the file rewritten.
    EXPECT_FALSE(config.Modified());
    EXPECT_EQ(config.OperatorNode->ConfigVersion(), "7");
}

TEST_F(QelXMLConfigTest, AMissingOrBrokenFileGivesZeroAndAnEmptyDocument) {
    // The null array stands for no file at all, the second text is cut off before its end tags,
    // and the third is well-formed but has the wrong root element. All of them must end in the
    // same state.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("<Fenmoor><Operator>"), QByteArray("<Other/>")}) {
        // isNull is used because isEmpty would also be true for a file that exists with no
        // content.
        if (content.isNull())
            QFile::remove(SharedFile());
        else
            PutShared(content);
        TTestQelXMLConfig config;
        EXPECT_EQ(config.LoadFromFile(), 0);
        // Has to be an ASSERT, since last() must not be called on an empty list.
        ASSERT_FALSE(config.Debug.isEmpty());
        EXPECT_TRUE(
            config.Debug.last().startsWith("Error loading from file. Will initialise from default values: "))
            << config.Debug.last().toStdString();
        ASSERT_NE(config.OperatorNode, nullptr);
        // The replacement document has just its skeleton: the defaults live in the fields and are
        // not yet in the XML.
        EXPECT_EQ(config.GetXMLText(), "<Fenmoor><Operator/></Fenmoor>");
        EXPECT_EQ(config.ServerPortNo, 1859);
        EXPECT_FALSE(config.Modified());
    }
}

TEST_F(QelXMLConfigTest, AMissingFileIsWrittenWholeAtTheNextUpdate) {
    TTestQelXMLConfig config;
    ASSERT_EQ(config.LoadFromFile(), 0);
    // No setter was called and Modified() is false after such a load; the absence of the file is
    // reason enough to write.
    EXPECT_EQ(config.UpdateXMLContents(), 1);
    const QByteArray written = testsupport::ReadFile(SharedFile());
    EXPECT_TRUE(written.contains(R"(RingDelay="5000")"));
    EXPECT_TRUE(written.contains(R"(<Presence PresenceStartupTriggerDelay="1000")"));
    // Values that are not written back are absent until read.
    EXPECT_FALSE(written.contains("SMSDisplayName"));
    TTestQelXMLConfig reread;
    ASSERT_EQ(reread.LoadFromFile(), 1);
    // The written file must load to the same values as the defaults it came from.
    EXPECT_EQ(reread.RingDelay, 5000);
    EXPECT_EQ(reread.ServerPortNo, 1859);
}

TEST_F(QelXMLConfigTest, ServerSettersMarkModifiedOnlyOnChange) {
    PutSharedFixture("Legacy.config");
    TTestQelXMLConfig config;
    ASSERT_EQ(config.LoadFromFile(), 1);
    ASSERT_EQ(config.ServerName, "pbx1");
    // Index 0 is the first server and 1 the second. Setting the value already held changes
    // nothing, and an index outside these two, here 2 and -1, is ignored without an error.
    config.SetStrValue(0, "pbx1");
    config.SetIntValue(0, 1859);
    config.SetStrValue(2, "ignored");
    config.SetIntValue(-1, 5);
    EXPECT_FALSE(config.Modified());
    // With the file present and nothing modified, no write takes place and the result is 0.
    EXPECT_EQ(config.UpdateXMLContents(), 0);

    config.SetStrValue(1, "pbx2");
    EXPECT_TRUE(config.Modified());
    config.SetIntValue(1, 1870);
    EXPECT_EQ(config.UpdateXMLContents(), 1);
    // Saving clears the flag, so a second update without further changes would write nothing.
    EXPECT_FALSE(config.Modified());

    // A second object shows what reached the file, not what the first one still holds in memory.
    TTestQelXMLConfig reread;
    ASSERT_EQ(reread.LoadFromFile(), 1);
    EXPECT_EQ(reread.ServerName2, "pbx2");
    EXPECT_EQ(reread.ServerPortNo2, 1870);
    // The older names stay in the file next to the current ones.
    EXPECT_TRUE(testsupport::ReadFile(SharedFile()).contains(R"(LCSSourceRefreshDelay="20000")"));
    EXPECT_TRUE(testsupport::ReadFile(SharedFile()).contains(R"(SkypeSourceRefreshDelay="20000")"));
}

// A random 0 to 14999 ms is added to the stored delay on loading. The sum is for use in memory
// alone, and the stored number must survive each save.
TEST_F(QelXMLConfigTest, PresenceRetryJitterIsNotWrittenBack) {
    PutDefaults(R"(PRESRetryConnectionDelayMilliseconds="20000")");
    QList<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        TTestQelXMLConfig config;
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_GE(config.PRESRetryConnectionDelayMilliseconds, 20000);
        EXPECT_LE(config.PRESRetryConnectionDelayMilliseconds, 20000 + 14999);
        seen << config.PRESRetryConnectionDelayMilliseconds;
    }
    // Five draws from 15000 values: all equal would mean no randomness at all.
    EXPECT_GT(QSet<int32_t>(seen.begin(), seen.end()).size(), 1);

    // Two rounds are needed to show a leak: if the sum were saved, the first round would store
    // 27000 and the second would load 34000.
    for (int save = 0; save < 2; ++save) {
        TTestQelXMLConfig config;
        config.Jitter = 7000;
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_EQ(config.PRESRetryConnectionDelayMilliseconds, 27000);
        // A different name in each round marks the object as modified; with an unchanged name
        // UpdateXMLContents would return 0 and the check of the file would prove nothing.
        config.SetStrValue(0, QStringLiteral("pbx%1").arg(save));
        ASSERT_EQ(config.UpdateXMLContents(), 1);
        EXPECT_TRUE(
            testsupport::ReadFile(SharedFile()).contains(R"(PRESRetryConnectionDelayMilliseconds="20000")"));
    }

    // A stored value at the top of the range stays the largest delay instead of wrapping round.
    PutDefaults(R"(PRESRetryConnectionDelayMilliseconds="2147480000")");
    // 2147480000 + 14999 is 2147494999, which is 11352 above the int32_t maximum. The sum has to
    // be limited before it is narrowed, or the delay would turn negative.
    TTestQelXMLConfig config;
    config.Jitter = 14999;
    ASSERT_EQ(config.LoadFromFile(), 1);
    EXPECT_EQ(config.PRESRetryConnectionDelayMilliseconds, std::numeric_limits<int32_t>::max());
    config.SetStrValue(0, QStringLiteral("pbx"));
    ASSERT_EQ(config.UpdateXMLContents(), 1);
    EXPECT_TRUE(
        testsupport::ReadFile(SharedFile()).contains(R"(PRESRetryConnectionDelayMilliseconds="2147480000")"));
}

TEST_F(QelXMLConfigTest, SessionDependentGetters) {
    // A stored delay of 0 becomes 60 in a NATIVE session and stays 0 in the others; a stored 5 is
    // returned in all of them. The park device setting is "true" in each row, yet it reads false
    // as long as there is no session.
    struct Case {
        const char* stored;
        const char* session; // nullptr: no session environment yet
        int32_t closeDelay;
        bool parkDevices;
    } cases[] = {
        {"0", nullptr, 0, false}, {"0", "NATIVE", 60, true}, {"0", "DIRECT", 0, true},
        {"5", "NATIVE", 5, true}, {"5", nullptr, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << (c.session ? c.session : "none"));
        PutDefaults(
            QStringLiteral(R"(CTIServerSubscriptionCloseDelay="%1" OnlyShowCallRelatedParkDevices="true")")
                .arg(c.stored));
        TTestQelXMLConfig config;
        ASSERT_EQ(config.LoadFromFile(), 1);
        // Created after the load on purpose: the getters must look at the session when they are
        // called, not when the file is read. The pointer ends the session with each row, which the
        // last row relies on, as it expects none.
        std::unique_ptr<TFakeSession> session;
        if (c.session) session = std::make_unique<TFakeSession>(c.session);
        EXPECT_EQ(config.GetCTIServerSubscriptionCloseDelay(), c.closeDelay);
        EXPECT_EQ(config.GetOnlyShowCallRelatedParkDevices(), c.parkDevices);
    }
}

TEST_F(QelXMLConfigTest, LoadedValuesAreLogged) {
    PutSharedFixture("Legacy.config");
    TTestQelXMLConfig config;
    ASSERT_EQ(config.LoadFromFile(), 1);
    // Drops the lines of the first load, so that the total below counts a single pass.
    config.Debug.clear();
    config.LoadValuesFromXML();
    // The "," in the text is the separator between log fields. The uneven blanks before "=" in the
    // expected lines are part of the logged text and must match exactly.
    const QString prefix = "TQelXMLConfig.LoadValuesFromXML\",\"";
    EXPECT_EQ(config.Debug.first(), prefix + "Loaded ServerName= pbx1");
    EXPECT_TRUE(config.Debug.contains(prefix + "Loaded Defaults.RingDelay = 5000"));
    EXPECT_TRUE(config.Debug.contains(prefix + "Loaded Defaults.MusicOnHold= True"));
    EXPECT_TRUE(config.Debug.contains(prefix + "Loaded Defaults.DataIntegrityCheck = True"));
    EXPECT_TRUE(config.Debug.contains(prefix + "Loaded Defaults.SearchType= Default Search"));
    EXPECT_TRUE(config.Debug.contains(
        prefix + "Loaded Defaults.Presence.Delays\",\"Type:dtSkype\",\"RefreshDelay:20000"));
    EXPECT_EQ(config.Debug.last(), prefix + "Loaded Defaults.Presence.RemoteConnectionMaxTries = 5");
    // 83 lines in all. Logging one more value changes this total, and adding it at the end breaks
    // the check of the last line as well.
    EXPECT_EQ(config.Debug.size(), 2 + 66 + 6 + 9);

    config.SetOnDebug(nullptr);
    config.LoadValuesFromXML(); // no handler: nothing to do, nothing to fail
}

// Compares whole files byte for byte, so a reordered attribute, a dropped unknown element or a
// change in white space makes it fail.
TEST_F(QelXMLConfigTest, GoldenRoundTripKeepsUnknownContentAndAttributeOrder) {
    PutSharedFixture("GoldenSeed.config");
    {
        TTestQelXMLConfig config;
        // Fixed so that a jittered delay getting into the file would give the same difference on
        // each run.
        config.Jitter = 1234;
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_EQ(config.GetGathrelNode()->MainCaption(), "Collect");
        EXPECT_EQ(config.GetGathrelNode()->Module()->Items(0)->Caption(), "Logs");
        config.SetStrValue(0, "pbx-c");
        ASSERT_EQ(config.UpdateXMLContents(), 1);
    }
    EXPECT_EQ(testsupport::ReadFile(SharedFile()), testsupport::ReadFile(DataFile("GoldenSaved.config")));
    // Loaded and saved again, it stays the same.
    TTestQelXMLConfig config;
    ASSERT_EQ(config.LoadFromFile(), 1);
    // Forces a write although nothing was changed. Jitter is left random here, and the bytes must
    // still match, because the random part is not saved.
    config.MarkModified();
    ASSERT_EQ(config.UpdateXMLContents(), 1);
    EXPECT_EQ(testsupport::ReadFile(SharedFile()), testsupport::ReadFile(DataFile("GoldenSaved.config")));
}
