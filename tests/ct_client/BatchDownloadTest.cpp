// A batched configuration download end to end on loopback: the agent asks, a peer answers each request
// with a start marker, up to the asked number of records from the request's key on and an end marker, and
// a driver counts the batches as the configuration download does (start marker: ResetReceived; each record:
// IncReceived with its key; end marker: complete, next batch from NextKey, or stopped).

#include "ConfigTestSupport.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace cttest;

namespace {

// Pumps events while it waits, because the peer's socket handlers run on this thread too; a
// blocking wait would keep the peer from ever answering. The limit turns a lost answer into a
// failed test.
bool Wait(const std::function<bool()>& done) {
    return platform::pumpUntil(done, 20000);
}

// The server's side: answers configuration requests for one kind from its keys.
class BatchPeer : public QObject {
public:
    // Decides what a request's key means: with kPlain it is the first record wanted, with kGuid
    // the last one already received.
    enum TKeys { kPlain, kGuid };
    BatchPeer(int32_t kind, TKeys keys, QStringList records)
        : FKind(kind), FKeys(keys), FRecords(std::move(records)) {
        // Answer walks the list once and stops at the count, so only a sorted list gives batches
        // that follow on from each other.
        FRecords.sort();
        // Port 0 lets the system choose a free port, which Port() then reports to the test.
        EXPECT_TRUE(FServer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            FSocket.reset(FServer.nextPendingConnection());
            QObject::connect(FSocket.get(), &QTcpSocket::readyRead, this, [this] { Read(); });
        });
    }
    uint16_t Port() const { return FServer.serverPort(); }

    bool IgnoreKey = false;         // the fault: every request answered from the first record
    std::vector<QString> Requested; // the first key of each request
    std::vector<int32_t> RequestedKinds;

private:
    void Read() {
        FBuffer += FSocket->readAll();
        // One readyRead may bring part of a request or several at once. A message is a length of
        // four bytes and that many bytes of content; an incomplete one stays in the buffer until
        // more arrives.
        while (FBuffer.size() >= 4) {
            const uint32_t n = qFromLittleEndian<uint32_t>(FBuffer.constData());
            if (FBuffer.size() < 4 + qsizetype(n)) return;
            Answer(FBuffer.mid(4, n));
            FBuffer.remove(0, 4 + n);
        }
    }
    // Request: type 60, invoke id at 4, kind at 8, count at 12, then S1 as a counted text.
    void Answer(const QByteArray& request) {
        ASSERT_GE(request.size(), 22);
        ASSERT_EQ(qFromLittleEndian<uint16_t>(request.constData()), 60);
        const uint32_t invokeId = qFromLittleEndian<uint32_t>(request.constData() + 4);
        const int32_t kind = qFromLittleEndian<int32_t>(request.constData() + 8);
        const int32_t count = qFromLittleEndian<int32_t>(request.constData() + 12);
        // The key's length is in bytes, so it is halved for the characters: "DEV000004" arrives as
        // 18 bytes and gives nine.
        const uint16_t keyBytes = qFromLittleEndian<uint16_t>(request.constData() + 16);
        const QString s1 =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(request.constData() + 18), keyBytes / 2);
        Requested.push_back(s1);
        RequestedKinds.push_back(kind);

