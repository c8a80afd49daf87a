// The presence side of the directory database's contacts: a database contact's own status finds the
// contact of its alternate number in the database and reads its own row again when its first status
// record arrives; an extension's on-demand lamp that stands for an unresolved number or whose
// subscription is inactive is subscribed again.

#include "PresenceTestSupport.h"

#include "presence/ContactPresence.h"
#include "presence/DBContactStatus.h"
#include "session/download/QelPresenceStatus.h"

#include <map>

namespace {

using presencetest::PresenceTest;

// The database as the own status reads it: contacts by extension, and the rows read again.
class FakeOwnStatusReads final : public IDBOwnStatusReads {
public:
    bool FindContactByExtension(const QString& number, TCustomContactRepository*& found) override {
        const auto it = ByExtension.find(number);
        found = Connected && it != ByExtension.end() ? it->second : nullptr;
        return Connected;
    }
    void RefreshContactRow(TCustomContactRepository& contact) override {
        Refreshed.push_back(contact.ContactRef);
    }
    std::map<QString, TCustomContactRepository*> ByExtension;
    bool Connected = true;
    QStringList Refreshed;
};

class DBContactStatus : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        Presence.OwnAllowed = true;
        Presence.OwnEnabled = true;
        Reads.ByExtension[QStringLiteral("2002")] = &Other;
    }
    TKeldryPresenceStatus& Own() { return OwnPresence.OwnStatus(); }
    // The contact the alternate row shows; nullptr without a row.
    const IPresenceContact* Shown() {
        return Own().AlternateDisplay() ? Own().AlternateDisplay()->Contact : nullptr;
    }

    FakeOwnStatusReads Reads;
    TDatabaseContactRow Row{QStringLiteral("C1")};
    TDatabaseContactRow Other{QStringLiteral("C2")};
    TContactPresence OwnPresence{Row};
};

TEST_F(DBContactStatus, OnlyADatabaseContactsOwnStatusReadsTheDatabase) {
    EXPECT_NE(dynamic_cast<TDBQelContactStatus*>(&Own()), nullptr);
    TContactRepository memoryRow(QStringLiteral("M1"));
    TContactPresence memory(memoryRow);
    EXPECT_EQ(dynamic_cast<TDBQelContactStatus*>(&memory.OwnStatus()), nullptr);
}

TEST_F(DBContactStatus, TheAlternateNumberShowsTheContactTheDatabaseListsWithThatExtension) {
    // Without the database object nothing changes, not even for an empty number.
    Own().AssignAlternate(QStringLiteral("2002"));
    EXPECT_EQ(Own().AlternateDisplay(), nullptr);

    TScopedService<IDBOwnStatusReads> database(&Reads);
    const struct {
        const char* number;
        bool connected;
        const IPresenceContact* shown;     // nullptr: no row
    } steps[] = {{"2002", true, &Other},   // the contact of the extension
                 {" 2002 ", true, &Other}, // the same number again: kept
                 {"9999", true, &Row},     // no contact has it: the status's own contact
                 {"2002", false, nullptr}, // not connected: no row
                 {"2002", true, &Other},   {"", true, nullptr}};
    for (const auto& step : steps) {
        Reads.Connected = step.connected;
        Own().AssignAlternate(QString::fromLatin1(step.number));
        EXPECT_EQ(Shown(), step.shown) << step.number;
        if (Own().AlternateDisplay()) {
            EXPECT_EQ(Own().AlternateDisplay()->Number, QString::fromLatin1(step.number).trimmed());
        }
    }
    EXPECT_FALSE(Other.IsReferredBy(QStringLiteral("C1"))) << "the row that named it is gone";
    Own().AssignAlternate(QStringLiteral("2002"));
    EXPECT_TRUE(Other.IsReferredBy(QStringLiteral("C1")));

    // Without the database object the row stays as it is.
    GP_RegisterService<IDBOwnStatusReads>(nullptr);
    Own().AssignAlternate(QString());
    EXPECT_EQ(Shown(), &Other);
}

TEST_F(DBContactStatus, TheFirstStatusRecordReadsTheContactsRowAgain) {
    auto busy = std::make_unique<TQelPresenceStatus>();
    auto away = std::make_unique<TQelPresenceStatus>();
    // Without the database object the status takes no record.
    Own().SetPresenceStatus(busy.get());
    EXPECT_EQ(Own().PresenceStatus(), nullptr);

    TScopedService<IDBOwnStatusReads> database(&Reads);
    Own().SetPresenceStatus(busy.get());
    EXPECT_EQ(Own().PresenceStatus(), busy.get());
    EXPECT_EQ(Reads.Refreshed, QStringList{QStringLiteral("C1")});
    Own().SetPresenceStatus(away.get());
    Own().SetPresenceStatus(away.get());
    EXPECT_EQ(Own().PresenceStatus(), away.get());
    EXPECT_EQ(Reads.Refreshed.size(), 1) << "only a status without a record reads the row";
    Own().SetPresenceStatus(nullptr);
    EXPECT_EQ(Own().PresenceStatus(), nullptr);
    Own().SetPresenceStatus(busy.get());
    EXPECT_EQ(Reads.Refreshed.size(), 2);

    Presence.OwnAllowed = false;
    Own().SetPresenceStatus(away.get());
    EXPECT_EQ(Reads.Refreshed.size(), 2);
    Presence.OwnAllowed = true;

    // The database object goes: the status still loses its record.
    GP_RegisterService<IDBOwnStatusReads>(nullptr);
    Own().SetPresenceStatus(nullptr);
    EXPECT_EQ(Own().PresenceStatus(), nullptr);
}

// A lamp as the link would subscribe it, on demand or not.
template <class Base> class TestLamp final : public Base {
public:
    TestLamp(bool onDemand, bool unknown, TCTIGeneralStatus state)
        : FOnDemand(onDemand), FUnknown(unknown), FState(state) {}
    int32_t GetStateImageIndex(bool) const override { return -1; }
    QString GetStateText(bool) const override { return QString(); }
    bool HasCalls() const override { return false; }
    bool IsOnDemand() const override { return FOnDemand; }
    bool IsUnknownOnDemand() const override { return FUnknown; }
    TCTIGeneralStatus GetSubscriptionState() const override { return FState; }

private:
    const bool FOnDemand;
    const bool FUnknown;
    const TCTIGeneralStatus FState;
};

TEST(DBContactLamps, OnlyAnOnDemandResourceUnresolvedOrInactiveIsSubscribedAgain) {
    TDBContactLamps lamps;
    const struct {
        const char* name;
        bool onDemand, unknown;
        TCTIGeneralStatus state;
        bool again;
    } cases[] = {{"on demand, inactive", true, false, gsInactive, true},
                 {"on demand, unresolved", true, true, gsUnknown, true},
                 {"on demand, active", true, false, gsActive, false},
                 {"on demand, suspended", true, false, gsSuspended, false},
                 {"static, inactive", false, false, gsInactive, false}};
    for (const auto& c : cases) {
        TestLamp<TCustomBLFResource> resource(c.onDemand, c.unknown, c.state);
        EXPECT_EQ(lamps.NeedsResubscription(&resource), c.again) << c.name;
    }
    TestLamp<TCustomBLFDevice> device(true, false, gsInactive);
    EXPECT_FALSE(lamps.NeedsResubscription(&device)) << "a device subscribed on demand";
    EXPECT_FALSE(lamps.NeedsResubscription(nullptr));
}

} // namespace
