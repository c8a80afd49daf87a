/*
 * Checks the default settings that TQelDefaultAppSettings hands out once an edition number has
 * been passed to Initialise. The class keeps its state in statics shared by the whole process, so
 * the fixture clears it around each test and the variant table clears it again for each row.
 * Errors are compared by their message text through ErrorOf, which makes the wording part of what
 * is checked. The last test goes through an XML document instead, where a default shows up as
 * attribute text.
 */
#include "SettingsTestSupport.h"

#include <QByteArray>

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { TQelDefaultAppSettings::ResetForTesting(); }
    // Ends with variant 2 set, not with the cleared state, so that a later test in the same
    // process that never calls Initialise still finds a usable edition.
    void TearDown() override {
        TQelDefaultAppSettings::ResetForTesting();
        TQelDefaultAppSettings::Initialise(2);
    }
};

// Gives the message of an EArgumentOutOfRangeException, or a null QString when the call returns
// normally. A null QString equals "", so an empty initError in the table means that no error is
// expected. Other exception types pass through and fail the test.
QString ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EArgumentOutOfRangeException& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST_F(DefaultsTest, VariantTable) {
    const QString notInitialised = "TDefaultAppSettings.CheckInitialised: Class has not been initialised!";
    // Variants 1 and 3 differ in the classic style alone. Variant 2 stands apart with the limit of
    // 300, the integrity check and a path without "../".
    struct Case {
        int variant; // -1: Initialise not called
        const char* initError;
        bool readsWork;
        int32_t searchLimit;
        bool integrity;
        const char* gathrel;
        bool classic;
        int32_t dialDelay;
        int32_t calendarDelay;
    } cases[] = {
        {-1, "", false, 0, false, "", false, 0, 0},
        {0, "You must specify a valid edition", false, 0, false, "", false, 0, 0},
        {1, "", true, 100, false, "../Log Collector/Gathrel", false, 2000, 60000},
        {2, "", true, 300, true, "Log Collector/Gathrel", false, 2000, 60000},
        {3, "", true, 100, false, "../Log Collector/Gathrel", true, 2000, 60000},
        // Stored, then refused before any record is filled: reads work and give empty records.
        {4, "TQelDefaultAppSettings.TAllUserSettings.Initialise: Invalid edition!", true, 0, false, "", false,
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant);
        TQelDefaultAppSettings::ResetForTesting();
        // The row with -1 must skip the call: cast to uint8_t it would arrive as 255, which is a
        // different case from never initialised.
        if (c.variant >= 0) {
            EXPECT_EQ(ErrorOf([&] { TQelDefaultAppSettings::Initialise(static_cast<uint8_t>(c.variant)); }),
                      QString(c.initError));
        }
        // The value columns of such rows are fillers and are not compared.
        if (!c.readsWork) {
            EXPECT_EQ(ErrorOf([] { TQelDefaultAppSettings::GetRingDelay(); }), notInitialised);
            EXPECT_EQ(ErrorOf([] { TQelDefaultAppSettings::GetMaximumDBSearchLimit(); }), notInitialised);
            EXPECT_EQ(ErrorOf([] { TQelDefaultAppSettings::GetPresenceRefreshDelay(dtSkype); }),
                      notInitialised);
            EXPECT_FALSE(TQelDefaultAppSettings::IsInitialised());
            continue;
        }
        // Holds for variant 4 too, although its records are empty, so this delay does not depend
        // on them.
        EXPECT_EQ(TQelDefaultAppSettings::GetRingDelay(), 5000);
        EXPECT_EQ(TQelDefaultAppSettings::GetMaximumDBSearchLimit(), c.searchLimit);
        EXPECT_EQ(TQelDefaultAppSettings::GetDataIntegrityCheck(), c.integrity);
        EXPECT_EQ(TQelDefaultAppSettings::GetGathrelApplicationFilename(), QString(c.gathrel));
        EXPECT_EQ(TQelDefaultAppSettings::GetUseClassicStyle(), c.classic);
        EXPECT_EQ(TQelDefaultAppSettings::GetDialling().DialDelay, c.dialDelay);
        EXPECT_EQ(TQelDefaultAppSettings::GetPresenceRefreshDelay(dtCalendar), c.calendarDelay);
    }
}

TEST_F(DefaultsTest, GroupedValuesForTheConsole) {
    TQelDefaultAppSettings::Initialise(2);
    for (TDriverType type : kDriverTypes)
        EXPECT_EQ(TQelDefaultAppSettings::GetPresenceRefreshDelay(type), type == dtCalendar ? 60000 : 10000);
    const auto delays = TQelDefaultAppSettings::GetServerDelays();
    EXPECT_EQ(delays.IPRetryDelayMilliseconds, 30000);
    EXPECT_EQ(delays.PRESKeepaliveDelayMilliseconds, 0);
    EXPECT_EQ(delays.CTIServerKeepaliveDelayMilliseconds, 0);
    const auto counts = TQelDefaultAppSettings::GetFailCounts();
    EXPECT_EQ(counts.IPRetryFailCount, 3);
    EXPECT_EQ(counts.PRESKeepaliveMaxFailCount, 3);
    EXPECT_EQ(counts.CTIServerKeepaliveMaxFailCount, 3);
    EXPECT_EQ(TQelDefaultAppSettings::GetAutoAnswer().AutoAnswerDelay, 10000);
    EXPECT_FALSE(TQelDefaultAppSettings::GetAutoAnswer().AutoAnswerCalls);
    EXPECT_EQ(TQelDefaultAppSettings::GetRetryConnectionDelays().PRESRetryConnectionDelayMilliseconds, 30000);
    EXPECT_TRUE(TQelDefaultAppSettings::GetSearchableDeviceStatus().SearchableDeviceStatusEnabled);
    EXPECT_EQ(TQelDefaultAppSettings::GetStartSize().X, -1);
    EXPECT_EQ(TQelDefaultAppSettings::GetCrosstabFormPos().Y, -1);
    EXPECT_EQ(TQelDefaultAppSettings::GetPageFormSize().X, 0);
    EXPECT_EQ(TQelDefaultAppSettings::GetDelaySearch().DelaySearchDelayMilliseconds, 1000);
    EXPECT_TRUE(TQelDefaultAppSettings::GetPhoneticSearch().PhoneticSearchSimilarMatches);
}

TEST_F(DefaultsTest, UnavailableColourDefaultIsWrittenAsASignedNumber) {
    TQelDefaultAppSettings::Initialise(2);
    TXMLAllUsersFenmoorNode* root = nullptr;
    auto document = NewFenmoor(root);
    // Read as unsigned, the same 32 bits would be 4278190095 (0xFF00000F); both the value and the
    // stored text must keep the minus sign. The typed read comes before the attribute is looked
    // up, because reading is what puts a default into the document.
    EXPECT_EQ(root->Operator()->Defaults()->QelUnavailableColour(), -16777201);
    EXPECT_EQ(root->Operator()->Defaults()->FindAttribute("QelUnavailableColour"), QString("-16777201"));
}
