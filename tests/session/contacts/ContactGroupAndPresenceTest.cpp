// A contact's resource repository group (bound by reference, left when it changes or goes) and its
// presence: made once on first need through the registered factory, told when a field that may hold a
// presence address changes, and freed with the contact after its subscriptions are closed.

#include "ContactsTestSupport.h"

#include "session/environment/RRGDetails.h"
#include "session/links/ResourceGroupLink.h"

#include <algorithm>
#include <map>

namespace {

using contactstest::ContactsTest;

// Owns the groups and lends out plain pointers, null for an unknown key. Tests add and erase
// entries directly to let groups come and go.
class FakeGroups final : public IResourceGroupLink {
public:
    TRRGDetails* FindRRGDetails(const QString& pkid) override {
        const auto it = Groups.find(pkid);
        return it == Groups.end() ? nullptr : it->second.get();
    }
    QString CommunityResourceGroupPKID() override { return {}; }
    QString SystemResourceGroupPKID() override { return {}; }
    std::map<QString, std::unique_ptr<TRRGDetails>> Groups;
};

// Asks for exactly one entry, so a contact entered twice fails as well. The list holds interface
// pointers, hence the cast before the comparison.
bool IsMember(const TRRGDetails* group, const TCustomContactRepository* contact) {
    return std::count(group->Contacts.begin(), group->Contacts.end(),
                      static_cast<const IRRGContact*>(contact)) == 1;
}

class ContactGroup : public ContactsTest {
protected:
    void SetUp() override {
        ContactsTest::SetUp();
        for (const char* pkid : {"G1", "G2"})
            Groups.Groups[pkid] = std::make_unique<TRRGDetails>();
    }
    FakeGroups Groups;
    // Declared after Groups and therefore destroyed first: the registration ends before the object
    // it points to.
    TScopedService<IResourceGroupLink> GroupsScope{&Groups};
};

// SetRRGRef keeps two sides in step, the contact's pointer to its group and the group's list of
// members. A reference that finds no group still takes the contact out of its old one.
TEST_F(ContactGroup, TheReferenceBindsAKnownGroupAndLeavesTheOldOne) {
    TCustomContactRepository* row = AddContact("C1")->Repository;
    EXPECT_TRUE(row->RRGKnown()) << "no reference counts as known";

    row->SetRRGRef("G1");
    EXPECT_EQ(row->RRG(), Groups.Groups["G1"].get());
    EXPECT_TRUE(IsMember(Groups.Groups["G1"].get(), row));

    // Moving to another group leaves the first one's members.
    row->SetRRGRef("G2");
    EXPECT_TRUE(Groups.Groups["G1"]->Contacts.empty());
    EXPECT_TRUE(IsMember(Groups.Groups["G2"].get(), row));

    // An unknown group binds nothing and is not known; an empty reference is.
    row->SetRRGRef("G9");
    EXPECT_EQ(row->RRG(), nullptr);
    EXPECT_FALSE(row->RRGKnown());
    EXPECT_TRUE(Groups.Groups["G2"]->Contacts.empty());
    row->SetRRGRef("");
    EXPECT_TRUE(row->RRGKnown());
}

TEST_F(ContactGroup, TheGroupItemOfADownloadedContactBindsTheGroup) {
    TContactDetails* contact = AddContact("C1");
    // Takes the path of a downloaded item record: the property's field name leads to the contact's
    // group reference, which binds the group as a direct call would.
    SetItem(contact, "RRG_PKID", "G2", "I-RRG");
    EXPECT_EQ(contact->Repository->RRGRef(), "G2");
    EXPECT_TRUE(IsMember(Groups.Groups["G2"].get(), contact->Repository));
}

TEST_F(ContactGroup, AFreedGroupOrAFreedContactLeavesNoPointerBehind) {
    TCustomContactRepository* row = AddContact("C1")->Repository;
    row->SetRRGRef("G1");
    // Frees the group while the contact is still bound to it. The contact's pointer has to be
    // cleared in the process, and the reference text then names nothing.
    Groups.Groups.erase("G1");
    EXPECT_EQ(row->RRG(), nullptr);
    EXPECT_FALSE(row->RRGKnown()) << "the reference names no known group any more";

    row->SetRRGRef("G2");
    // Frees the contacts, and row with them; only the group may be looked at from here on.
    Contacts.reset();
    EXPECT_TRUE(Groups.Groups["G2"]->Contacts.empty()) << "a freed contact leaves its group's members";
}

// A presence source counts as configured for the contact only when the group the contact is bound to
// names a driver of that source: another group's driver, an unbound contact or an unknown type do not.
TEST_F(ContactGroup, APresenceSourceIsConfiguredWhenTheContactsOwnGroupNamesItsDriver) {
    class TDriver final : public IPresenceDriver {
    public:
        QString Name() const override { return QStringLiteral("XMPP1"); }
        int32_t DriverType() const override { return dtXMPPonSite; }
        bool IsValid() const override { return true; }
        void RemoveRRGAssociation(TRRGDetails*) override {}
    } driver;
    // The group keeps its drivers by type and only borrows them.
    Groups.Groups["G1"]->Drivers[dtXMPPonSite] = &driver;
    TCustomContactRepository* row = AddContact("C1")->Repository;

    const struct {
        const char* Group;
        int32_t Type;
        bool Configured;
    } cases[] = {{"", dtXMPPonSite, false},  {"G1", dtXMPPonSite, true},      {"G1", dtUCMA, false},
                 {"G1", -1, false},          {"G1", kDriverTypeCount, false}, {"G2", dtXMPPonSite, false},
                 {"G9", dtXMPPonSite, false}};
    // One contact goes through all the cases, so each also moves it on from the group before.
    // Types -1 and kDriverTypeCount lie just outside the valid range at either end and must give
    // false instead of reading beyond the drivers.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Group) + " " + std::to_string(c.Type));
        row->SetRRGRef(QString::fromLatin1(c.Group));
        EXPECT_EQ(row->IsPresenceSourceConfigured(c.Type), c.Configured);
    }
    // The group outlives the driver made here.
    Groups.Groups["G1"]->Drivers[dtXMPPonSite] = nullptr;
}

