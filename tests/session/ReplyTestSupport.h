#pragma once
// Shared by the tests of the reply, failure and configuration-property handling: English message texts,
// a trace log read back line by line, and the non-blocking message boxes shown through the recording
// console UI port (GP_DisplayMsgBox reaches AutoMsgBox at once instead of through a thread).

#include "TestSupport.h"
#include "support/RecordingConsoleUI.h"
#include "support/TraceLogCapture.h"

#include "core/LoggingFrontEnd.h"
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

    void OpenTraceLog() { FLog.Open(FProfile.Root()); }
    void CloseTraceLog() { FLog.Close(); }
    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const { return FLog.Lines(); }
    // The message boxes shown, as "AutoMsgBox(text,option,kind,text2)".
    QStringList Boxes() const { return UI.CallsStartingWith("AutoMsgBox("); }

    RecordingConsoleUI UI;

private:
    std::unique_ptr<TStringConstantsForm> FForm;
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FLog;
};

} // namespace sessiontest
