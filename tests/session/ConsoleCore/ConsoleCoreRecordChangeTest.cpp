// Record change events from the simulated server through the console core: the server changes its
// directory while the console runs and announces each change; the console asks for the changed record
// again, or drops a deleted one, and the session's lists and the directory's indexes follow.

#include "BuildFolders.h"
#include "ConsoleCoreTestSupport.h"
#include "download/DownloadTestSupport.h"

#include "directory/DirectoryIndexes.h"
#include "presence/BLFLists.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/DownloadProcessing.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

#include <map>

namespace sessiontest {
namespace {

class ConsoleCoreRecordChange : public CoreSimTest {
protected:
    // The directory scenario, its directory searched in memory or in the database.
    void LogInTo(const char* contactSource) {
        QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/directory.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject records =
            QJsonDocument::fromJson(file.readAll()).object().value("configuration").toObject();
        QJsonArray properties = records["environmentProperty"].toArray();
        for (qsizetype i = 0; i < properties.size(); ++i) {
            QJsonObject property = properties[i].toObject();
            if (property["propertyName"] != "CONTACT_DB_SOURCE_TYPE") continue;
            property["propertyData"] = contactSource;
            properties.replace(i, property);
        }
        records["environmentProperty"] = properties;
        Scenario["configuration"] = records;
        G_DBUserPreferences->PrefsLoaded = true;
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port(size_t(0)));
        Connect();
        SendLogin();
        ASSERT_TRUE(WaitFor([&] { return Core->LoginDownloadComplete() && RuntimeThreadIdle(); })) << Log();
    }

    TDownloadedLists& Lists() { return Core->DownloadWiring().DownloadedLists(); }

    void TearDown() override {
        Core.reset(); // its threads end before the lamp lists go
        Lamps.reset();
        CoreSimTest::TearDown();
    }

    // The server changes one record and announces it; the event's keys may be given beside the record.
    void Change(const char* state, const char* recordKind, const QJsonObject& record,
                const QJsonObject& keys = {}) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        QJsonObject change{{"kind", "configurationChange"},
                           {"state", state},
                           {"recordKind", recordKind},
                           {"record", record}};
        for (auto it = keys.begin(); it != keys.end(); ++it)
            change.insert(it.key(), it.value());
        session->SendKinds({change}, 0);
    }
    // Waits until the runtime events thread is idle and the lists show the change.
    bool Applied(const std::function<bool()>& shown) {
        return WaitFor([&] { return RuntimeThreadIdle() && shown(); });
    }

    TDirectoryIndexes Indexes{QStringLiteral("Default Search")};
    // The lamp lists the main window makes beside the core, where a test needs them.
    std::unique_ptr<TBLFLists> Lamps;
};

TEST_F(ConsoleCoreRecordChange, AContactAddedAmendedAndDeletedOnTheServerFollowsInTheDirectory) {
    LogInTo("NATIVE");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    const int contacts = lists.Contacts.GetCount();
    const int own = Indexes.Own().GetCount();

    Change("add", "contactDetails",
           {{"contactRef", "CON09999"},
            {"contactType", 1},
            {"field3", "Quist"},
            {"field4", "Ada"},
            {"field5", "Legal"}});
    ASSERT_TRUE(Applied([&] { return lists.Contacts.FindContact("CON09999") != nullptr; })) << Log();
    EXPECT_EQ(lists.Contacts.GetCount(), contacts + 1);
    EXPECT_EQ(lists.Contacts.FindContact("CON09999")->HeaderTexts[0], "Quist");

    // Its extension, then its place in the operator's default group: it becomes searchable in the
    // operator's own directory.
    Change("add", "contactNumber",
           {{"numberRef", "NUM09999"}, {"contactRef", "CON09999"}, {"numberType", 1}, {"number", "2999"}});
    const auto extension = [&]() -> TPhoneDisplayObject* {
        TCustomContactRepository* row = lists.ContactRows.Find("CON09999");
        return row ? row->Phones().Phone(1) : nullptr;
    };
    ASSERT_TRUE(Applied([&] { return extension() != nullptr; })) << Log();
    EXPECT_EQ(extension()->Number(), "2999");
    Change(
        "add", "dirGroupNumber",
        {{"groupNumberRef", "DGN09999"}, {"contactRef", "CON09999"}, {"groupRef", "GRP00001"}, {"blf", "N"}});
    ASSERT_TRUE(Applied([&] { return lists.DirGroupNumbers.Find("DGN09999") != nullptr; })) << Log();
    TCustomContactRepository* row = lists.ContactRows.Find("CON09999");
    EXPECT_TRUE(Indexes.Own().Contains(row));
    EXPECT_EQ(Indexes.Own().GetCount(), own + 1);

    // An amended header gives the row its new text; the contact's own texts stay as they were.
    Change("amend", "contactDetails",
           {{"contactRef", "CON09999"}, {"contactType", 1}, {"field3", "Quist-Berg"}, {"field4", "Adaline"}});
    ASSERT_TRUE(Applied([&] { return row->HeaderText == "Adaline"; })) << Log();
    EXPECT_EQ(lists.Contacts.FindContact("CON09999")->HeaderTexts[0], "Quist");
    EXPECT_EQ(lists.Contacts.GetCount(), contacts + 1);

    Change("delete", "contactNumber", {{"numberRef", "NUM09999"}});
    ASSERT_TRUE(Applied([&] { return extension() == nullptr; })) << Log();
    EXPECT_EQ(lists.ContactNumbers.Find("NUM09999"), nullptr);

    Change("delete", "contactDetails", {{"contactRef", "CON09999"}});
    ASSERT_TRUE(Applied([&] { return lists.Contacts.FindContact("CON09999") == nullptr; })) << Log();
    EXPECT_EQ(lists.ContactRows.Find("CON09999"), nullptr);
    EXPECT_EQ(lists.Contacts.GetCount(), contacts);
    EXPECT_EQ(Indexes.Own().GetCount(), own);
}

