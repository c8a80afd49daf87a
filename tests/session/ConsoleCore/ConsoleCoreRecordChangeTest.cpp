// Record change events from the simulated server through the console core: the server changes its
// directory while the console runs and announces each change; the console asks for the changed record
// again, or drops a deleted one, and the session's lists and the directory's indexes follow.

#include "ConsoleCoreTestSupport.h"

#include "directory/DirectoryIndexes.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/LogonDownload.h"
#include "session/processing/DownloadProcessing.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace sessiontest {
namespace {

class ConsoleCoreRecordChange : public CoreSimTest {
protected:
    // The directory scenario, its directory searched in memory or in the database.
    void LogInTo(const char* contactSource) {
        QFile file(QStringLiteral(TESMARA_SOURCE_DIR "/tools/ctsim/scenarios/directory.json"));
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

    // The server changes one record and announces it.
    void Change(const char* state, const char* recordKind, const QJsonObject& record) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds({QJsonObject{{"kind", "configurationChange"},
                                        {"state", state},
                                        {"recordKind", recordKind},
                                        {"record", record}}},
                           0);
    }
    // Waits until the runtime events thread is idle and the lists show the change.
    bool Applied(const std::function<bool()>& shown) {
        return WaitFor([&] { return RuntimeThreadIdle() && shown(); });
    }

    TDirectoryIndexes Indexes{QStringLiteral("Default Search")};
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

} // namespace
} // namespace sessiontest
