// The environment reading the agent: its login and connection state, and the rights of its permission
// model as SetupPermissions keeps them.

#include "session/environment/LocalEnvironmentAgent.h"
#include "../support/FakeEnvironmentServices.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

namespace sessiontest {
namespace {

const QString kCommunity = QStringLiteral("COM1");
const QString kGroup = QStringLiteral("GRP1");

// The permission information record (250, fixed 72): header, community (UTF-16, 20 bytes at 8), permission
// group (40 bytes at 28), valid flag at 68.
QByteArray PermissionInfoRecord() {
    QByteArray bytes(72, '\0');
    qToLittleEndian<uint16_t>(250, bytes.data());
    qToLittleEndian<uint16_t>(2, bytes.data() + 2);
    qToLittleEndian<uint32_t>(0x70000001, bytes.data() + 4);
    for (qsizetype i = 0; i < kCommunity.size(); ++i)
        qToLittleEndian<uint16_t>(kCommunity.at(i).unicode(), bytes.data() + 8 + 2 * i);
    for (qsizetype i = 0; i < kGroup.size(); ++i)
        qToLittleEndian<uint16_t>(kGroup.at(i).unicode(), bytes.data() + 28 + 2 * i);
    bytes[68] = 1;
    return bytes;
}

// A permission model of community COM1 and group GRP1, filled as the configuration download would.
class PermissionModel {
public:
    explicit PermissionModel(TPermissions& permissions) : FPermissions(permissions) {
        FPermissions.SetCommunityRef(kCommunity);
        FPermissions.SetPermissionGroupRef(kGroup);
        Access('N', 'N');
    }
    void Access(char community, char group) {
        TCommunityDetail detail;
        detail.CommunityRef = kCommunity;
        detail.FullAccess = QLatin1Char(community);
        FPermissions.ApplyCommunityDetail(detail);
        TPermissionGroup permissionGroup;
        permissionGroup.GroupRef = kGroup;
        permissionGroup.FullAccess = QLatin1Char(group);
        FPermissions.ApplyPermissionGroup(permissionGroup);
    }
    // Flags in the order Create, Delete, Read, Write.
    void Grant(const QString& code, const char* flags) {
        TPermissionGroupItem item;
        item.ItemRef = QStringLiteral("GI") + QString::number(++FItems);
        item.GroupRef = kGroup;
        item.Code = code;
        item.Create = QLatin1Char(flags[0]);
        item.Delete = QLatin1Char(flags[1]);
        item.Read = QLatin1Char(flags[2]);
        item.Write = QLatin1Char(flags[3]);
        FPermissions.ApplyPermissionGroupItem(item);
    }
    void Element(const QString& element, char create, char del) {
        TCommunityElement entry;
        entry.CommunityRef = kCommunity;
        entry.ElementRef = element;
        entry.Create = QLatin1Char(create);
        entry.Delete = QLatin1Char(del);
        FPermissions.ApplyCommunityElement(entry);
    }

private:
    TPermissions& FPermissions;
    int FItems = 0;
};

class AgentServices : public ::testing::Test {
protected:
    void TearDown() override {
        GP_SetSessionDecryptor(nullptr);
        G_BatchProcessing = nullptr;
    }
};
class AgentPermissionSource : public AgentServices {};
class AgentEnvironmentBinding : public AgentServices {};

TEST_F(AgentPermissionSource, GivesTheModelsRightsToSetupPermissions) {
    int32_t publishingMode = 0;
    TPermissionsAgent link;
    link.PublishingMode = [&] { return publishingMode; };
    TPermissions permissions(link);
    PermissionModel model(permissions);
    model.Grant("TRENV.Keldry.Option.Emergency", "NNYN");
    model.Grant("TRENV.Keldry.Option.IntContacts", "YNYY");
    model.Grant("TRENV.Keldry.Option.PersonalGroups", "YYYY");
    model.Grant("TRENV.Keldry.Option.RestrictedLogout", "NNYN");
    model.Element("DGP", 'Y', 'N');

    TAgentPermissionSource source(&permissions);
    FakeEnvironmentAgent services;
    services.LoggedIn = [] { return true; };
    services.Permissions = [&]() -> IPermissionSource* { return &source; };
    TLocalEnvironment env;
    EXPECT_TRUE(env.EmergencyRight);
    EXPECT_TRUE(env.IntContactsAddRight);
    EXPECT_FALSE(env.IntContactsDeleteRight);
    EXPECT_TRUE(env.IntContactsViewRight);
    EXPECT_TRUE(env.IntContactsAmendRight);
    EXPECT_FALSE(env.PreferencesRight); // not granted by the group
    EXPECT_TRUE(env.RestrictedLogout);
    EXPECT_TRUE(env.DGPAddRight);
    EXPECT_FALSE(env.DGPDeleteRight);
    EXPECT_TRUE(env.NewPDGAllowed);
    EXPECT_FALSE(env.DeletePDGAllowed);

    // A server that publishes read-only leaves the operator only the Read rights.
    publishingMode = 2;
    env.SetupPermissions();
    EXPECT_FALSE(env.IntContactsAddRight);
    EXPECT_FALSE(env.IntContactsAmendRight);
    EXPECT_TRUE(env.IntContactsViewRight);
    EXPECT_FALSE(env.NewPDGAllowed);

    // Full group access grants every feature yet lifts the restrictions.
    publishingMode = 0;
    model.Access('N', 'Y');
    env.SetupPermissions();
    EXPECT_TRUE(env.PreferencesRight);
    EXPECT_FALSE(env.RestrictedLogout);
    EXPECT_FALSE(env.RestrictDSKConfig);
}

TEST_F(AgentPermissionSource, WithoutAModelEveryQueryRaises) {
    TAgentPermissionSource source;
    EXPECT_THROW(source.HasFullGroupAccess(), std::exception);
    bool add = true, remove = true;
    EXPECT_THROW(source.GetCommunityElementPermissions("DGP", add, remove), std::exception);
    EXPECT_THROW(source.GetFeaturePermissions("TRENV.Keldry.Option.BM"), std::exception);
}

TEST_F(AgentEnvironmentBinding, FollowsTheAgentOfTheMoment) {
    TICDAgent* current = nullptr;
    TAgentEnvironmentBinding services([&] { return current; });
    EXPECT_FALSE(services.LoggedIn());
    EXPECT_FALSE(services.AgentConnected());
    EXPECT_EQ(services.Permissions(), nullptr);

    TICDAgent agent(nullptr, false, false);
    current = &agent;
    EXPECT_FALSE(services.LoggedIn());
    EXPECT_FALSE(services.AgentConnected());
    EXPECT_EQ(services.Permissions(), nullptr); // no permission information yet

    const QByteArray record = PermissionInfoRecord();
    agent.ClientReceiveEvent(nullptr, record.constData(), uint32_t(record.size()));
    ASSERT_NE(agent.Permissions(), nullptr);
    PermissionModel model(*agent.Permissions());
    model.Grant("TRENV.Keldry.Option.Emergency", "NNYN");
    IPermissionSource* source = services.Permissions();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->GetFeaturePermissions("TRENV.Keldry.Option.Emergency").Read);
    EXPECT_FALSE(source->GetFeaturePermissions("TRENV.Keldry.Option.BM").Read);

