// A directory contact's own presence statuses: one per source, made with the contact's presence and
// freed with it; a changed address field drops the subscriptions of the sources that know the contact by
// that field; the CT server's contact status records key the own-server status and move it between the
// server's definitions.

#include "PresenceTestSupport.h"

#include "call_handling/PresenceForms.h"
#include "ct_client/DirectoryRecords.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "presence/ContactPresence.h"
#include "session/download/QelPresenceStatus.h"
#include "session/environment/RRGDetails.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using presencetest::FakeDriver;
using presencetest::PresenceTest;

// The console as the statuses see it: the contact's group and every close asked of the engine.
class FakePresenceHost final : public IContactPresenceHost {
public:
    // The repository passed in is ignored: whatever contact is asked about gets the group in
    // Group, and null there stands for a contact without a group.
    const TRRGDetails* ContactGroup(const TCustomContactRepository&) override { return Group; }
    void CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                            TPresenceSourceSet sources) override {
        // The span only views the caller's array, so its pointers are copied to outlast the call.
        // They own nothing: once the contact is freed they dangle, and then only their number may
        // be read.
        Closes.push_back({std::vector<TCustomPresenceStatus*>(statuses.begin(), statuses.end()), sources});
    }
    struct TClose {
        std::vector<TCustomPresenceStatus*> Statuses;
        TPresenceSourceSet Sources;
    };
    const TRRGDetails* Group = nullptr;
    std::vector<TClose> Closes;
};

// Where the hint and the open presence windows were told a contact's status changed: contact and source.
using TShownStatuses = std::vector<std::pair<QString, int32_t>>;

class RecordingRowsUI final : public IContactRowsUI {
public:
    bool AllPanelsShown() override { return true; }
    void RepaintContactRows(const QString&, const QString&) override {}
    void RemoveAlternateRow(const QString&, const QString&) override {}
    void ShowAlternates(const QString&) override {}
    // Calls are kept in order and repeats are not merged, so comparing Shown with a one-entry list
    // also fails when the same change is told twice.
    void PresenceChanged(const QString& contactRef, int32_t driverType) override {
        Shown.emplace_back(contactRef, driverType);
    }
    TShownStatuses Shown;
};

class RecordingPresenceForms final : public IPresenceForms {
public:
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override {
        Shown.emplace_back(contactRef, driverType);
    }
    TShownStatuses Shown;
};

class ContactPresence : public PresenceTest {
protected:
    // The two flags are set after the base set-up so that nothing it does can overwrite them.
    void SetUp() override {
        PresenceTest::SetUp();
        Presence.OwnAllowed = true;
        Presence.OwnEnabled = true;
    }
    // Null when the source's status is of another class, as for dtKeldry. Callers that dereference
    // the result at once must therefore pass a refresh-driven source.
    TCustomRefreshPresenceStatus* Refresh(TContactPresence& presence, TDriverType type) {
        return dynamic_cast<TCustomRefreshPresenceStatus*>(presence.PresenceStatus(type));
    }
    // Field5 is the text the own status is expected to show through GetStatusText(). The caller
    // owns the definition and decides when it goes.
    static std::unique_ptr<TQelPresenceStatus> Definition(const QString& ref, const QString& text) {
        auto definition = std::make_unique<TQelPresenceStatus>();
        definition->StatusRef = ref;
        definition->Field5 = text;
        return definition;
    }
    // ContactRef stays "C1" even where the record is applied to another contact, as the test with
    // "C2" does. Without a third argument the record carries "N", which turns do-not-disturb off.
    static TContactStatus Record(const QString& key, const QString& note = {}, const QString& dnd = "N") {
        TContactStatus record;
        record.StatusKey = key;
        record.ContactRef = "C1";
        record.OwnerType = "USER";
        record.Field7 = note;
        record.Field8 = dnd;
        return record;
    }

