// The Speed Dials and Call History panels in the window against ctsim (in this process) on the demo: the
// speed dial list shows the two speed dials the operator may see (another operator's private one is not
// listed), sorts by the clicked column, adds and edits a speed dial through the speed dial dialog and
// deletes one after the question, each shown once ctsim's change event comes back; Enter dials the
// selected speed dial, the call handled appears in the call history, and a double click on its row dials
// it again. The requests ctsim received equal the hand-written speed_dials.requests. A double click on
// either list's row while the operator talks to a caller sends the caller there, blind or by consultation
// as his preference says. Pictures go to test-screens/speed-dials-*.png.

#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"

#include "call_lists/CallHistoryRows.h"
#include "call_lists/SpeedDialListModel.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/SpeedDialPanel.h"
#include "core/ServiceRegistry.h"
#include "core/gui/GestEdit.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/SpeedDialForm.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

using windowtest::kStepWaitMs;

template <class TRec> TRec DecodeSpeedDialRequest(const QByteArray& bytes) {
    TRec record{};
    ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record);
    return record;
}

class SpeedDialWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        CtSimWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Speed-Pass-5d21e8");
        TStart start;
        start.InProcess = true;
        start.Size = QSize(1280, 800);
        // Keys reach the console's commands while its window is the active one.
        start.Activate = true;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, start));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }

    TSpeedDialPanel& SpeedDials() { return Window().SpeedDials(); }
    TCallHistoryPanel& History() { return Window().CallHistory(); }
    // The speed dial rows as "name/company/number/private or public", top to bottom.
    QStringList SpeedDialRows() {
        QStringList rows;
        const TSpeedDialListModel& model = SpeedDials().Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const TSpeedDialRow* r = model.RowAt(row);
            rows << QStringLiteral("%1/%2/%3/%4")
                        .arg(r->Name, r->Company, r->Number,
                             model.data(model.index(row, 0), Qt::AccessibleTextRole).toString());
        }
        return rows;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("speed-dials-") + name));
    }
    // Opens the speed dial dialog with the action; fill types into it and presses OK, and the test waits
    // until the dialog has closed (the server's confirmation closes it).
    void ThroughDialog(const char* action, const std::function<void(TSpeedDialForm&)>& fill) {
        bool closed = false;
        SpeedDials().OnFormShown = [&](TSpeedDialForm& form) {
            form.Ask = [](const QString&, const QString&) { return true; };
            QTimer::singleShot(0, &form, [&form, &fill] {
                fill(form);
                form.findChild<QPushButton*>("OkButton")->click();
            });
        };
        QTimer::singleShot(0, [&] {
            Window().Actions().Action(action)->trigger();
            closed = true;
        });
        ASSERT_TRUE(platform::pumpUntil([&] { return closed; }, kStepWaitMs)) << SimOutput();
        SpeedDials().OnFormShown = {};
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }
    void Select(const QString& name) {
        for (int row = 0; row < SpeedDials().Model().rowCount(); ++row)
            if (SpeedDials().Model().RowAt(row)->Name == name) {
                ASSERT_TRUE(SpeedDials().SelectReference(SpeedDials().Model().RowAt(row)->Reference));
            }
    }
    // The speed dial and call requests ctsim received (calls made, moved into the service queue and completed
    // from it), one line each as the expected files write them.
    static constexpr uint16_t kCompletion = 123;

    QStringList Requests() {
        QStringList lines;
        for (const QByteArray& bytes : Server->LastSession()->Received()) {
            const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
            if (type == 190) {
                const auto r = DecodeSpeedDialRequest<TSpeedDialRecord>(bytes);
                lines << QStringLiteral("190 speed dial ref=%1 owner=%2 number=%3 name=%4 company=%5")
                             .arg(r.SpeedDialRef, r.OwnerRef, r.Number, r.Name, r.Company);
            } else if (type == 191) {
                lines << "191 delete ref=" + DecodeSpeedDialRequest<TDeleteByKeyRecord>(bytes).Reference;
            } else if (type == requestlines::kCallRequest || type == requestlines::kMoveCall) {
                lines << requestlines::DescribeRequests({bytes}).first();
            } else if (type == kCompletion) {
                const auto r = requestlines::Decode<TCallRecord>(bytes);
                lines << QStringLiteral("123 complete queue=%1 call=%2 type=%3 to=%4")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device);
            }
        }
        return lines;
    }
};

