// The rows the status update thread looks at in the window, against ctsim's exchange run in the test's
// process so that the subscriptions its CTI listener received can be counted: a call held for a colleague
// shows in the calls in progress with the lamp of the colleague's phone, which the thread's passes
// subscribed at most once under the call's number.
// Pictures are saved in test-screens/ (status-update-rows-<name>.png).

#include "CtSimWindowFixture.h"

#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/WindowLamps.h"
#include "presence/BLFResource.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

class WindowStatusUpdateRows : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Rows-Pass-81c0d2");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 60000), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void TearDown() override {
        if (FSession) {
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    // The resource subscriptions the CTI listener received that open a lamp under that tag.
    int Subscriptions(const QString& tag) const {
        int count = 0;
        const QRegularExpression opened(QStringLiteral("process=\"Open\""));
        for (const auto& message : Server->CTI()->Received())
            if (message.XML.contains(QStringLiteral("<Resources")) && message.XML.contains(opened) &&
                message.XML.contains(QStringLiteral("tag=\"%1\"").arg(tag)))
                ++count;
        return count;
    }
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    }
    void ClickFirstRow(const char* list) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr);
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A caller answered and held for the colleague on that number, chosen in the directory.
    void HoldCallerFor(const QString& number) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        ClickFirstRow("CurrentCallList");
        TDirectoryListView* directory = nullptr;
        int found = -1;
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                for (int r = 0; r < list->model()->rowCount(); ++r)
                    if (const TPhoneDisplayObject* phone = list->Model().NumberAt(r);
                        phone && phone->Number() == number) {
                        directory = list;
                        found = r;
                    }
        ASSERT_NE(directory, nullptr) << "no directory row for " << number.toStdString();
        directory->scrollTo(directory->model()->index(found, 0));
        const QRect rect = directory->visualRect(directory->model()->index(found, 0));
        QTest::mouseClick(directory->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(directory->SelectedRow(), found);
        ASSERT_NO_FATAL_FAILURE(Run("CallControlHoldAction"));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, kStepWaitMs))
            << Lists().toStdString();
    }
    const TServiceQCall* Held() const {
        return dynamic_cast<const TServiceQCall*>(
            G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(1001) : nullptr);
    }
    // "active" once the held call shows a subscribed lamp; empty before.
    QString HeldLamp() const {
        const TServiceQCall* held = Held();
        const auto* lamp = held ? dynamic_cast<const TCustomBLFResource*>(held->BLFResource) : nullptr;
        return lamp && lamp->IsSubscriptionActive() ? QStringLiteral("active") : QString();
    }
    // What the window hands the status update thread of the calls in progress now (for a failure).
    QString Collected() {
        std::vector<TShownRow> rows;
        Window().Lamps().CollectVisibleCalls(true, rows);
        QString text = QStringLiteral("calls in view due: %1 of %2 rows")
                           .arg(rows.size())
                           .arg(Panels().CallProgress().rowCount());
        QAbstractItemView* view = Window().Lamps().CallProgressView();
        text += QStringLiteral(" view %1 visible %2").arg(view != nullptr).arg(view && view->isVisible());
        if (const TServiceQCall* held = Held())
            text += QStringLiteral(" for '%1' rrg '%2' blocked %3 group %4 next '%5' res %6")
                        .arg(held->CallForExt, held->CallForRRG)
                        .arg(held->BLFBlocked())
                        .arg(GP_GetRRGDetails(held->CallForRRG) != nullptr)
                        .arg(held->GetNextRefreshTime().toString())
                        .arg(held->BLFResource != nullptr);
        for (const TShownRow& row : rows)
            text += QStringLiteral("\n%1 call %2 dn %3 driver '%4' exists %5 state %6 requested %7")
                        .arg(row.Key)
                        .arg(row.CallID)
                        .arg(row.DN, row.Driver)
                        .arg(row.ResourceExists)
                        .arg(row.ResourceState)
                        .arg(row.PhoneRequested);
        return text;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("status-update-rows-") + name));
    }
};

// Farid (2102) has no static lamp device: his lamp is subscribed on demand. Held for him, the call shows
// in the calls in progress; the status update thread's passes take the row, attach the lamp the CTI
// link files under the call's number and subscribe it in one request; later passes find it active and
// ask for nothing more.
TEST_F(WindowStatusUpdateRows, ACallHeldForAColleagueShowsHisLampSubscribedOnce) {
    ASSERT_NO_FATAL_FAILURE(HoldCallerFor(QStringLiteral("2102")));
    ASSERT_NE(Held(), nullptr);
    EXPECT_TRUE(platform::pumpUntil([&] { return HeldLamp() == "active"; }, kStepWaitMs))
        << "subscriptions under 2102: " << Subscriptions("2102") << "\n"
        << Collected().toStdString() << "\n"
        << SimOutput();
    Picture("held-call-lamp");
    // One request under the call's number at most (none when the link filed the colleague's row's lamp
    // under it first); an active lamp is not asked for again.
    EXPECT_LE(Subscriptions("2102"), 1);
}

} // namespace
