#pragma once
// The console core logged in at the simulated CT server, for the operator's requests: what the server
// received is read back with the client's record layouts, and a wait that nothing answers runs out on a
// clock that moves with every reading.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/RecordIO.h"
#include "platform/Clock.h"
#include "session/calls/CallsServices.h"
#include "session/ui/ConsoleUI.h"

#include <QJsonArray>
#include <QtEndian>

#include <atomic>
#include <vector>

namespace sessiontest {

// Each reading is 250 ms after the one before: a wait for a reply that never comes ends after a few
// rounds, however fast or slow the machine is.
class SteppingClock final : public platform::IClock {
public:
    uint64_t TickCount64() const override { return FTick += 250; }
    QDateTime LocalNow() const override {
        return QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addMSecs(qint64(FTick.load()));
    }

private:
    mutable std::atomic<uint64_t> FTick{0};
};

// The server connections as the requests see them, in place of the core's for a test.
class SettableConnection final : public ICallsConnection {
public:
    bool IsFailoverInProgress() override { return Failover; }
    bool PartialFailover() override { return false; }
    bool PublisherAvailable() override { return Publisher; }
    bool ConnectedToPublisher() override { return Publisher; }
    void ServerInfoEndEvent() override {}
    void ProcessDBStatus(const TServiceStatus&) override {}

    bool Failover = false;
    bool Publisher = true;
};

class CallRequestsFlow : public CoreSimTest {
protected:
    void TearDown() override {
        GP_SetConsoleUI(nullptr);
        CoreSimTest::TearDown();
    }

    // The server (with its faults: {"on": type, "fault": "refuse" | "silence", "once": true}), the core
    // connected and the operator logged in.
    void StartLoggedIn(const QJsonArray& faults = {}) {
        if (!faults.isEmpty()) Scenario["faults"] = faults;
        if (!Scenario.contains("dialPlan")) Scenario["dialPlan"] = QJsonObject{{"0123", "900123"}};
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port());
        OverrideStartDownload([] {});
        GP_SetConsoleUI(&UI);
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
        UI.ClearCalls();
    }
    static QJsonObject Fault(uint16_t type, const char* fault, bool once = false) {
        return QJsonObject{{"on", type}, {"fault", fault}, {"reason", 10}, {"once", once}};
    }

    ctsim::TCtSimSession& Session() { return *Server->LastSession(); }
    static uint16_t TypeOf(const QByteArray& record) {
        return record.size() >= 2 ? qFromLittleEndian<uint16_t>(record.constData()) : 0;
    }
    // The records of the type received so far, read with the client's layout.
    template <class TRec> std::vector<TRec> Received(uint16_t type) {
        std::vector<TRec> records;
        for (const QByteArray& bytes : Session().Received()) {
            if (TypeOf(bytes) != type) continue;
            TRec record{};
            ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record);
            records.push_back(record);
        }
        return records;
    }
    // The types received so far among those given, in order.
    std::vector<uint16_t> ReceivedOf(std::initializer_list<uint16_t> types) {
        std::vector<uint16_t> seen;
        for (const QByteArray& bytes : Session().Received())
            if (std::find(types.begin(), types.end(), TypeOf(bytes)) != types.end())
                seen.push_back(TypeOf(bytes));
        return seen;
    }
    // Waits until the server has received count records of the type.
    bool WaitForReceived(uint16_t type, size_t count) {
        return WaitFor([&] { return ReceivedOf({type}).size() >= count; });
    }
    bool Traced(const QString& text) const { return TraceText().contains(text); }
    bool DialogShown(const QString& text) const {
        for (const QString& call : UI.Calls())
            if (call.startsWith("MessageDialog(" + text)) return true;
        return false;
    }

    SteppingClock Clock;
};

} // namespace sessiontest
