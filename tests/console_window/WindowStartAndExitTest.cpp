// What the program's start binds and what its exit keeps: the single sign-on connector binding installed
// by the window's entry, and the operator's font size written back to the current-user settings.

#include "BoxAnswerer.h"
#include "BuildFolders.h"
#include "TestSupport.h"
#include "WindowAgainstServer.h"
#include "console_window/ConsoleWindowEntry.h"
#include "console_window/ConsoleWindowSession.h"
#include "integration/QuorvelSSOConnectorAPI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using windowtest::kStepWaitMs;

// The program's start on the window's path installs the library binding; without the library beside the
// program the connector reports itself not loaded.
TEST(WindowEntrySSO, TheStartInstallsTheConnectorLibraryBinding) {
    testsupport::SandboxedProfile profile;
    ASSERT_NO_FATAL_FAILURE(windowtest::WriteWindowProfile(profile, 1, false));
    GP_FreeSSOConnector();
    GP_SetSSOConnectorFactory(nullptr);

    bool bound = false, loaded = true, seen = false;
    int32_t detected = 0;
    QStringList debug;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TConsoleWindow* window = windowtest::ShownConsoleWindow();
        if (!window || seen) return;
        seen = true;
        TQuorvelSSOConnector* connector = GetSSOConnector();
        bound = dynamic_cast<TQuorvelSSOLibraryConnector*>(connector) != nullptr;
        connector->SetCallbacks([&](const QString& text) { debug << text; }, {});
        loaded = connector->LoadSSODLL(QStringLiteral("QuorvelSSOConnector32.dll"));
        detected = connector->DetectSSO();
        QTimer::singleShot(0, window, &QWidget::close);
    });
    driver.start();
    windowtest::TBoxAnswerer answerer(QMessageBox::Yes);
    EXPECT_EQ(
        GP_RunConsoleWindow({QStringLiteral("tesmara")}, nullptr, QStringLiteral("TesmaraSSOEntryTest")), 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(bound);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(detected, -1);
    EXPECT_TRUE(debug.contains(
        QStringLiteral("\"SSOAPI\",\"TQuorvelSSOConnector.DetectSSO\",\"Error: DLL not loaded\"")))
        << debug.join('\n').toStdString();
    GP_FreeSSOConnector();
    GP_SetSSOConnectorFactory(nullptr);
    Qelcfg.reset();
    QelStartupCfg.reset();
}

// A current-user file that could not be read: the window names it and the reason in a box before the
// login, and its exit writes nothing over it, although the console changed a setting meanwhile.
TEST(WindowEntrySettings, ACurrentUserFileThatCouldNotBeReadIsShownAndKept) {
    testsupport::SandboxedProfile profile;
    ASSERT_NO_FATAL_FAILURE(windowtest::WriteWindowProfile(profile, 1, false));
    const QString file = profile.AppData() + "/Quorvel/Tesmara/Qel_Startup.config";
    const QByteArray whole = testsupport::ReadFile(file);
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray truncated = whole.left(whole.size() / 2);
    testsupport::WriteFile(file, truncated);

    bool seen = false;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TConsoleWindow* window = windowtest::ShownConsoleWindow();
        if (!window || seen) return;
        seen = true;
        // As choosing a server does.
        QelStartupCfg->SetStrValue(4, QStringLiteral("server2"));
        QTimer::singleShot(0, window, &QWidget::close);
    });
    driver.start();
    windowtest::TBoxAnswerer answerer(QMessageBox::Yes);
    EXPECT_EQ(GP_RunConsoleWindow({QStringLiteral("tesmara")}, nullptr,
                                  QStringLiteral("TesmaraDamagedSettingsTest")),
              0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(answerer.Texts.value(0).startsWith("The current-user settings file " + file +
                                                   " could not be read: XML parse error"))
        << answerer.Texts.join('\n').toStdString();
    EXPECT_EQ(testsupport::ReadFile(file), truncated);
    EXPECT_FALSE(QFileInfo::exists(file + ".damaged"));
    Qelcfg.reset();
    QelStartupCfg.reset();
}

// The window's run ends by saying where its trace log went, as the README says the console does: the
// file it names is the log the run wrote.
TEST(WindowExit, TheRunEndsByPrintingTheTraceLogsFileName) {
    testsupport::SandboxedProfile profile;
    ASSERT_NO_FATAL_FAILURE(windowtest::WriteWindowProfile(profile, 1, false));
    bool seen = false;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TConsoleWindow* window = windowtest::ShownConsoleWindow();
        if (!window || seen) return;
        seen = true;
        QTimer::singleShot(0, window, &QWidget::close);
    });
    driver.start();
    windowtest::TBoxAnswerer answerer(QMessageBox::Yes);
    testing::internal::CaptureStdout();
    const int result =
        GP_RunConsoleWindow({QStringLiteral("tesmara")}, nullptr, QStringLiteral("TesmaraLogNameExitTest"));
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(seen);
    const QString line = printed.section(QStringLiteral("Trace log file: "), 1).section('\n', 0, 0);
    EXPECT_TRUE(line.startsWith(profile.AppData() + "/Quorvel/Tesmara/Console/Logging/"))
        << printed.toStdString();
    EXPECT_TRUE(QFileInfo(line).isFile()) << printed.toStdString();
    EXPECT_TRUE(testsupport::ReadFile(line).contains("Full logging")) << line.toStdString();
    Qelcfg.reset();
    QelStartupCfg.reset();
}

// The font size the operator chose is in the current-user settings after the window is gone, and the next
// window starts with it.
TEST(WindowExit, TheChosenFontSizeIsThereAfterARestart) {
    testsupport::SandboxedProfile profile;
    ASSERT_NO_FATAL_FAILURE(windowtest::WriteWindowProfile(profile, 1, false));
    ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    const QString file = QelStartupCfg->ExpandedFileName();
    {
        TConsoleWindowSession session;
        session.Window().Actions().Action("FontSizeLargeAction")->trigger();
        EXPECT_EQ(QelStartupCfg->FontSize, fssLarge);
    }
    EXPECT_TRUE(testsupport::ReadFile(file).contains("FontSize"))
        << testsupport::ReadFile(file).toStdString();
    Qelcfg.reset();
    QelStartupCfg.reset();

    ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    EXPECT_EQ(QelStartupCfg->FontSize, fssLarge);
    {
        TConsoleWindowSession session;
        EXPECT_TRUE(session.Window().Actions().Action("FontSizeLargeAction")->isChecked());
        EXPECT_FALSE(session.Window().Actions().Action("FontSizeDefaultAction")->isChecked());
    }
    Qelcfg.reset();
    QelStartupCfg.reset();
}

} // namespace
