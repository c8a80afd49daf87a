#pragma once
// The agent against the simulated CT server in process: a scenario from JSON text (the basic one unless a
// test gives its own), the server on a free port of 127.0.0.1, an agent with the crypto library built
// beside the tests, and waits that pump the event loop until a condition holds.

#include "BuildFolders.h"
#include "CtTestSupport.h"
#include "ctsim/CtSimTestKey.h"

#include "core/CryptoEnv.h"
#include "core/KeskarAPI.h"
#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "tools/ctsim/CtSimServer.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

namespace cttest {

constexpr uint64_t SimWaitMs = 20000;

inline bool WaitFor(const std::function<bool()>& done, uint64_t ms = SimWaitMs) {
    return platform::pumpUntil(done, ms);
}

inline ISecureStringPtr Secret(QString text) {
    return CreateSecureString(text);
}

// Points the crypto binding at a library file for the scope.
class CryptoLibraryScope {
public:
    explicit CryptoLibraryScope(const QString& fileName) : FSaved(TKeskarAPI::LibraryFileName()) {
        TKeskarAPI::SetLibraryFileName(fileName);
    }
    ~CryptoLibraryScope() { TKeskarAPI::SetLibraryFileName(FSaved); }
    CryptoLibraryScope(const CryptoLibraryScope&) = delete;
    CryptoLibraryScope& operator=(const CryptoLibraryScope&) = delete;

private:
    QString FSaved;
};

// Parses the scenario, starts the simulated CT server on it and collects its log lines.
inline void StartSimServer(const QJsonObject& scenarioJson, std::unique_ptr<ctsim::TCtSimServer>& server,
                           QStringList& log) {
    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(QJsonDocument(scenarioJson).toJson(), {}, scenario, error))
        << error.toStdString();
    ctsimtest::UseTestKey(scenario);
    server = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
    server->OnLog = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
}

inline QString BuiltCryptoLibrary() {
#ifdef KESKAR_LIBRARY_PATH
    return testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH));
#else
    return {};
#endif
}

// The basic scenario of the tools folder, as a JSON object to change before the server starts.
inline QJsonObject BasicScenario() {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/basic.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A server and an agent, neither started.
class SimFixture : public ::testing::Test {
public:
    void SetUp() override {
        if (BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<CryptoLibraryScope>(BuiltCryptoLibrary());
        Scenario = BasicScenario();
    }
    void TearDown() override {
        Agent.reset();
        Server.reset();
    }

    // Starts the server with the scenario as the test left it.
    void StartServer() { StartSimServer(Scenario, Server, SimLog); }
    // An agent with the debug sink set (so the crypto library loads at once).
    TICDAgent& MakeAgent(bool handShake = true) {
        Agent = std::make_unique<TICDAgent>(nullptr, handShake, Scenario.value("checksum").toBool(),
                                            Rec.EventSink(), Rec.DebugSink(), Rec.ErrorSink());
        return *Agent;
    }
    size_t Count(int32_t event) const {
        size_t n = 0;
        for (const AgentEvent& e : Rec.Events)
            n += e.Event == event ? 1 : 0;
        return n;
    }
    bool WaitEvent(int32_t event, size_t count = 1) {
        return WaitFor([&] { return Count(event) >= count; });
    }
    const AgentEvent* Last(int32_t event) const {
        for (auto it = Rec.Events.rbegin(); it != Rec.Events.rend(); ++it)
            if (it->Event == event) return &*it;
        return nullptr;
    }
    // Connects to the first listener; with the handshake, waits for its outcome.
    void Connect(const QString& listener = {}) {
        if (!Agent) MakeAgent();
        const uint16_t port = listener.isEmpty() ? Server->Port(size_t(0)) : Server->Port(listener);
        const size_t before = Count(259);
        ASSERT_EQ(Agent->ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), port), 0);
        ASSERT_TRUE(WaitFor([&] { return Agent->Connected(); }));
        if (Agent->HandShake()) {
            ASSERT_TRUE(WaitEvent(259, before + 1)) << SimLog.join('\n').toStdString();
        }
    }
    // Connects and logs the scenario's operator in at its device.
    void LogIn() {
        Connect();
        int32_t id = 0;
        ASSERT_EQ(Agent->ConsoleAgentLoginEx(id, QStringLiteral("operator1"),
                                             Secret(QStringLiteral("Secret-1")), QStringLiteral("2001"),
                                             QStringLiteral("SEP001122334455"), 1, 1, nullptr, true),
                  ICDRC_SUCCESS);
        ASSERT_TRUE(WaitFor([&] { return Agent->LoggedIn(); })) << SimLog.join('\n').toStdString();
    }
    ctsim::TCtSimSession* Session() const { return Server->LastSession(); }
    // Record types the server received, in order.
    std::vector<uint16_t> ReceivedTypes(ctsim::TCtSimSession* session = nullptr) const {
        std::vector<uint16_t> types;
        if (!session) session = Session();
        if (!session) return types;
        for (const QByteArray& r : session->Received())
            types.push_back(r.size() >= 2 ? qFromLittleEndian<uint16_t>(r.constData()) : 0);
        return types;
    }

    QJsonObject Scenario;
    QStringList SimLog;
    AgentRecorder Rec;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<TICDAgent> Agent;

private:
    std::unique_ptr<CryptoLibraryScope> FLibrary;
};

} // namespace cttest
