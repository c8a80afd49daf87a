/*
 * Exercises one park device by parking a call on it and reading back the texts, image index and
 * rights computed from the two. The call comes from NewParkedCall, stays owned by the fixture, and
 * is handed to SetParkedCall as a plain pointer with a state. Rights in Env are switched between
 * reads, so the texts must be worked out when asked for. The later tests cover lifetime: a
 * destroyed call or device must vanish from the places that pointed to it.
 */
#include "CallModelTestSupport.h"
#include "core/Exception.h"
#include "presence/fake/RecordingBLFDevice.h"

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;

class ParkDevice : public CallModelTest {
protected:
    void SetUp() override {
        CallModelTest::SetUp();
        Device.UniqueRef = "P1";
        Device.DN = "7001";
        Device.DDID = "PD1";
    }
    // An external call from 01234 567890 with the given resolved name and company.
    TServiceQCall* NewParkedCall(const QString& name, const QString& company) {
        // The new call is built first, then the assignment frees the previous one, which Device
        // may still have parked. That relies on a dying call clearing itself from its device, as
        // FreedCallLeavesNoPointerInDevicesOrLists checks.
        Call = std::make_unique<TServiceQCall>();
        Call->CallID = 50;
        Call->SetCallType(1);
        Call->Origin = 2;
        TAgentCallRecord record;
        record.CallType = 1;
        record.CallOrigin = 2;
        record.CallCLI = "01234567890";
        // The number reaches the call through this record, while name and company are set
        // separately below. A test can therefore leave both empty and still have a number to fall
        // back on.
        Call->PartyDetails->Update(record);
        Call->SystemContact->SetSystemDetails(name, company, "C1");
        return Call.get();
    }
    QString Description() const {
        QString text;
        Device.GetDescriptionText(text);
        return text;
    }

    // Declared before Call, so it is destroyed after it: the device still exists when the call
    // goes.
    TParkDevice Device;
    std::unique_ptr<TServiceQCall> Call;
};

TEST_F(ParkDevice, CanRetrieveByStateAndRight) {
    // No call is parked here, so state and right alone decide. A call parked by this user needs no
    // right, one parked by somebody else does, and a free device gives nothing even with the
    // right.
    struct {
        TParkDeviceState State;
        bool Right;
        bool Expected;
    } const cases[] = {{pdsFree, true, false},
                       {pdsInUseByMe, false, true},
                       {pdsInUseByOther, false, false},
                       {pdsInUseByOther, true, true}};
    for (const auto& c : cases) {
        Env->AllParkRetrievalRight = c.Right;
        Device.State = c.State;
        EXPECT_EQ(Device.CanRetrieve(), c.Expected) << int(c.State) << c.Right;
    }
    QString name;
    // A value without a name must still give readable text, with its number in brackets.
    Device.State = TParkDeviceState(7);
    Device.GetStateName(name);
    EXPECT_EQ(name, "Unknown(7)");
    Device.State = pdsInUseByOther;
    Device.GetStateName(name);
    EXPECT_EQ(name, "pdsInUseByOther");
}

TEST_F(ParkDevice, CallerTextFallsBackToTheNumber) {
    Env->NameResolvingRight = true;
    QString text;
    Device.SetParkedCall(NewParkedCall("", ""), pdsInUseByMe);
    Device.GetCallerText(text);
    EXPECT_EQ(text, "01234567890");
    // Name and company are both present, and the name wins while the resolving right is on.
    Device.SetParkedCall(NewParkedCall("Ann Lee", "Acme"), pdsInUseByMe);
    Device.GetCallerText(text);
    EXPECT_EQ(text, "Ann Lee (01234567890)");
    Env->NameResolvingRight = false; // the company of an external caller still shows
    Device.GetCallerText(text);
    EXPECT_EQ(text, "Acme (01234567890)");

    QString name, details;
    // Without the right the split form gives External as the name, although GetCallerText has just
    // shown the company for the same call.
    Device.GetCallerDetails(name, details);
    EXPECT_EQ(name, "External");
    EXPECT_EQ(details, "01234567890");
    Env->NameResolvingRight = true;
    Device.SetParkedCall(NewParkedCall("", "Acme"), pdsInUseByMe);
    Device.GetCallerDetails(name, details);
    EXPECT_EQ(name, "Acme"); // the company moves into the name
    EXPECT_EQ(details, "01234567890");
}