        QByteArray answer = Bytes().Header(61, 2, invokeId);
        int32_t sent = 0;
        QByteArray contacts;
        for (const QString& key : FRecords) {
            // A request for another kind takes no records, and its answer is just the start and
            // end markers, the same as when no key is left.
            if (sent == count || kind != FKind) break;
            // With "DEV000004" a plain peer starts at that very record, while with "{1B}" a guid
            // peer starts at "{2C}". An empty key admits all records.
            const bool after = IgnoreKey || s1.isEmpty() || (FKeys == kGuid ? key > s1 : key >= s1);
            if (!after) continue;
            ++sent;
            // Each device is a record of its own, whereas contacts are gathered first, because
            // they share one counted record whose count is known only after the loop.
            if (FKind == ICDCTR_HUNTDEVICE)
                answer += FixedBytes(74, 1044, 2, invokeId).Text(8, 20, key).I32(192, 5).Data();
            else
                contacts += EntryBytes().T16(key).U16(1).T16("Name").T16("").T16("").T16("").T16("").Data();
        }
        if (FKind == ICDCTR_CONTACTDETAILS && sent > 0)
            answer += CountedBytes(cfListA, 76, sent, contacts, 2, invokeId);
        answer += Bytes().Header(62, 2, invokeId).Data();
        // Start marker, records and end marker go out under a single length, as one message.
        FSocket->write(Bytes().U32(uint32_t(answer.size())).Raw(answer));
        FSocket->flush();
    }

    int32_t FKind;
    TKeys FKeys;
    QStringList FRecords;
    QTcpServer FServer;
    // Declared after the server so that it is destroyed first. The server is the socket's Qt
    // parent and would otherwise delete it before this pointer does so again.
    std::unique_ptr<QTcpSocket> FSocket;
    QByteArray FBuffer;
};

// The client's counting of one batched kind.
class DownloadDriver {
public:
    DownloadDriver(ConfigAgent& agent, AgentRecorder& rec, int32_t kind, int32_t perRequest)
        : FAgent(agent), FKind(kind), FPerRequest(perRequest), FItem(*FBatches.ItemOfKind(kind)) {
        FBatches.OnBatchStopped = [this](int32_t kind) { Stopped.push_back(kind); };
        FBatches.OnError = [this](const QString& line) { Errors << line; };
        rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            // Only answers to the driver's latest request count; those to a request made by the
            // test itself carry another invoke id and pass by.
            if (event == 17 && agent->InvokeIdentifier() == FPending) OnConfiguration(*agent);
        };
    }

    void Start() { Request(QString()); }
    bool Finished() const { return Done; }

    std::vector<int32_t> BatchSizes;
    std::vector<int32_t> Stopped;
    QStringList Errors;
    bool Done = false;
    TBatchProcessingItem& Item() { return FItem; }

private:
    void Request(const QString& key) {
        FItem.SetRequestedKey(key);
        // The call puts the new request's invoke id into FPending, which the event handler
        // compares with.
        ASSERT_EQ(FAgent.ICDGetConfigurationInfo(FPending, FKind, key, FPerRequest), ICDRC_SUCCESS);
    }
    void OnConfiguration(TICDAgent& agent) {
        switch (agent.EventType()) {
        case ICDCTE_CONFIGURATION_START:
            FItem.ResetReceived();
            return;
        // The end marker alone leaves the switch and goes on to judge the batch; markers of the
        // start and records return above or below.
        case ICDCTE_CONFIGURATION_END:
            break;
        case ICDCTE_HUNTDEVICE:
            FItem.IncReceived(static_cast<TICDHuntDeviceDetails*>(agent.EventObject())->DeviceRef);
            return;
        case ICDCTE_CONTACTDETAILS:
            FItem.IncReceived(static_cast<TICDContactDetails*>(agent.EventObject())->ContactRef);
            return;
        default:
            return;
        }
        // Noted before the item is reset for the next batch.
        BatchSizes.push_back(FItem.Count());
        switch (FBatches.EndOfBatch(FItem, FKind, FPerRequest)) {
        case bsComplete:
            FItem.SetCompleted(true);
            Done = true;
            break;
        case bsNextBatch: {
            // Taken before ResetReceived, while the item still holds the keys of the batch just
            // received.
            const QString next = FItem.NextKey();
            FItem.ResetReceived();
            Request(next);
            break;
        }
        // Ends the run without setting the item completed, which is how a stopped download differs
        // from a finished one.
        case bsStopped:
            Done = true;
            break;
        }
    }

    ConfigAgent& FAgent;
    TBatchProcessing FBatches;
    int32_t FKind;
    int32_t FPerRequest;
    TBatchProcessingItem& FItem;
    int32_t FPending = 0;
};

class BatchDownload : public ::testing::Test {
protected:
    BatchDownload() : Agent(Rec) {}
    void Run(BatchPeer& peer, DownloadDriver& driver) {
        // A failed ASSERT here leaves only Run; the test goes on to its own checks.
        ASSERT_EQ(Agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), peer.Port()), 0);
        ASSERT_TRUE(Wait([this] { return Agent.Connected(); }));
        driver.Start();
        ASSERT_TRUE(Wait([&] { return driver.Finished(); }));
    }
    // Declared before Agent, whose construction uses it.
    AgentRecorder Rec;
    ConfigAgent Agent;
};

