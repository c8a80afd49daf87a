// When the status update thread looks at a contact next: the earliest of its refresh-driven statuses'
// times and its lamps' time, where a time never set counts as due at once.

#include "tests/directory/ContactDisplaySupport.h"

namespace {

using namespace displaytest;

struct EarliestCase {
    const char* Name;
    std::vector<int> Minutes; // -1: never set
    int Expected;             // -1: never set
};

TEST(EarliestRefreshTime, AnUnsetTimeReplacesWhateverCameBefore) {
    const QDateTime base(QDate(2026, 3, 2), QTime(8, 0));
    const EarliestCase cases[] = {
        {"none", {}, -1},
        {"one", {5}, 5},
        {"earlier first", {5, 9}, 5},
        {"later first", {9, 5}, 5},
        {"equal", {5, 5}, 5},
        {"unset last", {5, 9, -1}, -1},
        {"unset first", {-1, 9, 5}, 5},
        {"unset between", {3, -1, 9}, 9},
        {"all unset", {-1, -1}, -1},
    };
    for (const EarliestCase& c : cases) {
        std::vector<QDateTime> times;
        for (int minutes : c.Minutes)
            times.push_back(minutes < 0 ? QDateTime() : base.addSecs(minutes * 60));
        const QDateTime expected = c.Expected < 0 ? QDateTime() : base.addSecs(c.Expected * 60);
        EXPECT_EQ(GP_EarliestRefreshTime(times), expected) << c.Name;
    }
}

// The five refresh-driven statuses count, in source order, then the lamps; the own-server status and
// statuses that are not refresh-driven do not.
TEST_F(DisplayTest, ContactScheduleTakesStatusesThenLamps) {
    TContactRepository* contact = AddContact("C1");
    const QDateTime yesterday = Now().addDays(-1);
    const QDateTime tomorrow = Now().addDays(1);
    // Never set: the lamps are due at once.
    EXPECT_TRUE(GP_GetNextRefreshTime(*contact).isNull());

    GP_SetNextPhoneRefreshTime(*contact, Now().addSecs(60));
    for (TDriverType type : {dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA})
        Services.SetStatus(type, {true, {}, -1, true, yesterday});
    EXPECT_EQ(GP_GetNextRefreshTime(*contact), yesterday);

    Services.SetStatus(dtHalcot, {true, {}, -1, true, yesterday.addSecs(-5)});
    Services.SetStatus(dtKeldry, {true, {}, -1, false, yesterday.addDays(-7)});
    EXPECT_EQ(GP_GetNextRefreshTime(*contact), yesterday.addSecs(-5));

    for (TDriverType type : {dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA})
        Services.SetStatus(type, {true, {}, -1, true, tomorrow});
    EXPECT_EQ(GP_GetNextRefreshTime(*contact), Now().addSecs(60));
    // A status whose time was never stored is due at once, unless a later candidate follows.
    Services.SetStatus(dtUCMA, {true, {}, -1, true, QDateTime()});
    EXPECT_EQ(GP_GetNextRefreshTime(*contact), Now().addSecs(60));
    GP_SetNextPhoneRefreshTime(*contact, QDateTime());
    EXPECT_TRUE(GP_GetNextRefreshTime(*contact).isNull());
}

// A stored lamp time moves with the clock changes made after it was stored.
TEST_F(DisplayTest, LampTimeFollowsClockChanges) {
    TContactRepository* contact = AddContact("C1");
    G_TimeChangeOffsetSeconds = 100;
    GP_SetNextPhoneRefreshTime(*contact, Now());
    EXPECT_EQ(GP_GetNextPhoneRefreshTime(*contact), Now());
    G_TimeChangeOffsetSeconds = -3500;
    EXPECT_EQ(GP_GetNextPhoneRefreshTime(*contact), Now().addSecs(-3600));
}

// The extension's lamp takes the contact's lamp time and answers whether it is active.
TEST_F(DisplayTest, ExtensionLampTimeAndActivity) {
    TContactRepository* contact = AddContact("C1", 1);
    EXPECT_FALSE(GP_HasActiveBLFResource(*contact));
    GP_SetBLFRefreshTime(*contact, Now());
    EXPECT_EQ(Log.Take(), QStringList());

    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "2001");
    TCustomBLFResource* resource = BLF.Make("R1", brkOnDemand);
    extension->SetBLFResource(resource);
    GP_SetBLFRefreshTime(*contact, Now());
    EXPECT_EQ(Log.Take(), QStringList{"NextRefresh(R1;" + Now().toString(Qt::ISODate) + ")"});
    EXPECT_FALSE(GP_HasActiveBLFResource(*contact));
    FakeBLF::Of(resource).Active = true;
    EXPECT_TRUE(GP_HasActiveBLFResource(*contact));
    extension->SetBLFResource(nullptr);
}

} // namespace
