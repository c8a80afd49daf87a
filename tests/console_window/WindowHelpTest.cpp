// The window's help, the about box with its logging switches, and the log handlers' lines.

#include "console_window/WindowHelp.h"

#include "BoxAnswerer.h"
#include "BuildFolders.h"
#include "TestSupport.h"
#include "WindowAgainstServer.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DrawingProcedures.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/AboutForm.h"
#include "platform/Messages.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Feeds GP_HtmlHelpRequest one row at a time and compares the three fields of what comes back. The
// data passes through for the two context commands and HELP_FINDER (57 stays 57, 7 stays 7); in
// the other rows the 5 given is expected back as 0. The last row is a command with no name here:
// it shows the topic like HELP_FINDER, but drops its data.
TEST(HtmlHelpRequests, EachHelpCommandBecomesItsViewerCommand) {
    struct TRow {
        uint32_t Command;
        uintptr_t Data;
        THtmlHelpCommand Sent;
        uintptr_t DataSent;
        // True for the two keyword commands, whose Data is 0 although the caller passed 5.
        bool Search;
    };
    const TRow rows[] = {
        {HELP_CONTEXT, 57, HH_HELP_CONTEXT, 57, false},   {HELP_CONTEXTPOPUP, 91, HH_HELP_CONTEXT, 91, false},
        {HELP_QUIT, 5, HH_CLOSE_ALL, 0, false},           {HELP_CONTENTS, 5, HH_DISPLAY_TOC, 0, false},
        {HELP_FINDER, 7, HH_DISPLAY_TOPIC, 7, false},     {HELP_KEY, 5, HH_DISPLAY_SEARCH, 0, true},
        {HELP_PARTIALKEY, 5, HH_DISPLAY_SEARCH, 0, true}, {4, 5, HH_DISPLAY_TOPIC, 0, false},
    };
    for (const TRow& row : rows) {
        const THtmlHelpRequest request = GP_HtmlHelpRequest(row.Command, row.Data);
        EXPECT_EQ(request.Command, row.Sent) << row.Command;
        EXPECT_EQ(request.Data, row.DataSent) << row.Command;
        EXPECT_EQ(request.SearchRecord, row.Search) << row.Command;
    }
}

// Holds a sandboxed profile, a trace log and a console window session for one test. The session is
// built with the fixture, so it exists before SetUp runs; QelStartupCfg is a global that the tests
// needing it create themselves.
class WindowHelp : public ::testing::Test {
protected:
    // The current-user settings made here read the program's defaults, set once at start-up: a test
    // alone (or first) in its process sets them itself.
    void SetUp() override {
        if (!TQelDefaultAppSettings::IsInitialised()) TQelDefaultAppSettings::Initialise(2);
    }
    // The session is destroyed here, not left to the fixture's destructor, so that it is gone
    // before the global settings are. Clearing QelStartupCfg keeps one test's logging choice from
    // reaching the next.
    void TearDown() override {
        Log.Close(true);
        Session.reset();
        QelStartupCfg.reset();
    }
    // Declared first, so it is set up before the log and the session and outlives both; the tests
    // also put their trace files under its root.
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture Log;
    std::unique_ptr<TConsoleWindowSession> Session = std::make_unique<TConsoleWindowSession>();
};

TEST_F(WindowHelp, WithoutTheHelpFileEveryHelpActionSaysSoAndNothingElse) {
    // A precondition: where a help file is installed the message would not be due, so the test
    // stops here.
    ASSERT_FALSE(QFileInfo::exists(TWindowHelp::HelpFileName()));
    int viewed = 0;
    Session->Help().SetViewer([&](const QString&, const THtmlHelpRequest&) { ++viewed; });
    for (const char* name : {"HelpContentsAction", "HelpKeywordSearchAction"}) {
        // A new answerer for each action, in place before the trigger, so that Texts holds just
        // the boxes this action raised.
        windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
        Session->Window().Actions().Action(name)->trigger();
        EXPECT_EQ(answerer.Texts, QStringList{QStringLiteral("Help is not currently available.")}) << name;
    }
    // The actions stop at the absent file, before the viewer is called.
    EXPECT_EQ(viewed, 0);
}

