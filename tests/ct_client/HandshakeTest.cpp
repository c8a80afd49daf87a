// The secure handshake against the simulated server: both sides derive the same session key and prove it,
// a wrong word on either side fails it, a pinned server key decides whether the premaster is sent, and a
// console without its crypto library fails at once.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/HandshakeRecords.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>

using namespace cttest;

namespace {

// SHA-256 of the key's DER as the openssl command line computes it.
QString OpensslFingerprint(const QString& pem) {
    // The two processes form a pipe: the PEM text goes into pkey, which turns it into DER, and
    // dgst reads that DER straight from pkey's output. The DER bytes never pass through this code.
    QProcess pkey, dgst;
    // The pipe has to be set up before either process starts, since it decides where pkey's output
    // goes from the beginning.
    pkey.setStandardOutputProcess(&dgst);
    pkey.start(QStringLiteral("openssl"), {"pkey", "-pubin", "-outform", "DER"});
    dgst.start(QStringLiteral("openssl"), {"dgst", "-sha256"});
    // An empty string stands for any failure to run openssl. The caller asserts a length of 64, so
    // a machine without the tool stops there instead of comparing with an empty pin.
    if (!pkey.waitForStarted() || !dgst.waitForStarted()) return {};
    pkey.write(pem.toLatin1());
    // Closing the channel tells pkey that its input has ended. Left open, pkey could wait for more
    // text and waitForFinished() would run into its timeout.
    pkey.closeWriteChannel();
    if (!pkey.waitForFinished() || !dgst.waitForFinished()) return {};
    const QString out = QString::fromLatin1(dgst.readAllStandardOutput()).trimmed();
    // openssl prints a label before the digest, and its wording differs between versions. Taking
    // the last field works for each: "(stdin)= ab12" gives "ab12".
    return out.section(QLatin1Char(' '), -1);
}

// The empty subclass gives the tests their suite name, because TEST_F uses the fixture's class
// name for it. Server, agent, recorder and scenario all come from SimFixture.
class Handshake : public SimFixture {};

TEST_F(Handshake, BothSidesDeriveOneSessionKeyAndProveIt) {
    StartServer();
    Connect();
    // 259 is the handshake outcome event. Last() gives a pointer that is null when no such event
    // came, hence the assertion before it is followed.
    const AgentEvent* outcome = Last(259);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
    EXPECT_EQ(outcome->EventType, 259);
    // The console's requests have the odd numbers: 691 ClientHello, 693 key exchange, 695
    // ClientFinish. The server answers each with the next even number: 692, 694 and 696.
    EXPECT_EQ(ReceivedTypes(), (std::vector<uint16_t>{691, 693, 695}));
    ASSERT_TRUE(Session()->HandshakeDone);
    // The ServerFinish's invoke id is the ClientFinish's: the third request of the agent.
    EXPECT_EQ(uint32_t(outcome->InvokeIdentifier), 0x70000003u);

    // What the agent encrypts under its key, the server decrypts under its own.
    QString iv, cipher, plain;
    // The ü is there on purpose: it has different bytes in different encodings, so the text
    // survives only if both ends turn it into the same bytes.
    ASSERT_TRUE(Agent->EncryptWithSessionKey(QStringLiteral("pass phrase ü"), iv, cipher));
    // The IV is held as hex text: 16 bytes, one AES block, make 32 digits.
    EXPECT_EQ(iv.size(), 32);
    ASSERT_TRUE(ctsim::TCtSimCrypto::AesDecrypt(cipher, Session()->SessionKey, iv, plain));
    EXPECT_EQ(plain, QStringLiteral("pass phrase ü"));
    // And the other way round, with the IV held as a secure string.
    const QString serverIv = ctsim::TCtSimCrypto::RandomHex(16);
    ASSERT_TRUE(ctsim::TCtSimCrypto::AesEncrypt(QStringLiteral("credential"), Session()->SessionKey, serverIv,
                                                cipher));
    QString ivText = serverIv;
    ASSERT_TRUE(Agent->DecryptWithSessionKey(cipher, CreateSecureString(ivText), plain));
    EXPECT_EQ(plain, QStringLiteral("credential"));

    // These are whole debug lines, not fragments: indexOf() on a string list finds only an element
    // equal to the step. The first one therefore carries the quotes and the comma from the middle
    // of its line.
    const QStringList steps{"HS - InitiateHandShake\",\"HandShake Started...",
                            "HS - SendClientHello()=00000000",
                            "HS - SendKeyExchange()=00000000",
                            "HS - KeyExchangeCompletedEvent, Session Key Computed Successfully",
                            "HS - SendClientFinish()=00000000",
                            "HS - ServerFinishEvent, HandShake finished"};
    // Starting at -1 makes the first search begin at index 0. Each later search begins one past
    // the previous match, so the steps must come in this order, though other lines may stand
    // between them.
    qsizetype at = -1;
    for (const QString& step : steps) {
        const qsizetype next = Rec.DebugLines.indexOf(step, at + 1);
        EXPECT_GT(next, at) << step.toStdString();
        // After a step that is not found, next is -1 and the search begins again at the top, so
        // the remaining steps are still looked for and reported by themselves.
        at = next;
    }
}

// The three records the console sends, as their tables lay them out; the random and cipher fields by their
// form and width, and each decoded by the server to what the console meant.
TEST_F(Handshake, RecordsTheConsoleSendsAsTheirTablesSay) {
    StartServer();
    Connect();
    ASSERT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
    const QByteArray hello = Session()->LastReceived(691);
    const QByteArray exchange = Session()->LastReceived(693);
    const QByteArray finish = Session()->LastReceived(695);
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));

    // The 8 header bytes, 33 two-byte characters (32 digits and a terminator) and 2 bytes of
    // padding: 8 + 66 + 2 = 76.
    ASSERT_EQ(hello.size(), 76);
    // The header is the type and a status of two bytes each, then the four-byte invoke id, all
    // little-endian. The ids of the three requests run from 0x70000001 to 0x70000003 without a
    // gap.
    EXPECT_EQ(hello.left(8), Bytes().Header(691, 0, 0x70000001).Data());
    const QString clientRandom = WideAt(hello, 8, 33);
    EXPECT_TRUE(hex32.match(clientRandom).hasMatch()) << clientRandom.toStdString();
    // The 32 digits end at 8 + 32 * 2 = 72.
    EXPECT_EQ(hello.mid(72), QByteArray(4, '\0')) << "terminator and the 2 zero bytes";
    EXPECT_EQ(clientRandom, Session()->ClientRandom);

    // The cipher field holds 513 two-byte characters: 8 + 1026 = 1034, and 2 bytes of padding make
    // 1036.
    ASSERT_EQ(exchange.size(), 1036);
    EXPECT_EQ(exchange.left(8), Bytes().Header(693, 0, 0x70000002).Data());
    const QString cipher = WideAt(exchange, 8, 513);
    // Base64 turns each started group of 3 bytes into 4 characters: 256 bytes are 86 groups, and
    // 86 * 4 = 344.
    EXPECT_EQ(cipher.size(), 344) << "RSA-2048 gives 256 bytes, 344 in Base64";
    EXPECT_TRUE(base64.match(cipher).hasMatch());
    // The text ends at 8 + 688 = 696, and the 340 bytes after it must be zero, so that nothing
    // left over in the buffer goes out with the record.
    EXPECT_EQ(exchange.mid(8 + 2 * 344), QByteArray(1036 - 8 - 2 * 344, '\0'));
    QByteArray premaster;
    // Only the server's private key opens this. What comes out is the premaster as 32 hex digits
    // of text, not as 16 raw bytes, and both sides must feed the same form into the key
    // derivation.
    ASSERT_TRUE(Server->Crypto().DecryptOaep(cipher, premaster));
    EXPECT_TRUE(hex32.match(QString::fromLatin1(premaster)).hasMatch());

    // Three text fields follow each other after the header: 513 characters from 8, 129 from 1034
    // and 33 from 1292. They end at 1358, and 2 bytes of padding make 1360.
    ASSERT_EQ(finish.size(), 1360);
    EXPECT_EQ(finish.left(8), Bytes().Header(695, 0, 0x70000003).Data());
    const QString finishCipher = WideAt(finish, 8, 513);
    const QString digest = WideAt(finish, 1034, 129);
    const QString iv = WideAt(finish, 1292, 33);
    EXPECT_TRUE(base64.match(finishCipher).hasMatch());
    // 16 bytes are 6 Base64 groups, hence 24 characters. The size also shows one byte per letter:
    // two-byte letters would take 24 bytes, pad to 32 and give 44 characters.
    EXPECT_EQ(finishCipher.size(), 24) << "12 letters pad to one 16-byte block";
    // The digest is taken over the session key's text as UTF-8, not over the bytes that its digits
    // stand for. A server that hashed the raw key would not agree.
    EXPECT_EQ(digest, ctsim::TCtSimCrypto::Sha256Hex(Session()->SessionKey.toUtf8()));
    EXPECT_TRUE(hex32.match(iv).hasMatch());
    EXPECT_EQ(finish.mid(1358), QByteArray(2, '\0'));
    QString word;
    // The IV in the record is the one for this cipher, so the server needs nothing but the record
    // and its own session key to read the word.
    ASSERT_TRUE(ctsim::TCtSimCrypto::AesDecrypt(finishCipher, Session()->SessionKey, iv, word));
    EXPECT_EQ(word, "CLIENTFINISH");
}

