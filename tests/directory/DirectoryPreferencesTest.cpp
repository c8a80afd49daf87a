/*
 * Checks how a directory preference record is read into in-memory mirror values, changed through
 * setters, and saved again, with the preference services replaced by a fake. A record's text is
 * parsed by InitialiseXML. The getters then answer from the mirrors, while a setter changes mirror
 * and document and sends the whole text. The fixture keeps each sent text in Sent, so a test can
 * tell both what was saved and how often. Later tests cover the tab positions, the group records
 * with their keys, and the escaping of colons in transit.
 */
#include "DirectoryTestSupport.h"

#include "core/LoggingFrontEnd.h"
#include "directory/DirectoryPreferences.h"
#include "support/TraceLogCapture.h"
#include "tests/settings/FakePreferenceServices.h"

#include <gtest/gtest.h>

#include <functional>

using directorytest::Fixture;

namespace {

// Records saved through the preference services, as the CT server would receive their texts.
class DirectoryPreferencesTest : public ::testing::Test {
protected:
    // The fake reports both connections as up and records what a save hands over. Data_Value is
    // kept as a string of its own, so an entry in Sent stays as it was when the record changes
    // again later.
    void SetUp() override {
        Services.Sender.IsConnectedToPublisher = [] { return true; };
        Services.Sender.GetPublisherDBConnected = [] { return true; };
        Services.Sender.UpdateUserPreferences = [this](TUserPreferencesInvokeSlot,
                                                       TICDUserPreferencesDetails& record, bool) {
            Sent << record.Data_Value;
            return true;
        };
    }

    // A "DP" record as the runtime event thread makes it from a received record.
    static std::unique_ptr<TXMLDirectoryPreferences> Record(const QString& text) {
        // Data_Value has to be filled in before InitialiseXML, which parses it. A text that does
        // not parse still gives a record, but one whose Root() is null.
        auto record = std::make_unique<TXMLDirectoryPreferences>();
        record->PKID = "DP-1";
        record->User_Unique = "U-1042";
        record->User_Type = "Qel";
        record->Data_Type = "DP";
        record->Data_Value = text;
        record->InitialiseXML();
        return record;
    }

    // The tab positions of the last text sent, "reference@position" in document order.
    QStringList SentPositions() const {
        // Only the newest save counts, and no save gives an empty list. The colons are put back
        // before parsing, as on the receiving side.
        if (Sent.isEmpty()) return {};
        auto bound = LoadDirectoryPreferences(GP_UnescapeRecordColons(Sent.last()));
        QStringList positions;
        for (TXMLTabPositionType* tab : bound.Root->TabPositions()->ItemList())
            positions << tab->UniqueReference() + "@" + QString::number(tab->Position());
        return positions;
    }

