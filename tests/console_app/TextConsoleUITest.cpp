// The text form of the UI port: the lines it prints, the default answers it gives, and the password read
// from a stream.

#include "console_app/TextConsoleUI.h"
#include "console_app/ConsoleCoreRun.h"

#include "CapturedStream.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using consoletest::CapturedStream;
TEST(TextConsoleUI, RegistersItselfForItsLifetime) {
    {
        CapturedStream out;
        TTextConsoleUI ui(out.File());
        EXPECT_EQ(GP_FindService<ICallsUI>(), &ui);
        EXPECT_EQ(GP_FindService<IFormsUI>(), &ui);
    }
    EXPECT_EQ(GP_FindService<ICallsUI>(), nullptr);
    EXPECT_EQ(GP_FindService<IFormsUI>(), nullptr);
}

// The default button of each set of buttons: OK when offered, else Yes, else Cancel (bit 0 Yes, 1 No,
// 2 OK, 3 Cancel); no buttons is a plain OK box.
TEST(TextConsoleUI, DialogsGetTheirDefaultAnswer) {
    struct Case {
        uint16_t Buttons;
        int32_t Answer;
        const char* Name;
    };
    const Case cases[] = {{0x0, 1, "OK"},  {0x4, 1, "OK"},     {0x5, 1, "OK"}, {0x3, 6, "Yes"},
                          {0xB, 6, "Yes"}, {0xA, 2, "Cancel"}, {0xC, 1, "OK"}};
    for (const Case& c : cases) {
        CapturedStream out;
        TTextConsoleUI ui(out.File());
        EXPECT_EQ(ui.MessageDialog("Switch back?\r\nNow", mtConfirmation, c.Buttons), c.Answer) << c.Buttons;
        EXPECT_EQ(out.Lines(), QStringList{QStringLiteral("question: Switch back? Now -> ") + c.Name});
        EXPECT_EQ(ui.ErrorsShown(), 0);
    }
    CapturedStream out;
    TTextConsoleUI ui(out.File());
    ui.MessageDialog("You are unable to login because a server cannot be located.", mtError, 0x4);
    EXPECT_EQ(ui.ErrorsShown(), 1);
    EXPECT_EQ(ui.LastError(), "You are unable to login because a server cannot be located.");
}

// The status texts and the download's progress bar as the logon download drives them: a line per change,
// none while the bar is hidden, none for steps past its end.
TEST(TextConsoleUI, PrintsStatusAndProgressChanges) {
    CapturedStream out;
    TTextConsoleUI ui(out.File());
    ui.SetProgressBar(0, 5, 0, 1); // hidden
    ui.SetStatusPanelText(2, "Downloading Data");
    ui.SetStatusPanelText(2, "Downloading Data");
    ui.SetProgressBarVisible(true);
    ui.SetProgressBar(0, 2, 0, 1);
    ui.StepProgressBar();
    ui.StepProgressBar();
    ui.StepProgressBar();
    ui.SetProgressBar(0, 4, 2, 1);
    ui.SetStatusPanelText(3, QString());
    ui.ShowToastMessage(ttConnectedSubscriber, QString());
    ui.ShowToastMessage(ttServerNone, QString());
    ui.AutoMsgBox(
        "Failed to login to server 127.0.0.1.\r\rThe following error was returned:\rInvalid password.", 0, 2,
        QString());
    EXPECT_EQ(out.Lines(),
              QStringList({"status 2: Downloading Data", "progress: 0 of 2", "progress: 1 of 2",
                           "progress: 2 of 2", "progress: 2 of 4", "toast: connected subscriber",
                           "message 2: Failed to login to server 127.0.0.1. The following error was "
                           "returned: Invalid password."}));
    EXPECT_EQ(ui.StatusPanelText(2), "Downloading Data");
    EXPECT_EQ(ui.ServerToastType(), ttServerNone);
}

// A bar with a step per contact of a large directory shows its start, each whole percent and its end.
TEST(TextConsoleUI, ALongProgressBarPrintsEachWholePercentOnce) {
    CapturedStream out;
    TTextConsoleUI ui(out.File());
    ui.SetProgressBarVisible(true);
    ui.SetProgressBar(0, 20000, 0, 1);
    for (int i = 0; i < 20005; ++i)
        ui.StepProgressBar();
    QStringList expected;
    for (int percent = 0; percent <= 100; ++percent)
        expected << QStringLiteral("progress: %1 of 20000").arg(percent * 200);
    EXPECT_EQ(out.Lines(), expected);
}

TEST(TextConsoleUI, ReadsThePasswordFromTheFirstLine) {
    struct Case {
        QByteArray Input;
        bool Read;
        QString Password;
    };
    const Case cases[] = {{"Secret-1\n", true, "Secret-1"},
                          {"Secret-1\r\nsecond line\n", true, "Secret-1"},
                          {"S\xc3\xa9same", true, QString::fromUtf8("S\xc3\xa9same")},
                          {QByteArray(1023, 'x'), true, QString(1023, 'x')},
                          {QByteArray(1023, 'x') + "\n", true, QString(1023, 'x')},
                          {QByteArray(1024, 'x') + "\n", false, {}},
                          {"\n", false, {}},
                          {"", false, {}}};
    for (const Case& c : cases) {
        CapturedStream in, prompt;
        std::fwrite(c.Input.constData(), 1, size_t(c.Input.size()), in.File());
        std::rewind(in.File());
        QString password;
        EXPECT_EQ(GP_ReadPassword(in.File(), prompt.File(), password), c.Read) << c.Input.toStdString();
        EXPECT_EQ(password, c.Password);
        // Not a terminal: no prompt.
        EXPECT_TRUE(prompt.Lines().isEmpty());
    }
}

} // namespace
