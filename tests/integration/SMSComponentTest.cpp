// The SMS sender against a local fake vendor over real HTTP.

#include "integration/SMSComponent.h"
#include "TestSupport.h"
#include "integration/SMSVendorStore.h"
#include "platform/Messages.h"
#include "platform/Registry.h"

#include <QTemporaryDir>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace {
using platform::pumpUntil;

// An upper limit and not a delay: the waits end as soon as their condition holds.
constexpr uint64_t SmsWaitMs = 20000;

struct HttpRequest {
    QByteArray Method, Target, Body;
    QList<QByteArray> Headers;
    // Compares without regard to case, as header names require, and includes the colon so that a
    // longer name with the same start does not match. The first match wins. A missing header and
    // an empty one both give an empty value.
    QByteArray Header(const QByteArray& name) const {
        for (const QByteArray& h : Headers)
            if (h.toLower().startsWith(name.toLower() + ':')) return h.mid(name.size() + 1).trimmed();
        return {};
    }
};

// A vendor's web server: answers each request with the next scripted reply (status, body).
class FakeVendor : public QObject {
public:
    FakeVendor() {
        // Port 0 lets the system pick a free port, so several of these servers can run side by
        // side in one test.
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            }
        });
    }
    QString Url(const char* path = "/send") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(QLatin1String(path));
    }
    // Replies are used in the order they were added. Once they run out, a request gets 200 with
    // the body OK, which is why many tests script nothing.
    void Script(int status, const QByteArray& body, const QByteArray& location = {}) {
        FReplies.push_back({status, body, location});
    }
    // Filled before the reply is chosen, so requests refused with 401 or 407 and those answered by
    // a redirect count too.
    std::vector<HttpRequest> Requests;
    // As a proxy: requests without this Proxy-Authorization value are refused with 407.
    QByteArray RequiredProxyAuthorization;

private:
    // Runs whenever bytes arrive, and a request may come in pieces. The pieces collect in the
    // socket's buffer, and the method returns without answering until the headers and the whole
    // body are there.
    void Read(QTcpSocket* s) {
        QByteArray& buf = FBuffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        HttpRequest r;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines[0].trimmed().split(' ');
        r.Method = first.value(0);
        r.Target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i)
            r.Headers << lines[i].trimmed();
        // A request without the header, such as a GET, gives 0 here and is complete once its
        // headers have ended.
        const qsizetype length = r.Header("Content-Length").toLongLong();
        if (buf.size() < end + 4 + length) return;
        r.Body = buf.mid(end + 4, length);
        // Emptied so that bytes arriving later on this socket are not read together with a request
        // already answered.
        buf.clear();
        Requests.push_back(r);
        // The reply is copied out of the queue, so the three names stay valid after pop_front and
        // can be changed for a 407.
        auto [status, body, location] = FReplies.empty() ? Reply{200, "OK", {}} : FReplies.front();
        // A refusal by the proxy takes no reply from the queue: the scripted one waits for the
        // request that brings the right account.
        if (!RequiredProxyAuthorization.isEmpty() &&
            r.Header("Proxy-Authorization") != RequiredProxyAuthorization) {
            status = 407;
            body = "proxy account required";
        } else if (!FReplies.empty()) {
            FReplies.pop_front();
        }
        QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(status) +
            (status == 401                   ? " Unauthorized"
             : status == 407                 ? " Proxy Authentication Required"
             : status >= 300 && status < 400 ? " Redirect"
                                             : " OK") +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n";
        // The challenge names the scheme; without it a client is not told how to present its
        // account. The 407 below needs its own header for the same reason.
        if (status == 401) reply += "WWW-Authenticate: Basic realm=\"sms\"\r\n";
        if (status == 407) reply += "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
        if (!location.isEmpty()) reply += "Location: " + location + "\r\n";
        reply += "\r\n" + body;
        s->write(reply);
        // Closes once the written data has gone out, so the reply is not cut short. A client has
        // to open a new connection for its next request.
        s->disconnectFromHost();
    }
    struct Reply {
        int Status;
        QByteArray Body;
        QByteArray Location;
    };
    QTcpServer FServer;
    // Kept per connection, so that pieces of requests arriving at the same time do not mix.
    std::map<QTcpSocket*, QByteArray> FBuffers;
    std::deque<Reply> FReplies;
};

