// The directory's numbers reach their lamps through the console's registered busy lamp field service:
// an attached lamp knows its row and tells the number its key, a detached one forgets it, the group's
// lamp flag finds the static device by number, and without a CTI server link nothing is subscribed.

#include "console_session/ConsoleDirectoryBLF.h"
#include "console_session/ConsoleCTILink.h"
#include "core/StringConstants.h"
#include "cti/OnDemandBLF.h"
#include "directory/PhoneBLF.h"
#include "presence/StaticBLFDeviceList.h"
#include "session/contacts/ContactList.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class NoCTILink final : public IConsoleCTILinkSource {
public:
    TCTIServer* Link() const override { return nullptr; }
};

bool Shows(const TCustomBLFResource& resource, const TPhoneDisplayObject* phone) {
    const auto& rows = resource.Associates();
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.Row == phone; });
}

class ConsoleDirectoryBLFTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        G_StaticDeviceBLFList = &StaticDevices;
        Contact = std::make_unique<TContactRepository>(QStringLiteral("C1"));
        auto phone = std::make_unique<TPhoneDisplayObject>(Contact.get(), ntINTNL);
        phone->SetNumberRef(QStringLiteral("N2101"));
        phone->SetNumber(QStringLiteral("2101"));
        phone->TechNumber = QStringLiteral("T2101");
        Phone = phone.get();
        Contact->Phones().AddNumber(phone);
    }
    void TearDown() override {
        if (Phone) GP_SetBLFResourceQuiet(*Phone, nullptr);
        Contact.reset();
        G_StaticDeviceBLFList = nullptr;
        Qelcfg.reset();
    }

    TStringConstantsForm Messages{nullptr};
    NoCTILink CTI;
    TConsoleDirectoryBLF BLF{CTI};
    TStaticBLFDeviceList StaticDevices;
    std::unique_ptr<TContactRepository> Contact;
    TPhoneDisplayObject* Phone = nullptr;
};

TEST_F(ConsoleDirectoryBLFTest, ARowAttachesAndDetachesItsLampThroughTheRegisteredService) {
    ASSERT_EQ(&GP_Service<IDirectoryBLF>(), &BLF);
    TOnDemandBLFResource lamp;
    lamp.SetDDID(QStringLiteral("2101"));
    lamp.RID = QStringLiteral("R2101");

    GP_SetBLFResource(*Phone, &lamp);
    EXPECT_EQ(Phone->BLFResource(), &lamp);
    EXPECT_TRUE(Shows(lamp, Phone));
    EXPECT_EQ(GP_GetBLFResourceKey(*Phone), QStringLiteral("2101"));
    EXPECT_EQ(BLF.Kind(&lamp), brkOnDemand);
    EXPECT_EQ(BLF.RID(&lamp), QStringLiteral("R2101"));

    // A changed device name makes an on-demand lamp go for an immediate refresh.
    GP_SetPhoneRID(*Phone, QStringLiteral("R9999"));
    EXPECT_EQ(Phone->BLFResource(), nullptr);
    EXPECT_FALSE(Shows(lamp, Phone));
}

TEST_F(ConsoleDirectoryBLFTest, TheGroupsLampFlagAttachesTheStaticDeviceOfTheNumber) {
    auto* device = new TBLFDevice;
    device->SetDDID(QStringLiteral("D2101"));
    device->SetDN(QStringLiteral("2101"));
    StaticDevices.AddStaticBLF(device);

    GP_SetBLFEnabled(*Phone, true);
    ASSERT_EQ(Phone->BLFResource(), device);
    EXPECT_TRUE(Shows(*device, Phone));
    EXPECT_EQ(BLF.Kind(device), brkStaticDevice);

    // Without a CTI server link, switching the flag off leaves the number without a lamp.
    GP_SetBLFEnabled(*Phone, false);
    EXPECT_EQ(Phone->BLFResource(), nullptr);
    EXPECT_FALSE(Shows(*device, Phone));
    EXPECT_FALSE(BLF.CTIServerExists());
    EXPECT_EQ(
        BLF.FindSubscription(QStringLiteral("Main"), QStringLiteral("N2101"), QStringLiteral("2101"), {}),
        nullptr);
}

} // namespace
