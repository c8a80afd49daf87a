// Lamps and presence in the directory rows of the window, against ctsim run as a program on the demo's
// exchange: the row of a colleague in view subscribes her phone through the status update thread, her
// phone rings, is answered and hangs up (ctsimctl) and the row's lamp follows; her presence changes and
// the row's presence picture follows. Pictures of each state go to test-screens/lamps-*.png.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/LampPictures.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/RepaintPacer.h"
#include "console_window/WindowLamps.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "platform/Clock.h"
#include "presence/StaticBLFDeviceList.h"
#include "presence/model/BLFImages.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "session/ui/PresenceUI.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {

using windowtest::kStepWaitMs;

// The colleague on 2101 in the full directory, whose phone ctsim rings.
const QString kColleague = QStringLiteral("CON00001");

// The demo without its callers.
QJsonObject LampsScenario(const QString& password) {
    return windowtest::QuietDemoScenario(password, 5000, 600000);
}

// Counts the events of one type a widget receives (its paints unless told).
class TEventCount final : public QObject {
public:
    explicit TEventCount(QWidget& widget, QEvent::Type type = QEvent::Paint) : FWidget(widget), FType(type) {
        FWidget.installEventFilter(this);
    }
    ~TEventCount() override { FWidget.removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == FType) ++Count;
        return false;
    }

private:
    QWidget& FWidget;
    QEvent::Type FType;
};

// A widget asks its parent to lay itself out again through an event the parent handles in a later turn
// of the event loop, and so on up to the window: this many turns see the longest such chain through.
constexpr int kLayoutTurns = 32;

void TurnEventLoop(int turns) {
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
}

class WindowLamps : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Lamp-Pass-62b0f3");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(LampsScenario(password), password, {QSize(1280, 760)}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }

    TDirectoryFrame& Main() { return *FSession->Window().DirectoryArea().MainFrame(); }
    const TDirectoryListModel& Model() { return Main().ListView().Model(); }
    // The list column showing that picture; -1 when none.
    int ColumnOf(const QString& caption) {
        const auto& columns = Model().Columns();
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].Line1 && columns[index].Line1->Caption == caption) return int(index);
        return -1;
    }
    // The picture's text (its tool tip) in the colleague's row; "no row" while the list does not show her.
    QString Cell(const QString& caption) {
        const int row = Model().RowOfContact(FContactRef);
        const int column = ColumnOf(caption);
        if (row < 0 || column < 0) return QStringLiteral("no row");
        return Model().data(Model().index(row, column), Qt::ToolTipRole).toString();
    }
    int Image(const QString& caption) {
        const int row = Model().RowOfContact(FContactRef);
        const int column = ColumnOf(caption);
        if (row < 0 || column < 0) return -2;
        return Model().data(Model().index(row, column), dlrImageIndex).toInt();
    }
    // The colleague's row, scrolled into view and selected.
    void ShowColleague() {
        const int row = Model().RowOfContact(kColleague);
        ASSERT_GE(row, 0);
        TDirectoryListView& list = Main().ListView();
        list.setCurrentIndex(Model().index(row, 0));
        list.scrollTo(Model().index(row, 0), QAbstractItemView::PositionAtCenter);
        FContactRef = kColleague;
    }
    QString Rows() {
        std::vector<TShownRow> rows;
        FSession->Window().Lamps().CollectVisibleRows(false, rows);
        QString text;
        const int at = Model().RowOfContact(FContactRef);
        if (const TPhoneDisplayObject* phone = at >= 0 ? Model().NumberAt(at) : nullptr)
            text += QStringLiteral("tech '%1' static %2 rid '%3'\n")
                        .arg(phone->TechNumber)
                        .arg(phone->BLFEnabled)
                        .arg(phone->RID());
        if (G_StaticDeviceBLFList) {
            const TBLFDevice* d = G_StaticDeviceBLFList->FindByDDID("2101");
            text += QStringLiteral("static list: ddid 2101 %1 dn '%2' bydn %3\n")
                        .arg(d != nullptr)
                        .arg(d ? d->DN() : QString())
                        .arg(G_StaticDeviceBLFList->FindByDN("2101") != nullptr);
        }
        for (const TShownRow& row : rows)
            text +=
                QStringLiteral("%1 dn %2 type %3 driver %4 tag %5 eligible %6 due %7 requested %8 res %9\n")
                    .arg(row.Key, row.DN)
                    .arg(row.NumberType)
                    .arg(row.Driver, row.Tag)
                    .arg(row.PhoneEligible)
                    .arg(row.PhoneDue)
                    .arg(row.PhoneRequested)
                    .arg(row.ResourceExists);
        return text;
    }
    void Screen(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(FSession->Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("lamps-") + name));
    }

    QString FContactRef;
};

