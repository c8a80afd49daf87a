// Serial calls through the window against ctsim's exchange (run in the test's process, so that the requests
// it received can be read): a caller is answered, given two numbers in the serial call dialog and started;
// the call moves to the service queue and rings the first number; each time the colleague is done it comes
// back and goes on to the next number, and after the last it comes back to the operator. The requests are
// compared with hand-written lines, and pictures are saved in test-screens/ (serial-<nn>-<step>.png).
// Then Join Calls: a caller and a consultation joined into one conference through the join calls dialog.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowSerialCalls.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "dialogs/JoinCallsForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/SerialCallForm.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"
#include <QCheckBox>
#include <QListWidget>

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

using windowtest::kStepWaitMs;

constexpr uint16_t kCompletion = 123;
constexpr uint16_t kQueueBatch = 674;

class WindowSerialCalls : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Serial-Pass-4e21b7");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        // A second colleague who answers, for the serial call's second number.
        QJsonObject exchange = scenario["exchange"].toObject();
        QJsonArray phones = exchange["phones"].toArray();
        phones.append(
            QJsonObject{{"dn", "2104"}, {"rid", "R2104"}, {"name", "Bea Marsh"}, {"answers", "yes"}});
        exchange["phones"] = phones;
        scenario["exchange"] = exchange;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // The tests call Alice (2101); until the presence server has reported her, the presence warning
        // stops calls to her, as it should.
        ASSERT_TRUE(platform::pumpUntil([&] { return windowtest::CallableWithoutWarning(Window(), "2101"); },
                                        kStepWaitMs));
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests since the mark, one line each; completions and queue batches as well.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i) {
            const QByteArray& bytes = received[i];
            const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
            if (type == kCompletion) {
                const auto r = requestlines::Decode<TCallRecord>(bytes);
                lines << QString("123 complete queue=%1 call=%2 type=%3 to=%4")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device);
            } else if (type == kQueueBatch) {
                const auto r = requestlines::Decode<TDataPacketBatchRecord>(bytes);
                lines << QString("674 queue batch call=%1 %2")
                             .arg(r.CallIdentifier)
                             .arg(requestlines::BatchItems(bytes).join(';'));
            } else {
                for (uint16_t wanted :
                     {requestlines::kCallRequest, requestlines::kMoveCall, requestlines::kDeviceBatch,
                      requestlines::kAttachQueuedData, requestlines::kDeleteData})
                    if (type == wanted) lines << requestlines::DescribeRequests({bytes});
            }
        }
        return lines;
    }
    // Waits until the requests since the mark are as many as expected, then compares them.
    void ExpectRequests(size_t mark, const QStringList& expected) {
        platform::pumpUntil([&] { return Requests(mark).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark).join('\n').toStdString(), expected.join('\n').toStdString());
    }
    void Picture(int step, const char* name, QWidget* widget = nullptr) {
        EXPECT_TRUE(testsupport::SaveTestScreen(
            widget ? *widget : static_cast<QWidget&>(Window()),
            testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("serial-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }
    // Runs the action once it is enabled, as its tool button or menu item would.
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    }
    // Types the number into the dial box and presses Enter.
    void Dial(const char* number) {
        auto* box = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, QString::fromLatin1(number));
        QTest::keyClick(box, Qt::Key_Return);
    }
    void AnswerQueuedCaller() {
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }
    void SelectCurrentCall() {
        QAbstractItemView* view = View("CurrentCallList");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return view->model()->rowCount() == 1; }, kStepWaitMs));
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

template <class T> T* Child(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QLatin1String(name));
}

// The dialog as the operator meets it: the enabled buttons and the rows.
QString FormState(QWidget* form) {
    QStringList on;
    for (const char* name : {"AddButton", "ReplaceButton", "DeleteButton", "ClearButton", "StartButton"})
        if (Child<QPushButton>(form, name)->isEnabled())
            on << Child<QPushButton>(form, name)->text().remove('&');
    for (const char* name : {"NumberUp", "NumberDown"})
        if (Child<QToolButton>(form, name)->isEnabled()) on << QString::fromLatin1(name).remove("Number");
    QStringList rows;
    auto* list = Child<QTreeWidget>(form, "NumberList");
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        rows << list->topLevelItem(row)->text(0);
    return QStringLiteral("[%1] %2").arg(rows.join(','), on.join(' '));
}