TEST_F(Handshake, EachWrongWordFailsWithReason158) {
    struct Case {
        const char* Name;
        // Runs before the server starts and before the connection is made, so that a fault in the
        // scenario or another word in the agent is in place from the first record on.
        std::function<void(Handshake&)> Arrange;
        std::vector<uint16_t> Sent;
        QString Answer; // the server's answer to the ClientFinish
    };
    const Case cases[] = {
        {"server sends another word",
         [](Handshake& t) {
             // Here the console's word is right and the server's answer is spoilt. On the wire
             // this looks the same as the third case, where the server answers properly and the
             // console expects something else.
             t.Scenario["faults"] = QJsonArray{QJsonObject{{"on", 695}, {"fault", "wrongFinishWord"}}};
         },
         {691, 693, 695},
         "send type=696 status=1"},
        {"server does not know the client's word",
         [](Handshake& t) { t.MakeAgent().SetClientFinishWord(QStringLiteral("OTHERWORDXYZ")); },
         {691, 693, 695},
         "send type=2 status=1"},
        {"console expects another server word",
         [](Handshake& t) { t.MakeAgent().SetServerFinishWord(QStringLiteral("OTHERWORDXYZ")); },
         {691, 693, 695},
         "send type=696 status=1"},
    };
    // All cases run inside one test, so the fixture is set up once only. The loop itself has to
    // put back the scenario, the recorder and the agent before each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Scenario = BasicScenario();
        Rec = AgentRecorder();
        Agent.reset();
        c.Arrange(*this);
        StartServer();
        Connect();
        const AgentEvent* outcome = Last(259);
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(outcome->ReasonCode, ICDEC_HANDSHAKE_FAILURE);
        // In the second case the server refuses with record type 2, which for other reasons is
        // reported as event 3. Reason 158 must turn it into event 259 and nothing besides.
        EXPECT_EQ(Count(3), 0u) << "a handshake failure is no request failure";
        EXPECT_EQ(Count(259), 1u);
        EXPECT_EQ(ReceivedTypes(), c.Sent);
        ASSERT_FALSE(SimLog.isEmpty());
        // The three cases send the same requests and end in the same event, so the server's last
        // log line is what tells a refused ClientFinish from a ServerFinish that the console did
        // not accept.
        EXPECT_TRUE(SimLog.last().contains(c.Answer)) << SimLog.last().toStdString();
        SimLog.clear();
        Agent.reset();
        Server.reset();
    }
}