TEST_F(ContactGroup, ANewGroupLooksAtTheExtensionsLampAgainOnlyWhenItHasOne) {
    TContactDetails* contact = AddContact("C1");
    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "N1", "2001");
    contact->Repository->SetRRGRef("G1");
    EXPECT_FALSE(View.Calls().contains("ReEvaluateBLF(N1)")) << "no resource, nothing to look at";

    // Only a marker that is not null: the address belongs to an unrelated object and must never be
    // used as a resource. It is taken off the extension again at the end, before the extension is
    // freed.
    TCustomBLFResource* const resource = reinterpret_cast<TCustomBLFResource*>(&Groups);
    extension->SetBLFResource(resource);
    contact->Repository->SetRRGRef("G1");
    EXPECT_FALSE(View.Calls().contains("ReEvaluateBLF(N1)")) << "an unchanged reference changes nothing";
    // Only now do both conditions hold, a changed reference and an extension with a resource.
    contact->Repository->SetRRGRef("G2");
    EXPECT_TRUE(View.Calls().contains("ReEvaluateBLF(N1)"));
    extension->SetBLFResource(nullptr);
}

// ---- presence ----

// Records what the contact tells its presence; the log outlives the presence.
class RecordingPresence final : public IContactPresence {
public:
    // The log belongs to the factory, so a test has to declare the factory before the contact
    // whose presence writes to it.
    explicit RecordingPresence(QStringList& log) : FLog(log) {}
    ~RecordingPresence() override { FLog << "Freed"; }
    TObject* Status(int32_t) const override { return nullptr; }
    void PresenceAddressChanged(const QString& idField) override {
        FLog << "AddressChanged(" + idField + ")";
    }
    bool ApplyContactStatus(const TContactStatus&, TQelPresenceStatus*) override { return true; }
    bool HasOwnStatusRecord() const override { return false; }
    void CloseAllSubscriptions() override { FLog << "CloseAll"; }
    void ContactGoing(const IPresenceContact*) override {}

private:
    QStringList& FLog;
};

// Lets the tests count creations through the log, which all the presences it makes share.
class RecordingPresenceFactory final : public IContactPresenceFactory {
public:
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& contact) override {
        Log << "Create(" + contact.ContactRef + ")";
        return std::make_unique<RecordingPresence>(Log);
    }
    QStringList Log;
};

TEST(ContactPresence, WithoutAFactoryAContactHasNone) {
    TContactRepository row("C1");
    // Presence makes one when needed and ExistingPresence only looks. Without a registered factory
    // both have to answer null.
    EXPECT_EQ(row.Presence(), nullptr);
    EXPECT_EQ(row.ExistingPresence(), nullptr);
}

TEST(ContactPresence, IsMadeOnceOnFirstNeedAndFreedWithTheContactAfterItsSubscriptions) {
    RecordingPresenceFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    {
        // The inner block ends the contact's life while the factory and its log remain to be read.
        TContactRepository row("C1");
        EXPECT_EQ(row.ExistingPresence(), nullptr) << "nothing is made before it is needed";
        IContactPresence* presence = row.Presence();
        ASSERT_NE(presence, nullptr);
        // The second request returns the same object, and the log shows no second creation.
        EXPECT_EQ(row.Presence(), presence);
        EXPECT_EQ(factory.Log, QStringList{"Create(C1)"});
    }
    // The subscriptions are closed while the presence still exists; the other way round there
    // would be nothing left to close them.
    EXPECT_EQ(factory.Log, (QStringList{"Create(C1)", "CloseAll", "Freed"}));
}

TEST(ContactPresence, OnlyAChangedAddressFieldIsReported) {
    RecordingPresenceFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    TContactRepository row("C1");
    // Gives the field a first text while there is no presence to tell, so the first case below is
    // a real change from one text to another.
    row.SetField(cfEmail1, "before presence was made");
    row.Presence();
    const struct {
        TContactField field;
        const char* value;
        const char* reported; // empty: nothing
    } cases[] = {
        {cfEmail1, "a@example.com", "EMAIL"}, {cfEmail1, "a@example.com", ""}, // the same text again
        {cfEmail2, "b", "EMAIL_2"},           {cfEmail3, "c", "EMAIL_3"},
        {cfUserField1, "d", "USER_FIELD_1"},  {cfUserField2, "e", "USER_FIELD_2"},
        {cfUserField3, "f", "USER_FIELD_3"},  {cfUserProfile, "g", "USER_PROFILE"},
        {cfFirstName, "Alice", ""}, // holds no presence address
        {cfDepartment, "Sales", ""},
    };
    for (const auto& c : cases) {
        // Also drops the entry for the creation, so each case sees only what its own SetField
        // caused.
        factory.Log.clear();
        row.SetField(c.field, c.value);
        const QStringList expected = QString(c.reported).isEmpty()
                                         ? QStringList()
                                         : QStringList{QString("AddressChanged(%1)").arg(c.reported)};
        EXPECT_EQ(factory.Log, expected) << int(c.field) << " " << c.value;
    }
}

} // namespace