// The colleague's extension is a static lamp device of the CT server's list, which ctsim reports at login:
// the row in view takes it as its lamp ("On hook"). Setting and clearing do-not-disturb on his phone
// reports the device again, and the rows in view are repainted each time.
TEST_F(WindowLamps, AColleaguesDeviceReachesHisRowsLamp) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "On hook"; }, kStepWaitMs))
        << Cell(strICON_PHONE_STATUS_TEXT).toStdString() << "\n"
        << Rows().toStdString() << SimOutput();
    Screen("at-login");
    TICDAgent& agent = *FSession->Core()->Agent();
    int32_t id = 0;
    const struct {
        const char* Name;
        int32_t Value; // 0 sets, -1 clears
    } steps[] = {{"dnd-on", 0}, {"dnd-off", -1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        const int64_t repainted = Window().Lamps().RepaintFrames();
        ASSERT_EQ(agent.SetDoNotDisturb(id, "2101", step.Value, step.Value), ICDRC_SUCCESS);
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Cell(strICON_PHONE_STATUS_TEXT) == "On hook" &&
                       Window().Lamps().RepaintFrames() > repainted;
            },
            kStepWaitMs))
            << Cell(strICON_PHONE_STATUS_TEXT).toStdString() << "\n"
            << Rows().toStdString() << SimOutput();
        Screen(QString::fromUtf8(step.Name));
    }
}

// The colleague's phone rings, is answered and goes idle (ctsimctl): the CT server reports each call state
// of his static device, and his row's lamp follows with its text and its picture; the row's hint tells the
// phone's state too.
TEST_F(WindowLamps, AColleaguesPhoneRingsTalksAndGoesIdleOnHisRowsLamp) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    const int column = ColumnOf(strICON_PHONE_STATUS_TEXT);
    ASSERT_GE(column, 0);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "On hook"; }, kStepWaitMs))
        << Rows().toStdString() << SimOutput();
    const struct {
        const char* State;
        const char* Text;
        int32_t Image;
    } steps[] = {{"ringing", "Ringing", biCallAlerting},
                 {"busy", "Talking", biCallInUse},
                 {"idle", "On hook", biOnHook}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.State);
        ASSERT_EQ(Ctl({"lamp", "2101", step.State}), "ok");
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Cell(strICON_PHONE_STATUS_TEXT) == step.Text &&
                       Image(strICON_PHONE_STATUS_TEXT) == step.Image;
            },
            kStepWaitMs))
            << Cell(strICON_PHONE_STATUS_TEXT).toStdString() << " " << Image(strICON_PHONE_STATUS_TEXT)
            << "\n"
            << SimOutput();
        // The cell draws the lamp's picture, the one of its state.
        const int row = Model().RowOfContact(FContactRef);
        const std::vector<TDirectoryCell> cells = Main().ListView().RowCells(row);
        const QHeaderView& head = *Main().ListView().header();
        size_t at = 0;
        for (int visual = 0; visual < head.visualIndex(column); ++visual)
            if (!head.isSectionHidden(head.logicalIndex(visual))) ++at;
        ASSERT_LT(at, cells.size());
        ASSERT_TRUE(cells[at].ImageColumn);
        EXPECT_FALSE(cells[at].Picture.isNull());
        EXPECT_EQ(cells[at].Picture.cacheKey(), GP_LampPicture(step.Image, at == 0).cacheKey());
        // The row's hint (the list's tip over it) ends with the phone's state.
        const QRect rect = Main().ListView().visualRect(Model().index(row, 0));
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        Main().ListView().viewport()->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(Main().ListView().viewport(), &help);
        EXPECT_TRUE(QToolTip::text().endsWith(QString::fromUtf8(step.Text)))
            << QToolTip::text().toStdString();
        Screen(QStringLiteral("colleague-") + QString::fromUtf8(step.State));
    }
}