// The labels become the request's parameters in this order: user, pass, to, text. The errors part
// ties a text in the vendor's answer to a result code, here NO CREDIT to SMSERR_CREDIT.
const char* const Profile =
    "<profile><labels><user>[USERNAME]</user><pass>[PASSWORD]</pass><to>[TO]</to>"
    "<text>[TEXT]</text></labels><errors><SMSERR_CREDIT>NO CREDIT</SMSERR_CREDIT></errors>"
    "</profile>";

class SMSFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes under the lock, as the reading helpers do, so the events may come from another
        // thread than the test's.
        const auto keep = [this](const QString& text, int32_t) {
            std::lock_guard<std::mutex> guard(LogLock);
            Log << text;
        };
        Sms.OnDebugEvent = keep;
        Sms.OnErrorEvent = keep;
        Sms.OnResultEvent = [this](int32_t id, int32_t code, const QString& response) {
            std::lock_guard<std::mutex> guard(LogLock);
            Results.push_back({id, code});
            (void)response;
        };
    }
    // Registers under the reference V1 each time, so a second call in a test replaces the vendor
    // instead of adding one. The account, the password and the success text OK are fixed; the
    // checks below rely on these exact values.
    void AddVendor(const char* method, const QString& url, int32_t maxChars = 160,
                   const char* profile = Profile) {
        ASSERT_TRUE(Sms.AddVendorDetails(QStringLiteral("V1"), QStringLiteral("Vendor"),
                                         QString::fromLatin1(method), url, false, QStringLiteral("acct-user"),
                                         QStringLiteral("s3cret-pw"), QStringLiteral("OK"), maxChars,
                                         QString::fromLatin1(profile)));
    }
    // Sends and waits for the outcome; the result code.
    int32_t SendAndWait(const QString& text = QStringLiteral("Hi there")) {
        int32_t id = 0;
        EXPECT_EQ(Sms.SendSMS(id, QStringLiteral("V1"), text, QStringLiteral("Desk"),
                              QStringLiteral("+44 (0) 1234 567")),
                  SMS_SUCCESS);
        // Counted after the send, so a result that arrived before this line is already included
        // and the count would not grow. HasResult(id) in the wait covers that case.
        const size_t before = ResultCount();
        EXPECT_TRUE(pumpUntil([&] { return ResultCount() > before || HasResult(id); }, SmsWaitMs));
        std::lock_guard<std::mutex> guard(LogLock);
        for (const auto& [rid, code] : Results)
            if (rid == id) return code;
        // No result carries this id: the wait ran out, or another request's result ended it.
        return -100;
    }
    // Takes LogLock itself, like the other helpers that read the log or the results. None of them
    // may be called with the lock held, because std::mutex is not recursive.
    size_t ResultCount() {
        std::lock_guard<std::mutex> guard(LogLock);
        return Results.size();
    }
    bool HasResult(int32_t id) {
        std::lock_guard<std::mutex> guard(LogLock);
        for (const auto& r : Results)
            if (r.first == id) return true;
        return false;
    }
    void ExpectNoSecretLogged() {
        // The Basic credential is the account in base64, which contains neither plain text, so it
        // needs a check of its own.
        const QString basic = QString::fromLatin1(QByteArray("acct-user:s3cret-pw").toBase64());
        std::lock_guard<std::mutex> guard(LogLock);
        for (const QString& line : Log) {
            EXPECT_FALSE(line.contains(QLatin1String("s3cret-pw"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("acct-user"))) << line.toStdString();
            EXPECT_FALSE(line.contains(basic)) << line.toStdString();
        }
    }
    // Counts lines, so a text that occurs twice in one line adds one.
    int CountLog(const QString& part) {
        std::lock_guard<std::mutex> guard(LogLock);
        int count = 0;
        for (const QString& line : Log)
            if (line.contains(part)) ++count;
        return count;
    }

    // Declared before Sms on purpose of lifetime: members are destroyed in reverse order, so the
    // lock, the log and the results still exist for an event raised while Sms shuts down.
    std::mutex LogLock;
    QStringList Log;
    std::vector<std::pair<int32_t, int32_t>> Results;
    FakeVendor Vendor;
    TSMSComponent Sms;
};

