/*
 * Exercises a group that builds itself from the XML texts of its record and obtains its presence
 * drivers from an engine. The fixture installs a fake engine, the test calls InitialiseXML, and
 * the outcome is read from the driver slots, the domain details and the trace log. Further tests
 * check that a destroyed group takes leave of its drivers and contacts, which both outlive it. Two
 * small tables cover the ID field rule and the search for a reason code.
 */
#include "support/RecordingConsoleUI.h"
#include "support/TraceLogCapture.h"

#include "TestSupport.h"
#include "session/environment/RRGDetails.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace sessiontest {
namespace {

class FakeDriver : public IPresenceDriver {
public:
    FakeDriver(int32_t type, QString name) : FType(type), FName(std::move(name)) {}
    QString Name() const override { return FName; }
    int32_t DriverType() const override { return FType; }
    bool IsValid() const override { return Valid; }
    void RemoveRRGAssociation(TRRGDetails* group) override { Forgotten.push_back(group); }
    bool Valid = true;
    // May hold addresses of groups that no longer exist, so the entries are for counting and
    // comparing and must not be dereferenced.
    std::vector<TRRGDetails*> Forgotten;

private:
    int32_t FType;
    QString FName;
};

class FakeEngine : public IPresenceEngine {
public:
    // The name steers the outcome: an empty one gives no driver, "broken" throws, and any other
    // gives the driver of that name, created on first use. Asking twice for a name returns the
    // same object, whatever type the second request states.
    IPresenceDriver* AddDriver(int32_t driverType, const QString& name, TRRGDetails*) override {
        if (name.isEmpty()) return nullptr;
        if (name == "broken") throw std::runtime_error("driver refused");
        auto& driver = Drivers[name];
        if (!driver) driver = std::make_unique<FakeDriver>(driverType, name);
        return driver.get();
    }
    // The engine owns the drivers, so they can still be inspected after a group has gone. Indexing
    // with a name nobody has asked for would insert an empty pointer.
    std::map<QString, std::unique_ptr<FakeDriver>> Drivers;
};

class RRGDetails : public ::testing::Test {
protected:
    void SetUp() override {
        GP_SetPresenceEngine(&Engine);
        ASSERT_NO_FATAL_FAILURE(FLog.Open(FProfile.Root()));
    }
    void TearDown() override {
        FLog.Close();
        // The installed engine is global and points at a fixture member, so it is withdrawn before
        // that member is destroyed.
        GP_SetPresenceEngine(nullptr);
    }
    QString Trace() const { return FLog.Text(); }

    // Only the two presence texts vary. The other three are well formed, so a failure while
    // reading comes from what the test itself supplies.
    static TRRGRecordTexts Record(const QString& sources, const QString& config) {
        TRRGRecordTexts record;
        record.PKID = "RRG-7";
        record.Sources = "<Sources><Extension>CUCM</Extension></Sources>";
        record.Partitions = "<Partitions><Partition pkid=\"P1\"/></Partitions>";
        record.Configuration = "<Configuration><ContactMatching Priority=\"P\"/></Configuration>";
        record.PresenceSources = sources;
        record.PresenceConfig = config;
        return record;
    }