// The selected colleague's lamp shows in the side bar's phone status icon as well. The icon takes each
// new picture by itself: the side bar's pages are not laid out again and do not ask the side bar or the
// window to lay themselves out, and the details list beside the icon is not drawn again.
TEST_F(WindowLamps, TheSelectedColleaguesLampRedrawsOnlyItsIconInTheSideBar) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    auto* bar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QLabel* icon = nullptr;
    for (QLabel* shown : bar->IconPictures())
        if (shown->accessibleName() == strICON_PHONE_STATUS_TEXT) icon = shown;
    ASSERT_NE(icon, nullptr);
    const auto iconShows = [&](const char* state) {
        return bar->ContactRef() == kColleague && icon->isVisible() && !icon->pixmap().isNull() &&
               icon->toolTip() == strPHONE_STATUS_TEXT + ": " + QString::fromUtf8(state);
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return iconShows("On hook"); }, kStepWaitMs))
        << icon->toolTip().toStdString() << "\n"
        << SimOutput();
    // The demo colleague's presence report, which redraws the presence the side bar shows, has come, and the
    // layouts the selection asked for are through.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            TCustomContactRepository* alice = windowtest::DemoAlice();
            return alice && windowtest::ReportedAvailable(Window(), *alice);
        },
        kStepWaitMs));
    TurnEventLoop(kLayoutTurns);
    TEventCount iconPaints(*icon);
    TEventCount listPaints(*bar->DetailsList().viewport());
    TEventCount pagesLaidOut(bar->PageControl(), QEvent::LayoutRequest);
    TEventCount barLaidOut(*bar, QEvent::LayoutRequest);
    const struct {
        const char* State;
        const char* Text;
    } steps[] = {{"ringing", "Ringing"}, {"busy", "Talking"}, {"idle", "On hook"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.State);
        const qint64 before = icon->pixmap().cacheKey();
        const int painted = iconPaints.Count;
        ASSERT_EQ(Ctl({"lamp", "2101", step.State}), "ok");
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return iconShows(step.Text) && icon->pixmap().cacheKey() != before &&
                       iconPaints.Count > painted;
            },
            kStepWaitMs))
            << icon->toolTip().toStdString();
        TurnEventLoop(kLayoutTurns);
    }
    // The icon's layout asked the pages to lay themselves out with each picture; they kept their layout.
    EXPECT_GT(pagesLaidOut.Count, 0);
    EXPECT_EQ(barLaidOut.Count, 0);
    EXPECT_EQ(listPaints.Count, 0);
}

// Lamp changes are repainted at most once a display frame, without holding back a change that comes after
// a quiet frame: its row is drawn in the next turn of the event loop, not at the end of a frame it opens.
// Changes within a frame of that repaint wait for the frame's end, and are then drawn too.
TEST_F(WindowLamps, AChangeAfterAQuietFrameIsDrawnAtOnceAndLaterOnesAtTheFramesEnd) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "On hook"; }, kStepWaitMs))
        << Rows().toStdString() << SimOutput();
    const TPhoneDisplayObject* phone = Model().NumberAt(Model().RowOfContact(FContactRef));
    ASSERT_NE(phone, nullptr);
    TBLFRepaint cells;
    cells.NumberRefs << phone->NumberRef();
    TDirectoryListView& list = Main().ListView();
    TEventCount paints(*list.viewport());
    TWindowLamps& lamps = Window().Lamps();

    ASSERT_TRUE(platform::pumpUntil([&] { return lamps.RepaintsAtOnce(); }, kStepWaitMs));
    // The lamps' clock stands still from here on, so that the next change falls within the frame of the
    // repaint however long the machine takes to paint it.
    platform::TManualClock clock(platform::GetTickCount64());
    platform::SetClock(&clock);
    const auto restore = qScopeGuard([] { platform::SetClock(nullptr); });
    const platform::TSystemClock waits; // the test's own waits still end
    const int64_t frames = lamps.RepaintFrames();
    const int before = paints.Count;
    lamps.RepaintBLFCells(cells);
    QCoreApplication::processEvents();
    EXPECT_EQ(lamps.RepaintFrames(), frames + 1);
    // The window paints at most once a frame too: the row is painted once the window's frame allows.
    EXPECT_TRUE(platform::pumpUntil([&] { return paints.Count > before; }, kStepWaitMs, &waits));

    // The next change falls within the frame of that repaint: it waits for no other change, and is drawn.
    lamps.RepaintBLFCells(cells);
    EXPECT_FALSE(lamps.RepaintsAtOnce());
    EXPECT_TRUE(
        platform::pumpUntil([&] { return lamps.RepaintFrames() >= frames + 2; }, kStepWaitMs, &waits));
}

