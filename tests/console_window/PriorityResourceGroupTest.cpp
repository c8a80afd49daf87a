// The resource group the console takes as the operator's, against ctsim: his own group from the login
// first, then the group his community names when the server downloaded it, then the system's default
// resource group.

#include "CtSimWindowFixture.h"
#include "call_handling/PresenceStartup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using windowtest::kStepWaitMs;

struct TPriorityCase {
    const char* Name;
    // The operator's own group in the login's reply; empty: none.
    const char* Own;
    // The resource group the operator's community names; empty: none.
    const char* Community;
    const char* Expected;
};

void PrintTo(const TPriorityCase& c, std::ostream* out) {
    *out << c.Name;
}

// The demo's two resource groups ("RES000000" the default one) get group details of their own.
void GroupDetailsForTheResourceGroups(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray details = configuration["rrgDetails"].toArray();
    ASSERT_FALSE(details.isEmpty());
    for (const char* pkid : {"RES000000", "RES000001"}) {
        QJsonObject group = details.at(0).toObject();
        group["pkid"] = pkid;
        details.append(group);
    }
    configuration["rrgDetails"] = details;
    scenario["configuration"] = configuration;
}

void OwnGroup(QJsonObject& scenario, const QString& own) {
    QJsonArray users = scenario["users"].toArray();
    QJsonObject user = users.at(0).toObject();
    QJsonObject reply = user["reply"].toObject();
    if (own.isEmpty())
        reply.remove("rrgPkid");
    else
        reply["rrgPkid"] = own;
    user["reply"] = reply;
    users[0] = user;
    scenario["users"] = users;
}

// The operator's community, without rights of its own, naming the resource group.
void CommunityGroup(QJsonObject& scenario, const QString& group) {
    QJsonArray events = scenario["events"].toArray();
    bool found = false;
    for (qsizetype e = 0; e < events.size(); ++e) {
        QJsonObject event = events.at(e).toObject();
        QJsonArray send = event["send"].toArray();
        if (send.isEmpty() || send.at(0).toObject().value("kind") != "permissionInfo") continue;
        QJsonObject info = send.at(0).toObject();
        info["communityRef"] = "COM000001";
        send[0] = info;
        send.insert(1, QJsonObject{{"kind", "communityDetail"},
                                   {"communityRef", "COM000001"},
                                   {"name", "Reception"},
                                   {"fullAccess", "N"},
                                   {"resourceGroupRef", group}});
        event["send"] = send;
        events[e] = event;
        found = true;
    }
    ASSERT_TRUE(found) << "the scenario sends no permissions";
    scenario["events"] = events;
}

class PriorityResourceGroup : public windowtest::CtSimWindow,
                              public ::testing::WithParamInterface<TPriorityCase> {};

TEST_P(PriorityResourceGroup, OwnThenCommunityThenSystem) {
    const TPriorityCase& c = GetParam();
    const QString password = QStringLiteral("Groups-Pass-7d21");
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    ASSERT_NO_FATAL_FAILURE(GroupDetailsForTheResourceGroups(scenario));
    OwnGroup(scenario, QString::fromLatin1(c.Own));
    ASSERT_NO_FATAL_FAILURE(CommunityGroup(scenario, QString::fromLatin1(c.Community)));
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {}));
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    const QString expected = QString::fromLatin1(c.Expected);
    EXPECT_TRUE(platform::pumpUntil([&] { return GP_GetPriorityBasedRRGPKID() == expected; }, kStepWaitMs))
        << GP_GetPriorityBasedRRGPKID().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ByGroupsNamed, PriorityResourceGroup,
    ::testing::Values(TPriorityCase{"own-group-first", "RRG000001", "RES000001", "RRG000001"},
                      TPriorityCase{"community-group", "", "RES000001", "RES000001"},
                      TPriorityCase{"community-group-not-downloaded", "", "RES000009", "RES000000"},
                      TPriorityCase{"no-community-group", "", "", "RES000000"}),
    [](const ::testing::TestParamInfo<TPriorityCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

} // namespace