// Calls ApplicationHelp directly instead of through a menu action, with a viewer that records what
// it is given and then with one that throws.
TEST_F(WindowHelp, ARequestReachesTheViewerAndAFailingViewerSaysHelpIsNotAvailable) {
    QString file;
    THtmlHelpRequest seen;
    Session->Help().SetViewer([&](const QString& helpFile, const THtmlHelpRequest& request) {
        file = helpFile;
        seen = request;
    });
    // Covers both halves of the test: Texts is still empty after the working viewer, so the one
    // text found at the end comes from the failing one.
    windowtest::TBoxAnswerer answerer(QMessageBox::Ok);
    EXPECT_TRUE(Session->Help().ApplicationHelp(HELP_CONTEXT, 57));
    EXPECT_EQ(file, TWindowHelp::HelpFileName());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/HELP/CONSOLE-OPERATOR.chm")));
    EXPECT_EQ(seen.Command, HH_HELP_CONTEXT);
    EXPECT_EQ(seen.Data, 57u);
    EXPECT_TRUE(answerer.Texts.isEmpty());

    // The exception has to stay inside ApplicationHelp: the call still returns true, and the
    // operator gets the message box instead.
    Session->Help().SetViewer(
        [](const QString&, const THtmlHelpRequest&) { throw std::runtime_error("no viewer"); });
    EXPECT_TRUE(Session->Help().ApplicationHelp(HELP_CONTENTS, 0));
    EXPECT_EQ(answerer.Texts, QStringList{QStringLiteral("Help is not currently available.")});
}

// F1 opens the help context of the part that has the focus: its own, else the part it sits in, else the
// main window's.
TEST_F(WindowHelp, F1OpensTheHelpContextOfTheFocusedPart) {
    // A list and not just the latest value, so that a key press opening help twice fails the
    // comparison below.
    std::vector<uintptr_t> contexts;
    Session->Help().SetViewer([&](const QString&, const THtmlHelpRequest& request) {
        EXPECT_EQ(request.Command, HH_HELP_CONTEXT);
        contexts.push_back(request.Data);
    });
    TConsoleWindow& window = Session->Window();
    window.show();
    // Keyboard focus follows setFocus only in an active window, so the loop below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct TRow {
        const char* Part;
        uintptr_t Context;
    };
    for (const TRow& row : {TRow{"CurrentCallList", 57}, TRow{"InternalDialingBox", 92}, TRow{"CallList", 91},
                            TRow{"CallProgressListView", 61}, TRow{"QueuesListBox", 90}}) {
        QWidget* part = window.Part(QString::fromLatin1(row.Part));
        ASSERT_NE(part, nullptr) << row.Part;
        part->setFocus();
        ASSERT_TRUE(platform::pumpUntil([&] { return QApplication::focusWidget() == part; }, 5000))
            << row.Part;
        // Cleared after the focus has settled and before the key, so that what is compared belongs
        // to this F1 alone.
        contexts.clear();
        QTest::keyClick(part, Qt::Key_F1);
        EXPECT_EQ(contexts, std::vector<uintptr_t>{row.Context}) << row.Part;
    }
    // Nothing with a context of its own has the focus: the main window's.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Asked for directly, without a key press, as no part is left to send the key to.
    EXPECT_EQ(Session->Help().FocusedHelpContext(), 110);
}