// The window paces its own paints too. While it holds a paint for the end of its frame, a lamp change
// that comes within the lamps' frame joins that paint: it is taken at the next turn of the event loop and
// the window's held paint draws its row, rather than the change waiting for the lamps' frame to end and for
// a window paint after that.
TEST_F(WindowLamps, AChangeWithinTheFrameJoinsAPaintTheWindowHolds) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "On hook"; }, kStepWaitMs))
        << Rows().toStdString() << SimOutput();
    const TPhoneDisplayObject* phone = Model().NumberAt(Model().RowOfContact(FContactRef));
    ASSERT_NE(phone, nullptr);
    TBLFRepaint cells;
    cells.NumberRefs << phone->NumberRef();
    TDirectoryListView& list = Main().ListView();
    TEventCount paints(*list.viewport());
    TWindowLamps& lamps = Window().Lamps();
    TRepaintPacer* pacer = nullptr;
    for (QObject* child : Window().children())
        if (auto* found = dynamic_cast<TRepaintPacer*>(child)) pacer = found;
    ASSERT_NE(pacer, nullptr);

    // A change after a quiet frame is drawn and starts the lamps' frame; the window, asked to paint again
    // within its own frame, holds that paint.
    int64_t frames = 0;
    for (int attempt = 0; attempt < 50 && !pacer->PaintWaiting(); ++attempt) {
        ASSERT_TRUE(platform::pumpUntil([&] { return lamps.RepaintsAtOnce() && !pacer->PaintWaiting(); },
                                        kStepWaitMs));
        frames = lamps.RepaintFrames();
        lamps.RepaintBLFCells(cells);
        QCoreApplication::processEvents();
        ASSERT_EQ(lamps.RepaintFrames(), frames + 1);
        list.viewport()->update();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(pacer->PaintWaiting());
    EXPECT_TRUE(lamps.RepaintsAtOnce());
    const int before = paints.Count;
    lamps.RepaintBLFCells(cells);
    QCoreApplication::processEvents();
    EXPECT_EQ(lamps.RepaintFrames(), frames + 2);
    EXPECT_TRUE(platform::pumpUntil([&] { return paints.Count > before; }, kStepWaitMs));
}

// The console ends while the operator is still logged in (no logout first), with a caller talking to the
// operator, another waiting and a colleague's phone ringing on his row's lamp: the lamps go while the rows
// and calls they are shown on still exist, so no lamp reaches a freed row or call, and the end completes.
// Closing the window first asks the operator (here it is refused for the call up): a close nobody answers
// would wait for ever.
TEST_F(WindowLamps, TheSessionEndsWhileLoggedInWithCallsUpAndALampOnARow) {
    ASSERT_NO_FATAL_FAILURE(ShowColleague());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "On hook"; }, kStepWaitMs))
        << Rows().toStdString() << SimOutput();
    ASSERT_TRUE(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}).startsWith("ok")) << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* queued = View("CallList");
    ASSERT_NE(queued, nullptr);
    const QRect first = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString() << SimOutput();
    ASSERT_TRUE(Ctl({"call", "Sales", "01632960851", "Grace Hopper"}).startsWith("ok")) << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    ASSERT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "Ringing"; }, kStepWaitMs));
    ASSERT_NE(G_StaticDeviceBLFList, nullptr);

    // Closing the window is refused while a call is up: the operator is told so, and the window stays.
    {
        QStringList told;
        const windowtest::TDriver answer([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told << box->text();
                box->reject();
            }
        });
        FSession->Window().close();
        EXPECT_EQ(told, QStringList{QString(strMSG_CANNOT_EXIT_WITH_ACTIVE_CALLS)});
        EXPECT_TRUE(FSession->Window().isVisible());
    }
    FSession->Core()->ServerConnections().LoginWindow = nullptr;
    FSession.reset();
    EXPECT_EQ(G_StaticDeviceBLFList, nullptr);
}

} // namespace