TEST(SMSParameters, TemplatesAreFilledAndEncodedOnce) {
    TVendorProfile p;
    p.UserName = QStringLiteral("me");
    QString pw = QStringLiteral("p&w");
    p.Password = CreateSecureString(pw);
    // The second label shows that a placeholder is recognised in lower case and with blanks around
    // it. A value that is no placeholder, like the last one, is sent as it stands but encoded.
    p.Labels = {{QStringLiteral("u"), QStringLiteral("[USERNAME]")},
                {QStringLiteral("p"), QStringLiteral(" [password] ")},
                {QStringLiteral("to"), QStringLiteral("[TO]")},
                {QStringLiteral("text"), QStringLiteral("[TEXT]")},
                {QStringLiteral("hex"), QStringLiteral("[HEX4TEXT]")},
                {QStringLiteral("fixed"), QStringLiteral("a b/c")}};
    // Each value is encoded once: the ampersand of the password becomes %26 and blanks become plus
    // signs. HEX4TEXT writes four hex digits for each UTF-16 unit, so H is 0048, i is 0069 and the
    // blank 0020.
    EXPECT_EQ(p.BuildParameters(QStringLiteral("441234"), QStringLiteral("Desk"), false,
                                QStringLiteral("Hi there")),
              QStringLiteral(
                  "u=me&p=p%26w&to=441234&text=Hi+there&hex=00480069002000740068006500720065&fixed=a+b%2Fc"));
    // Without the account the placeholders stay; a message holding a placeholder is sent as written,
    // brackets encoded; units up to 0xFF keep %XX, others go as their UTF-8 bytes.
    p.Labels = {{QStringLiteral("u"), QStringLiteral("[USERNAME]")},
                {QStringLiteral("text"), QStringLiteral("[TEXT]")}};
    // The message's own [TO] is not replaced by the number 1, which shows that filled-in text is
    // not searched again. The u-umlaut is 0xFC and gives the single %FC; the euro sign is 0x20AC,
    // above 0xFF, and gives its three UTF-8 bytes.
    EXPECT_EQ(
        p.BuildParameters(QStringLiteral("1"), QStringLiteral("D"), true, QStringLiteral("[TO]\u00fc\u20ac")),
        QStringLiteral("u=[USERNAME]&text=%5BTO%5D%FC%E2%82%AC"));
}

TEST(SMSNumbers, DefaultRulesKeepDigitsAndCheckTheLength) {
    const TNumberProcessor np;
    QString n = QStringLiteral("+44 (0) 1234 567");
    EXPECT_EQ(np.Process(n, 0), SMS_SUCCESS);
    // The bracketed zero goes as a whole, not just its brackets: keeping every digit would give
    // 4401234567.
    EXPECT_EQ(n, QStringLiteral("441234567"));
    n = QStringLiteral("123");
    EXPECT_EQ(np.Process(n, 0), SMSERR_INVALIDNUMBER);
    // A modifier whose first part is a lone opening bracket. It is reported as a fault of the
    // rules and not of the number; 12345 is long enough for the default ones.
    TNumberProcessor bad;
    bad.Modifiers = {{QStringLiteral("("), {}}};
    n = QStringLiteral("12345");
    EXPECT_EQ(bad.Process(n, 0), SMSERR_INVALIDNUMPROC);
}