// Help -> About opens the box; while it is open Ctrl+Alt+F switches full logging and Ctrl+Alt+T trace
// logging, and its caption says which is on.
TEST_F(WindowHelp, AboutOpensFromTheMenuAndItsLoggingSwitchesAct) {
    QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
    // A session started earlier in this process leaves the settings' own log installed: it gives way to
    // the one the test reads.
    GP_RemoveRuntimeTraceLog();
    ASSERT_NO_FATAL_FAILURE(Log.Open(FProfile.Root() + "/trace"));
    // The expected captions start from this state: logging on, full logging off.
    ASSERT_TRUE(G_LoggingOn);
    ASSERT_FALSE(G_FullLoggingOn);
    QStringList captions;
    // Both start at the opposite of the expected result, so a driver that did not run cannot pass
    // the checks.
    bool fullAfterF = false, loggingAfterT = true;
    // Set up before the action is triggered, because the box runs its own loop and the trigger
    // returns after it closes. The driver works from inside that loop.
    const windowtest::TDriver driver([&] {
        auto* about = windowtest::ModalOf<TAboutForm>();
        // The driver can be called again while the box is open. The first caption is stored right
        // after this check, so a repeated call returns here and the keys are not sent twice.
        if (!about || !captions.isEmpty()) return;
        captions << about->windowTitle();
        EXPECT_TRUE(testsupport::SaveTestScreen(
            *about, testsupport::BuildPath(QStringLiteral("test-screens")), QStringLiteral("about-box")));
        // Just the key's release is sent; that alone has to work the switch.
        QTest::keyRelease(about, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        fullAfterF = G_FullLoggingOn;
        captions << about->windowTitle();
        // Full logging is on at this point. Switching trace logging off must clear the caption
        // altogether, not take it back to "(Logging)".
        QTest::keyRelease(about, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        loggingAfterT = G_LoggingOn;
        captions << about->windowTitle();
        about->OKButton()->click();
    });
    // The switches act only with no mouse button down; a list's double click in an earlier test may have
    // left the application's view of the buttons pressed.
    Session->Window().show();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (QApplication::mouseButtons() & button) QTest::mouseRelease(&Session->Window(), button);
    ASSERT_EQ(QApplication::mouseButtons(), Qt::NoButton);
    QAction* action = Session->Window().Actions().Action("HelpAboutAction");
    EXPECT_EQ(action->text(), QStringLiteral("About Quorvel Sorvane..."));
    action->trigger();
    // One caption on opening and one after each key; fewer means the driver did not get through
    // the box, and the at() calls below would be out of range.
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions.at(0), QStringLiteral("About Quorvel Sorvane (Logging)"));
    EXPECT_TRUE(fullAfterF);
    EXPECT_EQ(captions.at(1), QStringLiteral("About Quorvel Sorvane (Full Logging)"));
    EXPECT_FALSE(loggingAfterT);
    EXPECT_EQ(captions.at(2), QStringLiteral("About Quorvel Sorvane"));
}

// The about box as drawn: on a high-contrast desktop on the branded background (the desktop's base colour),
// on a normal desktop on the desktop's window colour; the maker's labels in the desktop's text colour.
TEST_F(WindowHelp, TheAboutBoxIsDrawnInTheHighContrastDesktopsColours) {
    const QByteArray savedTheme = qgetenv("GTK_THEME");
    const QPalette desktop = QApplication::palette();
    // The theme variable and the palette belong to the whole process, so they are put back on
    // every way out, a failed ASSERT included. A null saved value means the variable was not set,
    // so it is removed and not set to empty. The branding colour is worked out last, from the
    // restored values.
    const auto restore = qScopeGuard([&] {
        if (savedTheme.isNull())
            qunsetenv("GTK_THEME");
        else
            qputenv("GTK_THEME", savedTheme);
        QApplication::setPalette(desktop);
        QCoreApplication::processEvents();
        GP_DefineBrandingBackColour();
    });
    // Three different colours, so that a pixel tells which palette role it was painted from.
    const QColor dark(0x10, 0x10, 0x10), window(0x40, 0x50, 0x60), text(0xFF, 0xFF, 0x00);
    struct TRow {
        const char* Theme;
        QColor Background;
    };
    // The palette is the same for both rows and the theme name alone differs: HighContrast must
    // give the Base colour 0x101010, Adwaita the Window colour 0x405060.
    const TRow rows[] = {{"HighContrast", dark}, {"Adwaita", window}};
    Session->Window().show();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Theme);
        qputenv("GTK_THEME", row.Theme);
        QPalette colours = desktop;
        colours.setColor(QPalette::Base, dark);
        colours.setColor(QPalette::Window, window);
        colours.setColor(QPalette::WindowText, text);
        QApplication::setPalette(colours);
        QCoreApplication::processEvents();
        // Has to follow the new theme and palette, and come before the box opens, for the box to
        // be drawn with this row's background.
        GP_DefineBrandingBackColour();
        QImage drawn;
        QList<QImage> makerLabels;
        const windowtest::TDriver driver([&] {
            auto* about = windowtest::ModalOf<TAboutForm>();
            if (!about || !drawn.isNull()) return;
            // If the box is not exposed yet, drawn stays null and a later call of the driver tries
            // again.
            if (!QTest::qWaitForWindowExposed(about)) return;
            drawn = about->grab().toImage();
            for (const char* name : {"LegalLabel", "PoweredByLabel"})
                if (auto* label = about->findChild<QLabel*>(QString::fromLatin1(name)))
                    makerLabels << label->grab().toImage();
            EXPECT_TRUE(testsupport::SaveTestScreen(*about,
                                                    testsupport::BuildPath(QStringLiteral("test-screens")),
                                                    QStringLiteral("about-box-%1").arg(row.Theme)));
            about->OKButton()->click();
        });
        Session->Window().Actions().Action("HelpAboutAction")->trigger();
        ASSERT_FALSE(drawn.isNull());
        // The corner is the box's own background, outside every label.
        EXPECT_EQ(drawn.pixelColor(2, 2), row.Background);
        // A label that findChild did not find was skipped without a word in the driver; the count
        // shows it.
        ASSERT_EQ(makerLabels.size(), 2);
        for (const QImage& label : makerLabels) {
            // One pixel of exactly the text colour is enough, since smoothed letter edges blend
            // with the background. The search stops at the first match.
            bool inTextColour = false;
            for (int y = 0; y < label.height() && !inTextColour; ++y)
                for (int x = 0; x < label.width() && !inTextColour; ++x)
                    inTextColour = label.pixelColor(x, y) == text;
            EXPECT_TRUE(inTextColour);
        }
    }
}

