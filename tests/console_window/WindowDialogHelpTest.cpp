// The Help buttons of the dialogs the panels open, in the window against ctsim: the speed dial dialog,
// opened for a new speed dial and for editing the selected one, opens the window's help at its own context
// and stays open until the operator leaves it.

#include "CtSimWindowFixture.h"

#include "call_lists/SpeedDialListModel.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowHelp.h"
#include "dialogs/SpeedDialForm.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

using windowtest::kStepWaitMs;

// Logs in against a ctsim running in the test's process, puts a recorder in place of the help
// viewer, and triggers the add and edit actions in turn. A hook on the panel catches each dialog
// as it is shown and queues the clicks on Help and then Cancel. The flags and recorded contexts
// are checked once the trigger returns.
class WindowDialogHelp : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        CtSimWindow::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be tested for here.
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Help-Pass-81c4a7");
        TStart start;
        start.InProcess = true;
        start.Size = QSize(1280, 800);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, start));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
};

TEST_F(WindowDialogHelp, TheSpeedDialDialogsHelpOpensItsContextAndLeavesItOpen) {
    auto contexts = std::make_shared<QList<uintptr_t>>();
    // The viewer shares ownership of the list, so it stays valid if the session calls the viewer
    // after the test body has ended.
    FSession->Help().SetViewer([contexts](const QString&, const THtmlHelpRequest& request) {
        if (request.Command == HH_HELP_CONTEXT) *contexts << request.Data;
    });
    TSpeedDialPanel& speedDials = Window().SpeedDials();
    ASSERT_TRUE(platform::pumpUntil([&] { return speedDials.Model().rowCount() > 0; }, kStepWaitMs));
    ASSERT_TRUE(speedDials.SelectReference(speedDials.Model().RowAt(0)->Reference));

    for (const char* action : {"AddSpeedAction", "EditSpeedDialAction"}) {
        SCOPED_TRACE(action);
        contexts->clear();
        bool shown = false, openAfterHelp = false;
        speedDials.OnFormShown = [&](TSpeedDialForm& form) {
            shown = true;
            // Queued, so the clicks run from the event loop after this hook has returned; with the
            // form as context, they are dropped if it is destroyed first.
            QTimer::singleShot(0, &form, [&] {
                QPushButton* help = nullptr;
                for (QPushButton* button : form.findChildren<QPushButton*>())
                    if (button->text() == QLatin1String("&Help")) help = button;
                ASSERT_NE(help, nullptr);
                help->click();
                // Lets a close queued by the Help click take effect before visibility is read.
                QCoreApplication::processEvents();
                openAfterHelp = form.isVisible();
                form.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
            });
        };
        QAction* open = Window().Actions().Action(action);
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
        // The hook refers to this round's locals, so it must not outlive them.
        speedDials.OnFormShown = {};
        EXPECT_TRUE(shown);
        EXPECT_TRUE(openAfterHelp);
        // Exactly one request per dialog: none, or a second 98, fails too.
        EXPECT_EQ(*contexts, QList<uintptr_t>{98});
    }
}

} // namespace