// With the directory in the database, the console still keeps the directory groups and their allocations.
TEST_F(ConsoleCoreRecordChange, ADirectoryGroupAddedAmendedAndDeletedOnTheServerFollowsInTheGroups) {
    LogInTo("DIRECT");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    ASSERT_NE(lists.DirGroups.Find("GRP00002"), nullptr);

    Change("amend", "dirGroupDetails",
           {{"groupRef", "GRP00002"}, {"name", "Vendors"}, {"field3", "Outside companies"}});
    ASSERT_TRUE(Applied([&] { return lists.DirGroups.Find("GRP00002")->Name == "Vendors"; })) << Log();

    Change("add", "dirGroupDetails",
           {{"groupRef", "GRP00009"}, {"name", "Night shift"}, {"field3", "After hours"}});
    ASSERT_TRUE(Applied([&] { return lists.DirGroups.Find("GRP00009") != nullptr; })) << Log();
    EXPECT_EQ(lists.DirGroups.Find("GRP00009")->Name, "Night shift");
    Change("add", "dirGroupAllocation",
           {{"allocationRef", "ALC00009"},
            {"groupRef", "GRP00009"},
            {"allocationType", "TRENV"},
            {"allocatedRef", "AG0001"}});
    ASSERT_TRUE(Applied([&] { return lists.OperatorAllocations.Find("ALC00009") != nullptr; })) << Log();
    EXPECT_EQ(lists.DirGroupAllocs.Find("ALC00009")->Group, lists.DirGroups.Find("GRP00009"));

    // A group whose last allocation goes leaves the console.
    Change("delete", "dirGroupAllocation", {{"allocationRef", "ALC00009"}});
    ASSERT_TRUE(Applied([&] { return lists.DirGroups.Find("GRP00009") == nullptr; })) << Log();
    EXPECT_EQ(lists.DirGroupAllocs.Find("ALC00009"), nullptr);
    EXPECT_EQ(lists.OperatorAllocations.Find("ALC00009"), nullptr);
    EXPECT_NE(lists.DirGroups.Find("GRP00002"), nullptr);
}