    // Declared before Services so that it outlives the handler there, which appends to it.
    QStringList Sent;
    settingstest::FakeUserPreferencesServices Services;
};

// Puts every mirror into one string, so that a single comparison covers all nine and a failure
// shows which differs. It reads the getters and not the document; Booleans print as 1 or 0.
QString Mirrors(const TXMLDirectoryPreferences& prefs) {
    const auto& bar = *prefs.ContactSideBar;
    return QStringLiteral(
               "same=%1 keep=%2 visible=%3 width=%4 absent=%5 notes=%6 height=%7 field=%8 value=%9")
        .arg(prefs.GroupsUseSameColumns())
        .arg(prefs.FilterSearch->KeepSearchResults())
        .arg(bar.Visible())
        .arg(bar.Width())
        .arg(bar.AbsentVisible())
        .arg(bar.NotesVisible())
        .arg(bar.NotesHeight())
        .arg(bar.FieldColWidth())
        .arg(bar.ValueColWidth());
}

TEST_F(DirectoryPreferencesTest, InitialiseTakesEveryMirrorAndSavesNothing) {
    // What the mirrors take when the document loads but leaves the settings out. They differ from
    // the values of a new object below, so the cases can tell a loaded empty record from a failed
    // load.
    const QString defaults =
        "same=1 keep=1 visible=1 width=210 absent=1 notes=1 height=230 field=100 value=-2";
    const QString created = "same=1 keep=1 visible=0 width=0 absent=0 notes=0 height=0 field=0 value=0";
    struct Case {
        const char* name;
        QString text;
        QString mirrors;
        bool loads;
    };
    const Case cases[] = {
        {"fixture", Fixture("DirectoryPreferences.xml"),
         "same=0 keep=0 visible=0 width=180 absent=0 notes=1 height=150 field=90 value=240", true},
        {"empty record", QString(), defaults, true},
        {"root alone", "<DirectoryPreferences/>", defaults, true},
        // Not a document of this kind: the values of a new object stay.
        {"broken", "<DirectoryPreferences>", created, false},
        {"other root", "<Directory/>", created, false},
    };
    for (const Case& c : cases) {
        auto record = Record(c.text);
        EXPECT_EQ(Mirrors(*record), c.mirrors) << c.name;
        EXPECT_EQ(record->Root() != nullptr, c.loads) << c.name;
    }
    // Covers all the cases above at once: neither a good load nor a failed one may send anything
    // back.
    EXPECT_TRUE(Sent.isEmpty());
    // The reads leave the defaults of the Booleans in the document for the next save.
    EXPECT_EQ(Record(QString())->Root()->ContactPanel()->FindAttribute("NotesVisible"), "true");
}

TEST_F(DirectoryPreferencesTest, SettersWriteAndSaveOnlyAChangedValue) {
    struct Case {
        const char* name;
        // With change false the setter gets the value the fixture already holds, with true a
        // different one. Notes are on in the fixture, hence the negation in that case: false
        // passes true, which changes nothing.
        std::function<void(TXMLDirectoryPreferences&, bool change)> set;
        const char* attribute; // in the saved text after a change
    };
    const Case cases[] = {
        {"same fields", [](auto& p, bool c) { p.SetGroupsUseSameColumns(c); }, "AllUseSameFields=\"true\""},
        {"keep results", [](auto& p, bool c) { p.FilterSearch->SetKeepSearchResults(c); },
         "KeepSearchResults=\"true\""},
        {"absent", [](auto& p, bool c) { p.ContactSideBar->SetAbsentVisible(c); }, "AbsentVisible=\"true\""},
        {"notes", [](auto& p, bool c) { p.ContactSideBar->SetNotesVisible(!c); }, "NotesVisible=\"false\""},
        {"field width", [](auto& p, bool c) { p.ContactSideBar->SetFieldColWidth(c ? 75 : 90); },
         "FieldColWidth=\"75\""},
        {"value width", [](auto& p, bool c) { p.ContactSideBar->SetValueColWidth(c ? -1 : 240); },
         "ValueColWidth=\"-1\""},
        {"notes height", [](auto& p, bool c) { p.ContactSideBar->SetNotesHeight(c ? 300 : 150); },
         "NotesHeight=\"300\""},
    };
    for (const Case& c : cases) {
        Sent.clear();
        auto record = Record(Fixture("DirectoryPreferences.xml"));
        // Another value in the document does not matter: only the mirror is compared.
        record->Root()->ContactPanel()->SetFieldColWidth(1);
        // For the field width the mirror holds 90 and the document now 1. Setting 90 equals the
        // mirror, so nothing is sent; setting 75 afterwards differs and sends once.
        c.set(*record, false);
        EXPECT_TRUE(Sent.isEmpty()) << c.name;
        c.set(*record, true);
        ASSERT_EQ(Sent.size(), 1) << c.name;
        EXPECT_TRUE(Sent[0].contains(c.attribute)) << c.name << " " << Sent[0].toStdString();
    }
}

// While bulk update is on, setters change the document but hold back the save; switching it off
// sends the collected result once. The empty record starts with all three settings true, so each
// false is a real change.
TEST_F(DirectoryPreferencesTest, TheSettingsDialogsChangesGoOutInOneSave) {
    auto record = Record(QString());
    record->SetXMLBulkUpdate(true);
    record->SetGroupsUseSameColumns(false);
    record->FilterSearch->SetKeepSearchResults(false);
    record->ContactSideBar->SetAbsentVisible(false);
    EXPECT_TRUE(Sent.isEmpty());
    record->SetXMLBulkUpdate(false);
    ASSERT_EQ(Sent.size(), 1);
    auto saved = LoadDirectoryPreferences(Sent[0]);
    EXPECT_FALSE(saved.Root->AllUseSameFields());
    EXPECT_FALSE(saved.Root->FilterSearchPrefs()->KeepSearchResults());
    EXPECT_FALSE(saved.Root->ContactPanel()->AbsentVisible());
}

TEST_F(DirectoryPreferencesTest, WithoutADocumentSettersLogAndKeepTheirMirror) {
    testsupport::SandboxedProfile profile;
    GP_RemoveRuntimeTraceLog();
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));
    // The log must be open by now, because the failed parse inside Record writes the first of the
    // expected entries.
    auto record = Record("<DirectoryPreferences");
    record->ContactSideBar->SetNotesHeight(300);
    record->ContactSideBar->UpdateDisplayFieldXML();
    // Unlike the side bar's methods, which log the exception and return, this setter lets it reach
    // the caller. That is why it is missing from the list of logged names below.
    EXPECT_THROW(record->FilterSearch->SetKeepSearchResults(false), EXMLError);
    // The mirror takes the new value even though there was no document to write it to.
    EXPECT_EQ(record->ContactSideBar->NotesHeight(), 300);
    EXPECT_TRUE(Sent.isEmpty());
    log.Close();
    const QString text = log.Text();
    for (const char* name :
         {"TXMLDirectoryPreferences.InitialiseXML", "TXMLDirectoryPreferences.TContactSideBar.SetNotesHeight",
          "TXMLDirectoryPreferences.TContactSideBar.UpdateDisplayFieldXML"})
        EXPECT_TRUE(text.contains(QStringLiteral("\"EXCEPTION\",\"%1\",\"").arg(name))) << name;
}

