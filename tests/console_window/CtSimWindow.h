#pragma once
// The window against the simulated CT server: a sandboxed profile whose settings point at a ctsim
// serving the demo scenario, and the login window the login steps talk to.

#include "console_window/ConsoleWindow.h"

#include "TestSupport.h"
#include "WindowAgainstServer.h"
#include "session/connection/LoginServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace windowtest {

inline constexpr uint64_t kStepWaitMs = 60000;

// The login window as the login steps see it; the dialogs bring the real one.
class TLoginFields final : public ILoginWindow {
public:
    bool Visible() const override { return !Closed; }
    QString LoginName() const override { return QStringLiteral("operator1"); }
    QString Extension() const override { return QStringLiteral("2001"); }
    void EnableFormControls() override { ++Refusals; }
    void CloseWithOK() override { Closed = true; }
    bool Closed = false;
    int Refusals = 0;
};

// The main window the program's entry made, once shown.
inline TConsoleWindow* ShownConsoleWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TConsoleWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

class ConsoleWindowAgainstCtSim : public ::testing::Test {
protected:
    void SetUp() override {
        if (cttest::BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<cttest::CryptoLibraryScope>(cttest::BuiltCryptoLibrary());
        QFile file(QStringLiteral(TESMARA_SOURCE_DIR "/tools/ctsim/scenarios/demo.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ctsim::TCtSimScenario scenario;
        QString error;
        // The demo scenario includes the directory of its folder.
        ASSERT_TRUE(ctsim::TCtSimScenario::Parse(
            file.readAll(), QStringLiteral(TESMARA_SOURCE_DIR "/tools/ctsim/scenarios"), scenario, error))
            << error.toStdString();
        FServer = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
        ASSERT_TRUE(FServer->Start(error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(WriteWindowProfile(FProfile, FServer->Port(size_t(0)), true));
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    }
    void TearDown() override {
        Qelcfg.reset();
        QelStartupCfg.reset();
        GP_StopTraceLog();
        FServer.reset();
        FLibrary.reset();
    }

    testsupport::SandboxedProfile FProfile;
    std::unique_ptr<ctsim::TCtSimServer> FServer;
    std::unique_ptr<cttest::CryptoLibraryScope> FLibrary;
};

} // namespace windowtest