TEST_F(SMSFixture, SynchronousChecksComeInOrderAndQueueNothing) {
    AddVendor("GET", Vendor.Url());
    ASSERT_TRUE(Sms.AddVendorDetails(QStringLiteral("MAIL"), QStringLiteral("m"), QStringLiteral("EMAIL"),
                                     Vendor.Url(), false, {}, {}, QStringLiteral("OK"), 160, {}));
    ASSERT_TRUE(Sms.AddVendorDetails(QStringLiteral("LOW"), QStringLiteral("l"), QStringLiteral("get"),
                                     Vendor.Url(), false, {}, {}, QStringLiteral("OK"), 160, {}));
    // The first row lacks both vendor and recipient and reports the vendor, so that check comes
    // first. A single blank counts as empty. MAIL and LOW exist but still give SMSERR_NOVENDOR:
    // EMAIL is not a method for this sender, and get in lower case does not count as GET.
    struct Row {
        const char *Ref, *To, *From, *Text;
        int32_t Code;
    } rows[] = {
        {"", "", "x", "x", SMSERR_NOVENDOR},          {"V1", " ", "x", "x", SMSERR_NORECIPIENT},
        {"V1", "12345", "", "x", SMSERR_NOFROM},      {"V1", "12345", "x", " ", SMSERR_NOTEXT},
        {"NONE", "12345", "x", "x", SMSERR_NOVENDOR}, {"MAIL", "12345", "x", "x", SMSERR_NOVENDOR},
        {"LOW", "12345", "x", "x", SMSERR_NOVENDOR},  {"V1", "123", "x", "x", SMSERR_INVALIDNUMBER},
    };
    for (const Row& r : rows) {
        int32_t id = 0;
        EXPECT_EQ(Sms.SendSMS(id, QString::fromLatin1(r.Ref), QString::fromLatin1(r.Text),
                              QString::fromLatin1(r.From), QString::fromLatin1(r.To)),
                  r.Code)
            << r.Ref << "/" << r.To;
        EXPECT_EQ(Sms.OutstandingRequests(), 0);
    }
    // A refused request uses up an invoke id as well. The largest value is still handed out, and
    // the count then starts again at 1 instead of overflowing or giving 0.
    Sms.SetNextInvokeID(INT_MAX);
    int32_t id = 0;
    Sms.SendSMS(id, {}, {}, {}, {});
    EXPECT_EQ(id, INT_MAX);
    Sms.SendSMS(id, {}, {}, {}, {});
    EXPECT_EQ(id, 1);
}

TEST_F(SMSFixture, GetAndPostCarryTheParameters) {
    AddVendor("GET", Vendor.Url());
    // The success text OK may stand anywhere in the answer; here an id precedes it and another
    // line follows.
    Vendor.Script(200, "ID:123 OK\r\nmore");
    EXPECT_EQ(SendAndWait(), SMS_SUCCESS);
    ASSERT_EQ(Vendor.Requests.size(), 1u);
    EXPECT_EQ(Vendor.Requests[0].Method, "GET");
    EXPECT_EQ(Vendor.Requests[0].Target, "/send?user=acct-user&pass=s3cret-pw&to=441234567&text=Hi+there");

    // Replaces V1 by a vendor with the other method. Nothing is scripted for it, so the server's
    // standing 200 answers.
    AddVendor("POST", Vendor.Url());
    EXPECT_EQ(SendAndWait(), SMS_SUCCESS);
    ASSERT_EQ(Vendor.Requests.size(), 2u);
    EXPECT_EQ(Vendor.Requests[1].Method, "POST");
    // The parameters travel in the body, so the target must be the bare path, without a query.
    EXPECT_EQ(Vendor.Requests[1].Target, "/send");
    EXPECT_EQ(Vendor.Requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Vendor.Requests[1].Body, "user=acct-user&pass=s3cret-pw&to=441234567&text=Hi+there");
    ExpectNoSecretLogged();
}

TEST_F(SMSFixture, CredentialsAreSentOnceAfterA401) {
    AddVendor("GET", Vendor.Url());
    // The refusal repeats the account in plain text, so a log line that quoted it unmasked would
    // fail the check at the end.
    Vendor.Script(401, "who? acct-user s3cret-pw");
    Vendor.Script(200, "OK");
    EXPECT_EQ(SendAndWait(), SMS_SUCCESS);
    ASSERT_EQ(Vendor.Requests.size(), 2u);
    // The first request carries no Authorization header: the account is offered that way once the
    // vendor has asked for it.
    EXPECT_TRUE(Vendor.Requests[0].Header("Authorization").isEmpty());
    EXPECT_EQ(Vendor.Requests[1].Header("Authorization"),
              "Basic " + QByteArray("acct-user:s3cret-pw").toBase64());
    // A vendor that keeps refusing ends the attempt after the one resend.
    Vendor.Script(401, "denied");
    Vendor.Script(401, "denied for acct-user with s3cret-pw");
    // Stays in the queue if the sender behaves. A third attempt would take it and report success,
    // and the total below would be 5 instead of 4.
    Vendor.Script(200, "OK");
    EXPECT_EQ(SendAndWait(), SMSERR_GENERAL);
    EXPECT_EQ(Vendor.Requests.size(), 4u);
    ExpectNoSecretLogged();
}

