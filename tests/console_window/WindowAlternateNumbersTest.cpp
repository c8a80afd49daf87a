// A colleague's alternate numbers in the presence window, against ctsim in this process: Bram Holm (2101)
// has Chloe Okafor as his assistant and Dev Varga and Elin Dubois as alternates. "View Alternate Numbers"
// lists them without his own extension and without the presence section; Call on Elin's row rings her,
// and the request the server received equals a hand-written file. "with Presence" shows the same list
// under the presence section. Pictures: test-screens/alternates-*.png.

#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"

#include "call_handling/CallRequestLines.h"
#include "call_handling/DialKey.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleActions.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtEndian>

namespace {

using windowtest::kStepWaitMs;

const QString kAbsentColleague = QStringLiteral("CON00001");

// The demo with the properties that name assistants and alternates, and Bram Holm's.
QJsonObject AlternatesScenario(const QString& password) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties = configuration["contactProperty"].toArray();
    properties.append(QJsonObject{{"propertyRef", "PRP000031"}, {"fieldName", "ASSISTANT_CONTACT_REF"}});
    properties.append(QJsonObject{{"propertyRef", "PRP000032"}, {"fieldName", "ALTERNATE_CONTACT_REF"}});
    configuration["contactProperty"] = properties;
    QJsonArray items = configuration["contactItem"].toArray();
    const struct {
        const char* Item;
        const char* Property;
        const char* Value;
        int Sequence;
    } named[] = {{"ITM90001", "PRP000031", "CON00002", 1},
                 {"ITM90002", "PRP000032", "CON00003", 1},
                 {"ITM90003", "PRP000032", "CON00004", 2}};
    for (const auto& item : named)
        items.append(QJsonObject{{"itemRef", item.Item},
                                 {"contactRef", kAbsentColleague},
                                 {"propertyRef", item.Property},
                                 {"value", item.Value},
                                 {"sequence", item.Sequence}});
    configuration["contactItem"] = items;
    scenario["configuration"] = configuration;
    return scenario;
}

class WindowAlternateNumbers : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Alternates-Pass-5c81d0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(AlternatesScenario(password), password,
                                              {.Size = {1280, 760}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Model().RowOfContact(kAbsentColleague) >= 0; }, kStepWaitMs));
        TCustomContactRepository* bram = Model().ContactAt(Model().RowOfContact(kAbsentColleague));
        ASSERT_TRUE(platform::pumpUntil([&] { return bram->Alternates.Count() == 2 && bram->Assistant(); },
                                        kStepWaitMs))
            << "the assistant and alternates did not arrive";
        Main().ListView().SelectRow(Model().RowOfContact(kAbsentColleague));
        Main().ListView().setFocus();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    const TDirectoryListModel& Model() { return Main().ListView().Model(); }
    TWindowPresenceWarning* Hook() {
        return dynamic_cast<TWindowPresenceWarning*>(
            Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    }
    // The action as the directory menu offers it for the selection.
    bool MenuOffers(const char* name) {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
        if (!menu) return false;
        emit menu->aboutToShow();
        return Window().Actions().Action(name)->isEnabled();
    }
    // The rows' numbers and names (column texts joined), as the list shows them.
    static QStringList RowNumbers(TPresenceSetWarningForm& form) {
        QStringList numbers;
        for (const TAltNumbersRow& row : form.AltNumbersFrame->Model().Rows())
            numbers << row.Number();
        return numbers;
    }
    // Runs the action; steps acts in the presence window once it is up (modal), then it is closed.
    void WithWindow(const char* action, const std::function<void(TPresenceSetWarningForm&)>& steps) {
        QAction* shown = Window().Actions().Action(action);
        // The action opens the window for the selected row: Bram's, selected again should the list have
        // been filled anew since. The selection's states reach the actions once the window has looked at
        // it. The steps are queued only then: queued before, they would run in this wait, before the
        // window was asked for, and find none.
        const auto bramSelected = [&] {
            const TCustomContactRepository* row = Model().ContactAt(Main().ListView().SelectedRow());
            return row && row->ContactRef == kAbsentColleague;
        };
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                if (!bramSelected()) Main().ListView().SelectRow(Model().RowOfContact(kAbsentColleague));
                // The row's menu works the states out afresh, as the operator's right click does, should
                // the row's data have arrived after the selection's states were worked out.
                if (bramSelected() && !shown->isEnabled()) MenuOffers(action);
                return bramSelected() && shown->isEnabled();
            },
            kStepWaitMs))
            << action;
        bool ran = false;
        bool done = false;
        QTimer::singleShot(0, &Window(), [&] {
            TPresenceSetWarningForm* form = nullptr;
            const bool up = platform::pumpUntil(
                [&] {
                    form = Hook() ? Hook()->Form() : nullptr;
                    return form && form->isVisible();
                },
                kStepWaitMs);
            if (up) {
                ran = true;
                steps(*form);
            }
            if (form && form->isVisible()) form->CloseButton->click();
            done = true;
        });
        shown->trigger();
        // The window is modal: the steps ran in its loop; otherwise they run now.
        platform::pumpUntil([&] { return done; }, 2 * kStepWaitMs);
        EXPECT_TRUE(ran) << action;
    }
    QStringList CallRequests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        std::vector<QByteArray> calls;
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                calls.push_back(received[i]);
        return requestlines::DescribeRequests(calls);
    }
    void Screen(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("alternates-") + name));
    }
};