// A contact's item and number and a voice-mail device: an amended item or number is asked for again and
// shown, a deleted item cleared; a voice-mail device comes with its lamp and goes with it.
TEST_F(ConsoleCoreRecordChange, AnItemANumberAndAVoiceMailDeviceFollowTheServer) {
    Lamps = std::make_unique<TBLFLists>();
    LogInTo("NATIVE");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    QJsonObject item;
    for (const QJsonValue& value : Scenario["configuration"].toObject()["contactItem"].toArray())
        if (value["contactRef"] == "CON00001" && value["propertyRef"] == "PRP000012") item = value.toObject();
    ASSERT_FALSE(item.isEmpty());
    TCustomContactRepository* row = lists.ContactRows.Find("CON00001");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Field(cfLastName), item["value"].toString());

    item["value"] = "Holm-Berg";
    Change("amend", "contactItem", item);
    ASSERT_TRUE(Applied([&] { return row->Field(cfLastName) == "Holm-Berg"; })) << Log();
    Change("delete", "contactItem", {{"itemRef", item["itemRef"]}});
    ASSERT_TRUE(Applied([&] { return row->Field(cfLastName).isEmpty(); })) << Log();
    EXPECT_EQ(row->Field(cfFirstName), "Bram") << "the contact's other items stay";

    TPhoneDisplayObject* extension = row->Phones().Phone(1);
    ASSERT_NE(extension, nullptr);
    ASSERT_EQ(extension->NumberRef(), "NUM00003");
    Change("amend", "contactNumber",
           {{"numberRef", "NUM00003"}, {"contactRef", "CON00001"}, {"numberType", 1}, {"number", "3999"}});
    ASSERT_TRUE(Applied([&] { return extension->Number() == "3999"; })) << Log();
    EXPECT_EQ(row->Phones().Phone(1), extension) << "the same slot takes the new number";
    EXPECT_EQ(lists.ContactNumbers.Find("NUM00003"), extension);
    EXPECT_EQ(lists.ContactNumbers.NumberIndex.Find("3999"), extension) << "found by its new digits";
    EXPECT_EQ(lists.ContactNumbers.NumberIndex.Find("2101"), nullptr) << "and no longer by the old ones";

    const QJsonObject voiceMail{
        {"deviceRef", "DEV000009"}, {"ddid", "2909"}, {"dn", "2909"}, {"deviceType", 7}};
    Change("add", "huntDevice", voiceMail, {{"secondaryUniqueRef", "VMAIL"}});
    THuntDevicesList& hunt = Lamps->HuntDevices();
    ASSERT_TRUE(Applied([&] { return hunt.FindByUniqueRef("DEV000009") != nullptr; })) << Log();
    EXPECT_NE(dynamic_cast<TVoiceMailDevice*>(hunt.FindByUniqueRef("DEV000009")), nullptr);
    IBLFDevice* lamp = Lamps->StaticDevices().FindByDDID("2909");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(hunt.FindByUniqueRef("DEV000009")->BLFDevice(), lamp);

    Change("delete", "huntDevice", {{"deviceRef", "DEV000009"}}, {{"secondaryUniqueRef", "VMAIL"}});
    ASSERT_TRUE(Applied([&] { return hunt.FindByUniqueRef("DEV000009") == nullptr; })) << Log();
    EXPECT_EQ(Lamps->StaticDevices().FindByDDID("2909"), nullptr);
}

// Notes changed for several contacts at once: the console asks for each contact's notes again before the
// first answer comes, and every answer reaches its contact (none is dropped for a newer request's).
TEST_F(ConsoleCoreRecordChange, NotesChangedForSeveralContactsAtOnceAllArrive) {
    LogInTo("NATIVE");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    const struct {
        const char* Info;
        const char* Contact;
        const char* Notes;
    } notes[] = {{"INF09001", "CON00001", "Back at three"},
                 {"INF09002", "CON00002", "On leave until Monday"},
                 {"INF09003", "CON00003", "Ask for the duty desk"}};
    QJsonArray changes;
    for (const auto& n : notes) {
        ASSERT_NE(lists.ContactRows.Find(n.Contact), nullptr) << n.Contact;
        changes.append(QJsonObject{{"kind", "configurationChange"},
                                   {"state", "add"},
                                   {"recordKind", "contactInfo"},
                                   {"record", QJsonObject{{"infoRef", n.Info},
                                                          {"contactRef", n.Contact},
                                                          {"notes", n.Notes},
                                                          {"absentMessage", ""}}}});
    }
    // One write: the server's announcements all reach the console before it answers any request.
    Server->LastSession()->SendKinds(changes, 0);
    const auto noted = [&](const char* contact, const char* text) {
        const TCustomContactRepository* row = lists.ContactRows.Find(contact);
        return row && row->Notes == QLatin1String(text);
    };
    ASSERT_TRUE(Applied([&] {
        return std::all_of(std::begin(notes), std::end(notes),
                           [&](const auto& n) { return noted(n.Contact, n.Notes); });
    })) << Log();
    EXPECT_TRUE(G_InvokeIDs->ContactInfoRefreshes.isEmpty()) << "every request ended";
}

