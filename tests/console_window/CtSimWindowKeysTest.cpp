// Keys of the directory and of the call-control bar, through the console window (offscreen, active)
// against ctsim's demo exchange: each key goes to the control that has the focus, as the operator's
// keyboard would send it. Letters typed on a list search the directory, Escape steps back through the
// search edits, Enter starts a search once and then dials, Ctrl held offers the personal park on the park
// button, Ctrl over a cross-tab cell shows the hand, Space in the dial box ends the call to the
// extension just dialled, and in the accessibility role End on the current calls clears the talking call
// and leaving the console clears the clipboard.

#include "BuildFolders.h"
#include "CtSimWindowFixture.h"

#include "call_handling/CallStatus.h"
#include "call_handling/DialKey.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "directory/DirectoryIndexes.h"
#include "presence/BLFResource.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/BLFListsLink.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

class CtSimWindowKeys : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Keys-Dir-5e21b7");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {.Size = {1280, 760}, .Activate = true}));
        TConsoleCore& core = *FSession->Core();
        const auto own = [&] { return FSession->Session().Directory().Own().GetCount(); };
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return core.LoginDownloadComplete() && own() > 0 &&
                       Main().ListView().Model().rowCount() == own();
            },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_NO_FATAL_FAILURE(Activate());
        FEnterStartsSearch = G_DBUserPreferences->EnterStartsSearch;
        G_DBUserPreferences->EnterStartsSearch = false;
    }
    void TearDown() override {
        if (G_DBUserPreferences) G_DBUserPreferences->EnterStartsSearch = FEnterStartsSearch;
        CtSimWindow::TearDown();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    QLineEdit* EditOf(const char* caption) {
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == QLatin1String(caption) &&
                Main().SearchEdit(number)->isVisible())
                return Main().SearchEdit(number);
        return nullptr;
    }
    QString TextAt(int32_t row, const char* caption) {
        const TDirectoryListModel& model = Main().ListView().Model();
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.headerData(column, Qt::Horizontal).toString() == QLatin1String(caption))
                return model.data(model.index(row, column)).toString();
        return QString();
    }
    QWidget* Focused() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &Window();
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(Focused(), *c);
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("window-keys-") + name));
    }
    bool SelectedIs(const char* lastName) {
        const int32_t row = Main().ListView().SelectedRow();
        return row >= 0 && TextAt(row, "Last Name") == QLatin1String(lastName);
    }
    // A caller queued on Sales, answered with F8 (to the queued calls) and Enter: the operator talks.
    void AnswerACallerByKeys() {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QTest::keyClick(Focused(), Qt::Key_F8);
        QTest::keyClick(Focused(), Qt::Key_Return);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }
    QStringList ParkButtons() {
        QStringList names;
        auto* bar = qobject_cast<QToolBar*>(Window().Part(QStringLiteral("CallControlActionToolBar")));
        for (const QAction* action : bar->actions())
            if (action->objectName().contains(QLatin1String("Park"))) names << action->objectName();
        return names;
    }

    bool FEnterStartsSearch = false;
};

// The operator's role made the accessibility role or not for one test; the role is put back after.
class TAccessibilityRole {
public:
    TAccessibilityRole() : FWas(G_LocalEnvironment->Role->VIOC) {}
    ~TAccessibilityRole() { G_LocalEnvironment->Role->VIOC = FWas; }
    void Set(bool on) { G_LocalEnvironment->Role->VIOC = on; }

private:
    bool FWas;
};

TEST_F(CtSimWindowKeys, LettersOnAListSearchTheDirectoryAndEscapeStepsBack) {
    QLineEdit* lastName = EditOf("Last Name");
    QLineEdit* firstName = EditOf("First Name");
    QLineEdit* department = EditOf("Department");
    ASSERT_TRUE(lastName && firstName && department);
    ASSERT_EQ(Main().SearchEdit(1), lastName) << "the first search edit";

    // On the current calls, letters go to the first search edit, which searches as it is typed.
    View("CurrentCallList")->setFocus();
    Type("Okaf");
    EXPECT_EQ(lastName->text(), "Okaf");
    EXPECT_EQ(QApplication::focusWidget(), lastName);
    ASSERT_TRUE(platform::pumpUntil([&] { return SelectedIs("Okafor"); }, kStepWaitMs));
    Picture("1-typed-on-a-list");

    // Digits typed on a list still go to the dial box.
    View("CurrentCallList")->setFocus();
    Type("5");
    EXPECT_EQ(lastName->text(), "Okaf");
    EXPECT_EQ(GP_Service<ICallStatusWindow>().DialingBoxText(), "5");
    QTest::keyClick(Focused(), Qt::Key_Space);
    EXPECT_EQ(GP_Service<ICallStatusWindow>().DialingBoxText(), "");

    // The Directories panel closed: typing brings it back for the search.
    lastName->clear();
    auto* panel = qobject_cast<QDockWidget*>(Window().Part(QStringLiteral("PanelDirectories")));
    ASSERT_NE(panel, nullptr);
    panel->hide();
    View("CallList")->setFocus();
    Type("A");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(lastName->text(), "A");

    // Escape in a later search edit goes back one edit; in the first one it is the edit's.
    department->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), firstName);
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), lastName);
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), lastName);

    // Typed into a search edit, letters and digits are the edit's.
    lastName->clear();
    Type("Ok5");
    EXPECT_EQ(lastName->text(), "Ok5");
    EXPECT_EQ(GP_Service<ICallStatusWindow>().DialingBoxText(), "");
}

