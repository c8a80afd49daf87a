// What reaches the operator from outside the session: a "tel:" link handed over by a second console
// process (the choice dialog, then the dial on the simulated server), the log collector started with an
// argument list, and the notices about the operator's own phone.

#include "console_window/WindowConnectors.h"

#include "BoxAnswerer.h"
#include "BuildFolders.h"
#include "IdleWindowHandlers.h"
#include "ReadyOperatorWindow.h"
#include "TestSupport.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/SingleInstance.h"
#include "console_window/WindowScreenPop.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "dialogs/ChangedPhoneSettingsForm.h"
#include "dialogs/ClickToCall.h"
#include "dialogs/LoginForm.h"
#include "platform/Messages.h"
#include "session/threads/UtilityThreads.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using windowtest::kStepWaitMs;
using windowtest::ModalOf;

QString ConnectorScreensFolder() {
    return testsupport::BuildPath(QStringLiteral("test-screens"));
}

// ---- Click-to-call against the simulated server ---------------------------------------------------------

class ClickToCallWindow : public windowtest::ReadyOperatorWindow {};

// A real second process hands its link to this one through the single-instance channel. The
// hand-over calls ClickToCallReceived, the driver presses Call in the choice form, and the request
// that arrives at the server is compared as text.
TEST_F(ClickToCallWindow, ALinkFromASecondInstanceAsksAndTheConfirmedNumberIsDialled) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    QTemporaryDir runtime;
    testsupport::ScopedEnv env;
    // Set before the instance exists, so this process and the probe it starts later both see the
    // temporary runtime folder.
    env.Set("XDG_RUNTIME_DIR", runtime.path());
    // The process id in the key keeps test processes that run at the same time from reaching each
    // other's instance.
    const QString key = QStringLiteral("TesmaraClickToCall-%1").arg(QCoreApplication::applicationPid());
    TSingleInstance instance(key);
    ASSERT_TRUE(instance.Listen());
    // Stands in the place of the application's own wiring: the text goes to the session as it
    // came, with its scheme still in front.
    instance.OnHandOver = [this](const QString& text) { FSession->ClickToCallReceived(text); };

    QString question, number, title;
    QStringList buttons;
    // The choice form is modal, so the driver answers it while the form's own loop runs. A filled
    // question marks the form as handled, and later steps leave it alone.
    const windowtest::TDriver driver([&] {
        auto* form = ModalOf<TClickToCallForm>();
        if (!form || !question.isEmpty()) return;
        title = form->windowTitle();
        question = form->findChild<QLabel*>(QStringLiteral("QuestionLabel"))->text();
        number = form->findChild<QLabel*>(QStringLiteral("NumberLabel"))->text();
        for (const QPushButton* button : form->findChildren<QPushButton*>())
            buttons << button->text();
        EXPECT_TRUE(testsupport::SaveTestScreen(*form, ConnectorScreensFolder(),
                                                QStringLiteral("click-to-call-choice")));
        form->findChild<QPushButton*>(QStringLiteral("ctcmrCall"))->click();
    });

    // StartReady has already logged the operator in. The mark comes just before the second process
    // starts, so that what is compared below is the dial and not that earlier traffic.
    Mark();
    QProcess second;
    second.start(testsupport::BuildPath(QStringLiteral(SINGLE_INSTANCE_PROBE)),
                 {key, QStringLiteral("tel:+44 (20) 2002")});
    // Events must keep running here: this process receives the link and shows the form while the
    // probe is still up, so a blocking wait for the probe would hold up the hand-over.
    ASSERT_TRUE(platform::pumpUntil([&] { return second.state() == QProcess::NotRunning; }, kStepWaitMs));
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(AwaitRequestCount(1)) << Lines().toStdString();
    EXPECT_EQ(title, QStringLiteral("What would you like to do?"));
    EXPECT_EQ(question, QStringLiteral("Would you like to call this number?"));
    EXPECT_EQ(number, QStringLiteral("+44 (20) 2002"));
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Call"), QStringLiteral("Cancel")}));
    // The scheme is taken off and the rest is dialled as written: "tel:+44 (20) 2002" is shown and
    // sent as "+44 (20) 2002", with its blanks and brackets.
    EXPECT_EQ(Lines(), QStringLiteral("223 call op=5 device=2001 call=-1 dial=+44 (20) 2002"));
    EXPECT_FALSE(FSession->Connectors().ClickToCallPending());
    // The callback holds the fixture's session, so it is dropped before Finish and a late
    // hand-over finds nothing to call.
    instance.OnHandOver = nullptr;
    ASSERT_NO_FATAL_FAILURE(Finish());
}