    // The order of these members matters: they are destroyed from the last to the first, so Row
    // goes while the host is still in place to take a close request.
    FakePresenceHost Host;
    TScopedService<IContactPresenceHost> HostScope{&Host};
    TContactRepository Row{"C1"};
};

TEST_F(ContactPresence, HoldsOneStatusOfEachSourceForTheContact) {
    TContactPresence presence(Row);
    // Each status draws its source's presence pictures: available (slot 5) is one every source selects,
    // slot 4 one that none does.
    const struct {
        TDriverType type;
        bool refreshDriven;
        // Number of the source's slot 0 picture; an available slot n is expected at pictures + n,
        // and an unavailable one gives ciNone.
        int32_t pictures;
    } sources[] = {{dtCalendar, true, ciCalendarPresence},     {dtSkype, true, ciInstantMessagingPresence},
                   {dtXMPPonSite, true, ciRemotePresence},     {dtHalcot, true, ciRemotePresence},
                   {dtUCMA, true, ciInstantMessagingPresence}, {dtKeldry, false, ciOwnPresence}};
    for (const auto& source : sources) {
        TCustomPresenceStatus* status = presence.PresenceStatus(source.type);
        ASSERT_NE(status, nullptr) << int(source.type);
        EXPECT_EQ(status->DriverType(), source.type);
        // The cast makes both sides the same interface pointer, whose address need not equal that
        // of the whole contact object.
        EXPECT_EQ(status->Contact(), static_cast<IPresenceContact*>(&Row));
        EXPECT_EQ(Refresh(presence, source.type) != nullptr, source.refreshDriven) << int(source.type);
        EXPECT_EQ(status->Image(5), source.pictures + 5) << int(source.type);
        EXPECT_EQ(status->Image(4), ciNone) << int(source.type);
    }
    // Neither number names a source, and the answer is null rather than a status, so a caller with
    // an unchecked number must test the result.
    EXPECT_EQ(presence.PresenceStatus(6), nullptr);
    EXPECT_EQ(presence.PresenceStatus(-1), nullptr);
}

// A source is closed when the group's ID field for it matches the changed field and its status has
// a driver. For "EMAIL" both dtXMPPonSite and dtUCMA match, but only the first was given a driver,
// so the expected set is 1u << dtXMPPonSite.
TEST_F(ContactPresence, AChangedAddressFieldClosesOnlyTheSourcesThatKnowTheContactByIt) {
    TRRGDetails group;
    group.DomainDetails[dtXMPPonSite].SetIDField("EMAIL");
    group.DomainDetails[dtHalcot].SetIDField("USER_FIELD_1");
    group.DomainDetails[dtUCMA].SetIDField("EMAIL"); // its status has no driver
    group.DomainDetails[dtCalendar].SetIDField("EMAIL_2");
    // Declared outside the loop because the statuses are given its address and must not outlive
    // it.
    FakeDriver driver;
    const struct {
        const char* field;
        bool grouped;
        TPresenceSourceSet closed; // 0: no close asked
    } cases[] = {
        {"EMAIL", true, 1u << dtXMPPonSite},
        {"email", true, 1u << dtXMPPonSite}, // the field names compare in any case
        {"USER_FIELD_1", true, 1u << dtHalcot},
        {"EMAIL_2", true, 1u << dtCalendar},
        {"USER_FIELD_2", true, 0},
        {"EMAIL", false, 0}, // without a group no source knows the contact
    };
    for (const auto& c : cases) {
        // A new presence for each case keeps drivers and pending addresses from carrying over into
        // the next one.
        TContactPresence presence(Row);
        for (TDriverType type : {dtCalendar, dtXMPPonSite, dtHalcot}) {
            Refresh(presence, type)->SetDriver(&driver);
        }
        // Each source starts with an address already set, so a pending flag found afterwards can
        // only come from the field change.
        for (int type = 0; type < kDriverTypeCount; ++type)
            presence.PresenceStatus(type)->SetAddress("someone@example.com", true);
        Host.Group = c.grouped ? &group : nullptr;
        // Drops requests from the steps above or from the end of the previous round's presence,
        // leaving only those the field change makes.
        Host.Closes.clear();

        presence.PresenceAddressChanged(c.field);

        // In the table 0 means no call at all, while in a real request a source set of 0 means
        // every source. The empty case must therefore be checked as a missing call, not as a call
        // with 0.
        if (c.closed == 0) {
            EXPECT_TRUE(Host.Closes.empty()) << c.field;
        } else {
            ASSERT_EQ(Host.Closes.size(), 1u) << c.field;
            EXPECT_EQ(Host.Closes[0].Sources, c.closed) << c.field;
            // Only the matching source's status is handed over, not the contact's whole set.
            ASSERT_EQ(Host.Closes[0].Statuses.size(), 1u) << c.field;
        }
        for (int type = 0; type < kDriverTypeCount; ++type)
            EXPECT_EQ(presence.PresenceStatus(type)->AddressPending(), bool(c.closed & (1u << type)))
                << c.field << " source " << type << ": only a closed source reads its address again";
    }
}