    // Not logged in: the environment clears the rights however the model stands.
    TLocalEnvironment env;
    EXPECT_FALSE(env.LoggedIn());
    EXPECT_FALSE(env.EmergencyRight);
    EXPECT_FALSE(env.CanRecordCalls());
    // Logged in (as the login reply would make it): the rights come from the agent's model.
    FakeEnvironmentAgent loggedIn;
    loggedIn.LoggedIn = [] { return true; };
    loggedIn.Permissions = [&] { return services.Permissions(); };
    env.SetupPermissions();
    EXPECT_TRUE(env.EmergencyRight);

    // Without a handshake the agent has no session key: credentials do not decrypt and stay unset.
    QString iv = "00112233445566778899aabbccddeeff";
    EXPECT_THROW(env.SecureDatabaseDetails->Credentials->SetEncryptedPassword("QUJD", CreateSecureString(iv)),
                 std::exception);
    EXPECT_EQ(env.SecureDatabaseDetails->Credentials->Password(), nullptr);

    // The agent gone: no model to read, so the environment clears the rights.
    current = nullptr;
    EXPECT_EQ(services.Permissions(), nullptr);
    env.SetupPermissions();
    EXPECT_FALSE(env.EmergencyRight);
    iv = "00112233445566778899aabbccddeeff";
    EXPECT_THROW(env.SecureDatabaseDetails->Credentials->SetEncryptedPassword("QUJD", CreateSecureString(iv)),
                 std::exception);
}

// The login download counts as complete only once each of its four vital kinds is complete and every
// list of it handed over has been processed.
TEST_F(AgentEnvironmentBinding, LoginDownloadCompleteNeedsTheFourVitalKindsProcessed) {
    const TAgentEnvironmentBinding binding([] { return nullptr; });
    TLocalEnvironment env;
    EXPECT_FALSE(env.IsLoginDownloadComplete()); // no download trackers
    TBatchProcessing batches;
    G_BatchProcessing = &batches;
    TDownloadProcessed* const vital[] = {batches.FilterItemsBatch(), batches.DirGroupAllocationsBatch(),
                                         batches.HuntDevicesBatch(), batches.ResourceGroupsBatch()};
    for (TDownloadProcessed* kind : vital) {
        EXPECT_FALSE(env.IsLoginDownloadComplete());
        kind->SetCompleted(true);
        kind->IncOutstanding();
        EXPECT_FALSE(env.IsLoginDownloadComplete());
        kind->DecOutstanding();
    }
    EXPECT_TRUE(env.IsLoginDownloadComplete());
    batches.ResourceGroupsBatch()->IncOutstanding(); // a later list still waiting
    EXPECT_FALSE(env.IsLoginDownloadComplete());
}

} // namespace
} // namespace sessiontest