// A link that arrives while the operator is logged out opens the login window; the choice follows the
// login.
class ClickToCallLoggedOut : public windowtest::WindowAgainstServer {
protected:
    ClickToCallLoggedOut() : WindowAgainstServer(windowtest::kDemoScenario) {}
};

// Start brings the console up without a login. The received link then opens two modal windows in
// turn, first the login and then the choice, and the one driver handles both by their types.
TEST_F(ClickToCallLoggedOut, TheLoginWindowOpensAndTheChoiceFollowsTheLogin) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    bool typed = false;
    QString number;
    const windowtest::TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            // Set before the login is typed: the driver may step again while the login window is
            // still open, and must not type a second time.
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Demo-1"));
        } else if (auto* form = ModalOf<TClickToCallForm>(); form && number.isEmpty()) {
            number = form->findChild<QLabel*>(QStringLiteral("NumberLabel"))->text();
            form->findChild<QPushButton*>(QStringLiteral("ctcmrCancel"))->click();
        }
    });
    // The other scheme is accepted too: "callto:2002" reaches the choice form as "2002".
    Session->ClickToCallReceived(QStringLiteral("callto:2002"));
    ASSERT_TRUE(platform::pumpUntil([&] { return !number.isEmpty(); }, kStepWaitMs)) << Log();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(number, QStringLiteral("2002"));
    // Cancel uses the link up just as a call does. Neither the connectors nor the session may keep
    // it, or the question could come back later.
    EXPECT_FALSE(Session->Connectors().ClickToCallPending());
    EXPECT_TRUE(Session->PendingClickToCall().isEmpty());
}

// ---- The log collector ----------------------------------------------------------------------------------