TEST_F(ParkDevice, DescriptionTextsForTheVIOCRole) {
    presencetest::RecordingBLFDevice blf(true, "P1");
    Device.SetBLFDevice(&blf);
    EXPECT_EQ(Description(), "~Out of service¬¬¬");
    blf.Active = blf.InServiceFlag = true;
    EXPECT_EQ(Description(), "~Available¬¬¬");

    Env->NameResolvingRight = true;
    TServiceQCall* call = NewParkedCall("Ann Lee", "");
    call->CallForName = "Bob";
    call->CallForExt = "2002";
    Device.SetParkedCall(call, pdsInUseByMe);
    // A call parked by this user has no Parked By field, so the text holds two separators instead
    // of three.
    EXPECT_EQ(Description(), "~¬Call From Ann Lee (01234567890)¬Call For Bob (2002)");
    Device.State = pdsInUseByOther;
    EXPECT_EQ(Description(), "~¬Parked By Unknown¬Call From Ann Lee (01234567890)¬Call For Bob (2002)");
    call->ParkedBy = "Carol";
    call->CallForName.clear();
    call->CallForExt.clear();
    // With neither name nor extension the Call For field is empty, but the separator before it
    // stays.
    EXPECT_EQ(Description(), "~¬Parked By Carol¬Call From Ann Lee (01234567890)¬");
    // The device is a fixture member and outlives the local blf, so the pointer is taken back
    // before blf goes.
    Device.SetBLFDevice(nullptr);
}

TEST_F(ParkDevice, HintTextAndDisplayName) {
    QString text;
    Device.GetHintText(text);
    EXPECT_EQ(text, "");
    Device.GetDisplayName(text);
    EXPECT_EQ(text, "7001");
    TServiceQCall* call = NewParkedCall("", "");
    call->SetRoutingTag("VIP");
    call->ParkedBy = "Carol";
    // The outer blanks are there to be trimmed: the hint shows the notes as "ring back".
    call->Notes = "  ring back  ";
    call->CallForName = "Bob";
    call->ParkForHdrRef = "H1";
    Device.SetParkedCall(call, pdsInUseByOther);
    Device.GetHintText(text);
    EXPECT_EQ(text, "[ INFORMATION ]\r\nCall From : 01234567890\r\nCall For : Bob\r\nRouting Tag : VIP\r\n"
                    "===================\r\nParked By : Carol\r\n\r\n[ NOTES ]\r\nring back\r\n");
    EXPECT_EQ(Device.GetNotesImageIndex(), piNotes);
    Device.GetDisplayName(text);
    EXPECT_EQ(text, "Bob");
}

TEST_F(ParkDevice, FreedCallLeavesNoPointerInDevicesOrLists) {
    Device.SetParkedCall(NewParkedCall("", ""), pdsInUseByMe);
    // The device and the list now both point at the same call, and neither owns it.
    ParkDevices.SetDisplayCall(Call.get());
    Call.reset();
    EXPECT_EQ(Device.ParkedCall(), nullptr);
    EXPECT_EQ(ParkDevices.DisplayCall(), nullptr);
    EXPECT_EQ(Device.GetNotesImageIndex(), -1);
}

TEST_F(ParkDevice, GroupListsLoseTheirDeviceWhenItGoes) {
    TCallParkDeviceList group(false);
    auto* device = new TParkDevice;
    device->UniqueRef = "P2";
    device->DN = "7002";
    ParkDevices.Add(device);
    group.Add(device);
    device->GroupParkDevices = &group;
    // ExtractItem hands the device over without freeing it, so the reset below is what deletes it.
    // The group must then no longer find P2.
    std::unique_ptr<TSystemHuntDevice> taken(ParkDevices.ExtractItem("P2"));
    taken.reset();
    EXPECT_EQ(group.FindByUniqueRef("P2"), nullptr);

    try {
        TParkDevice noDDID;
        ParkDevices.AddToDDIDList(&noDDID);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TCallParkDeviceList.AddToDDIDList - unable to add item. No DDID specified");
    }
}

TEST_F(ParkDevice, LogsItsDetailsLabelByLabel) {
    Device.RID = "R1";
    Device.DeviceType = 6;
    TParkDevice::LogParkDeviceDetails(&Device, "GP_Test");
    EXPECT_TRUE(Traced("\"GP_Test\",\"----Park Device details-----\""));
    EXPECT_TRUE(Traced("\"GP_Test\",\"DN               : 7001\""));
    // An empty field still gets its line, with nothing after the label.
    EXPECT_TRUE(Traced("\"GP_Test\",\"ResourceGroupRef : \""));
    EXPECT_TRUE(Traced("\"GP_Test\",\"DeviceType       : 6\""));
    EXPECT_TRUE(Traced("\"GP_Test\",\"SyncID           : \""));
}

} // namespace