TEST_F(ContactPresence, ContactStatusRecordsKeyTheOwnStatusAndMoveItBetweenDefinitions) {
    TContactPresence presence(Row);
    // A reference to the status the presence itself holds, so the checks below follow one object
    // through every record applied.
    TKeldryPresenceStatus& own = presence.OwnStatus();
    // The definitions are declared after the presence and so are destroyed before it. A definition
    // that goes must therefore detach the statuses listed in it, or they would point at freed
    // memory.
    auto meeting = Definition("PS1", "In a meeting");
    auto lunch = Definition("PS2", "At lunch");
    EXPECT_FALSE(presence.HasOwnStatusRecord());

    ASSERT_TRUE(presence.ApplyContactStatus(Record("K1", "Back at three", "y"), meeting.get()));
    EXPECT_EQ(own.StatusRecordKey, "K1");
    EXPECT_EQ(own.PresenceStatus(), meeting.get());
    EXPECT_EQ(own.GetStatusText(), "In a meeting");
    EXPECT_EQ(own.Note(), "Back at three");
    EXPECT_TRUE(own.DoNotDisturb.load()) << "\"Y\" in any case";
    EXPECT_EQ(meeting->StatusUsers->IndexOfObject(&own), 0);
    EXPECT_TRUE(presence.HasOwnStatusRecord());

    // Once keyed, a record of another key is dropped.
    EXPECT_FALSE(presence.ApplyContactStatus(Record("K2"), lunch.get()));
    EXPECT_EQ(own.PresenceStatus(), meeting.get());

    // The same key with another definition leaves the first one's list; applied twice it is listed once.
    ASSERT_TRUE(presence.ApplyContactStatus(Record("K1"), lunch.get()));
    // The repeat is accepted, since the key matches, but must not add a second entry: the count
    // below stays 1.
    ASSERT_TRUE(presence.ApplyContactStatus(Record("K1"), lunch.get()));
    EXPECT_EQ(meeting->StatusUsers->GetCount(), 0);
    EXPECT_EQ(lunch->StatusUsers->GetCount(), 1);
    // The later records carry "N", so the flag set by the first one is replaced, not kept.
    EXPECT_FALSE(own.DoNotDisturb.load());

    // A definition that goes leaves the status without one.
    lunch.reset();
    EXPECT_EQ(own.PresenceStatus(), nullptr);
    // The answer depends on the definition too: it turns false here although no
    // ClearContactStatus() call was made.
    EXPECT_FALSE(presence.HasOwnStatusRecord());
}