// The all-users settings with the log collector element, and a stand-in collector program that writes its
// arguments, one a line, beside itself and ends with the given status. Its folder holds a blank and shell
// syntax: a command line read by a shell would break on them.
class CollectLogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime and home folders are pointed into the sandbox before a session or a
        // collector starts, since a child process takes its environment from this one.
        FEnv.Set("XDG_RUNTIME_DIR", FProfile.Root() + "/run");
        FEnv.Set("USERPROFILE", FProfile.Root() + "/home");
        ASSERT_TRUE(QDir().mkpath(FProfile.Root() + "/run"));
        // mkpath leaves the permissions to the umask, while a runtime folder has to belong to its
        // owner alone.
        QFile::setPermissions(FProfile.Root() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Folder = FProfile.Root() + "/Log Collector $(touch pwned);";
        ASSERT_TRUE(QDir().mkpath(Folder));
        Program = Folder + "/collect";
    }
    // The session goes first, while the settings it was started with still exist. The settings are
    // globals and would otherwise carry over into the next test.
    void TearDown() override {
        Session.reset();
        Qelcfg.reset();
        QelStartupCfg.reset();
    }
    // Writes the collector to the current Program path. In the script $0 is that path, so the
    // arguments land in Program + ".args". QString's arg fills in %1 with the status and leaves
    // printf's %s alone, because its markers are a percent sign and a digit.
    void WriteProgram(int status) {
        testsupport::WriteFile(Program,
                               QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                              "> \"$0.args\"\nexit %1\n")
                                   .arg(status)
                                   .toUtf8());
        // A newly written file is not executable, and the script could not be started without
        // this.
        QFile::setPermissions(Program,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The language, when given, is the all-users settings' DefaultLanguage.
    void Start(const QString& applicationFilename, const QString& language = QString()) {
        // Start may run several times in a test. The old session is ended before the settings are
        // loaded again beneath it.
        Session.reset();
        const QString allUsers = FProfile.AllUsers() + "/Quorvel/Tesmara";
        ASSERT_TRUE(QDir().mkpath(allUsers));
        ASSERT_TRUE(QDir().mkpath(FProfile.AppData() + "/Quorvel/Tesmara"));
        // The path goes into an XML attribute, so it is escaped. An empty path gives an empty
        // ApplicationFilename, which is how a test configures no collector.
        QString element = QStringLiteral("<Gathrel MainCaption=\"Collect\" Password=\"hunter2\" "
                                         "ApplicationFilename=\"%1\"><TargetArchive/></Gathrel>")
                              .arg(applicationFilename.toHtmlEscaped());
        // Both texts are passed to one arg call, which fills the markers in a single pass: a
        // percent sign and digit inside the element would not be taken for a marker. Without a
        // language the attribute is left out altogether, not written empty.
        testsupport::WriteFile(
            allUsers + "/Qel.config",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                           "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"1\"%2/>%1"
                           "</Operator></Fenmoor>\n")
                .arg(element,
                     language.isEmpty() ? QString() : QStringLiteral(" DefaultLanguage=\"%1\"").arg(language))
                .toUtf8());
        // The settings must be loaded before the session is made, and 1 is the result expected of
        // a successful load.
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
        Session = std::make_unique<TConsoleWindowSession>();
    }
    // One argument a line: "a\nb\n" gives "a" and "b". Skipping empty parts drops the piece after
    // the last line break, and would equally hide an empty argument. An argument holding a line
    // break would count as two.
    QStringList Arguments() const {
        return QString::fromLocal8Bit(testsupport::ReadFile(Program + ".args"))
            .split('\n', Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order, so the sandbox folder outlasts the session, the
    // paths and the environment settings that refer to it.
    testsupport::SandboxedProfile FProfile;
    testsupport::ScopedEnv FEnv;
    QString Folder, Program;
    std::unique_ptr<TConsoleWindowSession> Session;
};

// Goes through the menu action, not the connector's method, so the action's wiring is tested too.
// The collector runs as a separate process, and its arguments file is the sign that it was
// started.
TEST_F(CollectLogs, TheActionStartsTheCollectorWithItsConfigurationAsTheOnlyArgument) {
    WriteProgram(0);
    ASSERT_NO_FATAL_FAILURE(Start(Program));
    // The settings' own log gives way to one the test reads.
    GP_RemoveRuntimeTraceLog();
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(FProfile.Root() + "/trace"));
    // Answers a message box that should not appear, so that it shows up in Texts and does not
    // block the test.
    windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
    Session->Window().Actions().Action("ActionCollectLogs")->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return QFile::exists(Program + ".args"); }, kStepWaitMs));

    const QStringList arguments = Arguments();
    ASSERT_EQ(arguments.size(), 1) << arguments.join('|').toStdString();
    // The argument is a configuration written for the collector under a Gathrel folder, not the
    // all-users file made by Start.
    EXPECT_TRUE(arguments.at(0).endsWith(QStringLiteral("/Gathrel/Qel.config")))
        << arguments.at(0).toStdString();
    EXPECT_TRUE(QFile::exists(arguments.at(0)));
    // Had a shell read the path, its $(touch pwned) part would have left this file in the current
    // folder.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/pwned"));
    EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();

    // The written configuration keeps the password the collector needs; the log never shows it.
    platform::pumpUntil([&] { return log.Text().contains(QStringLiteral("Settings loaded")); }, kStepWaitMs);
    EXPECT_TRUE(testsupport::ReadFile(arguments.at(0)).contains("hunter2"));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("hunter2")));
    // Shows that the settings did reach the log with the password replaced. Without this the check
    // before it would also pass on a log that had recorded nothing.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("--removed--")));
    log.Close();
}