QStringList Devices(int n) {
    QStringList keys;
    // Six digits with leading zeros make the text order equal the number order, which the peer's
    // sorting and key comparison depend on.
    for (int i = 1; i <= n; ++i)
        keys << QStringLiteral("DEV%1").arg(i, 6, 10, QLatin1Char('0'));
    return keys;
}

TEST_F(BatchDownload, SevenRecordsComeInThreeBatchesFromTheKeyRulesKeys) {
    BatchPeer peer(ICDCTR_HUNTDEVICE, BatchPeer::kPlain, Devices(7));
    DownloadDriver driver(Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Run(peer, driver);
    // The third batch has 1 record where 3 were asked for, and that shortfall ends the download.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3, 1}));
    // After a batch ending in DEV000003 the next key is DEV000004, the last key counted up by one,
    // because a plain key includes the record it names.
    EXPECT_EQ(peer.Requested, (std::vector<QString>{"", "DEV000004", "DEV000007"}));
    EXPECT_TRUE(driver.Item().GetCompleted());
    EXPECT_FALSE(driver.Item().Failed());
}

TEST_F(BatchDownload, AnExactlyFullLastBatchIsFollowedByAnEmptyOneThatCompletes) {
    BatchPeer peer(ICDCTR_HUNTDEVICE, BatchPeer::kPlain, Devices(6));
    DownloadDriver driver(Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Run(peer, driver);
    // Two full batches leave open whether more records exist, so DEV000007 is asked for although
    // there is none, and the empty answer completes the download.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3, 0}));
    EXPECT_EQ(peer.Requested, (std::vector<QString>{"", "DEV000004", "DEV000007"}));
    EXPECT_TRUE(driver.Item().GetCompleted());
}

TEST_F(BatchDownload, GuidKindsContinueAfterTheLastKey) {
    QStringList guids;
    for (const char* g : {"{0A}", "{1B}", "{2C}", "{3D}", "{4E}"})
        guids << g;
    BatchPeer peer(ICDCTR_CONTACTDETAILS, BatchPeer::kGuid, guids);
    DownloadDriver driver(Agent, Rec, ICDCTR_CONTACTDETAILS, 2);
    Run(peer, driver);
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{2, 2, 1}));
    // The last key received is sent as it is, since the peer answers with what comes after it.
    // Counting it up is not needed.
    EXPECT_EQ(peer.Requested, (std::vector<QString>{"", "{1B}", "{3D}"}));
    EXPECT_TRUE(driver.Item().GetCompleted());
}

TEST_F(BatchDownload, AServerIgnoringTheKeyIsStoppedAfterTheSecondBatch) {
    BatchPeer peer(ICDCTR_HUNTDEVICE, BatchPeer::kPlain, Devices(7));
    peer.IgnoreKey = true;
    DownloadDriver driver(Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Run(peer, driver);
    // The second request asks from DEV000004 but brings DEV000001 to DEV000003 again. Without the
    // stop this would repeat forever, as each batch is full.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(peer.Requested, (std::vector<QString>{"", "DEV000004"}));
    EXPECT_EQ(driver.Stopped, std::vector<int32_t>{ICDCTR_HUNTDEVICE});
    EXPECT_EQ(driver.Errors.size(), 1);
    EXPECT_TRUE(driver.Item().Failed());
    EXPECT_FALSE(driver.Item().GetCompleted());
    // No further request went out: the next one the peer sees is the test's own.
    int32_t id = 0;
    ASSERT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_ROLE, "after", 1), ICDRC_SUCCESS);
    ASSERT_TRUE(Wait([&] { return peer.Requested.size() >= 3; }));
    // Requests on one connection arrive in the order sent, so the test's own request being third
    // proves that the driver sent only two.
    EXPECT_EQ(peer.RequestedKinds[2], ICDCTR_ROLE);
}

} // namespace