// Each date-time comes as whole days since 30/12/1899 and milliseconds since midnight; either part may be
// left out (0), and both left out is none.
TEST_F(ContactPresence, AStatusRecordsTwoIntegerDateTimesBecomeItsRecordTimeAndExpiry) {
    // Stands in as the date when the day count is 0 or negative but a time is given.
    const QDate zero(1899, 12, 30);
    struct Case {
        int32_t Days, Ms;
        QDateTime Expected;
    };
    // 54000000 ms / 3600000 is 15 hours, and 46010 days after the zero date is 19 December 2025.
    // The last valid millisecond is 86399999, so 86400000 is read as midnight of the same day and
    // does not carry into the next. With -5 days the time of 01:00 is still kept.
    const Case cases[] = {
        {0, 0, QDateTime()},
        {46010, 54000000, QDateTime(QDate(2025, 12, 19), QTime(15, 0))},
        {46010, 0, QDateTime(QDate(2025, 12, 19), QTime(0, 0))},
        {0, 54000000, QDateTime(zero, QTime(15, 0))},
        {46010, 86400000, QDateTime(QDate(2025, 12, 19), QTime(0, 0))}, // not a time of day
        {-5, 3600000, QDateTime(zero, QTime(1, 0))},                    // no date before the zero date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Days << "/" << c.Ms);
        TContactPresence presence(Row);
        TContactStatus record = Record("K1");
        // A date-time takes two fields, Field10 with Field11 and Field4 with Field5. Both pairs
        // get the same values, so one expected result serves for both.
        record.Field10 = c.Days;
        record.Field11 = c.Ms;
        record.Field4 = c.Days;
        record.Field5 = c.Ms;
        // A null definition is accepted: the key and the times are taken from the record even when
        // there is no definition to list the status in.
        ASSERT_TRUE(presence.ApplyContactStatus(record, nullptr));
        EXPECT_EQ(presence.OwnStatus().Until(), c.Expected);
        EXPECT_EQ(presence.OwnStatus().StatusRecordTime(), c.Expected);
    }
}

TEST_F(ContactPresence, ADeletedStatusRecordClearsOnlyTheStatusCarryingItsKey) {
    TContactPresence presence(Row);
    TKeldryPresenceStatus& own = presence.OwnStatus();
    auto meeting = Definition("PS1", "In a meeting");
    TContactStatus record = Record("K1", "Back at three", "Y");
    // Days alone give midnight of that date, a valid expiry, so the invalid Until() after the
    // clear shows that it was reset.
    record.Field10 = 46010;
    ASSERT_TRUE(presence.ApplyContactStatus(record, meeting.get()));

    EXPECT_FALSE(presence.ClearContactStatus("K2"));
    EXPECT_EQ(own.PresenceStatus(), meeting.get());
    EXPECT_EQ(own.Note(), "Back at three");

    EXPECT_TRUE(presence.ClearContactStatus("K1"));
    EXPECT_TRUE(own.StatusRecordKey.isEmpty());
    EXPECT_EQ(own.PresenceStatus(), nullptr);
    EXPECT_TRUE(own.Note().isEmpty());
    EXPECT_FALSE(own.DoNotDisturb.load());
    EXPECT_FALSE(own.Until().isValid());
    EXPECT_EQ(meeting->StatusUsers->GetCount(), 0) << "the definition no longer lists the status";
    // The first clear emptied the key, so the same key no longer matches and the call reports
    // false.
    EXPECT_FALSE(presence.ClearContactStatus("K1")) << "nothing is left to clear";
}

