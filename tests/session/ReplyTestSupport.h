#pragma once
// Shared by the tests of the reply, failure and configuration-property handling: English message texts,
// a trace log read back line by line, and the non-blocking message boxes shown through the recording
// console UI port (GP_DisplayMsgBox reaches AutoMsgBox at once instead of through a thread).

#include "TestSupport.h"
#include "support/RecordingConsoleUI.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "core/StringConstants.h"

#include <gtest/gtest.h>

#include <memory>

namespace sessiontest {

class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FForm = std::make_unique<TStringConstantsForm>(nullptr);
        GP_SetMsgBoxThreadStarter([this](const QString& text, uint16_t option, int32_t kind,
                                         const QString& text2) { UI.AutoMsgBox(text, option, kind, text2); });
    }
    void TearDown() override {
        CloseTraceLog();
        GP_SetMsgBoxThreadStarter(nullptr);
        FForm.reset();
    }

    void OpenTraceLog() {
        FLog = std::make_shared<TRuntimeTraceLogging>("Qel", "Console", FProfile.Root() + "/ctl",
                                                      "/Quorvel/Tesmara/");
        FLog->SetLogFolder(FProfile.Root() + "/logs");
        ASSERT_TRUE(GP_InstallRuntimeTraceLog(FLog));
        ASSERT_TRUE(GP_OpenRuntimeTraceLog());
        G_LoggingOn = true;
    }
    void CloseTraceLog() {
        G_LoggingOn = false;
        GP_RemoveRuntimeTraceLog();
    }
    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const {
        QStringList lines;
        if (!FLog) return lines;
        for (QString line : QString::fromUtf8(testsupport::ReadFile(FLog->LogFileName())).split("\r\n")) {
            const qsizetype body = line.indexOf("->\"T:");
            if (body >= 0) line = line.mid(line.indexOf("\",", body) + 2);
            if (!line.isEmpty()) lines << line;
        }
        return lines;
    }
    // The message boxes shown, as "AutoMsgBox(text,option,kind,text2)".
    QStringList Boxes() const { return UI.CallsStartingWith("AutoMsgBox("); }

    RecordingConsoleUI UI;

private:
    std::unique_ptr<TStringConstantsForm> FForm;
    testsupport::SandboxedProfile FProfile;
    std::shared_ptr<TRuntimeTraceLogging> FLog;
};

} // namespace sessiontest