TEST_F(DirectoryPreferencesTest, DisplayFieldsReplaceBothListsEvenWhenEmpty) {
    auto record = Record(Fixture("DirectoryPreferences.xml"));
    TBmpDisplayColumn presence("Default Presence Icon", nullptr);
    TBmpDisplayColumn calendar("Calendar Icon", nullptr);
    // The calendar goes in first because the saved list must follow the order of adding.
    // DataFields gets no column, and must then be written as an empty element in place of the
    // fixture's list.
    record->ContactSideBar->IconFields.Add(&calendar);
    record->ContactSideBar->IconFields.Add(&presence);
    record->ContactSideBar->UpdateDisplayFieldXML();
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_TRUE(Sent[0].contains("<IconFields><Column Name=\"Calendar Icon\"/>"
                                 "<Column Name=\"Default Presence Icon\"/></IconFields><DataFields/>"))
        << Sent[0].toStdString();
}

TEST_F(DirectoryPreferencesTest, TabPositionsAreFoundUpdatedAndRenumbered) {
    TDirectoryPreferences prefs;
    prefs.XMLPreferences = Record("<DirectoryPreferences><TabPositions>"
                                  "<TabPosition UniqueReference=\"ALL\" Position=\"0\"/>"
                                  "<TabPosition UniqueReference=\"G1\" Position=\"1\"/>"
                                  "<TabPosition UniqueReference=\"g1\" Position=\"2\"/>"
                                  "<TabPosition UniqueReference=\"G3\" Position=\"3\"/>"
                                  "<TabPosition UniqueReference=\"G1\" Position=\"7\"/>"
                                  "</TabPositions></DirectoryPreferences>");
    ASSERT_NE(prefs.GetTabPosition("G1"), nullptr);
    EXPECT_EQ(prefs.GetTabPosition("G1")->Position(), 1); // the first of two
    EXPECT_EQ(prefs.GetTabPosition("G9"), nullptr);

    prefs.DeleteTabPosition("G9");
    EXPECT_TRUE(Sent.isEmpty());

    prefs.DeleteTabPosition("G1");
    // Only the first G1, at 1, is removed, and each position above 1 drops by one: g1 from 2 to 1,
    // G3 from 3 to 2, the second G1 from 7 to 6. ALL at 0 stays. References match by exact case,
    // so g1 is another tab.
    EXPECT_EQ(SentPositions(), QStringList({"ALL@0", "g1@1", "G3@2", "G1@6"}));

    prefs.UpdateTabPosition("G3", 2); // unchanged, but written and saved
    EXPECT_EQ(Sent.size(), 2);
    // The remaining G1 moves from 6 to 4 and no other tab is renumbered. NEW is not in the list
    // yet, so the update appends it.
    prefs.UpdateTabPosition("G1", 4);
    prefs.UpdateTabPosition("NEW", 5);
    EXPECT_EQ(SentPositions(), QStringList({"ALL@0", "g1@1", "G3@2", "G1@4", "NEW@5"}));
    // One save from the deletion of G1 and one from each of the three updates.
    EXPECT_EQ(Sent.size(), 4);

    // A tab without a known position (-1) moves every other one down.
    ASSERT_NE(prefs.NewTabPosition("LOST", -1), nullptr);
    prefs.DeleteTabPosition("LOST");
    // The rule is the same as for G1: positions above the removed one drop by one. Here that is
    // everything above -1, so ALL goes from 0 to -1 and NEW from 5 to 4.
    EXPECT_EQ(SentPositions(), QStringList({"ALL@-1", "g1@0", "G3@1", "G1@3", "NEW@4"}));
}