// The exit codes the console reports itself, and those it leaves to the collector.
TEST_F(CollectLogs, EarlyRefusalsAreReportedOthersLeftToTheCollector) {
    struct TCase {
        int Status; // the process status: the low 8 bits of the collector's exit code
        const char* Shown;
    };
    // A process status keeps the exit code modulo 256. As 195 * 256 is 49920, 50001 arrives as 81,
    // 50002 as 82, 50000 as 80 and 50100 as 180.
    const TCase cases[] = {
        {81, "File collection failed: Tool is already running. (50001)"},
        {82, "File collection failed: Invalid configuration file: File doesn't exist (50002)"},
        {80, nullptr},  // 50000: done
        {180, nullptr}, // 50100 and above: the collector showed its outcome
        {0, nullptr},
    };
    // One start serves all the cases: the configured path stays the same and just the script
    // behind it is rewritten with the next status.
    ASSERT_NO_FATAL_FAILURE(Start(Program));
    for (const TCase& c : cases) {
        WriteProgram(c.Status);
        windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
        // Nothing is pumped between this call and the check, so an early refusal has to be
        // reported before the call returns.
        Session->Connectors().WMLaunchGathrel();
        EXPECT_EQ(answerer.Texts, c.Shown ? QStringList{QString::fromLatin1(c.Shown)} : QStringList())
            << c.Status;
    }
}

// The collector shows its texts in the console's language when that is not the default one.
TEST_F(CollectLogs, AConsoleInAnotherLanguageNamesItAfterTheConfiguration) {
    struct TCase {
        const char* Configured;
        const char* Passed; // nullptr: the configuration is the only argument
    };
    const TCase cases[] = {
        {"", nullptr},        {"German", "German"},
        {"french", "French"}, // the language's own name, found ignoring case
        {"english", nullptr}, // the default
        {"Klingon", nullptr}, // not a language of the console: the default stays
    };
    for (const TCase& c : cases) {
        // The file left by the previous case would end the wait below at once, and that case's
        // arguments would be read again.
        QFile::remove(Program + ".args");
        WriteProgram(0);
        ASSERT_NO_FATAL_FAILURE(Start(Program, QString::fromLatin1(c.Configured)));
        windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
        Session->Connectors().WMLaunchGathrel();
        ASSERT_TRUE(platform::pumpUntil([&] { return QFile::exists(Program + ".args"); }, kStepWaitMs));
        const QStringList arguments = Arguments();
        // Without this check, a collector that was given no arguments would pass the cases that
        // expect no language.
        ASSERT_FALSE(arguments.isEmpty()) << c.Configured;
        // mid(1) leaves out the configuration's path: for "french" the rest is the one entry
        // "French", and for "Klingon" it is empty.
        EXPECT_EQ(arguments.mid(1), c.Passed ? QStringList{QString::fromLatin1(c.Passed)} : QStringList())
            << c.Configured;
    }
}

// Where the settings name no collector, or one that is not there, the console looks where the build and an
// install put it: beside the console program. Missing there too, the message says every place looked at.
TEST_F(CollectLogs, TheCollectorBesideTheConsoleIsFoundAndTheMessageSaysWhereItLooked) {
    const QString besideConsole = FProfile.Root() + "/bin";
    ASSERT_TRUE(QDir().mkpath(besideConsole));
    struct TCase {
        const char* Configured; // relative to the test's folder
        bool CollectorBesideConsole;
    };
    const TCase cases[] = {{"", true}, {"/missing", true}, {"", false}, {"/missing", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Configured << " " << c.CollectorBesideConsole);
        // The cases share one folder. A collector left from an earlier case would be found in the
        // later ones that expect none, and its old arguments file would end the wait too early.
        QFile::remove(besideConsole + "/Gathrel");
        QFile::remove(besideConsole + "/Gathrel.args");
        // WriteProgram and the arguments path follow Program, so moving it here puts the collector
        // beside the console instead of in the test's folder.
        Program = besideConsole + "/Gathrel";
        if (c.CollectorBesideConsole) WriteProgram(0);
        // "/missing" names a file that does not exist in a folder that does. An empty entry stays
        // empty, so the folder's own path is not configured by mistake.
        const QString configured = *c.Configured ? Folder + QString::fromLatin1(c.Configured) : QString();
        ASSERT_NO_FATAL_FAILURE(Start(configured));
        // Start makes a new session, so the program folder has to be set again after it and before
        // the launch.
        Session->Connectors().SetProgramFolder(besideConsole);
        windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
        Session->Connectors().WMLaunchGathrel();
        if (c.CollectorBesideConsole) {
            ASSERT_TRUE(platform::pumpUntil([&] { return QFile::exists(Program + ".args"); }, kStepWaitMs));
            // The recorded start tells which path was chosen: the one beside the console, even
            // when the settings name another.
            ASSERT_EQ(Session->Connectors().CollectorStarts().size(), 1u);
            EXPECT_EQ(Session->Connectors().CollectorStarts().front().Program, Program);
            EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();
            continue;
        }
        ASSERT_EQ(answerer.Texts.size(), 1);
        const QString text = answerer.Texts.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("File doesn't exist"))) << text.toStdString();
        // With "/missing" configured, three places must be named: the configured path, the
        // relative default and the one beside the console. With nothing configured the empty path
        // is passed over and two remain.
        for (const QString& place : {configured, QStringLiteral("Log Collector/Gathrel"), Program})
            if (!place.isEmpty()) EXPECT_TRUE(text.contains(place)) << text.toStdString();
        EXPECT_TRUE(Session->Connectors().CollectorStarts().empty());
    }
}