TEST_F(WindowSerialCalls, TwoNumbersOneAfterTheOtherThenBackToTheOperator) {
    // Not about presence: Alice's, still coming in from the presence watch, warns nobody here.
    G_DBUserPreferences->PresenceStatusPrompt = false;
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    // A double click on the queued caller answers it.
    QAbstractItemView* queued = View("CallList");
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());

    // The dialog: typed keys other than dialling ones are dropped; the buttons follow the list.
    QStringList states;
    bool done = false;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TSerialCallForm*>(QApplication::activeModalWidget());
        if (!form || done) return;
        done = true;
        QLineEdit* edit = Child<QComboBox>(form, "NumbersComboBox")->lineEdit();
        states << FormState(form);
        QTest::keyClicks(edit, "21x04");
        states << edit->text() + " " + FormState(form);
        Child<QPushButton>(form, "AddButton")->click();
        QTest::keyClicks(edit, "2101");
        Child<QPushButton>(form, "AddButton")->click();
        states << FormState(form);
        // The second row up: it becomes the first number.
        auto* list = Child<QTreeWidget>(form, "NumberList");
        list->topLevelItem(1)->setSelected(true);
        states << FormState(form);
        Child<QToolButton>(form, "NumberUp")->click();
        states << FormState(form);
        Picture(1, "dialog", form);
        Child<QPushButton>(form, "StartButton")->click();
    });
    const size_t mark = ReceivedCount();
    // The action's handler, as its menu item runs it.
    Panels().SerialCalls().SerialCallAction(Window().Actions().Action("SerialCallAction"));
    EXPECT_EQ(states, (QStringList{"[] ", "2104 [] Add", "[2104,2101] Clear Start",
                                   // A chosen row's number stands in the box, ready to be added again.
                                   "[2104,2101] Add Replace Delete Clear Start Up",
                                   "[2101,2104] Add Replace Delete Clear Start Down"}));

    // Started: the list, and the directory details of whom the first number reaches, go with the call into
    // the service queue, which sends it to the first number.
    ExpectRequests(mark, {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;-Console_CommunityRef=;"
                          "Console_SerialCallNumList=2101=,2104=,0;Console_SerialCallCompAction=0;"
                          "Console_SerialCallCompleted=0;Console_CallForName=Alice Anderson;"
                          "-Console_CallForTechNo=;Console_CallForEMail=alice.anderson;"
                          "Console_CallForNoUR={8D3F2174-0001-4C1B-9E3D-5E6F00001234};-Console_CallForRID=;"
                          "-Console_CallForDDID=;-Console_CallForRRG=;Console_CallReason=Serial Call",
                          "121 move call=1001 queue=SQ second= device=2001",
                          "223 call op=9 device=2001 call=1001 dial=8100",
                          "94 attach queue=SQ call=1001 Console_ServiceQCallCompleted=",
                          "123 complete queue=SQ call=1001 type=7 to=2101"});
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains("1001 answered 2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    Picture(2, "first-number");

    // Alice is done: the caller comes back and goes on to Bea.
    size_t next = ReceivedCount();
    ASSERT_EQ(Ctl({"done", "2101"}), "ok");
    ExpectRequests(next, {"94 attach queue=SQ call=1001 Console_SerialCallNumList=2101=,2104=,1",
                          "674 queue batch call=1001 Console_CallForName=Elin Dubois;-Console_CallForEMail=;"
                          "Console_CallForNoUR=NUM00012;-Console_CallForRID=;-Console_CallForDDID=;"
                          "-Console_CallForRRG=",
                          "123 complete queue=SQ call=1001 type=7 to=2104"});
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains("1001 answered 2104"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();

    // Bea is done with the last number: the call is completed and comes back to the operator's list.
    next = ReceivedCount();
    ASSERT_EQ(Ctl({"done", "2104"}), "ok");
    ExpectRequests(next, {"94 attach queue=SQ call=1001 Console_SerialCallCompleted=Yes"});
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 1"; }, kStepWaitMs))
        << Lists().toStdString();
    Picture(3, "completed");
    // The caller hangs up: the row goes (the logout refuses while calls are in progress).
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

// The dialog's endings: Cancel keeps nothing of what was typed and sends nothing; OK keeps the list on the
// call and writes it to the call's data without starting; opened again, the dialog shows the kept list,
// and Start runs it from the first number.
TEST_F(WindowSerialCalls, CancelKeepsNothingOkKeepsTheListAndStartRunsIt) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
    const struct {
        const char* Button;
        const char* Typed;      // added to the list before the button is pressed
        const char* RowsAtOpen; // the list as the dialog opens
        QStringList Sent;
    } endings[] = {
        {"CancelButton", "2104", "[] ", {}},
        {"OkButton",
         "2104",
         "[] ",
         {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_SerialCallNumList=2104=,0"}},
        {"StartButton",
         nullptr,
         "[2104] Clear Start",
         {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;-Console_CommunityRef=;"
          "Console_SerialCallNumList=2104=,0;Console_SerialCallCompAction=0;Console_SerialCallCompleted=0;"
          "Console_CallForName=Elin Dubois;-Console_CallForTechNo=;-Console_CallForEMail=;"
          "Console_CallForNoUR=NUM00012;-Console_CallForRID=;-Console_CallForDDID=;-Console_CallForRRG=;"
          "Console_CallReason=Serial Call",
          "121 move call=1001 queue=SQ second= device=2001", "223 call op=9 device=2001 call=1001 dial=8100",
          "94 attach queue=SQ call=1001 Console_ServiceQCallCompleted=",
          "123 complete queue=SQ call=1001 type=7 to=2104"}},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.Button);
        QString rowsAtOpen;
        bool shown = false;
        const windowtest::TDriver driver([&] {
            auto* form = dynamic_cast<TSerialCallForm*>(QApplication::activeModalWidget());
            if (!form || shown) return;
            shown = true;
            rowsAtOpen = FormState(form);
            if (ending.Typed) {
                QTest::keyClicks(Child<QComboBox>(form, "NumbersComboBox")->lineEdit(), ending.Typed);
                Child<QPushButton>(form, "AddButton")->click();
            }
            Child<QPushButton>(form, ending.Button)->click();
        });
        const size_t mark = ReceivedCount();
        Panels().SerialCalls().SerialCallAction(Window().Actions().Action("SerialCallAction"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(rowsAtOpen, ending.RowsAtOpen);
        ExpectRequests(mark, ending.Sent);
        if (ending.Sent.isEmpty())
            EXPECT_EQ(Lists(), "queued 0, current [talking], in progress 0") << "nothing moved";
    }
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains("1001 answered 2104"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

// With the directory list focused, the short cut (Ctrl+Insert) adds the chosen contact's number to the
// selected call's serial call without the dialog; the same number again is refused with a message and the
// list keeps one entry.
TEST_F(WindowSerialCalls, TheShortCutAddsTheDirectorysNumberOnceWithoutTheDialog) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
    const int32_t callID = Panels().SelectedCurrentCallID();
    ASSERT_GE(callID, 0);
    TLocalCall* call = GP_Service<ICallsHost>().Extension()->FindCall(callID);
    ASSERT_NE(call, nullptr);
    const auto entries = [&] {
        const auto* serial = dynamic_cast<const TSerialCall*>(call->SerialCall.get());
        return serial ? serial->Count() : 0;
    };
    TDirectoryListView& list = Window().DirectoryArea().MainFrame()->ListView();
    const QString alice = QString::fromLatin1(windowtest::kDemoAliceRef);
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().RowOfContact(alice) >= 0; }, kStepWaitMs));
    list.SelectRow(list.Model().RowOfContact(alice));
    ASSERT_EQ(list.Model().NumberAt(list.SelectedRow())->Number(), "2101");
    Window().activateWindow();
    list.setFocus();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.hasFocus(); }, kStepWaitMs));

    bool dialog = false;
    QStringList messages;
    const windowtest::TDriver driver([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (dynamic_cast<TSerialCallForm*>(modal)) {
            dialog = true;
            static_cast<QDialog*>(modal)->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!box->isVisible() || box->buttons().isEmpty()) return;
            messages << box->text();
            box->buttons().constFirst()->click();
        }
    });
    QTest::keyClick(&list, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_TRUE(platform::pumpUntil([&] { return entries() == 1; }, kStepWaitMs));
    QTest::keyClick(&list, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(platform::pumpUntil([&] { return !messages.isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(messages, QStringList{strADD_NO_TO_SCLIST_FAILURE});
    EXPECT_EQ(entries(), 1);
    EXPECT_FALSE(dialog) << "the short cut opens no dialog";
    EXPECT_EQ(Lists(), "queued 0, current [talking], in progress 0") << "nothing moved";
    // The caller hangs up: the row goes (the logout refuses while calls are up).
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

// Display Serial Calls shows the operator's own serial call, out at Alice's (2101), in the calls in
// progress while it is checked and takes it away when unchecked; the choice is kept as the operator's
// preference.
TEST_F(WindowSerialCalls, DisplaySerialCallsShowsTheOperatorsRunningSerialCall) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
    bool shown = false;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TSerialCallForm*>(QApplication::activeModalWidget());
        if (!form || shown) return;
        shown = true;
        QTest::keyClicks(Child<QComboBox>(form, "NumbersComboBox")->lineEdit(), "2101");
        Child<QPushButton>(form, "AddButton")->click();
        Child<QPushButton>(form, "StartButton")->click();
    });
    Panels().SerialCalls().SerialCallAction(Window().Actions().Action("SerialCallAction"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains("1001 answered 2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();

    QAction* display = Window().Actions().Action("DisplaySerialCallsAction");
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(display->isChecked());
    display->trigger();
    EXPECT_TRUE(display->isChecked());
    EXPECT_TRUE(G_DBUserPreferences->ViewSerialCalls);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 1"; }, kStepWaitMs))
        << Lists().toStdString();
    Picture(1, "display-serial-calls");
    display->trigger();
    EXPECT_FALSE(G_DBUserPreferences->ViewSerialCalls);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return !Ctl({"calls"}).contains("1001"); }, kStepWaitMs));
}

// A serial call of one number whose completion is "Clear call": after Alice (2101) is done the call is
// marked completed and the console clears it instead of calling the operator back; it leaves the exchange
// and no row of it is left in the window.
TEST_F(WindowSerialCalls, WithClearCallTheLastReturnEndsTheCall) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
    bool shown = false;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TSerialCallForm*>(QApplication::activeModalWidget());
        if (!form || shown) return;
        shown = true;
        QTest::keyClicks(Child<QComboBox>(form, "NumbersComboBox")->lineEdit(), "2101");
        Child<QPushButton>(form, "AddButton")->click();
        const QList<QRadioButton*> endings =
            Child<QWidget>(form, "CallCompletionRadio")->findChildren<QRadioButton*>();
        for (QRadioButton* ending : endings)
            if (ending->text() == "Clear call") ending->click();
        Picture(1, "clear-call-dialog", form);
        Child<QPushButton>(form, "StartButton")->click();
    });
    Panels().SerialCalls().SerialCallAction(Window().Actions().Action("SerialCallAction"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains("1001 answered 2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();

    const size_t next = ReceivedCount();
    ASSERT_EQ(Ctl({"done", "2101"}), "ok");
    ExpectRequests(next, {"94 attach queue=SQ call=1001 Console_SerialCallCompleted=Yes",
                          "223 call op=1 device=2001 call=1001"});
    EXPECT_TRUE(platform::pumpUntil([&] { return !Ctl({"calls"}).contains("1001"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    Picture(2, "clear-call-done");
}

// A serial call to 2104 (Elin Dubois in the directory; Bea Marsh's phone), then Alice (2101), while Alice
// has the status "In a meeting" and the operator wants to be warned. The first step goes as any other; when
// she is done the call comes back and, Alice being away, nothing is sent on: the caller waits in the
// operator's calls in progress, stopped at the presence check. Re-establish shows the presence window for
// Alice; the operator goes on from it, either by re-establishing again or with the serial call action on the
// number chosen in the window, and the caller is sent to Alice with her details. After Alice the call comes
// back completed.
TEST_F(WindowSerialCalls, AnAwayDestinationStopsTheRunUntilTheOperatorGoesOn) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *alice));
    auto* presence = Window().findChild<TWindowPresenceWarning*>(QStringLiteral("WindowPresenceWarning"));
    ASSERT_NE(presence, nullptr);

    // What Alice's step sends once the operator goes on: her details, then the caller to her number.
    const QString toAlice =
        "674 queue batch call=%1 Console_CallForName=Alice Anderson;Console_CallForEMail=alice.anderson;"
        "Console_CallForNoUR={8D3F2174-0001-4C1B-9E3D-5E6F00001234};-Console_CallForRID=;"
        "-Console_CallForDDID=;-Console_CallForRRG=";
    const struct {
        const char* Way;
        const char* GoOn;         // the action the operator goes on with while the window is open
        const char* ListAttached; // what the serial call action writes to the call first, or nothing
    } ways[] = {{"re-establish", "CallControlReEstablishAction", nullptr},
                // Her number carries no lamp: the entry names no device.
                {"serial call action", "SerialCallAction",
                 "94 attach queue=SQ call=%1 Console_SerialCallNumList=2104=,2101=,1"}};
    int callID = 1000;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        const QString id = QString::number(++callID);
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok " + id);
        ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
        ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
        size_t mark = ReceivedCount();
        {
            bool done = false;
            const windowtest::TDriver driver([&] {
                auto* form = dynamic_cast<TSerialCallForm*>(QApplication::activeModalWidget());
                if (!form || done) return;
                done = true;
                QLineEdit* edit = Child<QComboBox>(form, "NumbersComboBox")->lineEdit();
                for (const char* number : {"2104", "2101"}) {
                    QTest::keyClicks(edit, number);
                    Child<QPushButton>(form, "AddButton")->click();
                }
                Child<QPushButton>(form, "StartButton")->click();
            });
            Panels().SerialCalls().SerialCallAction(Window().Actions().Action("SerialCallAction"));
            ASSERT_TRUE(done);
        }
        // 2104's owner is not away: the step goes out at once, named after her.
        ExpectRequests(mark,
                       {"673 batch call=" + id +
                            " device=2001 Console_DataAddedBy=AG0001;-Console_CommunityRef=;"
                            "Console_SerialCallNumList=2104=,2101=,0;Console_SerialCallCompAction=0;"
                            "Console_SerialCallCompleted=0;Console_CallForName=Elin Dubois;"
                            "-Console_CallForTechNo=;-Console_CallForEMail=;Console_CallForNoUR=NUM00012;"
                            "-Console_CallForRID=;-Console_CallForDDID=;-Console_CallForRRG=;"
                            "Console_CallReason=Serial Call",
                        "121 move call=" + id + " queue=SQ second= device=2001",
                        "223 call op=9 device=2001 call=" + id + " dial=8100",
                        "94 attach queue=SQ call=" + id + " Console_ServiceQCallCompleted=",
                        "123 complete queue=SQ call=" + id + " type=7 to=2104"});
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Ctl({"calls"}).contains(id + " answered 2104"); }, kStepWaitMs))
            << Ctl({"calls"}).toStdString();

        // 2104 is done. The list moves on to Alice, and the call stops there, back with the operator.
        mark = ReceivedCount();
        ASSERT_EQ(Ctl({"done", "2104"}), "ok");
        const TServiceQCall* held = nullptr;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                held = dynamic_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(id.toInt()));
                return held && held->StatusText == "Serial Call - Presence Warning, Operator to Resolve 2101";
            },
            kStepWaitMs))
            << (held ? held->StatusText.toStdString() : "no call");
        EXPECT_EQ(Lists(), "queued 0, current [], in progress 1");
        // The stopped row is for Alice's number, the step the run waits at, not for the number done.
        EXPECT_EQ(held->CallForExt, "2101");
        EXPECT_EQ(held->TransferToDialledNumber, "2101");
        ExpectRequests(mark, {"94 attach queue=SQ call=" + id + " Console_SerialCallNumList=2104=,2101=,1"});
        EXPECT_FALSE(Ctl({"calls"}).contains("2101")) << Ctl({"calls"}).toStdString();
        EXPECT_FALSE(presence->Form() && presence->Form()->isVisible());
        Picture(6, "stopped-at-presence");

        // Re-establish: the presence window shows Alice, and still nothing goes out.
        QAbstractItemView* progress = View("CallProgressListView");
        QTest::mouseClick(progress->viewport(), Qt::LeftButton, {},
                          progress->visualRect(progress->model()->index(0, 0)).center());
        mark = ReceivedCount();
        Run("CallControlReEstablishAction");
        ASSERT_TRUE(platform::pumpUntil([&] { return presence->Form() && presence->Form()->isVisible(); },
                                        kStepWaitMs));
        EXPECT_EQ(presence->Form()->Contact(), alice);
        EXPECT_EQ(Requests(mark), QStringList());
        Picture(7, "presence-window", presence->Form());

        // The operator goes on from the window: it closes, and the caller goes to Alice.
        QStringList expected;
        if (way.ListAttached) expected << QString(way.ListAttached).arg(id);
        expected << toAlice.arg(id) << "123 complete queue=SQ call=" + id + " type=7 to=2101";
        // Nothing chosen in the window's list: the number is her preferred one.
        presence->Form()->AltNumbersFrame->DirectoryListView().clearFocus();
        Run(way.GoOn);
        ExpectRequests(mark, expected);
        EXPECT_FALSE(presence->Form()->isVisible());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Ctl({"calls"}).contains(id + " answered 2101"); }, kStepWaitMs))
            << Ctl({"calls"}).toStdString();

        // Alice was the last number: the call comes back completed.
        mark = ReceivedCount();
        ASSERT_EQ(Ctl({"done", "2101"}), "ok");
        ExpectRequests(mark, {"94 attach queue=SQ call=" + id + " Console_SerialCallCompleted=Yes"});
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                const auto* serial = dynamic_cast<const TSerialCall*>(held->SerialCall.get());
                return serial && serial->Completed && Lists() == "queued 0, current [], in progress 1";
            },
            kStepWaitMs))
            << Lists().toStdString();
        ASSERT_EQ(Ctl({"hangup", id}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; },
                                        kStepWaitMs))
            << Lists().toStdString();
    }
}