// With XMLPreferences null, the lookups answer null and the changes return without throwing or
// saving.
TEST_F(DirectoryPreferencesTest, TabPositionsWithoutARecordAreLoggedAndEmpty) {
    TDirectoryPreferences prefs;
    EXPECT_EQ(prefs.GetTabPosition("ALL"), nullptr);
    EXPECT_EQ(prefs.NewTabPosition("ALL", 0), nullptr);
    prefs.UpdateTabPosition("ALL", 0);
    prefs.DeleteTabPosition("ALL");
    EXPECT_TRUE(Sent.isEmpty());
}

TEST_F(DirectoryPreferencesTest, GroupRecordsAreKeyedByTheirExactPkid) {
    TDirectoryPreferences prefs;
    for (const char* pkid : {"PDGP-A", "pdgp-b", "PDGP-A"}) {
        auto record = std::make_unique<TXMLDirGroupPreferences>();
        record->PKID = pkid;
        prefs.GroupPreferences.Add(std::move(record));
    }
    // Add does not look for duplicates, so PDGP-A is held twice and the search answers the first.
    EXPECT_EQ(prefs.GroupPreferences.IndexOfPkid("PDGP-A"), 0);
    EXPECT_EQ(prefs.GroupPreferences.IndexOfPkid("pdgp-b"), 1);
    EXPECT_EQ(prefs.GroupPreferences.IndexOfPkid("PDGP-B"), -1);
    EXPECT_EQ(prefs.GroupPreferences.IndexOfPkid(""), -1);

    auto duplicate = std::make_unique<TXMLDirGroupPreferences>();
    duplicate->PKID = "pdgp-b";
    // AdoptGroupPreferences does check the key, and refuses one already held. PDGP-b below differs
    // from pdgp-b in case, so it is taken as the fourth record.
    EXPECT_FALSE(prefs.AdoptGroupPreferences(std::move(duplicate)));
    auto other = std::make_unique<TXMLDirGroupPreferences>();
    other->PKID = "PDGP-b";
    EXPECT_TRUE(prefs.AdoptGroupPreferences(std::move(other)));
    EXPECT_EQ(prefs.GroupPreferences.Count(), 4);

    EXPECT_TRUE(prefs.AdoptXMLPreferences(Record(QString())));
    // The first record adopted stays. Had this one replaced it, the setting checked next would be
    // false.
    EXPECT_FALSE(prefs.AdoptXMLPreferences(Record("<DirectoryPreferences AllUseSameFields=\"false\"/>")));
    EXPECT_TRUE(prefs.XMLPreferences->GroupsUseSameColumns());
}

// A group record's text travels with every colon written as "--3A--" and comes back with colons; a value
// that holds "--3A--" itself therefore comes back with a colon in its place, as stored records expect.
TEST_F(DirectoryPreferencesTest, ColonsTravelEscapedAndComeBackAsColons) {
    TXMLDirGroupPreferences record;
    record.PKID = "PDGP-7";
    record.Data_Unique = "G7";
    record.Data_Type = "PDGP";
    record.Data_Value = Fixture("PersonalGroupDirectory.xml");
    record.InitialiseXML();
    ASSERT_NE(record.Root(), nullptr);
    TXMLFilterType* filter = record.Root()->Filters()->Filter()->Add();
    filter->SetField("Room Name");
    filter->SetValue("R--3A--12");
    ASSERT_TRUE(record.UpdateDBXML());
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_FALSE(Sent[0].contains(':'));
    EXPECT_TRUE(Sent[0].contains("Bldg 4--3A-- east wing"));

    TXMLDirGroupPreferences received;
    // Colons are restored before parsing, the reverse of the save.
    received.Data_Value = GP_UnescapeRecordColons(Sent[0]);
    received.InitialiseXML();
    ASSERT_NE(received.Root(), nullptr);
    auto filters = received.Root()->Filters()->Filter()->ItemList();
    // Two filters come from the fixture, the third was added above.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1]->Value(), "Bldg 4: east wing");
    EXPECT_EQ(filters[2]->Value(), "R:12");
}

TEST_F(DirectoryPreferencesTest, AGroupRecordThatDoesNotLoadKeepsItsDocument) {
    TXMLDirGroupPreferences record;
    record.Data_Value = "<Directory OwnerID=\"U-1\"/>";
    record.InitialiseXML();
    TXMLDirectoryType* root = record.Root();
    record.Data_Value = "<Directory";
    record.InitialiseXML();
    // The same pointer shows that the old document was kept, not rebuilt: a failed parse leaves
    // the earlier root in place. A record that never loaded has a null root instead.
    EXPECT_EQ(record.Root(), root);
    EXPECT_EQ(record.Root()->OwnerID(), "U-1");
}

} // namespace