// Each status record applied or deleted for the contact's own status rebuilds the hint's presence section
// and refreshes the open presence windows; a record dropped for another key tells neither.
TEST_F(ContactPresence, TheHintAndPresenceWindowsFollowTheOwnStatusRecords) {
    // The recorders come before their scopes and the presence comes last, so the presence is
    // destroyed first, while both services are still registered.
    RecordingRowsUI rows;
    RecordingPresenceForms forms;
    TScopedService<IContactRowsUI> rowsScope(&rows);
    TScopedService<IPresenceForms> formsScope(&forms);
    TContactPresence presence(Row);
    const TShownStatuses once{{"C1", dtKeldry}};

    ASSERT_TRUE(presence.ApplyContactStatus(Record("K1", "Back at three"), nullptr));
    EXPECT_EQ(rows.Shown, once);
    EXPECT_EQ(forms.Shown, once);

    // Emptied so that the refused calls are judged by themselves, without the entry left by the
    // first record.
    rows.Shown.clear();
    forms.Shown.clear();
    EXPECT_FALSE(presence.ApplyContactStatus(Record("K2"), nullptr));
    EXPECT_FALSE(presence.ClearContactStatus("K2"));
    EXPECT_TRUE(rows.Shown.empty());
    EXPECT_TRUE(forms.Shown.empty());

    // The refused "K2" calls left the stored key alone, so "K1" still matches here.
    EXPECT_TRUE(presence.ClearContactStatus("K1"));
    EXPECT_EQ(rows.Shown, once);
    EXPECT_EQ(forms.Shown, once);
}

TEST_F(ContactPresence, AContactGoingClosesEverySubscriptionAndLeavesItsDefinition) {
    TContactPresenceFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    // Declared outside the inner block so that its list can still be read after the contact has
    // gone.
    auto meeting = Definition("PS1", "In a meeting");
    {
        TContactRepository row("C2");
        ASSERT_TRUE(row.Presence()->ApplyContactStatus(Record("K1"), meeting.get()));
        EXPECT_EQ(meeting->StatusUsers->GetCount(), 1);
    }
    // The contact's end makes one request covering all its statuses, not one for each status.
    ASSERT_EQ(Host.Closes.size(), 1u);
    EXPECT_EQ(Host.Closes[0].Sources, 0) << "every source";
    // The statuses are already freed at this point, so only the size of the list is read, never an
    // entry.
    EXPECT_EQ(Host.Closes[0].Statuses.size(), size_t(kDriverTypeCount));
    EXPECT_EQ(meeting->StatusUsers->GetCount(), 0) << "the definition keeps no freed status";
}

TEST_F(ContactPresence, TheContactAForwardNumberRowShowsGoesAndTheRowWithIt) {
    TContactPresenceFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    // Held by pointer so that the contact can be freed in the middle of the test while Row lives
    // on.
    auto bob = std::make_unique<TContactRepository>("C2");
    auto phone = std::make_unique<TPhoneDisplayObject>(bob.get(), ntINTNL);
    phone->SetNumber("2002");
    // Taken before AddNumber(), which receives the unique_ptr by reference and may leave it empty.
    TPhoneDisplayObject* extension = phone.get();
    ASSERT_TRUE(bob->Phones().AddNumber(phone));
    // Lets the number "2002" be resolved to the second contact's phone row.
    Presence.Phones["2002"] = extension;

    auto* presence = dynamic_cast<TContactPresence*>(Row.Presence());
    ASSERT_NE(presence, nullptr);
    TKeldryPresenceStatus& own = presence->OwnStatus();
    // Setting the number looks it up, shows the phone row's contact as the alternate, and marks
    // that contact as referred to by "C1".
    own.SetAlternateNumber("2002");
    ASSERT_NE(own.AlternateDisplay(), nullptr);
    EXPECT_EQ(own.AlternateDisplay()->Contact, static_cast<IPresenceContact*>(bob.get()));
    EXPECT_TRUE(bob->IsReferredBy("C1"));

    // The table holds a bare pointer to the phone row, so the entry is removed before the contact
    // is freed; a later lookup would otherwise reach a freed row.
    Presence.Phones.clear();
    bob.reset();
    EXPECT_EQ(own.AlternateDisplay(), nullptr) << "no row keeps showing a freed contact";
    // Only the link to the contact is dropped. The forward number stays, and the text falls back
    // to it.
    EXPECT_EQ(own.AlternateNumber(), "2002");
    EXPECT_EQ(own.GetAlternateText(), "2002") << "the number alone, now that no contact holds it";
}

} // namespace