// ---- The notices about the operator's phone -------------------------------------------------------------

class PhoneNotices : public ::testing::Test {
protected:
    void TearDown() override {
        Session.reset();
        Qelcfg.reset();
        QelStartupCfg.reset();
    }
    testsupport::SandboxedProfile FProfile;
    // Made after the sandbox profile, as members are initialised in the order they are declared.
    std::unique_ptr<TConsoleWindowSession> Session = std::make_unique<TConsoleWindowSession>();
};

// The same notice is sent twice, first with the out-of-service picture hidden and then with it
// shown. The driver is in place for both, so a box that came up too early would be counted.
TEST_F(PhoneNotices, OutOfServiceShowsOnlyWithItsPictureAndTheSessionClosesIt) {
    TConsoleWindow& window = Session->Window();
    window.show();
    EXPECT_TRUE(window.ComponentVisible(ccPhoneOnImage));
    EXPECT_FALSE(window.ComponentVisible(ccOutOfServiceImage));
    // Without the picture nothing shows.
    TMsgBoxThread::Start(QStringLiteral("Extension 2001 is out of service."), QString(),
                         mbkExtensionOutOfService, mboNone);
    int shown = 0;
    QString text;
    const windowtest::TDriver driver([&] {
        auto* box = ModalOf<QMessageBox>();
        // The box may still be up for a further step after CloseForm. The text, once taken, keeps
        // it from being counted twice.
        if (!box || box->objectName() != QStringLiteral("OutOfServiceMsgBox") || !text.isEmpty()) return;
        ++shown;
        text = box->text();
        EXPECT_TRUE(window.FormVisible(cfOutOfServiceMsgBox));
        // The phone came back: the session closes the box.
        window.CloseForm(cfOutOfServiceMsgBox);
    });
    // There is no condition to wait for when nothing should show. The pending events are handled
    // instead, so that the notice gets its turn before the count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 0);

    window.SetComponentVisible(ccOutOfServiceImage, true);
    TMsgBoxThread::Start(QStringLiteral("Extension 2001 is out of service."), QString(),
                         mbkExtensionOutOfService, mboNone);
    // Waits for the box to be gone as well as counted: CloseForm is called from inside the box's
    // own loop, which still has to unwind.
    ASSERT_TRUE(platform::pumpUntil([&] { return shown == 1 && !window.FormVisible(cfOutOfServiceMsgBox); },
                                    kStepWaitMs));
    EXPECT_EQ(text, QStringLiteral("Extension 2001 is out of service."));
}

