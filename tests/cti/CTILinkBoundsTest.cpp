// What a CTI server can make the console keep: devices under a subscribed number, calls of a device,
// results of subscriptions the console never asked for and drivers named by system status notifications
// stay bounded however many the server invents. Each case is sent by the simulated CTI server over the
// link's socket; the processor time of the handling is printed for comparison, never asserted.

#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "cti/OnDemandBLF.h"
#include "platform/Messages.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

// Enough to show the growth, few enough for a loaded machine.
constexpr int32_t kNotifications = 3000;

struct BoundCase {
    const char* Name;
    uint16_t SubType;                    // the notification's
    std::function<QString(int32_t)> XML; // the i-th notification
    std::function<int32_t(TCTIServer&)> Kept;
    int32_t Bound;
};

class CTILinkBounds : public ::testing::TestWithParam<BoundCase> {
protected:
    void TearDown() override { Link.reset(); }

    bool Wait(const std::function<bool()>& done) { return platform::pumpUntil(done, 60000); }

    // A registered link whose one driver is not the default one (so that a name it does not know is not
    // taken for it), with number 2001 subscribed under tag T1 as resource R1 with device D1.
    void Start() {
        const QJsonObject cti =
            QJsonDocument::fromJson(
                R"({ "drivers": [ { "name": "CUCM", "number": "2", "resource": ["Control"], "device": ["Control"] } ] })")
                .object();
        Server = std::make_unique<ctsim::TCtSimCTIServer>(cti, false);
        QString error;
        ASSERT_TRUE(Server->Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
        Host.Port = Server->Port();
        Link = std::make_unique<TCTIServer>(Host, false, cwCaller);
        Link->Connect();
        ASSERT_TRUE(Wait([&] { return Link->GetCTDriverDetails(QStringLiteral("CUCM")) != nullptr; }));
        ctitest::Ask(*Link, {QStringLiteral("T1")});
        Server->Broadcast(256, 2048, 1,
                          QStringLiteral(R"(<CTIServer><Resource RID="R1" tag="T1" DN="2001" DDID="D1" )"
                                         R"(level="Control" Driver="CUCM"><Status>Active</Status></Resource>)"
                                         R"(</CTIServer>)"));
        Server->Broadcast(256, 32, 2, DeviceStatus(1));
        ASSERT_NO_FATAL_FAILURE(RoundTrip());
        ASSERT_NE(Resource(*Link), nullptr);
    }

    void RoundTrip() {
        const int32_t before = Host.KeepAlivesAnswered.load();
        int32_t transaction = 0;
        ASSERT_EQ(Link->CTIKeepAliveRequest(transaction), 0);
        ASSERT_TRUE(Wait([&] { return Host.KeepAlivesAnswered.load() > before; }));
    }

public:
    static QString DeviceStatus(int32_t i) {
        return QStringLiteral(R"(<CTIServer><Device process="Feature" DDID="D%1" RID="R1" tag="T1" )"
                              R"(Driver="CUCM"><DN>2001</DN><Event>DND</Event><Status>Add</Status></Device>)"
                              R"(</CTIServer>)")
            .arg(i);
    }
    static TOnDemandBLFResource* Resource(TCTIServer& link) {
        const TCTIServer::TDriverRef driver = link.GetCTDriverDetails(QStringLiteral("CUCM"));
        return driver ? driver->Subscriptions.FindByRID(QStringLiteral("R1")) : nullptr;
    }

protected:
    ctitest::FakeCTIHost Host;
    std::unique_ptr<ctsim::TCtSimCTIServer> Server;
    std::unique_ptr<TCTIServer> Link;

private:
    TStringConstantsForm FMessages{nullptr};
};

TEST_P(CTILinkBounds, WhatTheServerInventsStaysBounded) {
    const BoundCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    const int32_t before = c.Kept(*Link);
    const std::clock_t start = std::clock();
    for (int32_t i = 0; i < kNotifications; ++i) {
        Server->Broadcast(256, c.SubType, uint32_t(i + 10), c.XML(i));
        // Now and then, so that the socket's buffers stay small.
        if (i % 500 == 499) {
            ASSERT_NO_FATAL_FAILURE(RoundTrip());
        }
    }
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("[ measure  ] %s: %d notifications, %.2f s processor time, kept %d -> %d\n", c.Name,
                kNotifications, seconds, before, c.Kept(*Link));
    EXPECT_LE(c.Kept(*Link), c.Bound);
    EXPECT_TRUE(Link->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CTILinkBounds,
    ::testing::Values(
        BoundCase{"NewDevicesUnderANumber", 32, [](int32_t i) { return CTILinkBounds::DeviceStatus(i + 2); },
                  [](TCTIServer& link) { return CTILinkBounds::Resource(link)->DeviceCount(); }, 64},
        BoundCase{"NewRingingCalls", 128,
                  [](int32_t i) {
                      return QStringLiteral(
                                 R"(<CTIServer><Call process="102" callID="%1" DDID="D1" RID="R1" )"
                                 R"(tag="T1" Driver="CUCM"><DN>2001</DN><Event code="3"/>)"
                                 R"(<CLI><DeviceID>3001</DeviceID></CLI></Call></CTIServer>)")
                          .arg(i + 1);
                  },
                  [](TCTIServer& link) {
                      TCustomBLFResource* resource = CTILinkBounds::Resource(link);
                      return resource->DeviceCount() > 0 ? resource->Device(0)->GetCallCount() : 0;
                  },
                  64},
        BoundCase{"ResultsNobodyAskedFor", 2048,
                  [](int32_t i) {
                      return QStringLiteral(
                                 R"(<CTIServer><Resource RID="RU%1" tag="U%1" DN="9%1" DDID="DU%1" )"
                                 R"(level="Control" Driver="CUCM"><Status>Active</Status>)"
                                 R"(</Resource></CTIServer>)")
                          .arg(i);
                  },
                  [](TCTIServer& link) {
                      return link.GetCTDriverDetails(QStringLiteral("CUCM"))->Subscriptions.ObjectCount();
                  },
                  1},
        BoundCase{"NewServiceNames", 8,
                  [](int32_t i) {
                      return QStringLiteral(R"(<CTIServer><Service type="CTLink" name="S%1">)"
                                            R"(<Status>Active</Status></Service></CTIServer>)")
                          .arg(i);
                  },
                  [](TCTIServer& link) { return int32_t(link.Drivers().size()); }, 32}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