TEST_F(SpeedDialWindow, SpeedDialsChangedThroughTheDialogAndDialledWithTheCallHistory) {
    TDialogReplies replies;
    const TScopedService<IReplyDialogs> repliesScope(&replies);
    QTreeView& list = SpeedDials().View();
    ASSERT_EQ(Window().Part("SpeedDialListView"), &list);

    // 1. The downloaded speed dials the operator may see, by number.
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 2; }, kStepWaitMs));
    EXPECT_EQ(SpeedDialRows(),
              (QStringList{"Taxi/City Cabs/01632960001/Public", "Facilities/Estates/01632960002/Private"}));
    // The first column draws the public or private picture.
    for (int row = 0; row < 2; ++row)
        EXPECT_FALSE(
            list.model()->data(list.model()->index(row, 0), Qt::DecorationRole).value<QPixmap>().isNull())
            << row;
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(list.model()->headerData(2, Qt::Horizontal).toString(), "Company");
    EXPECT_EQ(list.model()->headerData(3, Qt::Horizontal).toString(), "Number");
    Picture("01-downloaded");
    // The columns take the configured widths, each wide enough for its caption; none stretches past
    // them, and every one can be scrolled fully into the view.
    {
        QHeaderView* header = list.header();
        ASSERT_NE(QelStartupCfg, nullptr);
        EXPECT_EQ(header->sectionSize(1), QelStartupCfg->SpeedDialNameColumnWidth);
        EXPECT_EQ(header->sectionSize(2), QelStartupCfg->SpeedDialCompanyColumnWidth);
        EXPECT_EQ(header->sectionSize(3), QelStartupCfg->SpeedDialPhoneNumberColumnWidth);
        int sum = 0;
        for (int column = 0; column < header->count(); ++column) {
            sum += header->sectionSize(column);
            if (column > 0) EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
        }
        EXPECT_EQ(header->length(), sum);
        EXPECT_LE(header->length(), list.viewport()->width() + list.horizontalScrollBar()->maximum());
    }

    // A double click on the divider after Company fits the column to its widest company in view; the
    // widths the list now has are the operator's stored ones.
    {
        QHeaderView* header = list.header();
        emit header->sectionHandleDoubleClicked(2);
        const QFontMetrics metrics(list.font());
        EXPECT_EQ(header->sectionSize(2),
                  std::max(metrics.horizontalAdvance("City Cabs"), metrics.horizontalAdvance("Estates")) +
                      12);
        ASSERT_NE(G_DBUserPreferences, nullptr);
        QList<int32_t> stored{0, 0, 0, 0};
        ASSERT_TRUE(G_DBUserPreferences->ApplyColumnWidths(true, stored));
        EXPECT_EQ(stored.mid(1),
                  (QList<int32_t>{header->sectionSize(1), header->sectionSize(2), header->sectionSize(3)}));
    }

    // 2. Sorting: Name ascending, Name again descending, the picture column changes nothing, Company.
    const auto click = [&](int column) {
        QHeaderView* header = list.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    };
    const auto names = [&] {
        QStringList shown;
        for (const QString& row : SpeedDialRows())
            shown << row.section('/', 0, 0);
        return shown;
    };
    click(1);
    EXPECT_EQ(names(), (QStringList{"Facilities", "Taxi"}));
    click(1);
    EXPECT_EQ(names(), (QStringList{"Taxi", "Facilities"}));
    click(0);
    EXPECT_EQ(names(), (QStringList{"Taxi", "Facilities"}));
    click(2);
    EXPECT_EQ(names(), (QStringList{"Taxi", "Facilities"})); // City Cabs before Estates
    click(3);
    EXPECT_EQ(names(), (QStringList{"Taxi", "Facilities"}));

    // 3. Add: a private speed dial, listed once the server's record comes back.
    ASSERT_TRUE(Window().Actions().Action("AddSpeedAction")->isEnabled());
    ASSERT_TRUE(Window().Actions().Action("AddSpeedAction")->isVisible());
    ASSERT_NO_FATAL_FAILURE(ThroughDialog("AddSpeedAction", [](TSpeedDialForm& form) {
        Type(&form.NumberEdit(), "01632960077");
        Type(&form.NameEdit(), "Florist");
        Type(&form.CompanyEdit(), "Petals");
    }));
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 3; }, kStepWaitMs));
    EXPECT_TRUE(SpeedDialRows().contains("Florist/Petals/01632960077/Private"))
        << SpeedDialRows().join(' ').toStdString();
    Picture("02-added");

    // 4. Edit: made public and renamed.
    ASSERT_NO_FATAL_FAILURE(Select("Florist"));
    ASSERT_TRUE(Window().Actions().Action("EditSpeedDialAction")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ThroughDialog("EditSpeedDialAction", [](TSpeedDialForm& form) {
        EXPECT_EQ(form.NameEdit().text(), "Florist");
        form.PersonalCheckBox().click();
        Type(&form.NameEdit(), "Flowers");
    }));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return SpeedDialRows().contains("Flowers/Petals/01632960077/Public"); }, kStepWaitMs))
        << SpeedDialRows().join(' ').toStdString();

    // 5. Delete the public Taxi after the question.
    ASSERT_NO_FATAL_FAILURE(Select("Taxi"));
    {
        windowtest::TBoxAnswerer yes(QMessageBox::Yes);
        Window().Actions().Action("DeleteSpeedDialAction")->trigger();
        EXPECT_EQ(yes.Texts, QStringList{"Are you sure you want to remove this speed dial?"});
    }
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 2; }, kStepWaitMs));
    EXPECT_EQ(names(), (QStringList{"Facilities", "Flowers"}));
    Picture("03-deleted");

    // 6. Enter on Facilities dials its number; the call is cleared and goes into the call history.
    ASSERT_NO_FATAL_FAILURE(Select("Facilities"));
    ASSERT_NO_FATAL_FAILURE(Activate());
    list.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << SimOutput();
    Picture("04-dialled");
    // The far party hangs up.
    const QString calls = Ctl({"calls"});
    for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
        Ctl({"hangup", call.section(' ', 0, 0)});
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
        << SimOutput();
    ASSERT_TRUE(platform::pumpUntil([&] { return History().Model().rowCount() >= 1; }, kStepWaitMs));
    const TCallHistoryRow* newest = History().Model().RowAt(0);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->Number, "01632960002");
    EXPECT_FALSE(newest->StartTime.isEmpty());
    EXPECT_TRUE(Window().Actions().Action("ClearHistoryAction")->isEnabled());
    Picture("05-history");

    // 7. A double click on the history's row dials the number again.
    QListView& history = History().View();
    history.setFocus(Qt::OtherFocusReason);
    const QRect row = history.visualRect(History().Model().index(0));
    QTest::mouseClick(history.viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(history.viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << SimOutput();
    Picture("06-redialled");

    EXPECT_EQ(Requests(), windowtest::ExpectedLines("speed_dials.requests"))
        << Requests().join('\n').toStdString();

    // The second call ends too; the history keeps one entry per number, counting the calls.
    const QString again = Ctl({"calls"});
    for (const QString& call : again.section(": ", 1).split("; ", Qt::SkipEmptyParts))
        Ctl({"hangup", call.section(' ', 0, 0)});
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return History().Model().RowAt(0) && History().Model().RowAt(0)->Occurrences == 2; },
        kStepWaitMs))
        << History().Model().rowCount();
    Picture("07-history-twice");
}