// Calls the log functions one after another and looks for their lines in the captured trace. The
// class name decides the "DLS" mark: TTimeChangeDetectionClass gets it, TICDAgent through the same
// function does not.
TEST_F(WindowHelp, LogHandlersWriteTheirLinesAndMarkTheClockChange) {
    QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
    QelStartupCfg->LoggingOn = true;
    ASSERT_NO_FATAL_FAILURE(Log.Open(FProfile.Root() + "/trace"));
    // The comms functions are given text that already has its quotes, whereas GP_LogConfigError
    // below gets a bare Broken and writes it quoted.
    GP_LogCommsError(QStringLiteral("TTimeChangeDetectionClass"), QStringLiteral("\"Clock moved\""));
    GP_LogCommsError(QStringLiteral("TICDAgent"), QStringLiteral("\"Lost\""));
    GP_LogCommsDebug(QStringLiteral("TScreenPopServer"), QStringLiteral("\"Hello\""));
    GP_LogConfigDebug(QStringLiteral("Loaded"));
    GP_LogConfigError(QStringLiteral("Broken"));
    GP_LogWindowsActivationDebug(QStringLiteral("\"Front\""));
    // An empty class name is written as "No class available".
    GP_LogUnhandledException(QString(), QStringLiteral("boom"));
    const QStringList expected = {
        "\"DLS\",\"TConsoleForm.LogCommsError\",\"Class:TTimeChangeDetectionClass\",\"Clock moved\"",
        "\"TConsoleForm.LogCommsError\",\"Class:TICDAgent\",\"Lost\"",
        "\"TConsoleForm.LogCommsDebug\",\"Class:TScreenPopServer\",\"Hello\"",
        "\"TXMLConfig\",Loaded\"",
        "\"TXMLConfigError\",\"Broken\"",
        "\"TConsoleForm.LogWindowsActivationDebug\",\"Front\"",
        "\"TConsoleForm.ApplicationEvents1Exception\",\"Unhandled Exception!\",\"No class "
        "available\",\"boom\"",
    };
    const QString text = Log.Text();
    // Looks for each line anywhere in the text, so neither the order of the lines nor what
    // surrounds them is checked.
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();

    // With the current user's logging off the settings' lines are not written.
    QelStartupCfg->LoggingOn = false;
    // The log is still open, so the missing line is due to the flag, which takes effect without
    // reopening it.
    GP_LogConfigError(QStringLiteral("Quiet"));
    EXPECT_FALSE(Log.Text().contains(QStringLiteral("Quiet")));
}

} // namespace