// Join Calls with the held caller selected: the consultation is listed ticked; unticking it disables
// "Join Calls" and unticks "Select/unselect all"; ticked again and joined, one join request names the
// caller with the secondary call list of the consultation, and ctsim makes the conference.
TEST_F(WindowSerialCalls, JoinCallsJoinsTheTickedCallsIntoTheSelectedOne) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(Dial("2101"));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [held talking], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* current = View("CurrentCallList");
    // Clicks the held caller's row, wherever the list has it, until the caller is the selected call.
    const auto selectHeldCaller = [&] {
        return platform::pumpUntil(
            [&] {
                if (Panels().SelectedCurrentCallID() == 1001) return true;
                const TCallListModel& rows = Panels().CurrentCalls();
                for (int row = 0; row < rows.rowCount(); ++row)
                    if (rows.data(rows.index(row)).toString().endsWith(strHELD_TEXT))
                        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                                          current->visualRect(current->model()->index(row, 0)).center());
                return Panels().SelectedCurrentCallID() == 1001;
            },
            kStepWaitMs);
    };
    ASSERT_TRUE(selectHeldCaller()) << Lists().toStdString();

    QStringList states;
    bool done = false;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TJoinCallsForm*>(QApplication::activeModalWidget());
        if (!form || done) return;
        done = true;
        auto* list = Child<QListWidget>(form, "CallsCheckListBox");
        auto* all = Child<QCheckBox>(form, "SelectAllCheckBox");
        auto* join = Child<QPushButton>(form, "JoinCallsButton");
        const auto state = [&] {
            QStringList rows;
            for (int row = 0; row < list->count(); ++row)
                rows << (list->item(row)->checkState() == Qt::Checked ? "x" : "-");
            return QStringLiteral("%1 rows [%2] all=%3 join=%4")
                .arg(form->windowTitle(), rows.join(' '))
                .arg(all->isChecked())
                .arg(join->isEnabled());
        };
        states << state();
        list->item(0)->setCheckState(Qt::Unchecked);
        states << state();
        all->click();
        states << state();
        Picture(4, "join-calls", form);
        join->click();
    });
    // A site that allows several calls on a line shows the action from the start.
    Qelcfg->AllowMultipleLines = true;
    Window().Actions().Action("JoinCallsAction")->setVisible(true);
    ASSERT_TRUE(selectHeldCaller()) << Lists().toStdString();
    const size_t mark = ReceivedCount();
    Run("JoinCallsAction");
    EXPECT_EQ(states, (QStringList{"Join calls on line 2001 rows [x] all=1 join=1",
                                   "Join calls on line 2001 rows [-] all=0 join=0",
                                   "Join calls on line 2001 rows [x] all=1 join=1"}));
    // The join is the first call request after the mark; other records (a lamp subscription, a save) may
    // come before it on a loaded machine.
    std::optional<TCallRequestRecord> joined;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto& received = Server->LastSession()->Received();
            for (size_t i = mark; i < received.size() && !joined; ++i)
                if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                    joined = requestlines::Decode<TCallRequestRecord>(received[i]);
            return joined.has_value();
        },
        kStepWaitMs));
    const TCallRequestRecord& join = *joined;
    EXPECT_EQ(QString("op=%1 device=%2 call=%3 list=%4")
                  .arg(join.Operation)
                  .arg(join.Device)
                  .arg(join.CallIdentifier)
                  .arg(join.ExtendedText.simplified().remove(' ')),
              "op=30 device=2001 call=1001 list=<secondaryCallList><CallItem><CallID>1002</CallID><DeviceID>"
              "<DDID>2001</DDID></DeviceID></CallItem></secondaryCallList>");
    // Both are parties of the conference now: neither row reads talking or held any more.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [other other], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    Picture(5, "joined");
    for (const char* call : {"1001", "1002"})
        EXPECT_EQ(Ctl({"hangup", call}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

} // namespace