TEST_F(Handshake, ServerFinishWordMatchesWhateverItsCase) {
    // Only the server's spelling is set here. The console keeps the word it expects by default.
    Scenario["serverFinishWord"] = "serverFinish";
    StartServer();
    Connect();
    EXPECT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
}

// Records of an earlier connection played back on a later one, or any record out of its turn: the
// handshake fails, nothing of it follows, and the earlier connection's key is gone. A keep-alive sent after
// the outcome shows, once the server has it, everything the agent sent before it.
TEST_F(Handshake, RecordsOutOfTurnOrFromAnEarlierConnectionFailIt) {
    // Whole frames of the first connection as the server sent them, so that playing one back
    // changes not a single byte.
    struct Recorded {
        QByteArray Hello, Completed, Finish;
    };
    struct Case {
        const char* Name;
        uint16_t On; // the request the peer answers with the record below
        // A function and not a record, because the records exist only once the first connection of
        // the case has been made.
        std::function<QByteArray(const Recorded&)> Answer;
        // The requests that the console may have sent on the second connection up to the wrong
        // answer. Anything beyond them would mean that it went on.
        std::vector<uint16_t> Sent;
    };
    const Case cases[] = {
        {"the earlier ServerFinish answers the ClientHello",
         691,
         [](const Recorded& r) { return r.Finish; },
         {691}},
        {"a key exchange completed that this connection never asked for",
         691,
         [](const Recorded& r) { return r.Completed; },
         {691}},
        {"a second ServerHello answers the key exchange",
         693,
         [](const Recorded& r) { return r.Hello; },
         {691, 693}},
        {"the ServerFinish answers the key exchange",
         693,
         [](const Recorded& r) { return r.Finish; },
         {691, 693}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rec = AgentRecorder();
        StartServer();
        Connect();
        ASSERT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
        // Taken while the first session is still the current one: after the next Connect(),
        // Session() gives the new session, which has sent none of these yet.
        const Recorded recorded{Session()->LastSent(692), Session()->LastSent(694), Session()->LastSent(696)};
        // An empty record would make the playback below send nothing of use, so the size is
        // checked before the case relies on it.
        ASSERT_EQ(recorded.Finish.size(), 1100);
        ASSERT_EQ(Agent->ICDDisconnect(), ICDRC_SUCCESS);
        // ICDDisconnect() returns before the link is down. Connecting while Connected() is still
        // true would be refused and change nothing, so the change has to be awaited.
        ASSERT_TRUE(WaitFor([&] { return !Agent->Connected(); }));

        const QByteArray answer = c.Answer(recorded);
        // The handler takes the place of the simulator's own answer to that request. It holds its
        // own copy of the bytes because the server keeps it, and the server outlives this loop
        // body when an assertion leaves the test early.
        Server->SetRequestHandler(c.On, [answer](ctsim::TCtSimSession& session, const ctsim::TCtSimRequest&) {
            session.Send(answer);
        });
        const ctsim::TCtSimSession* first = Session();
        Connect();
        // The old pointer is only compared, never followed. A different session shows that the
        // records below belong to a new connection.
        ASSERT_NE(Session(), first);
        // The recorder runs on across both connections: one success from the first and one failure
        // from the second.
        EXPECT_EQ(Count(259), 2u);
        EXPECT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_FAILURE);
        QString iv, cipher;
        EXPECT_FALSE(Agent->EncryptWithSessionKey(QStringLiteral("pass phrase"), iv, cipher));

        int32_t id = 0;
        ASSERT_EQ(Agent->KeepAliveRequest(id), ICDRC_SUCCESS);
        ASSERT_TRUE(WaitFor([&] { return !Session()->LastReceived(256).isEmpty(); }));
        std::vector<uint16_t> sent = c.Sent;
        // The first two cases must give {691, 256} and the last two {691, 693, 256}. A 693 or 695
        // sent after the wrong answer would stand before the 256 and break the comparison.
        sent.push_back(256);
        EXPECT_EQ(ReceivedTypes(), sent);
        Agent.reset();
        Server.reset();
        SimLog.clear();
    }
}

