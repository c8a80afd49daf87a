// The logon download of the simulated server's directory scenario through the console core into the
// session's contact lists and the directory's indexes, each contact, number, item, group and allocation
// checked against the scenario's records.

#include "BuildFolders.h"
#include "ConsoleCoreTestSupport.h"
#include "download/DownloadTestSupport.h"

#include "directory/DirectoryIndexes.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceServices.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/LogonDownload.h"
#include "session/download/QelPresenceStatus.h"
#include "session/processing/DownloadProcessing.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/PreferenceServices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace sessiontest {
namespace {

// Both tests work from one JSON object: it becomes the simulated server's configuration and is
// also kept as the source of the expected values, so hardly any expectation is written out by
// hand. SetUp loads it before a test starts the server, creates the core, connects and logs in.
// Each test then waits for the download to settle and compares the core's lists with the records.
// The index check takes the set of contacts the test worked out from the allocations and compares
// every list of the own directory with it.
class ConsoleCoreDirectory : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before going on.
        if (IsSkipped()) return;
        QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/directory.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Malformed JSON gives a null document and a missing key an undefined value. Both turn
        // into an empty object, which the assertion below catches.
        Records = QJsonDocument::fromJson(file.readAll()).object().value("configuration").toObject();
        ASSERT_FALSE(Records.isEmpty());
        // Done in SetUp because both tests start the server as their first step against the
        // scenario.
        Scenario["configuration"] = Records;
        G_DBUserPreferences->PrefsLoaded = true;
    }

    // An unknown kind gives an empty array, and a loop over it checks nothing without failing.
    QJsonArray Of(const char* kind) const { return Records.value(QLatin1String(kind)).toArray(); }

    // The (contact, key) pairs of an index list, in the list's order.
    std::vector<std::pair<QString, QString>> Entries(TIndexList& list) {
        std::vector<std::pair<QString, QString>> entries;
        // The guard is held for the whole walk. The strings are copied into the result, so callers
        // can use it after the guard is gone.
        TIndexList::TReadGuard guard(list);
        for (const TCustomSearchValue& entry : list.Items(guard)) {
            // What an entry's data points to depends on its list: a keyword list holds keyword
            // objects that name their contact, the others hold the contact row itself.
            const auto* keyword =
                Indexes.Own().HoldsKeywords(&list) ? dynamic_cast<TCustomKeyword*>(entry.Data()) : nullptr;
            const auto* row =
                keyword ? keyword->Contact : dynamic_cast<const TCustomContactRepository*>(entry.Data());
            // An entry without a recognisable row is kept under an empty reference, so it still
            // counts and shows up as a mismatch in the comparisons.
            entries.emplace_back(row ? row->ContactRef : QString(), entry.Key());
        }
        return entries;
    }

    // The own directory's lists hold its contacts as the scenario's records give them: every sorted list
    // each contact once, the name, company and department lists in the order of that field, the number
    // list under one of the contact's numbers, and the keyword lists the values of the contact's items.
    void ExpectOwnIndexesHold(const std::set<QString>& own) {
        // This map keeps one value per contact and property, the last one read, while the multiset
        // beside it keeps every item, repeated ones included.
        std::map<QString, std::map<QString, QString>> values; // contact -> property -> value
        std::multiset<std::pair<QString, QString>> items;
        for (const QJsonValue& value : Of("contactItem")) {
            const QString contact = value["contactRef"].toString();
            if (!own.count(contact)) continue;
            values[contact][value["propertyRef"].toString()] = value["value"].toString();
            items.emplace(contact, value["value"].toString());
        }
        // Numbers are gathered for all contacts, not only the own ones. The look-up further down
        // uses operator[], so a contact without numbers gets an empty set and fails the check
        // there.
        std::map<QString, std::set<QString>> numbers;
        for (const QJsonValue& value : Of("contactNumber"))
            numbers[value["contactRef"].toString()].insert(value["number"].toString());

        // Gives an empty string both for a contact without items and for one that lacks this
        // property, which the order check takes as "has no such field".
        const auto valueOf = [&](const QString& contact, const char* property) {
            const auto fields = values.find(contact);
            if (fields == values.end()) return QString();
            const auto found = fields->second.find(property);
            return found == fields->second.end() ? QString() : found->second;
        };
        TContactSortList& index = Indexes.Own();
        int sortedLists = 0;
        // The upper bound is itself a valid type to test. Types in the range that have no field
        // list are passed over.
        for (int32_t type = 0; type <= kMaxColumnType; ++type) {
            if (!IsFieldListType(type)) continue;
            ++sortedLists;
            SCOPED_TRACE(type);
            const auto entries = Entries(*index.FieldList(type));
            std::set<QString> rows;
            for (const auto& entry : entries)
                rows.insert(entry.first);
            // Size and set are needed together to prove "each contact once". With own contacts A
            // and B, the entries A, A pass the size check but not the set check, and A, B, B pass
            // the set check but not the size check.
            EXPECT_EQ(entries.size(), own.size());
            EXPECT_EQ(rows, own);
        }
        // Keeps the loop from passing with lists left out. A field list added or removed has to be
        // reflected in this number.
        EXPECT_EQ(sortedLists, 24);
        // Pairs a list type with the property it is sorted by. The last two cross over: type 3
        // goes with PRP000014, the company, and type 4 with PRP000013, the department.
        const std::pair<int32_t, const char*> ordered[] = {
            {0, "PRP000011"}, {1, "PRP000012"}, {3, "PRP000014"}, {4, "PRP000013"}};
        for (const auto& [type, property] : ordered) {
            SCOPED_TRACE(property);
            // Among the contacts that have the field.
            std::vector<QString> inOrder;
            // Contacts with an empty field are left out, so where the list puts them is not
            // checked here.
            for (const auto& entry : Entries(*index.FieldList(type)))
                if (!valueOf(entry.first, property).isEmpty()) inOrder.push_back(entry.first);
            // Each neighbour is compared with the one before it, ignoring case. Equal values may
            // stand in either order, and with fewer than two contacts there is nothing to compare.
            for (size_t i = 1; i < inOrder.size(); ++i)
                EXPECT_LE(valueOf(inOrder[i - 1], property)
                              .compare(valueOf(inOrder[i], property), Qt::CaseInsensitive),
                          0)
                    << inOrder[i - 1].toStdString() << " before " << inOrder[i].toStdString();
        }
        // The number list has one entry per contact however many numbers the contact has, and any
        // one of those numbers is accepted as its key.
        const auto numbered = Entries(index.NumberList());
        EXPECT_EQ(numbered.size(), own.size());
        for (const auto& [contact, number] : numbered)
            EXPECT_TRUE(numbers[contact].count(number))
                << contact.toStdString() << " " << number.toStdString();

        // Unlike the sorted lists, a keyword list is expected to hold only the contacts that have
        // the property, so contacts without it add no pair.
        const auto itemsOf = [&](const char* property) {
            std::multiset<std::pair<QString, QString>> pairs;
            for (const auto& [contact, fields] : values)
                if (fields.count(property)) pairs.emplace(contact, fields.at(property));
            return pairs;
        };
        // Turning the entries into a multiset drops their order but keeps repeats, so a value
        // filed twice for a contact makes the comparison fail.
        const auto filed = [&](TIndexList& list) {
            const auto entries = Entries(list);
            return std::multiset<std::pair<QString, QString>>(entries.begin(), entries.end());
        };
        EXPECT_EQ(filed(index.AlternateFirstNames()), itemsOf("PRP000011"));
        EXPECT_EQ(filed(index.AlternateLastNames()), itemsOf("PRP000012"));
        EXPECT_EQ(filed(index.AlternateDepartments()), itemsOf("PRP000013"));
        EXPECT_TRUE(filed(index.Keywords()).empty()) << "the scenario has no keyword property";
        // The quick search list is expected to hold every item of the own contacts, whatever its
        // property, with the whole value as the key.
        EXPECT_EQ(filed(index.QuickSearchWords()), items);
    }

    QJsonObject Records;
    // Built with the fixture, so the indexes exist before a test creates the core and starts the
    // download.
    TDirectoryIndexes Indexes{QStringLiteral("Default Search")};
    // The main window's views: the personal groups' frames are reported there.
    downloadtest::RecordingDownloadView Frames;
    // Declared after the recording view it points to, so it is destroyed first and the service
    // never refers to a dead view.
    TScopedService<IDownloadView> FramesScope{&Frames};
};