// A double click on a speed dial or on a call history entry while the operator talks to a caller: with his
// preference for blind transfers on drag and drop the caller goes blind to the row's number; without it
// the number is consulted, and a second double click completes the transfer. What ctsim receives equals
// the hand-written dial_list_double_clicks.requests.
TEST_F(SpeedDialWindow, ADoubleClickSendsTheTalkingCallToTheRowsNumberAsThePreferenceSays) {
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 2; }, kStepWaitMs));
    const auto hangUpAll = [&] {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        return platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs);
    };
    // The history's entry of Facilities' number: the operator calls it once.
    ASSERT_NO_FATAL_FAILURE(Select("Facilities"));
    ASSERT_NO_FATAL_FAILURE(Activate());
    SpeedDials().View().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&SpeedDials().View(), Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_TRUE(hangUpAll());
    ASSERT_TRUE(platform::pumpUntil([&] { return History().Model().rowCount() == 1; }, kStepWaitMs));
    const qsizetype mark = Requests().size();

    // The row of Facilities' number in either list, double-clicked.
    const auto doubleClick = [&](bool speedDial) {
        QAbstractItemView& view = speedDial ? static_cast<QAbstractItemView&>(SpeedDials().View())
                                            : static_cast<QAbstractItemView&>(History().View());
        QModelIndex index;
        if (speedDial) {
            for (int row = 0; row < SpeedDials().Model().rowCount(); ++row)
                if (SpeedDials().Model().RowAt(row)->Number == "01632960002")
                    index = SpeedDials().Model().index(row, 1);
        } else {
            // The callers answered meanwhile have entries of their own.
            for (int row = 0; row < History().Model().rowCount() && !index.isValid(); ++row)
                if (History().Model().RowAt(row)->Number == "01632960002")
                    index = History().Model().index(row);
        }
        ASSERT_TRUE(index.isValid());
        view.setFocus(Qt::OtherFocusReason);
        const QPoint centre = view.visualRect(index).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre);
    };
    const struct {
        bool SpeedDial;
        bool Blind;
        const char* Caller;
    } cases[] = {
        {true, true, "01632960871"},
        {true, false, "01632960872"},
        {false, true, "01632960873"},
        {false, false, "01632960874"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.SpeedDial ? "speed dial" : "call history") + (c.Blind ? ", blind" : ""));
        G_DBUserPreferences->PerformBlindXFerOnDragDrop = c.Blind;
        ASSERT_TRUE(Ctl({"call", "Sales", c.Caller, "Caller"}).startsWith("ok"));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect waiting = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, waiting.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, waiting.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        QAbstractItemView* current = View("CurrentCallList");
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                          current->visualRect(current->model()->index(0, 0)).center());

        ASSERT_NO_FATAL_FAILURE(doubleClick(c.SpeedDial));
        if (c.Blind) {
            // The caller leaves the operator's line for the number.
            EXPECT_TRUE(
                platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
                << Lists().toStdString() << " " << Ctl({"calls"}).toStdString();
        } else {
            // The caller held, the number called beside him; the second double click hands him over.
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return Lists() == "queued 0, current [held talking], in progress 0"; }, kStepWaitMs))
                << Lists().toStdString();
            EXPECT_TRUE(Ctl({"calls"}).contains(QStringLiteral("held 2001 ") + c.Caller))
                << Ctl({"calls"}).toStdString();
            Picture(c.SpeedDial ? "08-consulting" : "09-history-consulting");
            ASSERT_NO_FATAL_FAILURE(doubleClick(c.SpeedDial));
            EXPECT_TRUE(
                platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
                << Lists().toStdString() << " " << Ctl({"calls"}).toStdString();
        }
        ASSERT_TRUE(hangUpAll());
    }
    EXPECT_EQ(Requests().mid(mark), windowtest::ExpectedLines("dial_list_double_clicks.requests"))
        << Requests().mid(mark).join('\n').toStdString();
}

} // namespace