// A ServerFinish again after the handshake succeeded is no second success.
TEST_F(Handshake, ARepeatedServerFinishFailsTheHandshake) {
    StartServer();
    Connect();
    ASSERT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
    // The same bytes as before, so the word, the IV and the invoke id are all right. Only the
    // moment is wrong.
    Session()->Send(Session()->LastSent(696));
    ASSERT_TRUE(WaitEvent(259, 2));
    EXPECT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_FAILURE);
    QString iv, cipher;
    // The key was usable until the repeat came. A failed handshake takes it away even after a
    // success.
    EXPECT_FALSE(Agent->EncryptWithSessionKey(QStringLiteral("pass phrase"), iv, cipher));
}

TEST_F(Handshake, PinnedServerKeyDecidesWhetherThePremasterLeaves) {
    // One server serves all the cases, unlike in the tests above: the pin is computed from its
    // key, so the key must not change between them.
    StartServer();
    const QString pem = Server->Crypto().PublicKeyPem();
    // The pin comes from another program and not from PublicKeyFingerprint(), so an error in the
    // agent's own computation cannot hide by agreeing with itself.
    const QString pin = OpensslFingerprint(pem);
    ASSERT_EQ(pin.size(), 64) << "openssl gave " << pin.toStdString();

    struct Case {
        QString Setting;
        int32_t Reason;
    };
    QString colons;
    for (int i = 0; i < pin.size(); i += 2)
        colons += (i ? QStringLiteral(":") : QString()) + pin.mid(i, 2).toUpper();
    QString changed = pin;
    // Swaps one digit for a different one whatever it was: a 0 becomes 1, anything else becomes 0.
    // The setting keeps the form of a fingerprint and differs in value alone.
    changed[10] = changed[10] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // The last case fixes what an unreadable setting means: the handshake is refused, and the
    // check is not switched off.
    const Case cases[] = {
        {pin, ICDEC_HANDSHAKE_SUCCESS},
        {colons, ICDEC_HANDSHAKE_SUCCESS},
        {changed, ICDEC_HANDSHAKE_FAILURE},
        {QStringLiteral("not a fingerprint"), ICDEC_HANDSHAKE_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Setting.toStdString());
        Rec = AgentRecorder();
        MakeAgent().SetServerKeyFingerprint(c.Setting);
        Connect();
        EXPECT_EQ(Last(259)->ReasonCode, c.Reason);
        const std::vector<uint16_t> sent = ReceivedTypes();
        if (c.Reason == ICDEC_HANDSHAKE_SUCCESS) {
            EXPECT_EQ(sent, (std::vector<uint16_t>{691, 693, 695}));
        } else {
            // Nothing after the ClientHello: the premaster never went to the unknown key.
            EXPECT_TRUE(WaitFor([&] { return Session()->Received().size() >= 1; }));
            EXPECT_EQ(sent, std::vector<uint16_t>{691});
            EXPECT_TRUE(
                Rec.DebugLines.contains("HS - ServerHello, server key does not match ServerKeyFingerprint"));
        }
        Agent.reset();
    }
}