// Several records of one kind changed at once: each is asked for again before the first answer comes, and
// every answer reaches the console's lists, for each kind re-requested by its record's key.
TEST_F(ConsoleCoreRecordChange, SeveralRecordsOfAKindChangedAtOnceAllArrive) {
    LogInTo("NATIVE");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    using TShown = std::function<QString(const QString&)>;
    const struct {
        const char* RecordKind;
        const char* KeyField;
        const char* KeyPrefix; // the server's keys are short
        const char* TextField;
        QStringList TInvokeIDs::*Requests;
        TShown Shown; // the text the console holds for that key, empty when it has no such record
    } kinds[] = {
        {"contactDetails", "contactRef", "CON0900", "field3", &TInvokeIDs::ContactDetailsRefreshes,
         [&](const QString& key) {
             const auto* contact = lists.Contacts.FindContact(key);
             return contact ? contact->HeaderTexts[0] : QString();
         }},
        {"speedDial", "speedDialRef", "SD0090", "name", &TInvokeIDs::SpeedDialsRefreshes,
         [&](const QString& key) {
             const TSpeedDial* dial = lists.SpeedDials.Find(key);
             return dial ? dial->Name : QString();
         }},
        {"notesKeyword", "keywordRef", "KW0090", "keyword", &TInvokeIDs::NotesKeywordRefreshes,
         [&](const QString& key) {
             const TImportantNoteKeyword* keyword = lists.ImportantNoteKeywords.Find(key);
             return keyword ? keyword->Keyword : QString();
         }},
        {"filterItem", "filterRef", "FI0090", "field1", &TInvokeIDs::FilterItemRefreshes,
         [&](const QString& key) {
             const TCallFilter* filter = lists.CallFilters.Find(key);
             return filter ? filter->Field1 : QString();
         }},
    };
    const char* const texts[] = {"Lindqvist", "Okafor", "Haddad"};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.RecordKind);
        QJsonArray changes;
        QStringList keys;
        for (int i = 0; i < 3; ++i) {
            const QString key = QLatin1String(kind.KeyPrefix) + QString::number(i);
            keys << key;
            QJsonObject record{{kind.KeyField, key}, {kind.TextField, texts[i]}};
            if (kind.Requests == &TInvokeIDs::ContactDetailsRefreshes) record["contactType"] = 1;
            changes.append(QJsonObject{{"kind", "configurationChange"},
                                       {"state", "add"},
                                       {"recordKind", kind.RecordKind},
                                       {"record", record}});
        }
        // One write: every announcement reaches the console before it answers any request.
        Server->LastSession()->SendKinds(changes, 0);
        ASSERT_TRUE(Applied([&] {
            for (int i = 0; i < 3; ++i)
                if (kind.Shown(keys[i]) != QLatin1String(texts[i])) return false;
            return true;
        })) << Log();
        EXPECT_TRUE((G_InvokeIDs.get()->*kind.Requests).isEmpty()) << "every request ended";
    }
}

// With the directory in the database: only the change that the operator's own edit awaits makes the
// frame search again, and a personal group deleted on the server closes its frame and leaves.
TEST_F(ConsoleCoreRecordChange, TheAwaitedGroupChangeSearchesAgainAndADeletedPersonalGroupLeaves) {
    downloadtest::RecordingDownloadView frames;
    frames.SharedFrames = {"GRP00003"};
    TScopedService<IDownloadView> framesScope(&frames);
    LogInTo("DIRECT");
    ASSERT_FALSE(HasFatalFailure());
    TDownloadedLists& lists = Lists();
    ASSERT_NE(lists.DirGroups.Find("GRP00003"), nullptr);
    ASSERT_NE(lists.DirGroupAllocs.Find("ALC00003"), nullptr);
    frames.Calls.clear();

    // The operator has just put a contact into the Vendors group.
    G_InvokeIDs->PendingDirGroupRef = "GRP00002";
    const auto member = [](const char* ref, const char* group) {
        return QJsonObject{{"groupNumberRef", ref}, {"contactRef", "CON00005"}, {"groupRef", group}};
    };
    Change("add", "dirGroupNumber", member("DGN09001", "GRP00001"));
    Change("add", "dirGroupNumber", member("DGN09002", "GRP00002"));
    ASSERT_TRUE(Applied([&] { return G_InvokeIDs->PendingDirGroupRef.isEmpty(); })) << Log();
    EXPECT_EQ(frames.Calls, QStringList{"ForceReSearch(GRP00002)"});

    frames.Calls.clear();
    QStringList toasts = UI.CallsStartingWith("ShowToastMessage");
    Change("delete", "dirGroupDetails", {{"groupRef", "GRP00003"}});
    ASSERT_TRUE(Applied([&] { return lists.DirGroups.Find("GRP00003") == nullptr; })) << Log();
    // Its frame closed, then the operator's own directory searched again.
    EXPECT_EQ(frames.Calls, (QStringList{"DestroyFrame(GRP00003)", "ForceReSearch()"}));
    EXPECT_EQ(lists.DirGroupAllocs.Find("ALC00003"), nullptr);
    EXPECT_NE(lists.DirGroups.Find("GRP00002"), nullptr);
    // Another operator's group: the operator is told it went.
    toasts << QStringLiteral("ShowToastMessage(%1,Front desk)").arg(int(ttPDGDeleted));
    EXPECT_EQ(UI.CallsStartingWith("ShowToastMessage"), toasts);
}

