#pragma once
// The real window against the simulated CT server with the operator logged in and ready, owning the
// queue "Q1" ("Sales"), the service queue "SQ" and the line 2001; call records are pushed as the server
// would send them, and the requests the server received since a mark are read back.

#include "BuildFolders.h"
#include "WindowAgainstServer.h"
#include "call_handling/CallRequestLines.h"
#include "core/SecureString.h"

#include "console_window/ConsoleWindowSession.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace windowtest {

inline QJsonObject CallRecord(int32_t callID, int32_t status, QJsonObject information, QJsonObject fixed) {
    information["CallIdentifier"] = callID;
    information["CallInbound"] = true;
    fixed["kind"] = "callInfo";
    fixed["callStatus"] = status;
    fixed["callInformation"] = information;
    return fixed;
}

// The lines of a hand-written expected file of the test data, without its comments and blank lines.
inline QStringList ExpectedLines(const QString& name) {
    QFile file(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#')) lines << line;
    return lines;
}

// The records' fixed parts: a call on the operator's line 2001, a queued call, their ends, and a call held
// in the service queue with the data the hold attached.
struct CallRecordParts {
    QJsonObject OnLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    QJsonObject Queued{{"callCategory", ICDAC_CATEGORY_ICD}};
    QJsonObject QueuedFinish{{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}};
    QJsonObject LineFinish{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}, {"callData", 0}};
    QJsonObject HeldInServiceQueue{
        {"callCategory", ICDAC_CATEGORY_ICD},
        {"packets",
         QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", "Held"}},
                    QJsonObject{{"type", 0}, {"label", "Console_DataAddedBy"}, {"data", "AG0001"}}}}};
};

class ReadyOperatorWindow : public WindowAgainstServer {
protected:
    ReadyOperatorWindow() : WindowAgainstServer(kDemoScenario, true) {}
    void TearDown() override {
        FSession.reset();
        WindowAgainstServer::TearDown();
    }

    static constexpr int32_t kAgentReadyRequest = 12;

    // Logs in through the window's session, goes ready and gives the operator its queues and line.
    void StartReady() {
        FSession = std::make_unique<TConsoleWindowSession>();
        ASSERT_EQ(FSession->Initialize_App(), irStarted);
        TConsoleWindow& window = FSession->Window();
        window.resize(1024, 700);
        window.show();
        TConsoleCore& core = *FSession->Core();
        core.ServerConnections().LoginWindow = &FLogin;

        // The operator may go unavailable and available; the server answers a ready request with the state.
        for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
            if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
                event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                              {"itemRef", "PGI000009"},
                                              {"groupRef", "PGR000001"},
                                              {"code", "TRENV.Keldry.Option.BM"},
                                              {"read", "Y"}});
        ctsim::TCtSimEvent ready;
        ready.After = kAgentReadyRequest;
        ready.Send = {QJsonObject{{"kind", "agentStatus"}, {"statusCode", 2}}};
        Server->Scenario().Events.push_back(ready);

        QString password = QStringLiteral("Demo-1");
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(password), FLogin.Extension(),
                                       QStringLiteral("SEP001122334455"), 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs));

        // Going ready: the action sends the request once the login's downloads are in.
        ASSERT_TRUE(platform::pumpUntil(
            [] {
                return G_LocalEnvironment->UnavailableRight && G_LocalEnvironment->IsLoginDownloadComplete();
            },
            kStepWaitMs));
        Trigger("OperatorUnavailableAction");
        ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment->AgentStatus == 2; }, kStepWaitMs));

        Push({QJsonObject{{"kind", "agentQueueInfo"},
                          {"queueReference", "Q1"},
                          {"name", "Sales"},
                          {"statusCode", 1},
                          {"dataState", 1},
                          {"itemType", 6}},
              QJsonObject{{"kind", "agentQueueInfo"},
                          {"queueReference", "SQ"},
                          {"name", "Held calls"},
                          {"statusCode", 1},
                          {"dataState", 1},
                          {"itemType", 7}},
              QJsonObject{{"kind", "deviceSnapshot"},
                          {"elementType", 3},
                          {"ddid", "2001"},
                          {"dn", "2001"},
                          {"rid", "SEP001122334455"},
                          {"lid", 1},
                          {"flags", 3}}});
    }

    // Logs out and closes the window, saying yes to what it asks on the way.
    void Finish() {
        if (!FSession) return;
        TConsoleCore& core = *FSession->Core();
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
        });
        answer.start();
        FSession->Logout();
        ASSERT_TRUE(platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs));
        FSession->Window().close();
        answer.stop();
        core.ServerConnections().LoginWindow = nullptr;
        FSession.reset();
    }

    TConsoleWindow& Window() { return FSession->Window(); }
    QAbstractItemView* View(const char* name) {
        return qobject_cast<QAbstractItemView*>(Window().Part(QString::fromLatin1(name)));
    }
    void Trigger(const char* action) {
        QAction* a = Window().Actions().Action(action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << action << " is disabled";
        a->trigger();
    }

    // The role document the server hands the operator at the next login, in place of the demo's.
    void GiveTheOperatorTheRole(const QString& roleDetails) {
        QJsonArray roles = Server->Scenario().Configuration["role"].toArray();
        ASSERT_FALSE(roles.isEmpty());
        QJsonObject role = roles.at(0).toObject();
        role["roleDetails"] = roleDetails;
        roles[0] = role;
        Server->Scenario().Configuration["role"] = roles;
    }

    void Push(const QJsonArray& records) { Server->LastSession()->SendKinds(records, 0); }
    void Mark() { FMark = Server->LastSession()->Received().size(); }
    std::vector<QByteArray> Requests() const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FMark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kAcceptQueueCall, requestlines::kMoveCall,
                  requestlines::kDeviceBatch, requestlines::kDeleteData, requestlines::kAttachQueuedData})
                if (type == wanted) found.push_back(received[i]);
        }
        return found;
    }
    bool AwaitRequestCount(size_t count) {
        return platform::pumpUntil([&] { return Requests().size() >= count; }, kStepWaitMs);
    }
    QString Lines() const { return requestlines::DescribeRequests(Requests()).join('\n'); }

    std::unique_ptr<TConsoleWindowSession> FSession;
    TLoginFields FLogin;
    size_t FMark = 0;
};

} // namespace windowtest