TEST(HandshakeKey, FingerprintNeedsOnePublicKeyInPem) {
    QString fingerprint;
    const QString body =
        QStringLiteral("MA0GCSqGSIb3DQEBAQUAAwIAAA=="); // a SEQUENCE of 13 bytes, then 2 more
    // The DER starts with a complete SEQUENCE but goes on after it. The outer element has to cover
    // the block exactly, or bytes outside the key would count in the fingerprint.
    EXPECT_FALSE(TICDAgent::PublicKeyFingerprint(QStringLiteral("-----BEGIN PUBLIC KEY-----\n") + body +
                                                     QStringLiteral("\n-----END PUBLIC KEY-----"),
                                                 fingerprint));
    // The markers are right here, but what stands between them is not Base64.
    EXPECT_FALSE(TICDAgent::PublicKeyFingerprint(QStringLiteral("-----BEGIN PUBLIC KEY-----\n!!!\n"
                                                                "-----END PUBLIC KEY-----"),
                                                 fingerprint));
    EXPECT_FALSE(TICDAgent::PublicKeyFingerprint(QStringLiteral("no key"), fingerprint));
    // 30 03 02 01 05: one SEQUENCE exactly covering its bytes.
    ASSERT_TRUE(TICDAgent::PublicKeyFingerprint(QStringLiteral("-----BEGIN PUBLIC KEY-----\nMAMCAQU=\n"
                                                               "-----END PUBLIC KEY-----\n"),
                                                fingerprint));
    // These five bytes are no usable key, yet they get a fingerprint: the function looks at the
    // outer form and hashes the whole DER. The expected value is the hash of the same bytes, taken
    // directly.
    EXPECT_EQ(
        fingerprint,
        QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromHex("3003020105"), QCryptographicHash::Sha256).toHex()));
    // An empty string equals its own lower case, so it is ruled out first.
    EXPECT_TRUE(fingerprint.isEmpty() ? false : fingerprint == fingerprint.toLower());
}