// The operator adds a private speed dial as he would by hand: Alt+F6, the fields typed, Enter. The
// privacy question comes once, one request reaches the server, and its confirmation closes the dialog.
TEST_F(SpeedDialWindow, AddingAPrivateSpeedDialByKeyboardAsksOnce) {
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 2; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(Activate());
    const qsizetype mark = Requests().size();
    int shown = 0;
    bool typed = false;
    windowtest::TBoxAnswerer yes(QMessageBox::Yes);
    SpeedDials().OnFormShown = [&](TSpeedDialForm& form) {
        ++shown;
        QTimer::singleShot(0, &form, [&form, &typed] {
            QTest::keyClicks(&form.NumberEdit(), "01632960078");
            QTest::keyClicks(&form.NameEdit(), "Bakery");
            QTest::keyClicks(&form.CompanyEdit(), "Loaves");
            typed = true;
            QTest::keyClick(&form.CompanyEdit(), Qt::Key_Return);
        });
    };
    bool closed = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&Window(), Qt::Key_F6, Qt::AltModifier);
        closed = true;
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return closed; }, kStepWaitMs)) << SimOutput();
    SpeedDials().OnFormShown = {};
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(typed);
    EXPECT_EQ(yes.Texts, QStringList{"This is a private speed dial and, if you continue, can only be viewed "
                                     "by you.\r\n\r\nAre you sure you want to continue?"});
    ASSERT_TRUE(platform::pumpUntil([&] { return SpeedDials().Model().rowCount() == 3; }, kStepWaitMs));
    EXPECT_EQ(Requests().mid(mark).filter("190 speed dial").size(), 1) << Requests().join('\n').toStdString();
    EXPECT_TRUE(SpeedDialRows().contains("Bakery/Loaves/01632960078/Private"))
        << SpeedDialRows().join(' ').toStdString();
}
