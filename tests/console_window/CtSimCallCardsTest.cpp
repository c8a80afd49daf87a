// The call cards of the window against ctsim's demo exchange, as an operator meets them: the caller's name
// the exchange sends is on the card while the call waits, talks and is held; a call that came back from a
// colleague who did not answer shows why in the calls in progress, and a double click on the divider after
// the Status column widens the column until that text fits. Pictures: test-screens/call-cards-*.png.

#include "CtSimWindowFixture.h"

#include "call_lists/CallListDrawing.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DrawingStyle.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "session/calls/CustomCallObject.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

class CtSimCallCards : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Cards-Pass-3f90a2");
        // Colleagues do not answer for long (50 ms): a transferred call comes back at once.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 50, 600000), password,
                                              {.Size = {1600, 900}, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    void WaitForLists(const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == lists; }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Ctl({"calls"}).toStdString();
    }
    static void ClickRow(QAbstractItemView* view, int row, bool twice) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void ClickTool(const char* action) {
        QAction* a = Window().Actions().Action(action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return a->isEnabled(); }, kStepWaitMs))
            << action << " stays disabled";
        for (QToolBar* bar : Window().findChildren<QToolBar*>()) {
            QWidget* button = bar->widgetForAction(a);
            if (!button || !button->isVisible()) continue;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        FAIL() << action << " has no visible button";
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("call-cards-") + name));
    }
    // Ada Lovelace waits in Sales, is answered with a double click and her card selected.
    void AnswerAda() {
        ASSERT_TRUE(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}).startsWith("ok")) << SimOutput();
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow(View("CallList"), 0, true);
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
        ClickRow(View("CurrentCallList"), 0, false);
    }
};

// The name and number the card of each list draws for its first call ("no call" without one).
QString Card(const TCallListModel& list) {
    const TCustomCallObject* call = list.CallAt(0);
    return call ? call->NameText + " / " + call->NumberText : QStringLiteral("no call");
}

// The caller's name comes with the call from the exchange: her card shows it in Queued Calls, in Active
// Calls once answered and in the calls in progress once held.
TEST_F(CtSimCallCards, TheCallersNameIsOnHerCardWhileSheWaitsTalksAndIsHeld) {
    ASSERT_TRUE(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}).startsWith("ok")) << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    const struct {
        const char* Step;
        std::function<void()> Do;
        std::function<const TCallListModel&()> List;
    } steps[] = {
        {"queued", [] {}, [&]() -> const TCallListModel& { return Panels().QueuedCalls(); }},
        {"talking",
         [&] {
             ClickRow(View("CallList"), 0, true);
             WaitForLists("queued 0, current [talking], in progress 0");
             ClickRow(View("CurrentCallList"), 0, false);
         },
         [&]() -> const TCallListModel& { return Panels().CurrentCalls(); }},
        {"held",
         [&] {
             ClickTool("CallControlHoldAction");
             WaitForLists("queued 0, current [], in progress 1");
         },
         [&]() -> const TCallListModel& { return Panels().CallProgress(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        ASSERT_NO_FATAL_FAILURE(step.Do());
        EXPECT_TRUE(platform::pumpUntil([&] { return Card(step.List()) == "Ada Lovelace / 01632960850"; },
                                        kStepWaitMs))
            << Card(step.List()).toStdString();
        Picture(QStringLiteral("name-") + QString::fromLatin1(step.Step));
    }
}

// Sent blind to 2102, who does not answer, the caller comes back: the Status column of the calls in
// progress, at its stored width, cuts "No Reply 2102" off; a double click on its divider fits it to the
// text, and the new width is kept as the operator's.
TEST_F(CtSimCallCards, ADoubleClickOnTheStatusDividerFitsTheColumnToTheRecallsText) {
    ASSERT_NO_FATAL_FAILURE(AnswerAda());
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "2102");
    QTest::keyClick(dialBox, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 1"));
    TCustomCallObject* recall = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            recall = Panels().CallProgress().CallAt(0);
            return recall && recall->StatusText == "No Reply 2102";
        },
        kStepWaitMs))
        << (recall ? recall->StatusText.toStdString() : "no call");
    auto* progress = qobject_cast<TEnhancedColumnsListView*>(View("CallProgressListView"));
    ASSERT_NE(progress, nullptr);
    QHeaderView* header = progress->header();
    const int status = 4;
    // What the row draws in the column, measured in the style's own fonts.
    ASSERT_NE(G_AppDrawingStyle, nullptr);
    const int needed = G_AppDrawingStyle->CalcAutoColumnWidth(recall, status, GP_CurrentRowOptions(), {});
    ASSERT_GE(needed, QFontMetrics(progress->font()).horizontalAdvance("No Reply 2102"));
    EXPECT_LT(header->sectionSize(status), needed) << "the stored width already fits the text";
    Picture(QStringLiteral("status-stored-width"));

    // The divider at the Status column's right edge, double-clicked as the operator does.
    const int divider = header->sectionViewportPosition(status) + header->sectionSize(status) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider, header->height() / 2));
    EXPECT_TRUE(platform::pumpUntil([&] { return header->sectionSize(status) >= needed; }, kStepWaitMs))
        << header->sectionSize(status) << " < " << needed;
    Picture(QStringLiteral("status-fitted"));
    const int fitted = header->sectionSize(status);
    // A second double click finds the column fitted: it stays as it is.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionViewportPosition(status) + fitted - 1, header->height() / 2));
    EXPECT_EQ(header->sectionSize(status), fitted);
}

} // namespace