TEST_F(ConsoleCoreDirectory, TheDirectoryScenarioEndsUpInTheContactListsAndIndexes) {
    StartServer();
    // A fatal assertion inside StartServer leaves only that function, so the test has to stop here
    // itself before it uses Server.
    ASSERT_FALSE(HasFatalFailure());
    NewCore("127.0.0.1", Server->Port(size_t(0)));
    Connect();
    SendLogin();
    // The lists are read directly from the test's thread, so a completed download is not enough:
    // the contact source must be ready and the runtime thread must have no work left.
    ASSERT_TRUE(WaitFor([&] {
        return Core->LoginDownloadComplete() && G_ContactSourceReady && RuntimeThreadIdle();
    })) << Log();
    TDownloadedLists& lists = Core->DownloadWiring().DownloadedLists();

    // Every contact with its header texts, numbers and items.
    const QJsonArray contacts = Of("contactDetails");
    // Together with finding each reference below, the equal count shows that no contact was added
    // beyond the records.
    ASSERT_EQ(lists.Contacts.GetCount(), contacts.size());
    for (const QJsonValue& value : contacts) {
        const QJsonObject record = value.toObject();
        const QString ref = record["contactRef"].toString();
        TContactDetails* contact = lists.Contacts.FindContact(ref);
        ASSERT_NE(contact, nullptr) << ref.toStdString();
        // The three header fields are not stored side by side: field3 and field5 go to entries 0
        // and 2 of the contact's header texts, while field4 goes to the header text of its
        // repository row.
        EXPECT_EQ(contact->HeaderTexts[0], record["field3"].toString());
        EXPECT_EQ(contact->HeaderTexts[2], record["field5"].toString());
        EXPECT_EQ(contact->Repository->HeaderText, record["field4"].toString());
        EXPECT_EQ(contact->Repository->ContactType(), record["contactType"].toInt());
    }
    for (const QJsonValue& value : Of("contactNumber")) {
        const QJsonObject record = value.toObject();
        TCustomContactRepository* row = lists.ContactRows.Find(record["contactRef"].toString());
        ASSERT_NE(row, nullptr);
        // A row gives one phone per number type, so the scenario can hold only one number of each
        // type for a contact. With two, one of the records would fail the reference check.
        TPhoneDisplayObject* phone = row->Phones().Phone(record["numberType"].toInt());
        ASSERT_NE(phone, nullptr) << record["numberRef"].toString().toStdString();
        EXPECT_EQ(phone->NumberRef(), record["numberRef"].toString());
        EXPECT_EQ(phone->Number(), record["number"].toString());
        // Compares pointers: the list of numbers and the contact's row must share the same phone
        // object, not hold equal copies.
        EXPECT_EQ(lists.ContactNumbers.Find(phone->NumberRef()), phone);
    }
    // The look-up below uses at(), which throws for a property not listed here, so a scenario item
    // with a new property needs an entry in this map.
    const std::map<QString, TContactField> fields{{"PRP000011", cfFirstName},
                                                  {"PRP000012", cfLastName},
                                                  {"PRP000013", cfDepartment},
                                                  {"PRP000014", cfCompany}};
    for (const QJsonValue& value : Of("contactItem")) {
        const QJsonObject record = value.toObject();
        TCustomContactRepository* row = lists.ContactRows.Find(record["contactRef"].toString());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Field(fields.at(record["propertyRef"].toString())), record["value"].toString());
    }
    for (const QJsonValue& value : Of("contactInfo")) {
        const QJsonObject record = value.toObject();
        TCustomContactRepository* row = lists.ContactRows.Find(record["contactRef"].toString());
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->Info, nullptr);
        EXPECT_EQ(row->Info->NotesRaw, record["notes"].toString());
        EXPECT_EQ(row->Info->AbsentRaw, record["absentMessage"].toString());
    }
    // Each property is kept and shown by the column of its field, where the catalogue has one.
    ASSERT_NE(G_FieldColumns, nullptr);
    int bound = 0;
    for (const QJsonValue& value : Of("contactProperty")) {
        const QJsonObject record = value.toObject();
        TContactProperty* property = lists.ContactProperties.Find(record["propertyRef"].toString());
        ASSERT_NE(property, nullptr);
        const QString field = record["fieldName"].toString();
        // A field name may be found in either set of columns or in neither. Only the matches are
        // counted, and the check after the loop makes sure there was at least one.
        for (TDisplayColumnList* columns : {G_FieldColumns, G_NumberColumns})
            if (const int index = columns->IndexOfFieldName(field); index >= 0) {
                EXPECT_EQ(columns->Columns(index)->ContactProperty, property) << field.toStdString();
                ++bound;
            }
    }
    EXPECT_GT(bound, 0);

    // The groups (a page group is none), their numbers, and the allocations.
    std::set<QString> groupRefs;
    int pageGroups = 0;
    for (const QJsonValue& value : Of("dirGroupDetails")) {
        const QJsonObject record = value.toObject();
        TDirectoryGroup* group = lists.DirGroups.Find(record["groupRef"].toString());
        // Page groups arrive among the same records as the directory groups but must end up in a
        // list of their own, so the look-up above has to come back empty for them.
        if (record["groupType"].toString() == "PAGE") {
            EXPECT_EQ(group, nullptr);
            // A page group of its page location, the operator's own where the operator is allocated it.
            TPageGroup* page = lists.PageGroups.Find(record["groupRef"].toString());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->Name, record["name"].toString());
            EXPECT_EQ(page->Text1, record["field3"].toString());
            // For a page group, field5 holds the reference of its page location. The link is
            // checked both ways, from group to location and from the location's groups back to the
            // group.
            TPageLocation* location = lists.PageLocations.Find(record["field5"].toString());
            ASSERT_NE(location, nullptr);
            EXPECT_EQ(page->Location, location);
            EXPECT_EQ(location->LocationGroups->Find(page->Reference), page);
            EXPECT_GE(lists.OperatorPageGroups.IndexOfObject(page), 0);
            ++pageGroups;
            continue;
        }
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Name, record["name"].toString());
        EXPECT_EQ(group->Description, record["field3"].toString());
        // Only directory groups get here, since page groups have left the loop body. The
        // allocation check below uses this set to pass over allocations of page groups.
        groupRefs.insert(group->Reference);
        // A personal group's frame is told its name and description.
        EXPECT_EQ(Frames.Calls.count(QStringLiteral("UpdateGroup(%1,%2,%3)")
                                         .arg(group->Reference, group->Name, group->Description)),
                  record["groupType"].toString() == "USER" ? 1 : 0)
            << group->Reference.toStdString();
    }
    EXPECT_EQ(pageGroups, 1);
    EXPECT_EQ(lists.PageGroups.GetCount(), pageGroups);
    ASSERT_NE(lists.DirGroups.CurrentGroup, nullptr);
    EXPECT_EQ(lists.DirGroups.CurrentGroup->Name, "Default");
    std::map<QString, int> numbersOfGroup;
    for (const QJsonValue& value : Of("dirGroupNumber")) {
        const QJsonObject record = value.toObject();
        ASSERT_NE(lists.DirGroupNumbers.Find(record["groupNumberRef"].toString()), nullptr);
        ++numbersOfGroup[record["groupRef"].toString()];
    }
    // Covers the groups that have at least one number record, as a group without any never enters
    // the map.
    for (const auto& [groupRef, count] : numbersOfGroup)
        EXPECT_EQ(lists.DirGroups.Find(groupRef)->GroupNumbers.GetCount(), count) << groupRef.toStdString();

    // The operator's own allocations file their groups' contacts in the own directory; the call filter's
    // allocation files its group's in the filter's index; another operator's allocation files nothing.
    std::set<QString> own, filtered;
    // Sets, because a contact may belong to several allocated groups but is filed once. With
    // groups {A, B} and {B, C} the expected count is 3, not 4.
    for (const QJsonValue& value : Of("dirGroupAllocation")) {
        const QJsonObject alloc = value.toObject();
        const QString group = alloc["groupRef"].toString();
        if (!groupRefs.count(group)) continue;
        EXPECT_NE(lists.DirGroupAllocs.Find(alloc["allocationRef"].toString()), nullptr);
        // Sorts the allocations three ways. TRENV with AG0001 is the operator's own, TRENV with
        // another reference is neither own nor filter, and any other type counts as the filter's.
        // All of the latter go into one set, so the scenario can have only one filter with
        // allocations.
        const bool mine = alloc["allocationType"] == "TRENV" && alloc["allocatedRef"] == "AG0001";
        const bool filter = alloc["allocationType"] != "TRENV";
        for (const QJsonValue& number : Of("dirGroupNumber"))
            if (number.toObject()["groupRef"].toString() == group) {
                if (mine) own.insert(number.toObject()["contactRef"].toString());
                if (filter) filtered.insert(number.toObject()["contactRef"].toString());
            }
    }
    EXPECT_EQ(lists.OperatorAllocations.GetCount(), 2);
    // Equal counts and the presence of each expected contact together mean that the directory
    // holds these contacts and no others.
    EXPECT_EQ(Indexes.Own().GetCount(), int(own.size()));
    for (const QString& ref : own)
        EXPECT_TRUE(Indexes.Own().Contains(lists.ContactRows.Find(ref))) << ref.toStdString();
    ExpectOwnIndexesHold(own);

    TCallFilter* filter = lists.CallFilters.Find("FLT000001");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->FilterIndex, nullptr);
    EXPECT_EQ(filter->FilterContacts.GetCount(), int(filtered.size()));
    for (const QString& ref : filtered)
        EXPECT_TRUE(filter->FilterIndex->Contains(lists.ContactRows.Find(ref))) << ref.toStdString();

    // The extensions of the group numbers that show the busy lamp field.
    for (const QJsonValue& value : Of("dirGroupNumber")) {
        const QJsonObject record = value.toObject();
        // Only this group's numbers are looked at, and the phone of number type 1 is the one that
        // carries the flag. A record without "blf", or with anything but "Y", expects it to be
        // off.
        if (record["groupRef"].toString() != "GRP00001") continue;
        TPhoneDisplayObject* extension =
            lists.ContactRows.Find(record["contactRef"].toString())->Phones().Phone(1);
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(extension->BLFEnabled, record["blf"].toString() == "Y")
            << record["contactRef"].toString().toStdString();
    }
}

