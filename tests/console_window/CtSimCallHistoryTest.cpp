// The Call History panel of the window against ctsim's demo exchange: a caller the operator answered from
// a queue is entered with her name and number once she hangs up. Picture: test-screens/call-history-*.png.

#include "CtSimWindowFixture.h"

#include "call_lists/CallHistoryRows.h"
#include "console_window/CallHistoryPanel.h"
#include "support/TestScreens.h"

#include <QListView>

namespace {

using windowtest::kStepWaitMs;

class CtSimCallHistory : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("History-Pass-0b8e51");
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(windowtest::QuietDemoScenario(password), password, {.Size = {1280, 800}}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    // The shown entries, newest first, as "name / number" (the name empty when the entry has none).
    QStringList Entries() {
        QStringList entries;
        const TCallHistoryListModel& model = Window().CallHistory().Model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (const TCallHistoryRow* entry = model.RowAt(row))
                entries << entry->Name + " / " + entry->Number;
        return entries;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("call-history-") + name));
    }
};

TEST_F(CtSimCallHistory, AnAnsweredCallerIsEnteredWithHerNameAndNumber) {
    // Ada Lovelace waits in Sales; the operator answers her; she hangs up.
    const QString called = Ctl({"call", "Sales", "01632960850", "Ada Lovelace"});
    ASSERT_TRUE(called.startsWith("ok ")) << called.toStdString();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    ASSERT_EQ(Ctl({"hangup", called.section(' ', 1, 1)}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return Entries() == QStringList{"Ada Lovelace / 01632960850"}; },
                                    kStepWaitMs))
        << Entries().join(", ").toStdString();
    Picture("answered-caller");
}

} // namespace