    FakeEngine Engine;

private:
    testsupport::SandboxedProfile FProfile;
    // Declared after the profile whose folder it is opened in, so it is destroyed first.
    testsupport::TraceLogCapture FLog;
};

TEST_F(RRGDetails, IDFieldsDecideWhichDriversCount) {
    TRRGDetails group(Record("<Sources default=\"XMPP1\"><QuorvelPresence>xmpp1</QuorvelPresence>"
                             "<Calendar>cal</Calendar></Sources>",
                             "<PresenceConfig><QuorvelPresence domain=\"example.org\">email</QuorvelPresence>"
                             "<Calendar>FIRST_NAME</Calendar></PresenceConfig>"));
    group.InitialiseXML();
    // The slot follows the kind of source and not its place in the text: the first element lands
    // in slot 2 and Calendar belongs to slot 0.
    ASSERT_NE(group.Drivers[2], nullptr);
    EXPECT_EQ(group.DomainDetails[2].IDField, "EMAIL");
    EXPECT_TRUE(group.DomainDetails[2].ValidIDField);
    EXPECT_EQ(group.DomainDetails[2].Domain, "example.org");
    EXPECT_FALSE(group.DomainDetails[0].ValidIDField);
    EXPECT_EQ(group.DefaultDriver, group.Drivers[2]); // the default's name matches without case
    EXPECT_EQ(group.Sources->DriverOfNumberType(1), "CUCM");
    EXPECT_EQ(group.Partitions->PkidList(), "P1");
    EXPECT_TRUE(group.HasValidPresenceDriver());
    Engine.Drivers["xmpp1"]->Valid = false; // only the calendar driver is left, and its field is invalid
    EXPECT_FALSE(group.HasValidPresenceDriver());
    EXPECT_TRUE(Trace().contains("\"PKID:RRG-7\",\"DefaultDriverType:dtXMPPonSite\",\"DefaultName:xmpp1\","
                                 "\"ValidIDField:Yes\""));

    // The slot and DefaultDriver point at the same driver, so removing it has to clear both.
    group.RemovePresenceDriver(group.Drivers[2]);
    EXPECT_EQ(group.Drivers[2], nullptr);
    EXPECT_EQ(group.DefaultDriver, nullptr);
}

TEST(TPRSNDomainDetails, SetIDFieldTable) {
    // Case does not matter, but the match is otherwise exact: "EMAIL " with a trailing blank is
    // refused, as is the empty text.
    const std::pair<const char*, bool> cases[] = {
        {"email", true},   {"USER_PROFILE", true}, {"user_field_1", true}, {"EMAIL_2", true},
        {"EMAIL_3", true}, {"USER_FIELD_2", true}, {"USER_FIELD_3", true}, {"FIRST_NAME", false},
        {"", false},       {"EMAIL ", false}};
    for (const auto& [value, valid] : cases) {
        TRRGDetails::TPRSNDomainDetails details;
        // Gives the object an earlier value, so the second call must replace both the field and
        // the flag.
        details.SetIDField("x");
        details.SetIDField(value);
        EXPECT_EQ(details.ValidIDField, valid) << value;
        // The upper-cased text is stored even when the field is not valid.
        EXPECT_EQ(details.IDField, QString(value).toUpper());
    }
}

TEST_F(RRGDetails, WithoutADefaultNoDefaultDriverIsLogged) {
    TRRGDetails group(Record("<Sources><MSPresence>sky</MSPresence></Sources>", "<PresenceConfig/>"));
    group.InitialiseXML();
    EXPECT_NE(group.Drivers[1], nullptr);
    // The only driver is not promoted to default; without a default attribute there is none.
    EXPECT_EQ(group.DefaultDriver, nullptr);
    EXPECT_TRUE(
        Trace().contains("\"TRRGDetails.InitialiseXML\",\"PKID:RRG-7\",\"NO Default presence driver\""));
}

TEST_F(RRGDetails, UnparsableTextsAreLoggedAndStopTheRest) {
    TRRGRecordTexts record =
        Record("<Sources default=\"a\"><Calendar>a</Calendar></Sources>", "<PresenceConfig/>");
    // The element is never closed, so parsing fails at this text.
    record.Sources = "<Sources>";
    TRRGDetails group(record);
    group.InitialiseXML();
    // Partitions are read before the sources and survive the failure. The configuration and the
    // drivers come later and are not reached, so the engine is never asked. The exception ends in
    // the log and does not leave InitialiseXML.
    EXPECT_NE(group.Partitions, nullptr);
    EXPECT_EQ(group.Sources, nullptr);
    EXPECT_EQ(group.Configuration, nullptr);
    EXPECT_EQ(group.Drivers[0], nullptr);
    EXPECT_TRUE(Engine.Drivers.empty());
    EXPECT_TRUE(Trace().contains("\"EXCEPTION\",\"TRRGDetails.InitialiseXML\""));
}

TEST_F(RRGDetails, ARefusedDriverLeavesItsSlotEmptyAndTheRestGoesOn) {
    // The refusal is caught for each driver separately and logged under its own name, so slot 1 is
    // still filled after slot 0 has failed.
    TRRGDetails group(Record("<Sources><Calendar>broken</Calendar><MSPresence>sky</MSPresence></Sources>",
                             "<PresenceConfig/>"));
    group.InitialiseXML();
    EXPECT_EQ(group.Drivers[0], nullptr);
    EXPECT_NE(group.Drivers[1], nullptr);
    EXPECT_TRUE(
        Trace().contains("\"EXCEPTION\",\"TRRGDetails.InitialiseXML.AddPresenceDriver\",\"driver refused\""));
}

TEST_F(RRGDetails, DestroyingTheGroupMakesItsDriversForgetIt) {
    auto group = std::make_unique<TRRGDetails>(
        Record("<Sources><Calendar>cal</Calendar></Sources>", "<PresenceConfig/>"));
    group->InitialiseXML();
    // Kept as a number: the group is gone when the drivers' lists are compared with it.
    const auto address = reinterpret_cast<std::uintptr_t>(group.get());
    group.reset();
    const std::vector<TRRGDetails*>& forgotten = Engine.Drivers["cal"]->Forgotten;
    // The driver must be told exactly once.
    ASSERT_EQ(forgotten.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(forgotten.front()), address);
}

// A contact row that records the groups that let it go.
struct FakeContact : IRRGContact {
    explicit FakeContact(QStringList& log, QString name) : Log(log), Name(std::move(name)) {}
    // Reads the record of the group that is being destroyed, so the group has to call this while
    // its Record still exists.
    void ClearRRGDetails(TRRGDetails* group) override { Log << Name + ":" + group->Record.PKID; }
    // Both contacts write to one shared log, which makes the order between them visible.
    QStringList& Log;
    QString Name;
};

TEST_F(RRGDetails, DestroyingTheGroupClearsItsContactsFromTheLast) {
    QStringList log;
    FakeContact first(log, "first"), second(log, "second");
    {
        TRRGDetails group(Record("", ""));
        // The contacts are declared outside the block, so they are still alive when the group is
        // destroyed at its end. InitialiseXML is not needed for this.
        group.Contacts = {&first, &second};
    }
    EXPECT_EQ(log, (QStringList{"second:RRG-7", "first:RRG-7"}));
}

TEST(TNotReadyReasonsList, IndexOfCodeIsExact) {
    TNotReadyReasonsList list;
    // The third entry repeats the first, so the search must return index 0 and not 2. Case counts:
    // "lunch" is found at 1, and "Lunch" not at all.
    for (const char* code : {"LUNCH", "lunch", "LUNCH"})
        list.Items.push_back(std::make_unique<TNotReadyReason>(TNotReadyReason{code, "d"}));
    EXPECT_EQ(list.IndexOfCode("LUNCH"), 0);
    EXPECT_EQ(list.IndexOfCode("lunch"), 1);
    EXPECT_EQ(list.IndexOfCode("Lunch"), -1);
}

} // namespace
} // namespace sessiontest