// The key the premaster is encrypted with must be the key that was checked against the pin. A ServerHello
// whose text puts another key (in the PKCS#1 form the crypto library also reads) before the pinned one must
// not get the premaster out to that other key.
TEST(HandshakePin, OnlyThePinnedKeyEverReceivesThePremaster) {
    if (BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
    // Has to stand before the agents below, which take the library under the name set when they
    // are created.
    CryptoLibraryScope library(BuiltCryptoLibrary());
    ctsim::TCtSimCrypto pinned, other;
    ASSERT_TRUE(pinned.GenerateKey());
    ASSERT_TRUE(other.GenerateKey());
    QString pin;
    ASSERT_TRUE(TICDAgent::PublicKeyFingerprint(pinned.PublicKeyPem(), pin));
    // SubjectPublicKeyInfo of RSA-2048: 24 bytes of algorithm and bit string heads, then the PKCS#1 key.
    const QByteArray otherDer = other.PublicKeyDer();
    // The bit string's head is 5 bytes long and starts at 19: tag 03, the length 0x010f = 271 in
    // three bytes, and a zero for no unused bits. The PKCS#1 key therefore begins at 24, where the
    // next statement cuts.
    ASSERT_EQ(otherDer.mid(19, 5), QByteArray::fromHex("0382010f00"));
    const QString otherPkcs1 = QStringLiteral("-----BEGIN RSA PUBLIC KEY-----\n") +
                               QString::fromLatin1(otherDer.mid(24).toBase64()) +
                               QStringLiteral("\n-----END RSA PUBLIC KEY-----\n");
    const QString pinnedPem = pinned.PublicKeyPem();

    struct Case {
        const char* Name;
        QString Pem;
        bool Sent;
    };
    // The order of the keys makes no difference: a text with a second key is refused even when the
    // pinned one comes first, so there is never a choice of which key to use.
    const Case cases[] = {
        {"the pinned key alone", pinnedPem, true},
        {"another key before the pinned one", otherPkcs1 + pinnedPem, false},
        {"the pinned key before another", pinnedPem + otherPkcs1, false},
        {"another key alone", otherPkcs1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AgentRecorder rec;
        // No socket is involved: the agent keeps its outgoing records in Sent, and
        // SetConnected(true) lets it act as if it had a link.
        CapturingAgent agent(rec.DebugSink(), rec.EventSink());
        ASSERT_TRUE(agent.CryptoEnvironment()->LibraryLoaded());
        agent.SetConnected(true);
        agent.SetServerKeyFingerprint(pin);
        // The ServerHello answers this agent's ClientHello.
        int32_t helloId = 0;
        // A ServerHello is accepted only in its turn. Without this request the refusals below
        // would come from the order of the records and say nothing about the key.
        ASSERT_EQ(agent.SendClientHello(helloId), ICDRC_SUCCESS);
        // From here on Sent holds only what the ServerHello brings about.
        agent.Sent.clear();
        TServerHelloRecord hello;
        // Status 1 is what makes the agent go on, and the invoke id is that of the agent's first
        // request, the ClientHello above.
        hello.Header = {692, 1, 0x70000001};
        hello.ServerRandom = ctsim::TCtSimCrypto::RandomHex(16);
        hello.PublicKey = c.Pem;
        const ExactBuffer bytes(WriteRecord(hello));
        // The record is handled within this call, so the results can be checked right after it
        // without waiting.
        agent.ClientReceiveEvent(nullptr, bytes.Data(), uint32_t(bytes.Size()));
        QByteArray premaster;
        if (!c.Sent) {
            EXPECT_TRUE(agent.Sent.empty()) << "the premaster left for an unchecked key";
            if (!agent.Sent.empty()) {
                // Reached only when the expectation above has already failed. It then tells
                // whether the other key's owner could have read what was sent.
                EXPECT_FALSE(other.DecryptOaep(WideAt(agent.Last(), 8, 513), premaster));
            }
            ASSERT_EQ(rec.Codes(), std::vector<int32_t>{259});
            EXPECT_EQ(rec.Events[0].ReasonCode, ICDEC_HANDSHAKE_FAILURE);
            continue;
        }
        ASSERT_EQ(agent.Sent.size(), 1u);
        EXPECT_EQ(qFromLittleEndian<uint16_t>(agent.Last().constData()), 693);
        EXPECT_TRUE(pinned.DecryptOaep(WideAt(agent.Last(), 8, 513), premaster));
        // Sending the premaster is not yet an outcome: event 259 comes only when the handshake has
        // succeeded or failed.
        EXPECT_TRUE(rec.Events.empty());
    }
}

TEST_F(Handshake, WithoutTheCryptoLibraryTheHandshakeFailsAtOnceWith160) {
    StartServer();
    // The name must be changed before MakeAgent(), so that the new agent looks for a library that
    // is not there.
    CryptoLibraryScope missing(QStringLiteral("/nonexistent/libKeskar32.so"));
    MakeAgent();
    ASSERT_FALSE(Agent->CryptoEnvironment()->LibraryLoaded());
    Connect();
    const AgentEvent* outcome = Last(259);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->ReasonCode, ICDEC_CRYPTO_LOAD_FAILURE);
    // No number was used up, because the handshake ends before a ClientHello is made.
    EXPECT_EQ(outcome->InvokeIdentifier, 0);
    EXPECT_TRUE(Rec.DebugLines.contains("HS - ClientHello, Hand Shake Failure Local"));
    // A keep-alive shows the link works and that nothing of the handshake went before it.
    int32_t id = 0;
    ASSERT_EQ(Agent->KeepAliveRequest(id), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Session()->Received().empty(); }));
    EXPECT_EQ(ReceivedTypes(), std::vector<uint16_t>{256});
}