TEST_F(WindowAlternateNumbers, AlternatesOnlyListedAndTheChosenOneDialled) {
    ASSERT_TRUE(Hook());
    ASSERT_TRUE(MenuOffers("DirectoryViewAlternateNumbersAction"));
    const size_t mark = Server->LastSession()->Received().size();
    WithWindow("DirectoryViewAlternateNumbersAction", [&](TPresenceSetWarningForm& form) {
        EXPECT_EQ(form.windowTitle(), "Alternate Numbers For Bram Holm");
        EXPECT_FALSE(form.ButtonsListView->isVisible()) << "no presence section";
        EXPECT_FALSE(form.WarningLabel->isVisible());
        // His own extension is the number he is known by: left out; the assistant, then the alternates in
        // their order.
        EXPECT_EQ(RowNumbers(form), (QStringList{"2102", "2103", "2104"}));
        Screen(form, "only");
        // Elin's row chosen in the focused list: Call rings her.
        QTreeView& list = form.AltNumbersFrame->DirectoryListView();
        form.activateWindow();
        list.setFocus();
        EXPECT_TRUE(platform::pumpUntil([&] { return list.hasFocus(); }, kStepWaitMs));
        form.AltNumbersFrame->SelectRow(2);
        QAction* call = Window().Actions().Action("CallControlCallAction");
        EXPECT_TRUE(call->isEnabled());
        EXPECT_TRUE(form.CallControlActionToolBar->actions().contains(call));
        call->trigger();
    });
    EXPECT_EQ(G_LastDialledNumber, "2104");
    const QStringList expected = windowtest::ExpectedLines("alternate_number_call.requests");
    platform::pumpUntil([&] { return CallRequests(mark).size() >= expected.size(); }, kStepWaitMs);
    EXPECT_EQ(CallRequests(mark), expected);
}

// The presence window's list takes the console's keys as the directory's list does: Enter on Elin's row
// rings her, with the same request as the Call button.
TEST_F(WindowAlternateNumbers, EnterInTheListCallsTheChosenNumber) {
    ASSERT_TRUE(Hook());
    const size_t mark = Server->LastSession()->Received().size();
    WithWindow("DirectoryViewAlternateNumbersAction", [&](TPresenceSetWarningForm& form) {
        QTreeView& list = form.AltNumbersFrame->DirectoryListView();
        form.activateWindow();
        list.setFocus();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return QApplication::activeWindow() == &form && list.hasFocus(); }, kStepWaitMs));
        form.AltNumbersFrame->SelectRow(2);
        Screen(form, "enter");
        QTest::keyClick(&list, Qt::Key_Return);
        EXPECT_TRUE(platform::pumpUntil([&] { return G_LastDialledNumber == "2104"; }, kStepWaitMs))
            << G_LastDialledNumber.toStdString();
        // The call goes on from the window: it closes, as for its Call button.
        EXPECT_FALSE(form.isVisible());
    });
    const QStringList expected = windowtest::ExpectedLines("alternate_number_call.requests");
    platform::pumpUntil([&] { return CallRequests(mark).size() >= expected.size(); }, kStepWaitMs);
    EXPECT_EQ(CallRequests(mark), expected);
}

TEST_F(WindowAlternateNumbers, WithPresenceTheListFollowsThePresenceSection) {
    ASSERT_TRUE(Hook());
    WithWindow("DirectoryViewAltNosPresenceAction", [&](TPresenceSetWarningForm& form) {
        EXPECT_TRUE(form.ButtonsListView->isVisible());
        EXPECT_TRUE(form.AltNumbersFrame->isVisible());
        // Nothing left out: his extension too, in the order's place for it (last).
        EXPECT_EQ(RowNumbers(form), (QStringList{"2102", "2103", "2104", "2101"}));
        Screen(form, "with-presence");
    });
    // Closed, the list lets go of his rows.
    TPresenceSetWarningForm* form = Hook()->Form();
    ASSERT_NE(form, nullptr) << "the window never opened";
    EXPECT_EQ(form->AltNumbersFrame->Model().rowCount(), 0);
}

// While the window is open the colleague's alternates change on the server: Elin Dubois's alternate is
// moved before Dev Varga's, then Dev Varga's is taken away; the open list follows each change.
TEST_F(WindowAlternateNumbers, ServerChangesReachTheOpenList) {
    ASSERT_TRUE(Hook());
    QStringList opened, reordered, removed;
    WithWindow("DirectoryViewAltNosPresenceAction", [&](TPresenceSetWarningForm& form) {
        opened = RowNumbers(form);
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        const auto amend = [&](const char* item, const char* value, int sequence) {
            session->SendKinds({QJsonObject{{"kind", "configurationChange"},
                                            {"state", "amend"},
                                            {"recordKind", "contactItem"},
                                            {"record", QJsonObject{{"itemRef", item},
                                                                   {"contactRef", kAbsentColleague},
                                                                   {"propertyRef", "PRP000032"},
                                                                   {"value", value},
                                                                   {"sequence", sequence}}}}},
                               0);
        };
        amend("ITM90003", "CON00004", 0);
        EXPECT_TRUE(platform::pumpUntil([&] { return RowNumbers(form).indexOf("2104") == 1; }, kStepWaitMs))
            << RowNumbers(form).join(',').toStdString();
        reordered = RowNumbers(form);
        amend("ITM90002", "", 1);
        EXPECT_TRUE(platform::pumpUntil([&] { return !RowNumbers(form).contains("2103"); }, kStepWaitMs))
            << RowNumbers(form).join(',').toStdString();
        removed = RowNumbers(form);
        Screen(form, "changed-on-server");
    });
    EXPECT_EQ(opened, (QStringList{"2102", "2103", "2104", "2101"}));
    EXPECT_EQ(reordered, (QStringList{"2102", "2104", "2103", "2101"}));
    EXPECT_EQ(removed, (QStringList{"2102", "2104", "2101"}));
}

} // namespace