// The contacts' presence as the console makes it; the own presence source allowed and switched on.
class OwnPresenceHost final : public IContactPresenceHost, public IOwnPresenceSource {
public:
    // No contact has a group here, so nothing in this test can depend on group settings.
    const TRRGDetails* ContactGroup(const TCustomContactRepository&) override { return nullptr; }
    void CloseSubscriptions(std::span<TCustomPresenceStatus* const>, TPresenceSourceSet) override {}
    // Allowed and enabled are constant answers, so the own source is available from the first
    // status that arrives.
    bool IsAllowed() override { return true; }
    bool IsEnabled() override { return true; }
};

// The factory and the host are registered before the core exists, so they are in place when the
// download creates contacts. The test then goes through three stages on the same contacts: the
// downloaded statuses, a deletion, and an amendment with an addition. The later stages rely on the
// state the earlier ones leave.
TEST_F(ConsoleCoreDirectory, TheScenariosContactStatusesReachTheContactsOwnStatus) {
    OwnPresenceHost host;
    TContactPresenceFactory factory;
    // The scopes come after the factory and the host they point to, so the services are withdrawn
    // before those objects are destroyed.
    TScopedService<IContactPresenceFactory> factoryScope(&factory);
    TScopedService<IContactPresenceHost> hostScope(&host);
    TScopedService<IOwnPresenceSource> sourceScope(&host);
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    NewCore("127.0.0.1", Server->Port(size_t(0)));
    Connect();
    SendLogin();
    const QJsonArray statuses = Of("contactStatus");
    ASSERT_FALSE(statuses.isEmpty());
    TDownloadedLists& lists = Core->DownloadWiring().DownloadedLists();
    // Gives null while the row or its presence does not exist yet, so it can be polled during the
    // download. The pointer refers to the status object itself, not a copy, which lets the later
    // stages watch changes through the same pointer.
    const auto ownStatus = [&](const QString& contactRef) -> TKeldryPresenceStatus* {
        TCustomContactRepository* row = lists.ContactRows.Find(contactRef);
        auto* presence = row ? dynamic_cast<TContactPresence*>(row->ExistingPresence()) : nullptr;
        return presence ? &presence->OwnStatus() : nullptr;
    };
    // The contact statuses come after the contacts, at the end of the download.
    ASSERT_TRUE(WaitFor([&] {
        // The last record stands for the rest: once its contact has an own status, the earlier
        // ones are expected to be there too, and the loop below asserts each of them.
        return Core->LoginDownloadComplete() && RuntimeThreadIdle() &&
               ownStatus(statuses.last().toObject()["contactRef"].toString());
    })) << Log();

    // Maps a status reference to its description, the text a contact's status must show. A contact
    // status with a reference missing from this map makes at() throw.
    std::map<QString, QString> descriptions;
    for (const QJsonValue& value : Of("presenceStatus"))
        descriptions[value.toObject()["statusRef"].toString()] = value.toObject()["description"].toString();
    ASSERT_EQ(lists.PresenceStatuses.GetCount(), int(descriptions.size()));
    for (const QJsonValue& value : statuses) {
        const QJsonObject record = value.toObject();
        TKeldryPresenceStatus* own = ownStatus(record["contactRef"].toString());
        ASSERT_NE(own, nullptr) << record["contactRef"].toString().toStdString();
        EXPECT_EQ(own->StatusRecordKey, record["statusKey"].toString());
        ASSERT_NE(own->PresenceStatus(), nullptr);
        EXPECT_EQ(own->PresenceStatus()->StatusRef, record["statusRef"].toString());
        EXPECT_EQ(own->GetStatusText(), descriptions.at(record["statusRef"].toString()));
        EXPECT_EQ(own->Note(), record["note"].toString());
        EXPECT_EQ(own->DoNotDisturb.load(), record["doNotDisturb"].toString() == "Y");
        // Only the missing end time is checked here. A time that was sent is checked below for one
        // contact with fixed values.
        if (!record.contains("untilDate")) {
            EXPECT_FALSE(own->Until().isValid());
        }
    }
    // Days since 30/12/1899 and milliseconds since midnight.
    TKeldryPresenceStatus* away = ownStatus("CON00002");
    ASSERT_NE(away, nullptr);
    // Counted that way, 19 December 2025 is day 46010 and 15:00 is 54,000,000 ms; the record time
    // below is day 46001 and 30,600,000 ms.
    EXPECT_EQ(away->Until(), QDateTime(QDate(2025, 12, 19), QTime(15, 0)));
    EXPECT_EQ(away->StatusRecordTime(), QDateTime(QDate(2025, 12, 10), QTime(8, 30)));

    // The server deletes a status: only a contact whose status carries that key loses it.
    ctsim::TCtSimSession* session = Server->LastSession();
    ASSERT_NE(session, nullptr);
    // The record carries only the status key, and the contact is named separately in
    // ternaryUniqueRef, so a test can pair a key with a contact it does not belong to.
    const auto deleteStatus = [&](const char* key, const char* contact) {
        session->SendKinds({QJsonObject{{"kind", "configurationChange"},
                                        {"state", "delete"},
                                        {"recordKind", "contactStatus"},
                                        {"record", QJsonObject{{"statusKey", key}}},
                                        {"ternaryUniqueRef", contact}}},
                           0);
    };
    // The first deletion names CON00002 with the key of CON00001's status and must change nothing.
    // The second has the matching key. In this order, seeing the second one take effect means the
    // first was sent before it.
    deleteStatus("CST000001", "CON00002");
    deleteStatus("CST000002", "CON00002");
    // The thread may also be idle before the message has arrived, so the wait needs the cleared
    // key as well.
    ASSERT_TRUE(WaitFor([&] { return RuntimeThreadIdle() && away->StatusRecordKey.isEmpty(); })) << Log();
    // The status object outlives the deletion and is emptied: status, do-not-disturb flag and end
    // time all go back to unset.
    EXPECT_EQ(away->PresenceStatus(), nullptr);
    EXPECT_FALSE(away->DoNotDisturb.load());
    EXPECT_FALSE(away->Until().isValid());
    TKeldryPresenceStatus* meeting = ownStatus("CON00001");
    EXPECT_EQ(meeting->StatusRecordKey, "CST000001") << "another contact's key deletes nothing here";
    EXPECT_NE(meeting->PresenceStatus(), nullptr);

    // The server amends a status and adds one: each is asked for again and applied.
    const auto changeStatus = [&](const char* state, const QJsonObject& record) {
        session->SendKinds({QJsonObject{{"kind", "configurationChange"},
                                        {"state", state},
                                        {"recordKind", "contactStatus"},
                                        {"record", record}}},
                           0);
    };
    changeStatus("amend", {{"statusKey", "CST000001"},
                           {"contactRef", "CON00001"},
                           {"statusRef", "PST000002"},
                           {"ownerType", "USER"},
                           {"note", "Away until Monday"}});
    // CON00002 lost its status in the stage before, so this addition has to fill the same emptied
    // object that the pointer still refers to.
    changeStatus("add", {{"statusKey", "CST000003"},
                         {"contactRef", "CON00002"},
                         {"statusRef", "PST000001"},
                         {"ownerType", "USER"},
                         {"note", "Board meeting"}});
    ASSERT_TRUE(WaitFor([&] {
        // One condition for each change: the new note shows the amendment, whose key stays the
        // same, and the new key shows the addition.
        return RuntimeThreadIdle() && meeting->Note() == "Away until Monday" &&
               away->StatusRecordKey == "CST000003";
    })) << Log();
    // The text comes from the description of the status the record refers to, PST000002 here and
    // PST000001 below, and not from the note, which is kept apart from it.
    EXPECT_EQ(meeting->GetStatusText(), "On leave");
    EXPECT_EQ(away->GetStatusText(), "In a meeting");
    EXPECT_EQ(away->Note(), "Board meeting");
}

} // namespace
} // namespace sessiontest