// The operators of the operator's community: the console keeps the console operators whose permission group
// the server listed, follows each one the server adds, moves to another community or deletes, and only
// traces a deletion of one it does not hold.
TEST_F(ConsoleCoreRecordChange, OperatorsFollowTheServersAgentRecords) {
    LogInTo("NATIVE");
    ASSERT_FALSE(HasFatalFailure());
    const auto* operators = Core->DownloadWiring().Collection()->Operators();
    ASSERT_NE(operators, nullptr);
    const auto loginOf = [&](const QString& agentRef) {
        const auto found = operators->find(agentRef);
        return found == operators->end() ? QString() : found->second->LoginName;
    };

    // As downloaded: the console operators of the community's groups, another community's and a queue
    // agent left out.
    const QJsonObject records = Scenario["configuration"].toObject();
    QSet<QString> groups;
    for (const QJsonValue& value : records["permissionGroup"].toArray())
        groups.insert(value["groupRef"].toString());
    std::map<QString, QString> expected;
    for (const QJsonValue& value : records["agent"].toArray())
        if (value["clientType"].toInt(ICDCLT_CONSOLE) == ICDCLT_CONSOLE &&
            groups.contains(value["permissionGroupRef"].toString()))
            expected[value["agentRef"].toString()] = value["loginName"].toString();
    ASSERT_EQ(expected.size(), 3u) << "the scenario's three operators of its community";
    EXPECT_EQ(operators->size(), expected.size());
    for (const auto& [agentRef, login] : expected)
        EXPECT_EQ(loginOf(agentRef), login) << agentRef.toStdString();

    Change("delete", "agent", {{"agentRef", "AG0002"}});
    ASSERT_TRUE(Applied([&] { return !operators->count("AG0002"); })) << Log();
    // Not held: another community's operator, and the one just deleted.
    Change("delete", "agent", {{"agentRef", "AG0004"}});
    Change("delete", "agent", {{"agentRef", "AG0002"}});
    // Moved to another community, the operator is taken out on the record asked for again.
    Change("amend", "agent",
           {{"agentRef", "AG0003"}, {"permissionGroupRef", "PGR000009"}, {"loginName", "operator3"}});
    Change("add", "agent",
           {{"agentRef", "AG0006"}, {"permissionGroupRef", "PGR000001"}, {"loginName", "operator6"}});
    ASSERT_TRUE(Applied([&] { return operators->count("AG0006") && !operators->count("AG0003"); })) << Log();
    EXPECT_EQ(loginOf("AG0006"), "operator6");
    EXPECT_EQ(loginOf("AG0001"), "operator1");
    EXPECT_EQ(operators->size(), 2u);

    const QStringList lines = TraceLines().filter("\"DeleteAgentDetails\"");
    EXPECT_EQ(lines,
              (QStringList{"\"DeleteAgentDetails\",\"Deleting\",\"AG0002 / operator2\"",
                           "\"DeleteAgentDetails\",\"Delete skipped\",\"AG0004 not in the local list\"",
                           "\"DeleteAgentDetails\",\"Delete skipped\",\"AG0002 not in the local list\"",
                           "\"DeleteAgentDetails\",\"Deleting\",\"AG0003 / operator3\""}));
}

} // namespace
} // namespace sessiontest
