#pragma once
// Fixture of the presence tests: the message table, the recorded console UI, the trace log, the
// status-number index and fakes of the services the statuses and lamps ask, registered for each test.

#include "TestSupport.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "core/StringConstants.h"
#include "fake/PresenceFakes.h"
#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "support/TraceLogCapture.h"
#include "tests/session/support/RecordingConsoleUI.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace presencetest {

class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FMessages = std::make_unique<TStringConstantsForm>(nullptr);
        UI = std::make_unique<sessiontest::RecordingConsoleUI>();
        G_ContactStatusNumberSearchList = &StatusNumbers;
        GP_RegisterService<IPresenceConnections>(&Presence);
        GP_RegisterService<IOwnPresenceSource>(&Presence);
        GP_RegisterService<IContactNumberIndex>(&Presence);
        GP_RegisterService<IBLFStatusWindowHost>(&Lamps);
        GP_RegisterService<IContactNumberDetails>(&Lamps);
        ASSERT_NO_FATAL_FAILURE(FTraceLog.Open(FProfile.Root()));
    }
    void TearDown() override {
        FTraceLog.Close(true);
        // What the fixture's own objects ask while they go is what nothing registered answers.
        GP_UnregisterService<IPresenceConnections>(&Presence);
        GP_UnregisterService<IOwnPresenceSource>(&Presence);
        GP_UnregisterService<IContactNumberIndex>(&Presence);
        GP_UnregisterService<IBLFStatusWindowHost>(&Lamps);
        GP_UnregisterService<IContactNumberDetails>(&Lamps);
        G_ContactStatusNumberSearchList = nullptr;
        UI.reset();
    }

    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const { return FTraceLog.Lines(); }
    bool Traced(const QString& text) const {
        for (const QString& line : TraceLines())
            if (line.contains(text)) return true;
        return false;
    }
    // The repaints the port was asked for.
    QStringList Repaints() const { return UI->CallsStartingWith("RepaintBLFCells"); }

    std::unique_ptr<sessiontest::RecordingConsoleUI> UI;
    TContactStatusNumberSearchList StatusNumbers;
    FakePresenceServices Presence;
    FakeLampServices Lamps;

private:
    std::unique_ptr<TStringConstantsForm> FMessages;
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FTraceLog;
};

} // namespace presencetest
