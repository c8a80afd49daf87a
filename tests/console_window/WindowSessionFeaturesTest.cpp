// The window runs the console's whole session against the simulated CT server with the demo scenario:
// the same features as the text console, in the same order; the directory's contacts in its index after
// the download; the operator's phone's lamp following what the simulated CTI server reports; a contact's
// presence arriving from the simulated presence server; and the screen-pop API answering a client on
// loopback.

#include "BuildFolders.h"
#include "WindowAgainstServer.h"

#include "console_app/ConsoleCoreRun.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleLines.h"
#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleScreenPop.h"
#include "console_session/ConsoleSession.h"
#include "console_window/WindowScreenPop.h"
#include "directory/DirectoryIndexes.h"
#include "integration/ScreenPopAPIServer.h"
#include "session/core/ConsoleCoreDownload.h"
#include "support/FreePort.h"
#include "support/TestScreens.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTcpSocket>

#include <cstdio>
#include <mutex>

namespace {

using namespace windowtest;

// The features' lines as the window's session reports them; the lamp lines come from the CTI link's
// thread.
class TRecordedLines final : public IConsoleLines {
public:
    void Print(const QString& line) const override {
        const std::lock_guard guard(FLock);
        FLines << line;
    }
    QStringList Lines() const {
        const std::lock_guard guard(FLock);
        return FLines;
    }
    // The lines hold these, in this order (others may come between).
    bool HoldInOrder(const QStringList& wanted) const {
        const QStringList lines = Lines();
        qsizetype at = 0;
        for (const QString& line : wanted) {
            at = lines.indexOf(line, at);
            if (at < 0) return false;
            ++at;
        }
        return true;
    }

private:
    mutable std::mutex FLock;
    mutable QStringList FLines;
};

// The features the session must start, whichever the front end: a composition without one of them
// fails.
const QStringList kRequiredFeatures = {"user preferences",
                                       "message table",
                                       "presence window",
                                       "lamp lists",
                                       "directory indexes",
                                       "SMS sender",
                                       "directory database",
                                       "call event hub",
                                       "session environment",
                                       "presence engine",
                                       "agent",
                                       "interface logging",
                                       "screen-pop server",
                                       "CTI server link",
                                       "status update thread"};

// A screen-pop frame: its length, the header (type, kind, invoke id) and the body in UTF-16LE, all
// little-endian.
QByteArray ScreenPopApiFrame(uint16_t type, uint16_t kind, uint32_t invoke, const QString& body) {
    QByteArray payload;
    const auto put16 = [&](uint16_t v) { payload.append(char(v & 0xFF)).append(char(v >> 8)); };
    put16(type);
    put16(kind);
    put16(uint16_t(invoke & 0xFFFF));
    put16(uint16_t(invoke >> 16));
    for (QChar c : body)
        put16(c.unicode());
    QByteArray frame;
    const uint32_t length = uint32_t(payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xFF));
    return frame + payload;
}

class WindowSessionFeatures : public WindowAgainstServer {
protected:
    WindowSessionFeatures() : WindowAgainstServer(kDemoScenario) {}

    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The login dialog types the fixture's password.
        QJsonArray users = Scenario.value("users").toArray();
        ASSERT_FALSE(users.isEmpty());
        QJsonObject user = users[0].toObject();
        user["password"] = "Secret-1";
        users[0] = user;
        Scenario["users"] = users;
    }

    // The window's session started and its operator logged in through the dialog.
    void StartAndLogIn() {
        ASSERT_NO_FATAL_FAILURE(Start(true, &Lines));
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
    }
    TConsoleSession& ConsoleSession() { return Session->Session(); }
    bool DownloadDone() { return Session->Core()->LoginDownloadComplete(); }
    std::string Diagnostics() const {
        return "lines:\n" + Lines.Lines().join('\n').toStdString() + "\n" + Log();
    }

    TRecordedLines Lines;
};

// Composed twice against the simulated server, once under the window and once under the text UI, the
// console starts the same features in the same order, every one the console needs among them.
TEST_F(WindowSessionFeatures, WindowAndTextConsoleStartTheSameFeaturesInTheSameOrder) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // The login's features are recorded once the download has let presence start.
    ASSERT_TRUE(cttest::WaitFor([&] {
        return ConsoleSession().DirectoryWatchDone() == (dwPresenceShown | dwLampsSubscribed);
    })) << Diagnostics();
    const QStringList windowFeatures = Session->CreationOrder();
    Session.reset();

    // The text console over the same profile, its password on its input.
    QelStartupCfg->UserName = QStringLiteral("operator1");
    const QByteArray input = "Secret-1\n";
    std::FILE* in = fmemopen(const_cast<char*>(input.constData()), size_t(input.size()), "r");
    std::FILE* out = std::tmpfile();
    QStringList textFeatures;
    const int result = GP_RunConsoleCore(in, out, kStepWaitMs, &textFeatures);
    std::fclose(out);
    std::fclose(in);
    ASSERT_EQ(result, 0) << Log();

    EXPECT_EQ(windowFeatures, textFeatures) << "window: " << windowFeatures.join(", ").toStdString()
                                            << "\ntext: " << textFeatures.join(", ").toStdString();
    for (const QString& feature : kRequiredFeatures)
        EXPECT_TRUE(windowFeatures.contains(feature))
            << feature.toStdString() << " missing from " << windowFeatures.join(", ").toStdString();
}

