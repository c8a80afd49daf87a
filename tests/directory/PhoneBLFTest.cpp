// A number's lamp: when a number is blocked, how a resource is attached, swapped and detached, what a
// change of the number does to the resource it shows, and the directory group's lamp flag of an
// extension.

#include "directory/model/RRGConfigurationXML.h"
#include "presence/model/DeviceSnapShot.h"
#include "tests/directory/ContactDisplaySupport.h"

namespace {

using namespace displaytest;

struct BlockedCase {
    const char* TechNumber;
    const char* RID;
    bool Blocked;
};

TEST_F(DisplayTest, BlockedWithoutTechNumberOrByDeviceName) {
    const BlockedCase cases[] = {
        {"T1", "", false},          {"T1", "SEP0001", false},   {"T1", "NULL", false},
        {"T1", "BLOCKBLF", true},   {"T1", "blockbLF", true},   {"T1", "BlockBLF", true},
        {"T1", "BLOCKBLF2", false}, {"T1", " BLOCKBLF", false}, {"", "SEP0001", true},
        {"   ", "", true},          {" T1 ", "", false},
    };
    TContactRepository* contact = AddContact("C1");
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001");
    for (const BlockedCase& c : cases) {
        phone->TechNumber = c.TechNumber;
        phone->SetRID(c.RID);
        EXPECT_EQ(GP_IsBLFBlocked(*phone), c.Blocked) << "'" << c.TechNumber << "' '" << c.RID << "'";
    }
}

// A number is dialable while anything that can be dialled is left of it.
TEST_F(DisplayTest, DialableNumbers) {
    TPhoneDisplayObject* phone = AddPhone(AddContact("C1"), ntMOBLE, "");
    const std::pair<const char*, bool> cases[] = {
        {"", false},    {"   ", false}, {"ext.", false}, {"+44 (20) 7946-0000", true},
        {"*21#", true}, {"x9", true},
    };
    for (const auto& [number, dialable] : cases) {
        phone->SetNumber(number);
        EXPECT_EQ(GP_IsDialable(*phone), dialable) << number;
    }
}

// Attaching tells the resource of the row, marks it changed and brings the device name in line;
// attaching the same again does nothing; detaching repaints the lamp cell and schedules the contact's
// lamps after the refresh delay, which is never below 3000 milliseconds.
TEST_F(DisplayTest, ChangeResourceAttachesSwapsAndDetaches) {
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001");
    TCustomBLFResource* first = BLF.Make("R1", brkStaticDevice);
    TCustomBLFResource* second = BLF.Make("R2", brkOnDemand);
    phone->BLFUnavailable = true;
    phone->BLFRefreshPending = true;

    GP_SetBLFResource(*phone, first);
    EXPECT_EQ(Log.Take(), (QStringList{"Register(R1;N2001)", "Changed(R1)", "AutoUpdateRID(N2001;R1)"}));
    EXPECT_FALSE(phone->BLFUnavailable);
    EXPECT_FALSE(phone->BLFRefreshPending);
    EXPECT_TRUE(GP_GetNextPhoneRefreshTime(*contact).isNull());
    EXPECT_EQ(GP_GetBLFResourceKey(*phone), "key of R1");

    GP_SetBLFResource(*phone, first);
    EXPECT_EQ(Log.Take(), QStringList());

    GP_SetBLFResourceQuiet(*phone, second);
    EXPECT_EQ(Log.Take(),
              (QStringList{"Unregister(R1;N2001)", "Register(R2;N2001)", "AutoUpdateRID(N2001;R2)"}));

    struct DelayCase {
        int32_t Setting;
        int32_t Expected;
    };
    for (const DelayCase& c :
         {DelayCase{0, 3000}, DelayCase{2999, 3000}, DelayCase{3000, 3000}, DelayCase{45000, 45000}}) {
        Qelcfg->SearchableDeviceStatusRefreshDelayMS = c.Setting;
        GP_SetBLFResource(*phone, second);
        Log.Take();
        GP_SetBLFResource(*phone, nullptr);
        EXPECT_EQ(Log.Take(), (QStringList{"Unregister(R2;N2001)", "RepaintCells(Phone Status Icon;N2001)"}));
        EXPECT_EQ(GP_GetNextPhoneRefreshTime(*contact), Now().addMSecs(c.Expected)) << c.Setting;
    }
    // A quiet detach repaints nothing.
    GP_SetBLFResource(*phone, second);
    Log.Take();
    GP_SetBLFResourceQuiet(*phone, nullptr);
    EXPECT_EQ(Log.Take(), QStringList{"Unregister(R2;N2001)"});
    EXPECT_EQ(GP_GetBLFResourceKey(*phone), QString());
}

struct ReEvaluateCase {
    const char* Name;
    TBLFResourceKind Kind;
    bool Unavailable;       // afterwards
    int32_t RefreshDelayMs; // of the contact's lamps afterwards
};

// A new number, device name or technical number drops the resource: an on-demand one for an immediate
// refresh, showing the lamp unavailable; any other for a refresh after the delay. The same value again
// changes nothing.
TEST_F(DisplayTest, AChangedNumberLooksAtItsLampAgain) {
    const ReEvaluateCase cases[] = {
        {"on demand", brkOnDemand, true, 0},
        {"unknown on demand", brkOnDemandUnknown, false, 5000},
        {"static device", brkStaticDevice, false, 5000},
        {"other", brkOther, false, 5000},
    };
    using Change = void (*)(TPhoneDisplayObject&);
    const std::pair<const char*, Change> changes[] = {
        {"number", [](TPhoneDisplayObject& p) { GP_SetPhoneNumber(p, p.Number() + "9"); }},
        {"tech number", [](TPhoneDisplayObject& p) { GP_SetPhoneTechNumber(p, p.TechNumber + "9"); }},
        {"RID", [](TPhoneDisplayObject& p) { GP_SetPhoneRID(p, p.RID() + "9"); }},
    };
    Qelcfg->SearchableDeviceStatusRefreshDelayMS = 5000;
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001", "T1", "SEP1");
    for (const ReEvaluateCase& c : cases) {
        for (const auto& [what, change] : changes) {
            TCustomBLFResource* resource = BLF.Make("R", c.Kind, phone->RID());
            GP_SetBLFResourceQuiet(*phone, resource);
            phone->BLFUnavailable = false;
            GP_SetNextPhoneRefreshTime(*contact, QDateTime());

            GP_SetPhoneNumber(*phone, phone->Number());
            GP_SetPhoneTechNumber(*phone, phone->TechNumber);
            GP_SetPhoneRID(*phone, phone->RID());
            EXPECT_EQ(phone->BLFResource(), resource) << c.Name << ": same " << what;

            change(*phone);
            EXPECT_EQ(phone->BLFResource(), nullptr) << c.Name << ": " << what;
            EXPECT_EQ(phone->BLFUnavailable, c.Unavailable) << c.Name << ": " << what;
            EXPECT_EQ(GP_GetNextPhoneRefreshTime(*contact), Now().addMSecs(c.RefreshDelayMs))
                << c.Name << ": " << what;
        }
    }
    // A new device name that the resource already carries keeps it.
    TCustomBLFResource* resource = BLF.Make("R", brkStaticDevice, "SEP7");
    GP_SetBLFResourceQuiet(*phone, resource);
    GP_SetPhoneRID(*phone, "SEP7");
    EXPECT_EQ(phone->BLFResource(), resource);
    GP_SetBLFResourceQuiet(*phone, nullptr);
}

// A blocked number that loses its on-demand resource neither shows the lamp unavailable nor asks for an
// immediate refresh.
TEST_F(DisplayTest, ABlockedNumberIsNotMarkedUnavailable) {
    Qelcfg->SearchableDeviceStatusRefreshDelayMS = 5000;
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001", "T1", "SEP1");
    GP_SetBLFResourceQuiet(*phone, BLF.Make("R", brkOnDemand, "SEP1"));
    GP_SetPhoneRID(*phone, "BLOCKBLF");
    EXPECT_EQ(phone->BLFResource(), nullptr);
    EXPECT_FALSE(phone->BLFUnavailable);
    EXPECT_EQ(GP_GetNextPhoneRefreshTime(*contact), Now().addMSecs(5000));
}

// The group's lamp flag of an extension: on attaches its static device; off keeps it while another
// group of the contact enables the lamp, else subscribes it on demand by the CTI driver of the contact's
// group, or shows the placeholder of an unknown group.
TEST_F(DisplayTest, TheGroupLampFlagOfAnExtension) {
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* phone = AddPhone(contact, ntINTNL, "2001", "T1");
    TCustomBLFResource* device = BLF.Make("D2001", brkStaticDevice);
    TCustomBLFResource* onDemand = BLF.Make("OD2001", brkOnDemand);
    TCustomBLFResource* placeholder = BLF.Make("Unavailable", brkOther);
    BLF.StaticDevices["2001"] = device;
    BLF.Subscription = onDemand;
    BLF.Unavailable = placeholder;
    BLF.CTIServer = true;
    TRRGDetails& group = Services.AddGroup("G1");
    group.SourcesDocument = LoadSources("<Sources><Extension>CUCM-1</Extension></Sources>", group.Sources);
    Services.Priority = &group;

    GP_SetBLFEnabled(*phone, true);
    EXPECT_EQ(phone->BLFResource(), device);
    Log.Take();
    GP_SetBLFEnabled(*phone, true);
    EXPECT_EQ(Log.Take(), QStringList());

    Services.BLFGroupNumber = true;
    GP_SetBLFEnabled(*phone, false);
    EXPECT_EQ(phone->BLFResource(), device);

    Services.BLFGroupNumber = false;
    phone->BLFEnabled = true;
    GP_SetBLFEnabled(*phone, false);
    EXPECT_EQ(phone->BLFResource(), onDemand);
    EXPECT_TRUE(Log.Take().contains("FindSubscription(CUCM-1;N2001;2001;)"));

    // A reference to an unknown group: the placeholder.
    GP_SetBLFResourceQuiet(*phone, nullptr);
    auto details = std::make_unique<TContactDetails>(nullptr, 1, "C1-details");
    contact->ContactDetails = details.get();
    details->Item(TCustomContactDetails::ciRRGPkid).Value = "G9";
    phone->BLFEnabled = true;
    GP_SetBLFEnabled(*phone, false);
    EXPECT_EQ(phone->BLFResource(), placeholder);

    // Only extensions follow the flag; a blocked one gets nothing, nor does any without the CTI link.
    GP_SetBLFResourceQuiet(*phone, nullptr);
    TPhoneDisplayObject* mobile = AddPhone(contact, ntMOBLE, "07700");
    GP_SetBLFEnabled(*mobile, true);
    EXPECT_EQ(mobile->BLFResource(), nullptr);
    phone->TechNumber = " ";
    phone->BLFEnabled = true;
    GP_SetBLFEnabled(*phone, false);
    EXPECT_EQ(phone->BLFResource(), nullptr);
    phone->TechNumber = "T1";
    BLF.CTIServer = false;
    phone->BLFEnabled = true;
    GP_SetBLFEnabled(*phone, false);
    EXPECT_EQ(phone->BLFResource(), nullptr);
    contact->ContactDetails = nullptr;
}

struct SnapshotCase {
    int32_t State;
    int32_t Cause;
    bool RIDSet;
    const QString* Text;
    int32_t Image;
};

// The state of a call on a monitored device: conference causes over any state, busy and no-media
// causes, and the default on hook.
TEST_F(DisplayTest, CallSnapshotStateTextAndPicture) {
    const SnapshotCase cases[] = {
        {-1, -1, false, &strONHOOK_TEXT, biNone},
        {1, -1, false, &strONHOOK_TEXT, biNone},
        {2, -1, false, &strOFFHOOK_CAPTION, biCallInUse},
        {3, -1, false, &strRINGING_TEXT, biCallAlerting},
        {4, -1, false, &strRINGING_TEXT, biCallInUse},
        {5, -1, false, &strTALKING_TEXT, biCallInUse},
        {5, 42, false, &strTALKING_TEXT, biCallInUse},
        {5, 42, true, &strONHOOK_TEXT, biPhoneStatusColumn},
        {5, 17, true, &strCONFERENCE_CONTROLLER_TEXT, biCallInUse},
        {3, 38, false, &strCONFERENCE_TEXT, biCallAlerting},
        {1, 17, false, &strCONFERENCE_CONTROLLER_TEXT, biNone},
        {10, -1, false, &strHELD_TEXT, biCallInUse},
        {11, -1, false, &strFAIL_CAPTION, biCallInUse},
        {11, 3, false, &strBUSY_CAPTION, biCallInUse},
        {11, 33, true, &strBUSY_CAPTION, biCallInUse},
        {12, -1, false, &strONHOOK_TEXT, biCallInUse},
        {13, -1, false, &strONHOOK_TEXT, biCallInUse},
        {14, -1, false, &strONHOOK_TEXT, biNone},
    };
    for (const SnapshotCase& c : cases) {
        TCallDeviceSnapShot snapshot;
        snapshot.State = c.State;
        snapshot.Cause = c.Cause;
        EXPECT_EQ(snapshot.GetStateText(c.RIDSet), *c.Text) << c.State << "/" << c.Cause << "/" << c.RIDSet;
        EXPECT_EQ(snapshot.GetStateImageIndex(c.RIDSet), c.Image)
            << c.State << "/" << c.Cause << "/" << c.RIDSet;
    }
}

} // namespace
