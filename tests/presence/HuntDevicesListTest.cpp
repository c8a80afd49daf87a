/*
 * Checks that the list finds a hunt device by its reference, its DDID and its DN while it holds
 * it, and that it turns away devices without a reference or a DN. The link between a hunt device
 * and its BLF device is checked from both ends, since either object may be freed first.
 */
#include "TestSupport.h"
#include "core/Exception.h"
#include "fake/RecordingBLFDevice.h"
#include "presence/model/SystemHuntDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using presencetest::RecordingBLFDevice;

TSystemHuntDevice* NewDevice(const QString& ref, const QString& dn, const QString& ddid) {
    auto* device = new TSystemHuntDevice;
    device->UniqueRef = ref;
    device->DN = dn;
    device->DDID = ddid;
    return device;
}

TEST(HuntDevicesList, IndexesByReferenceDDIDAndDN) {
    THuntDevicesList list;
    list.Add(NewDevice("U1", "201", "D1"));
    list.Add(NewDevice("U2", "202", ""));
    EXPECT_EQ(list.FindByUniqueRef("U1")->DN, "201");
    EXPECT_EQ(list.FindByDDID("D1")->UniqueRef, "U1");
    EXPECT_EQ(list.FindByDN("202")->UniqueRef, "U2");
    // U2 was accepted with an empty DDID but is not indexed under it, so an empty key finds
    // nothing.
    EXPECT_EQ(list.FindByDDID(""), nullptr);

    // Extraction hands the device back to the caller, who has to free it. The DDID and DN entries
    // must go with it, or they would lead to a device the list no longer holds.
    std::unique_ptr<TSystemHuntDevice> taken(list.ExtractItem("U1"));
    EXPECT_EQ(taken->UniqueRef, "U1");
    EXPECT_EQ(list.FindByDDID("D1"), nullptr);
    EXPECT_EQ(list.FindByDN("201"), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(HuntDevicesList, RefusesDevicesWithoutKeysAndUnknownReferences) {
    THuntDevicesList list;
    // Add throws for these two without taking them over, so they stay owned by the test.
    std::unique_ptr<TSystemHuntDevice> noRef(NewDevice("", "201", "D1"));
    std::unique_ptr<TSystemHuntDevice> noDN(NewDevice("U1", "", "D1"));
    try {
        list.Add(noRef.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "THuntDevicesList.Add - unable to add item. No unique reference specified");
    }
    try {
        list.Add(noDN.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "THuntDevicesList.Add - unable to add item. No DN specified");
    }
    EXPECT_EQ(list.GetCount(), 0);
    try {
        list.ExtractItem("U9");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "THuntDevicesList.ExtractItem - unable to extract item. Unique reference not found:U9");
    }
}

TEST(SystemHuntDevice, LinksItsBLFDeviceBothWaysAndNeverLeavesItDangling) {
    RecordingBLFDevice first(true, "U1"), second(true, "U1");
    {
        TSystemHuntDevice device;
        device.SetBLFDevice(&first);
        EXPECT_EQ(first.HuntDevice(), &device);
        device.SetBLFDevice(&second);
        EXPECT_EQ(first.HuntDevice(), nullptr);
        EXPECT_EQ(second.HuntDevice(), &device);
    }
    EXPECT_EQ(second.HuntDevice(), nullptr); // freed hunt device unlinked itself

    TSystemHuntDevice device;
    {
        // The link is made from the BLF side this time, and the hunt device outlives its partner.
        RecordingBLFDevice shortLived(true, "U2");
        shortLived.SetHuntDevice(&device);
        EXPECT_EQ(device.BLFDevice(), &shortLived);
    }
    EXPECT_EQ(device.BLFDevice(), nullptr);
}

} // namespace