// Enter starts the search of the values typed; Enter again on the same values dials the contact found.
TEST_F(CtSimWindowKeys, EnterStartsTheSearchOnceThenDials) {
    G_DBUserPreferences->EnterStartsSearch = true;
    QLineEdit* lastName = EditOf("Last Name");
    ASSERT_NE(lastName, nullptr);
    lastName->setFocus();
    Type("Okafor");
    QTest::qWait(0);
    EXPECT_FALSE(SelectedIs("Okafor")) << "nothing is searched before Enter";
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return SelectedIs("Okafor"); }, kStepWaitMs));
    EXPECT_EQ(Ctl({"calls"}), "ok 0 calls") << "the first Enter only searched";
    const QString number = TextAt(Main().ListView().SelectedRow(), "Number");
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).startsWith("ok 1 calls"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_EQ(G_LastDialledNumber, number);
}

// While Ctrl is held the park button parks to the operator's personal park; let go, it parks as before.
TEST_F(CtSimWindowKeys, HoldingCtrlOffersThePersonalParkOnTheParkButton) {
    ASSERT_NO_FATAL_FAILURE(AnswerACallerByKeys());
    ASSERT_TRUE(Window().Actions().Action("CallControlParkAction")->isEnabled());
    ASSERT_TRUE(G_DBUserPreferences->GetViewParkDevices());
    ASSERT_TRUE(G_LocalEnvironment->IsPersonalCallParkAvailable());
    ASSERT_FALSE(G_DBUserPreferences->GetOneKeyPersonalCallPark());
    EXPECT_EQ(ParkButtons(), QStringList{"CallControlParkAction"});

    QTest::keyPress(Focused(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(ParkButtons(), QStringList{"PersonalCallParkAction"});
    Picture("2-ctrl-held");
    QTest::keyRelease(Focused(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(ParkButtons(), QStringList{"CallControlParkAction"});
}

// The operator's one-key personal park preference, as the session sets up his rights and settings during a
// call: the park button parks to his personal park while it is on, and as before once it is off.
TEST_F(CtSimWindowKeys, TheOneKeyPreferenceChoosesTheParkButtonWhenTheRightsAreSetUp) {
    ASSERT_NO_FATAL_FAILURE(AnswerACallerByKeys());
    ASSERT_TRUE(Window().Actions().Action("CallControlParkAction")->isEnabled());
    ASSERT_TRUE(G_LocalEnvironment->IsPersonalCallParkAvailable());
    EXPECT_EQ(ParkButtons(), QStringList{"CallControlParkAction"});
    const struct {
        bool OneKey;
        const char* Button;
    } cases[] = {{true, "PersonalCallParkAction"}, {false, "CallControlParkAction"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OneKey);
        G_DBUserPreferences->OneKeyPersonalCallPark = c.OneKey;
        G_LocalEnvironment->SetupActionVisibility();
        EXPECT_EQ(ParkButtons(), QStringList{c.Button});
    }
}

// Over an indexed cell with a text, Ctrl held shows the hand at once and shows the cell as a link.
TEST_F(CtSimWindowKeys, CtrlOverACrossTabCellShowsTheHand) {
    QLineEdit* lastName = EditOf("Last Name");
    ASSERT_NE(lastName, nullptr);
    lastName->setFocus();
    Type("Okafor");
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil([&] { return SelectedIs("Okafor"); }, kStepWaitMs));
    int department = -1;
    for (int column = 0; column < list.Model().columnCount(); ++column)
        if (list.Model().headerData(column, Qt::Horizontal).toString() == "Department") department = column;
    ASSERT_GE(department, 0);
    list.Model().Columns()[size_t(department)].Line1->Indexed = true;
    const QModelIndex cell = list.Model().index(list.SelectedRow(), department);
    ASSERT_FALSE(list.Model().data(cell).toString().isEmpty());
    list.scrollTo(cell);
    QRect rect;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            rect = list.visualRect(cell);
            return list.isVisible() && !rect.isEmpty() && list.viewport()->rect().contains(rect.center());
        },
        kStepWaitMs));
    QTest::mouseMove(list.viewport(), rect.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return list.viewport()->underMouse(); }, kStepWaitMs));
    EXPECT_FALSE(list.HotCellIsLink());
    EXPECT_NE(list.viewport()->cursor().shape(), Qt::PointingHandCursor);

    QTest::keyPress(Focused(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(list.HotCellIsLink());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::keyRelease(Focused(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(list.HotCellIsLink());
    EXPECT_NE(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

// A monitored colleague dialled from the dial box rings; Space in the dial box ends the call the
// colleague's lamp shows, which is the operator's call to it.
TEST_F(CtSimWindowKeys, SpaceInTheDialBoxEndsTheCallToTheExtensionDialled) {
    // The colleague's lamp, as a monitored extension of the session's static list.
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    ASSERT_NE(devices, nullptr);
    IBLFDevice* colleague = devices->FindByDN("2101");
    if (!colleague) {
        colleague = devices->NewStaticDevice();
        colleague->SetDDID("DEV2101");
        colleague->SetDN("2101");
        devices->AddStaticBLF(colleague);
    }
    auto* lamp = dynamic_cast<TCustomBLFDevice*>(colleague);
    ASSERT_NE(lamp, nullptr);

    View("CurrentCallList")->setFocus();
    Type("2101");
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).startsWith("ok 1 calls"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_EQ(G_DialledBLFDeviceDDID, colleague->DDID());
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    ASSERT_TRUE(platform::pumpUntil([&] { return extension->CurrentCall != nullptr; }, kStepWaitMs));
    // The lamp shows the call ringing in at the colleague's phone.
    TCallDeviceSnapShot ringing;
    ringing.CallID = extension->CurrentCall->CallID;
    ringing.State = 2;
    ringing.DN = QStringLiteral("2101");
    lamp->UpdateCallStatus(true, &ringing);
    ASSERT_EQ(lamp->GetCurrentCallID(), ringing.CallID);
    Picture("3-colleague-dialled");

    Window().Part(QStringLiteral("InternalDialingBox"))->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Space);
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}) == "ok 0 calls"; }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_TRUE(platform::pumpUntil([&] { return extension->CurrentCall == nullptr; }, kStepWaitMs));
}

// End on the current calls clears the talking call selected there, only in the accessibility role and
// only while it talks. Mute after each End that must do nothing: the window's requests reach ctsim in
// order, so the call held and taken back again shows that End sent no clear before.
TEST_F(CtSimWindowKeys, EndOnTheCurrentCallsClearsTheTalkingCallInTheAccessibilityRole) {
    ASSERT_NE(G_LocalEnvironment->Role, nullptr);
    TAccessibilityRole role;
    ASSERT_NO_FATAL_FAILURE(AnswerACallerByKeys());
    QAbstractItemView* current = View("CurrentCallList");

    struct TStep {
        const char* Name;
        bool Role;
        // The list after End and then Mute; empty where End clears the call.
        const char* After;
    };
    const TStep steps[] = {
        {"talking, other role", false, "queued 0, current [held], in progress 0"},
        {"held, accessibility role", true, "queued 0, current [talking], in progress 0"},
        {"talking, accessibility role", true, ""},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        role.Set(step.Role);
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                          current->visualRect(current->model()->index(0, 0)).center());
        current->setFocus();
        QTest::keyClick(Focused(), Qt::Key_End);
        if (*step.After) {
            Window().Actions().Action("MuteAction")->trigger();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Lists() == QLatin1String(step.After); }, kStepWaitMs))
                << Lists().toStdString();
        } else {
            ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}) == "ok 0 calls"; }, kStepWaitMs))
                << Ctl({"calls"}).toStdString();
            EXPECT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; },
                                            kStepWaitMs))
                << Lists().toStdString();
        }
    }
}

// In the accessibility role the status line's free text is put on the clipboard for the screen reader,
// and it is taken off when the operator leaves the console; in any other role the clipboard is the
// operator's own and is left alone.
TEST_F(CtSimWindowKeys, LeavingTheConsoleClearsTheClipboardOnlyInTheAccessibilityRole) {
    ASSERT_NE(G_LocalEnvironment->Role, nullptr);
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    TAccessibilityRole role;
    QClipboard& clipboard = *QGuiApplication::clipboard();
    struct TCase {
        bool Role;
        const char* AfterStatus;
        const char* AfterLeaving;
    };
    const TCase cases[] = {
        {true, "Call parked at 7001", ""},
        {false, "copied by the operator", "copied by the operator"},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Role ? "accessibility role" : "other role");
        role.Set(each.Role);
        clipboard.setText(QStringLiteral("copied by the operator"));
        Window().Status().UpdateText(spExtra, QStringLiteral("Call parked at 7001"));
        EXPECT_EQ(clipboard.text(), each.AfterStatus);
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_EQ(clipboard.text(), each.AfterLeaving);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
    }
}

} // namespace