TEST(HandshakeRecords, ServerHelloWithAnotherStatusOnlyLogsItsFirstLine) {
    AgentRecorder rec;
    TICDAgent agent(nullptr, true, false, rec.EventSink(), rec.DebugSink(), rec.ErrorSink());
    // Drops whatever the agent wrote while it was being created, so that the comparison below sees
    // the lines of this one record only.
    rec.DebugLines.clear();
    TServerHelloRecord hello;
    // The status is 2 where an accepted ServerHello has 1.
    hello.Header = {692, 2, 0x10};
    hello.ServerRandom = QStringLiteral("00112233445566778899aabbccddeeff");
    const ExactBuffer bytes(WriteRecord(hello));
    agent.ClientReceiveEvent(nullptr, bytes.Data(), uint32_t(bytes.Size()));
    EXPECT_EQ(rec.DebugLines, (QStringList{"\"KDICDAGT\",\"ClientReceiveEvent\",\"4172\"",
                                           "HS - Receive Hello from server"}));
    EXPECT_TRUE(rec.Events.empty());
    // Still 0: no key exchange was numbered, so none was made.
    EXPECT_EQ(agent.InvokeIdentifier(), 0);
}

TEST(HandshakeRecords, FailureWith158Or160IsAHandshakeOutcome) {
    AgentRecorder rec;
    TICDAgent agent(nullptr, false, false, rec.EventSink());
    for (uint16_t reason : {uint16_t(158), uint16_t(160), uint16_t(4)}) {
        // A failure record: type 2, status 1, then the reason and a zero as two-byte numbers. Only
        // the reason differs between the three rounds, so it alone chooses the event.
        const ExactBuffer bytes(Bytes().Header(2, 1, 0x70000009).U16(reason).U16(0));
        agent.ClientReceiveEvent(nullptr, bytes.Data(), uint32_t(bytes.Size()));
    }
    // One event for each record: 158 and 160 become event 259, while 4 stays a request failure,
    // event 3, and keeps the invoke id of the request it answers.
    ASSERT_EQ(rec.Events.size(), 3u);
    EXPECT_EQ(rec.Events[0].Event, 259);
    EXPECT_EQ(rec.Events[0].ReasonCode, 158);
    EXPECT_EQ(rec.Events[1].Event, 259);
    EXPECT_EQ(rec.Events[1].ReasonCode, 160);
    EXPECT_EQ(rec.Events[2].Event, 3);
    EXPECT_EQ(rec.Events[2].EventType, 3);
    EXPECT_EQ(rec.Events[2].ReasonCode, 4);
    EXPECT_EQ(uint32_t(rec.Events[2].InvokeIdentifier), 0x70000009u);
}

} // namespace