// The step tells the driver what to do with the notice: at 0 it reads it and has the session close
// it, at 2 it presses Logout. At 1 and 3 it leaves a notice that is closing alone.
TEST_F(PhoneNotices, PhoneSettingsNoticeShowsTheReasonAndIsClosedBySessionOrLogout) {
    TConsoleWindow& window = Session->Window();
    window.show();
    // First the session closes it (the phone is back to normal), then the operator logs out with it.
    int step = 0;
    QString reason;
    const windowtest::TDriver driver([&] {
        auto* notice = ModalOf<TChangedPhoneSettingsForm>();
        if (!notice) return;
        if (step == 0) {
            reason = notice->ReasonLabel()->text();
            EXPECT_TRUE(testsupport::SaveTestScreen(*notice, ConnectorScreensFolder(),
                                                    QStringLiteral("phone-settings-changed")));
            // Escape is refused.
            notice->reject();
            // reject is what Escape calls on a dialog, and the notice must survive it.
            EXPECT_TRUE(notice->isVisible());
            step = 1;
            window.CloseForm(cfPhoneSettingsChangedForm);
        } else if (step == 2) {
            step = 3;
            notice->LogoutButton()->click();
        }
    });
    TMsgBoxThread::Start(strDO_NOT_DISTURB_SET, QString(), mbkPhoneSettingsChanged, mboNone);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return step == 1 && !window.FormVisible(cfPhoneSettingsChangedForm); }, kStepWaitMs));
    EXPECT_EQ(reason, strDO_NOT_DISTURB_SET);

    // Moved on before the second notice is sent, since at step 1 the driver would ignore it and it
    // would stay open. No operator is logged in here, so what is checked is that the button closes
    // the notice.
    step = 2;
    TMsgBoxThread::Start(strCALL_FORWARDING_SET, QString(), mbkPhoneSettingsChanged, mboNone);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return step == 3 && !window.FormVisible(cfPhoneSettingsChangedForm); }, kStepWaitMs));
}

} // namespace

// ---- The screen-pop server's host -----------------------------------------------------------------------

namespace {

TEST(WindowScreenPopHost, ConnectedProgramsShowInTheStatusBarAndFocusRequestsAct) {
    TIdleWindowHandlers handlers;
    TConsoleWindow window(handlers);
    window.resize(800, 500);
    window.show();
    auto* host = new TWindowScreenPop(window);
    struct TRow {
        TSPAPIServerStatus Status;
        bool Dial, ScreenPop;
    };
    // The rows run in order on one host, so each starts from the state the last one left. The
    // third has counts that would show the dial image, but as the server is not listening the
    // second row's result stands: dial hidden, screen pop shown. The fourth then hides both.
    const TRow rows[] = {
        {{true, 1, 0, 0}, true, false},
        {{true, 0, 3, 2}, false, true},
        {{false, 1, 1, 1}, false, true}, // not listening: unchanged
        {{true, 0, 0, 0}, false, false},
    };
    for (const TRow& row : rows) {
        host->ScreenPopStatusChange(row.Status);
        // isHidden tells the image's own state, whatever the state of the widgets around it.
        EXPECT_EQ(!host->DialImage()->isHidden(), row.Dial) << row.Status.C2DCount;
        EXPECT_EQ(!host->ScreenPopImage()->isHidden(), row.ScreenPop) << row.Status.ScreenPopCount;
        // A shown image has its picture.
        for (const QLabel* image : {host->DialImage(), host->ScreenPopImage()})
            if (!image->isHidden())
                EXPECT_FALSE(image->pixmap().isNull()) << image->objectName().toStdString();
    }
    // Placed inside the free-text panel, at its right end.
    host->ScreenPopStatusChange({true, 1, 0, 1});
    const QLabel* panel = window.Status().Panel(spExtra);
    // The image's geometry is in the panel's coordinates, so its right edge is compared with the
    // panel's width directly.
    EXPECT_LE(host->ScreenPopImage()->geometry().right(), panel->width());
    EXPECT_GT(host->DialImage()->x(), panel->width() / 2);

    // The first flag minimises the window and the second keeps it on top. The three calls build on
    // one another: on top, then minimised with the hint taken off, then restored with both flags
    // false.
    host->ScreenPopFocusChange(false, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing the flags of a window hides it in Qt, so it has to be shown again afterwards.
    EXPECT_TRUE(window.isVisible());
    host->ScreenPopFocusChange(true, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isMinimized());
    host->ScreenPopFocusChange(false, false);
    EXPECT_FALSE(window.isMinimized());
}

} // namespace