TEST_F(SMSFixture, AVendorsEchoOfTheBasicCredentialIsMasked) {
    AddVendor("GET", Vendor.Url());
    const QByteArray basic = QByteArray("acct-user:s3cret-pw").toBase64();
    Vendor.Script(401, "who?");
    // The credential comes back in two spellings. The account is 19 bytes long, so its base64 ends
    // in two equals signs, and these are also sent as %3D; masking just the plain form would leave
    // the second one readable.
    Vendor.Script(200, "OK, you sent Basic " + basic + " and " + QByteArray(basic).replace("=", "%3D"));
    EXPECT_EQ(SendAndWait(), SMS_SUCCESS);
    EXPECT_EQ(CountLog(QStringLiteral("you sent Basic --removed-- and --removed--")), 1);
    ExpectNoSecretLogged();
}

// The account goes only to the vendor's own address (scheme, host and port): a redirect to another one
// is refused with a clear error and the other server hears nothing; one on the same address is followed.
TEST_F(SMSFixture, ARedirectToAnotherAddressIsRefusedAndTheAccountStaysHome) {
    // Runs on the same host and scheme as the vendor, so the port is the one thing that makes it
    // another address.
    FakeVendor elsewhere;
    struct Row {
        const char* Method;
        int Status;
        bool After401; // the redirect answers the request that carries the Authorization header
    } rows[] = {{"POST", 307, false}, {"POST", 308, true}, {"GET", 302, true}, {"GET", 301, false}};
    // A running total over the rows, because the vendor keeps its requests for the whole test. The
    // rows add 1, 2, 2 and 1.
    size_t requests = 0;
    for (const Row& r : rows) {
        const std::string name = std::string(r.Method) + " " + std::to_string(r.Status);
        AddVendor(r.Method, Vendor.Url());
        if (r.After401) Vendor.Script(401, "who?");
        Vendor.Script(r.Status, "moved", elsewhere.Url("/steal").toLatin1());
        // The log also grows over the rows, so each row compares with the count it started from.
        const int refusals = CountLog(QStringLiteral("not followed"));
        EXPECT_EQ(SendAndWait(), SMSERR_COMMS) << name;
        requests += r.After401 ? 2 : 1;
        EXPECT_EQ(Vendor.Requests.size(), requests) << name;
        EXPECT_TRUE(elsewhere.Requests.empty()) << name;
        EXPECT_EQ(CountLog(QStringLiteral("not followed")), refusals + 1) << name;
    }
    // Sections 0 to 2 between the slashes are the scheme, the empty piece and the host with its
    // port, which leaves the address without a path. Each of the four refusals names it in one log
    // line.
    EXPECT_EQ(CountLog(elsewhere.Url("").section(QLatin1Char('/'), 0, 2)), int(std::size(rows)));

    // On the vendor's own address the redirect is followed, body and header with it.
    AddVendor("POST", Vendor.Url());
    // Three replies for one message: the challenge, the redirect met by the request with the
    // account, and the final answer. That is why three requests are added below.
    Vendor.Script(401, "who?");
    Vendor.Script(307, "moved", Vendor.Url("/v2").toLatin1());
    Vendor.Script(200, "ID:1 OK");
    EXPECT_EQ(SendAndWait(), SMS_SUCCESS);
    ASSERT_EQ(Vendor.Requests.size(), requests + 3);
    const HttpRequest& followed = Vendor.Requests.back();
    // A 307 keeps the method and the body, so the new path must receive the same parameters as the
    // old one.
    EXPECT_EQ(followed.Target, "/v2");
    EXPECT_EQ(followed.Body, "user=acct-user&pass=s3cret-pw&to=441234567&text=Hi+there");
    EXPECT_EQ(followed.Header("Authorization"), "Basic " + QByteArray("acct-user:s3cret-pw").toBase64());
    EXPECT_TRUE(elsewhere.Requests.empty());
    ExpectNoSecretLogged();
}