// The demo's directory download fills the window's directory index: the full directory's 300 contacts of
// the operator's groups and the demo's own colleague of his directory group, Alice Anderson.
TEST_F(WindowSessionFeatures, DownloadedContactsAreInTheDirectoryIndex) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_TRUE(cttest::WaitFor([&] { return DownloadDone(); })) << Diagnostics();
    EXPECT_EQ(ConsoleSession().Directory().Own().GetCount(), 301) << Diagnostics();
    Session->Window().resize(1024, 700);
    EXPECT_TRUE(testsupport::SaveTestScreen(Session->Window(), testsupport::BuildPath("test-screens"),
                                            "window-session-directory-downloaded"));
}

// The simulated CTI server rings the operator's phone, connects and clears it: the lamp follows each.
TEST_F(WindowSessionFeatures, OwnPhonesLampFollowsTheCTIServer) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    EXPECT_TRUE(cttest::WaitFor([&] {
        return Lines.HoldInOrder({"lamp 2001: ringing", "lamp 2001: connected", "lamp 2001: idle"});
    })) << Diagnostics();
}

// The simulated presence server reports the demo contact busy, then online: both arrive.
TEST_F(WindowSessionFeatures, ContactPresenceArrivesFromThePresenceServer) {
    // The demo's own script for her, both states, where the window tests' demo plays only the last.
    QFile demo(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/demo.json")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QJsonObject presence = Scenario["presence"].toObject();
    presence["states"] = QJsonDocument::fromJson(demo.readAll()).object()["presence"].toObject()["states"];
    ASSERT_EQ(presence["states"].toArray().size(), 2);
    Scenario["presence"] = presence;
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    EXPECT_TRUE(cttest::WaitFor([&] {
        return Lines.HoldInOrder({"presence Alice Anderson (alice.anderson@example.com): Busy",
                                  "presence Alice Anderson (alice.anderson@example.com): Online"});
    })) << Diagnostics();
    EXPECT_TRUE(ConsoleSession().Presence().StatusUpdateThreadRunning());
}

// The login's links (the CTI server link, the status update thread, the directory watch) end with the
// logout of the window, and the next login makes its own.
TEST_F(WindowSessionFeatures, TheLoginsLinksEndAtEachLogout) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    const auto linked = [&] {
        return ConsoleSession().CTI().Link() != nullptr &&
               ConsoleSession().Presence().StatusUpdateThreadRunning();
    };
    ASSERT_TRUE(cttest::WaitFor(linked)) << Diagnostics();
    for (int login = 1; login <= 2; ++login) {
        SCOPED_TRACE(login);
        ASSERT_EQ(Session->Core()->Logout(), ICDRC_SUCCESS);
        EXPECT_TRUE(cttest::WaitFor([&] {
            return !LoggedIn() && ConsoleSession().CTI().Link() == nullptr &&
                   !ConsoleSession().Presence().StatusUpdateThreadRunning();
        })) << Diagnostics();
        if (login == 2) break;
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
        EXPECT_TRUE(cttest::WaitFor(linked)) << Diagnostics();
    }
}

// A desktop program registers with the window's screen-pop API on loopback and is answered with the
// session's state.
TEST_F(WindowSessionFeatures, ScreenPopApiAnswersARegistration) {
    ScreenPopPort = testsupport::FreeFixedPort();
    ASSERT_NE(ScreenPopPort, 0);
    ASSERT_NO_FATAL_FAILURE(Start(true, &Lines));
    ASSERT_NE(ConsoleSession().ScreenPop(), nullptr);
    ASSERT_NE(ConsoleSession().ScreenPop()->Server(), nullptr);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, ScreenPopPort);
    ASSERT_TRUE(cttest::WaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(ScreenPopApiFrame(10, 1, 7, "<ScreenPopAPI><Application>C2D</Application></ScreenPopAPI>"));
    const QByteArray answer = ScreenPopApiFrame(
        10, 2, 7, "<ScreenPopAPI Event=\"Registration\"><State>INACTIVE</State></ScreenPopAPI>");
    QByteArray received;
    EXPECT_TRUE(cttest::WaitFor([&] {
        received += client.readAll();
        return received.startsWith(answer);
    })) << received.toHex().toStdString();
    EXPECT_TRUE(cttest::WaitFor([&] {
        return Lines.Lines().contains("screen-pop clients: C2D 1, DSKMAN 0, SCREENPOP 0");
    })) << Diagnostics();
    // The session's server tells the window's host: the click-to-dial image shows in the status bar.
    EXPECT_TRUE(cttest::WaitFor([&] { return !Session->ScreenPopHost().DialImage()->isHidden(); }));
    EXPECT_TRUE(Session->ScreenPopHost().ScreenPopImage()->isHidden());
}

} // namespace