TEST_F(SMSFixture, VendorResponsesMapToStandardCodes) {
    AddVendor("GET", Vendor.Url());
    struct Row {
        const char* Response;
        int32_t Code;
    } rows[] = {{"ID:9 OK", SMS_SUCCESS},
                {"Error: NO CREDIT left", SMSERR_CREDIT},
                {"SMSERR_ACCOUNT", SMSERR_ACCOUNT},
                {"SMSERR_INVALIDNUMPROC", SMSERR_GENERAL},
                {"something else", SMSERR_GENERAL}};
    for (const Row& r : rows) {
        Vendor.Script(200, r.Response);
        EXPECT_EQ(SendAndWait(), r.Code) << r.Response;
    }
    // Relies on nothing listening on port 1 of this machine, so the connection fails and no answer
    // is there to map.
    AddVendor("GET", QStringLiteral("http://127.0.0.1:1/closed"));
    EXPECT_EQ(SendAndWait(), SMSERR_COMMS);
}

TEST_F(SMSFixture, ALongMessageGoesInPartsAndAnErrorStopsTheRest) {
    AddVendor("GET", Vendor.Url(), 160);
    // 161 characters against a limit of 160: the first part takes the 160 letters a, the second
    // the single b.
    const QString text = QString(160, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_EQ(SendAndWait(text), SMS_SUCCESS);
    ASSERT_EQ(Vendor.Requests.size(), 2u);
    EXPECT_TRUE(Vendor.Requests[1].Target.endsWith("&text=b"));
    // Answers the first part. The second is then held back, so the total is 3 and not 4.
    Vendor.Script(200, "NO CREDIT");
    EXPECT_EQ(SendAndWait(text), SMSERR_CREDIT);
    EXPECT_EQ(Vendor.Requests.size(), 3u);
}

TEST_F(SMSFixture, DeletingTheVendorWhileQueuedIsSafe) {
    AddVendor("GET", Vendor.Url());
    int32_t id = 0;
    ASSERT_EQ(Sms.SendSMS(id, QStringLiteral("V1"), QStringLiteral("x"), QStringLiteral("D"),
                          QStringLiteral("12345")),
              SMS_SUCCESS);
    // Follows the send at once, without waiting for an outcome. The request must still report a
    // result; which code it gives is left open, as it may or may not have gone out by then.
    Sms.DeleteVendor(QStringLiteral("V1"));
    EXPECT_TRUE(pumpUntil([&] { return HasResult(id); }, SmsWaitMs));
    // Asks how many messages a text needs for a vendor that is gone, which gives 0.
    EXPECT_EQ(Sms.GetNoOfSMS(QStringLiteral("V1"), QStringLiteral("x")), 0);
}

} // namespace

namespace {

// The vendor reached through a proxy that wants the proxy account of the user's settings.
TEST_F(SMSFixture, TheProxyAccountComesFromTheUsersSettings) {
    QTemporaryDir registryDir;
    ASSERT_TRUE(registryDir.isValid());
    // Set before the entries are written and undone after the send, so the test does not touch the
    // user's own settings.
    platform::SetRegistryFolder(registryDir.path());
    {
        platform::TRegistry registry;
        registry.SetRootKey(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(
            registry.OpenKey(QStringLiteral("\\SOFTWARE\\Keldry\\Fenmoor\\Configuration\\Defaults"), true));
        ASSERT_TRUE(registry.WriteString(QStringLiteral("Proxy Username"), QStringLiteral("proxy-user")));
        ASSERT_TRUE(registry.WriteString(QStringLiteral("Proxy Password"), QStringLiteral("pr0xy-pw")));
    }
    FakeVendor proxy;
    proxy.RequiredProxyAuthorization = "Basic " + QByteArray("proxy-user:pr0xy-pw").toBase64();
    // qgetenv gives a null value for an unset variable and an empty one for a variable set to
    // nothing. The restoring code needs that difference to decide between unsetting and writing
    // back.
    const QByteArray oldProxy = qgetenv("http_proxy");
    const QByteArray oldNoProxy = qgetenv("no_proxy");
    qputenv("http_proxy", proxy.Url("").toLatin1());
    // A no_proxy entry from the machine running the tests could cover the vendor's host and lead
    // the request past the proxy.
    qunsetenv("no_proxy");
    // A vendor host that only the proxy knows.
    AddVendor("GET", QStringLiteral("http://sms.vendor.invalid/send"));
    // The code is kept and checked after the environment is restored. An ASSERT in between would
    // return early and leave the changed variables to the tests that follow.
    const int32_t code = SendAndWait();
    if (oldProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", oldProxy);
    if (!oldNoProxy.isNull()) qputenv("no_proxy", oldNoProxy);
    platform::SetRegistryFolder(QString());
    EXPECT_EQ(code, SMS_SUCCESS);
    ASSERT_FALSE(proxy.Requests.empty());
    // Earlier entries may be requests refused with 407 for lack of the account, so the last one is
    // examined.
    const HttpRequest& last = proxy.Requests.back();
    // Plain HTTP through a proxy puts the full URL in the request line, whereas a direct request
    // has just the path.
    EXPECT_TRUE(last.Target.startsWith("http://sms.vendor.invalid/send?")) << last.Target.toStdString();
    EXPECT_EQ(last.Header("Proxy-Authorization"), proxy.RequiredProxyAuthorization);
    EXPECT_TRUE(Vendor.Requests.empty());
    std::lock_guard<std::mutex> guard(LogLock);
    for (const QString& line : Log) {
        EXPECT_FALSE(line.contains(QLatin1String("pr0xy-pw"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(QByteArray("proxy-user:pr0xy-pw").toBase64())))
            << line.toStdString();
    }
}

// The download's vendors reach the component: the password handed over from its secure string, a vendor
// sent again replacing the one of its reference, a deleted one gone.
TEST(SMSVendorStore, TheDownloadsVendorsBecomeTheComponentsProfiles) {
    TSMSComponent component;
    TSMSVendorStore store(component);
    TSMSVendorSettings vendor;
    vendor.Reference = QStringLiteral("V9");
    vendor.Name = QStringLiteral("Courier");
    vendor.Method = QStringLiteral("POST");
    vendor.URL = QStringLiteral("https://sms.example.test/send");
    vendor.UserName = QStringLiteral("desk");
    QString password = QStringLiteral("s3cret-9");
    vendor.Password = CreateSecureString(password);
    vendor.ResultMarker = QStringLiteral("OK");
    vendor.MaxCharacters = 160;
    // The store passes the settings on to the component it was built with, so the checks below ask
    // the component and not the store.
    store.AddVendorDetails(vendor);

    const TVendorProfilePtr profile = component.GetVendorProfile(QStringLiteral("V9"));
    // Stops the test here, because the lines below dereference the profile.
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->Name, "Courier");
    EXPECT_EQ(profile->URL, "https://sms.example.test/send");
    EXPECT_EQ(profile->UserName, "desk");
    EXPECT_EQ(profile->SuccessText, "OK");
    EXPECT_EQ(profile->MaxChars, 160);
    ASSERT_NE(profile->Password, nullptr);
    // Each Retrieve is paired with a Release of the same plain string, here and for the download's
    // own password further down.
    IPlainStringPtr plain = profile->Password->Retrieve();
    EXPECT_EQ(plain->ToString(), "s3cret-9");
    profile->Password->Release(plain);
    // The download's own secure string was released, not kept retrieved.
    IPlainStringPtr own = vendor.Password->Retrieve();
    EXPECT_EQ(own->ToString(), "s3cret-9");
    vendor.Password->Release(own);

    // The reference is still V9, so the component must end up with this name in place of the
    // first.
    vendor.Name = QStringLiteral("Courier 2");
    store.AddVendorDetails(vendor);
    EXPECT_EQ(component.GetVendorProfile(QStringLiteral("V9"))->Name, "Courier 2");
    store.DeleteVendor(QStringLiteral("V9"));
    EXPECT_EQ(component.GetVendorProfile(QStringLiteral("V9")), nullptr);
}

} // namespace
