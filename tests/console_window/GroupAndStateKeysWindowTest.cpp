// The console's keys whose actions need the directory database, the group rights or the right to go
// unavailable, through the window (offscreen, active) against ctsim in the test's process with the
// directory database on SQLite: F4 makes a personal directory group, Shift+F4 shows the active tab's group,
// Ctrl+F4 deletes another user's group shared with the operator, Ctrl+F2 searches laterally on the selected
// contact's value of the operator's lateral search column, and F10 takes the operator out of the queues and
// back. Each row names where the focus is, the tab in front, the key and what it must do: the window that
// opens (what it shows) and the request the server receives. Pictures are saved in test-screens/
// (group-state-key-<row>.png).

#include "DirectoryDatabaseWindow.h"

#include "call_lists/CallHistoryRows.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "settings/UserHistoryU.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace groupstatekeys {

using directorydb::kPersonalGroup;
using windowtest::kStepWaitMs;

// A group another operator (AG0002) made and shares with the operator: its tab shows the Finance
// department.
constexpr const char* kOthersGroup = "5A1E5000-0004-4C1B-9E3D-5E6F00001234";

// The requests the rows look for: a group's details, its deletion and allocation; the operator ready and
// not ready.
constexpr uint16_t kGroupDetails = 109;
constexpr uint16_t kGroupDelete = 110;
constexpr uint16_t kGroupAllocation = 113;
constexpr uint16_t kAgentReady = 12;
constexpr uint16_t kAgentNotReady = 13;
constexpr uint16_t kWatched[] = {kGroupDetails, kGroupDelete, kGroupAllocation, kAgentReady, kAgentNotReady};

enum TKeyFocus : uint8_t {
    kQueuedCalls,
    kSpeedDials,
    kHistory,
    kDirectory,
    kSearchEdit,
    kSideBar,
    kPresenceWindow,
    kCrossTabWindow,
};
const char* KeyFocusName(TKeyFocus focus) {
    static constexpr const char* kNames[] = {"queued-calls", "speed-dials", "history",  "directory",
                                             "search-edit",  "side-bar",    "presence", "cross-tab"};
    return kNames[focus];
}

// The directory tab in front, and the contact selected in it.
enum TKeyTab : uint8_t { kFullDirectory, kOwnGroup, kOthersGroupTab };

// The server's directory with the other operator's group: its details, its allocations to both operators
// and the operator's record of its tab, which names AG0002 as the owner. The operator may also go
// unavailable.
void AddOthersGroupAndUnavailableRight(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray details = configuration["dirGroupDetails"].toArray();
    details.append(QJsonObject{{"groupRef", kOthersGroup}, {"name", "Bob's callers"}, {"groupType", "USER"}});
    configuration["dirGroupDetails"] = details;
    QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
    for (const auto& [ref, user] : {std::pair{"AL0000000004", "AG0002"}, std::pair{"AL0000000005", "AG0001"}})
        allocations.append(QJsonObject{{"allocationRef", ref},
                                       {"groupRef", kOthersGroup},
                                       {"allocationType", "TRENV"},
                                       {"allocatedRef", user}});
    configuration["dirGroupAllocation"] = allocations;
    QJsonArray records = configuration["userPreferences"].toArray();
    records.append(QJsonObject{
        {"pkid", "PDGP00000004"},
        {"userUnique", "AG0001"},
        {"dataUnique", kOthersGroup},
        {"dataType", "PDGP"},
        {"dataValue",
         "<Directory OwnerID=\"AG0002\"><Filters UsePhonetics=\"false\"><Filter><Condition>is equal "
         "to</Condition><Field>Department</Field><Value>Finance</Value></Filter></Filters>"
         "</Directory>"}});
    configuration["userPreferences"] = records;
    scenario["configuration"] = configuration;
    QJsonArray events = scenario["events"].toArray();
    for (qsizetype i = 0; i < events.size(); ++i) {
        QJsonObject event = events.at(i).toObject();
        QJsonArray send = event["send"].toArray();
        if (send.isEmpty() || send.at(0).toObject().value("kind") != "permissionInfo") continue;
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", "PGI000009"},
                                {"groupRef", "PGR000001"},
                                {"code", "TRENV.Keldry.Option.BM"},
                                {"read", "Y"}});
        event["send"] = send;
        events[i] = event;
    }
    scenario["events"] = events;
}

class GroupAndStateKeysWindow : public directorydb::PersonalGroupWindow {
protected:
    void SetUp() override {
        PersonalGroupWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ScenarioExtra = AddOthersGroupAndUnavailableRight;
        ASSERT_NO_FATAL_FAILURE(Start(true));
        GrantGroupRights();
        ASSERT_TRUE(G_LocalEnvironment->UnavailableRight);
        ASSERT_NO_FATAL_FAILURE(Activate());
        // No presence warning before the keys act on a contact.
        G_DBUserPreferences->PresenceStatusPrompt = false;
        // The filter off: every tab shows its whole directory, from which a row is picked.
        Act("INTToggleContactsAction")->trigger();
        // The operator's lateral search column, which the database orders.
        G_DBUserPreferences->LateralSearch = QStringLiteral("Last Name");
        ASSERT_NE(Window().DirectoryArea().LateralSearchColumn(), nullptr);
        ASSERT_NE(Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kOthersGroup)), nullptr);
        SideBar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
        ASSERT_NE(SideBar, nullptr);
        // A history entry to stand on.
        FEntry.ExtNumber = QStringLiteral("2202");
        FEntry.ContactRef = QStringLiteral("CON10002");
        Window().CallHistory().Model().AddItem(QString(), &FEntry);
    }

    TDirectoryFrame& Tab(TKeyTab tab) {
        TDirectoryArea& area = Window().DirectoryArea();
        switch (tab) {
        case kOwnGroup:
            return *area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
        case kOthersGroupTab:
            return *area.FrameOfGroup(QString::fromLatin1(kOthersGroup));
        case kFullDirectory:
            break;
        }
        return *area.MainFrame();
    }
    static const char* SelectedOn(TKeyTab tab) {
        static constexpr const char* kSelected[] = {"Okoye Hamza", "Holm Bram", "Okafor Chloe"};
        return kSelected[tab];
    }
    // The tab in front with its contact selected, once its search is done.
    void ShowTab(TKeyTab tab) {
        TDirectoryFrame& frame = Tab(tab);
        Window().DirectoryArea().Pages().setCurrentWidget(&frame);
        int32_t row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() &&
                       (row = int32_t(RowsOf(frame).indexOf(QString::fromLatin1(SelectedOn(tab))))) >= 0;
            },
            kStepWaitMs))
            << RowsOf(frame).join(", ").toStdString();
        frame.ListView().SelectRow(row);
    }

    static QWidget* Focused() { return QApplication::focusWidget(); }
    static bool FocusOn(QWidget& widget) {
        if (QWidget* top = widget.window(); QApplication::activeWindow() != top) top->activateWindow();
        widget.setFocus(Qt::MouseFocusReason);
        return platform::pumpUntil(
            [&] { return QApplication::activeWindow() == widget.window() && Focused() == &widget; },
            kStepWaitMs);
    }
    static void SelectFirst(QAbstractItemView& view) {
        if (view.model() && view.model()->rowCount() > 0 && !view.currentIndex().isValid())
            view.setCurrentIndex(view.model()->index(0, 0));
    }
    bool GiveFocus(TKeyFocus focus, TKeyTab tab) {
        switch (focus) {
        case kQueuedCalls:
            return FocusOn(*View("CallList"));
        case kSpeedDials:
            SelectFirst(Window().SpeedDials().View());
            return FocusOn(Window().SpeedDials().View());
        case kHistory:
            SelectFirst(Window().CallHistory().View());
            return FocusOn(Window().CallHistory().View());
        case kDirectory:
            return FocusOn(Tab(tab).ListView());
        case kSearchEdit:
            return FocusOn(*Tab(tab).SearchEdit(1));
        case kSideBar: {
            QTreeWidget& details = SideBar->DetailsList();
            if (!platform::pumpUntil([&] { return details.topLevelItemCount() > 0; }, kStepWaitMs))
                return false;
            details.setCurrentItem(details.topLevelItem(0));
            return FocusOn(details);
        }
        case kPresenceWindow:
            return Presence && FocusOn(Presence->AltNumbersFrame->DirectoryListView());
        case kCrossTabWindow: {
            TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
            if (!crossTab || !crossTab->isVisible()) return false;
            SelectFirst(crossTab->ListView());
            return FocusOn(crossTab->ListView());
        }
        }
        return false;
    }

    // What a window the key opened shows: its title, and the group's name, the question or the text.
    static QString Describe(QWidget& window) {
        QString shown = window.windowTitle();
        if (auto* form = dynamic_cast<TPersonalDirGroupForm*>(&window))
            shown += QStringLiteral(" [%1]").arg(form->NameEdit()->text());
        else if (auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(&window))
            shown += QStringLiteral(": ") + question->QuestionLabel()->text();
        else if (auto* box = qobject_cast<QMessageBox*>(&window))
            shown = QStringLiteral("box: ") + box->text().section(QLatin1Char('\r'), 0, 0);
        return shown;
    }
    std::map<uint16_t, size_t> RequestCounts() const {
        std::map<uint16_t, size_t> counts;
        for (uint16_t type : kWatched)
            counts[type] = Received(type);
        return counts;
    }

    struct TKeyRow {
        TKeyFocus Focus;
        TKeyTab Tab;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        // What the window the key opens shows (Describe); empty: none opens.
        const char* Opens;
        // The window is answered yes; otherwise it is closed unused.
        bool Yes = false;
        // The one request of the watched kinds the server receives; 0: none.
        uint16_t Request = 0;
    };
    // The key pressed in the row's focus: the window it opens is answered, nothing else opens, and the
    // server receives the row's request alone.
    void PressAndCompare(const TKeyRow& row) {
        const QString keyName = QKeySequence(row.Key | row.Modifiers).toString();
        SCOPED_TRACE(std::string(KeyFocusName(row.Focus)) + " on " + SelectedOn(row.Tab) + " key " +
                     keyName.toStdString());
        ASSERT_TRUE(GiveFocus(row.Focus, row.Tab))
            << "focus on " << (Focused() ? Focused()->objectName().toStdString() : "nothing");
        const QString picture = QStringLiteral("group-state-key-%1-%2-%3")
                                    .arg(QLatin1String(KeyFocusName(row.Focus)))
                                    .arg(int(row.Tab))
                                    .arg(QString(keyName).replace('+', '-'));
        TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
        const bool crossTabBefore = crossTab->isVisible();
        QWidget* host = QApplication::activeModalWidget();
        const std::map<uint16_t, size_t> before = RequestCounts();
        QStringList opened;
        const auto answer = [&](QWidget& window) {
            opened << Describe(window);
            EXPECT_TRUE(testsupport::SaveTestScreen(
                window, testsupport::BuildPath(QStringLiteral("test-screens")), picture));
            if (row.Yes) {
                if (auto* box = qobject_cast<QMessageBox*>(&window))
                    box->button(QMessageBox::Yes)->click();
                else if (auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(&window))
                    question->YesButton()->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(&window)) {
                dialog->reject();
            } else {
                window.close();
            }
        };
        {
            const windowtest::TDriver driver([&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && modal != host && modal != crossTab) answer(*modal);
            });
            QTest::keyClick(Focused(), row.Key, row.Modifiers);
            // The cross-tab window opens without waiting for its answer.
            if (!crossTabBefore && crossTab->isVisible()) answer(*crossTab);
            if (*row.Opens) EXPECT_TRUE(platform::pumpUntil([&] { return !opened.isEmpty(); }, kStepWaitMs));
        }
        if (*row.Opens)
            EXPECT_EQ(opened, QStringList{QString::fromUtf8(row.Opens)});
        else
            EXPECT_TRUE(opened.isEmpty()) << opened.join(" | ").toStdString();
        std::map<uint16_t, size_t> expected = before;
        if (row.Request) {
            ++expected[row.Request];
            EXPECT_TRUE(platform::pumpUntil([&] { return Received(row.Request) == expected[row.Request]; },
                                            kStepWaitMs));
        }
        EXPECT_EQ(RequestCounts(), expected);
        // Ready or not ready: the server's answer says which before the next key.
        if (row.Request == kAgentReady || row.Request == kAgentNotReady)
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return G_LocalEnvironment->IsAvailable() == (row.Request == kAgentReady); },
                kStepWaitMs));
    }

    // Opens the presence window on the selected contact of the tab (F2), runs the steps in it and closes it.
    void InPresenceWindow(const std::function<void()>& steps) {
        auto* hook = dynamic_cast<TWindowPresenceWarning*>(
            Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
        ASSERT_NE(hook, nullptr);
        ASSERT_TRUE(FocusOn(Window().DirectoryArea().ActiveFrame()->ListView()));
        bool ran = false;
        bool done = false;
        QTimer::singleShot(0, &Window(), [&] {
            const bool up = platform::pumpUntil(
                [&] {
                    Presence = hook->Form();
                    return Presence && Presence->isVisible() &&
                           Presence->AltNumbersFrame->Model().rowCount() > 0;
                },
                kStepWaitMs);
            if (up) {
                ran = true;
                steps();
            }
            if (Presence && Presence->isVisible()) Presence->CloseButton->click();
            Presence = nullptr;
            done = true;
        });
        QTest::keyClick(Focused(), Qt::Key_F2);
        platform::pumpUntil([&] { return done; }, 2 * kStepWaitMs);
        EXPECT_TRUE(ran) << "the presence window did not open with the contact's numbers";
    }

    // Opens the cross-tab window on the selected contact's department.
    void OpenCrossTab(TKeyTab tab) {
        TDirectoryListView& list = Tab(tab).ListView();
        TDisplayColumn* department = nullptr;
        for (int column = 0; column < list.Model().columnCount(); ++column)
            if (list.Model().headerData(column, Qt::Horizontal).toString() == QLatin1String("Department"))
                department = list.Model().Columns()[size_t(column)].Line1;
        ASSERT_NE(department, nullptr);
        department->Indexed = true;
        Window().DirectoryArea().PerformCrossTab(&Tab(tab), department, false);
        TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return crossTab->isVisible() && crossTab->ListView().Model().rowCount() > 0; },
            kStepWaitMs));
    }
    void CloseCrossTab() {
        TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
        if (crossTab && crossTab->isVisible()) crossTab->reject();
        ASSERT_NO_FATAL_FAILURE(Activate());
    }

    TContactFrame* SideBar = nullptr;
    TPresenceSetWarningForm* Presence = nullptr;
    TCallHistory FEntry;
};

constexpr const char* kUnavailableQuestion =
    "box: You are about to go unavailable and will not be able to receive calls until you make yourself "
    "available.";
constexpr const char* kNewGroup = "New Personal Directory Group []";
constexpr const char* kOwnDetails = "Personal Directory Group Details [Sales team]";
constexpr const char* kOthersDetails = "Personal Directory Group Details [Bob's callers]";
constexpr const char* kDeleteOthers =
    "Delete Shared Personal Directory Group: Are you sure you want to delete "
    "the \"Bob's callers\" shared Personal Directory Group?";

// F4 and its Shift and Ctrl variants act on the tab in front from wherever the focus is, in the main
// window and in the presence and cross-tab windows: New on any tab; Details on a group's tab, not on the
// full directory's; Delete on the tab of a group another operator shares, not on the operator's own (he
// deletes that from its details). Each window is closed unused: no group request goes out.
TEST_F(GroupAndStateKeysWindow, TheGroupKeysOpenTheirWindowsFromEveryFocus) {
    const TKeyFocus mainWindow[] = {kQueuedCalls, kSpeedDials, kHistory, kDirectory, kSearchEdit, kSideBar};
    const struct {
        TKeyTab Tab;
        Qt::KeyboardModifiers Modifiers;
        const char* Opens;
    } keys[] = {
        {kFullDirectory, Qt::NoModifier, kNewGroup},
        {kOwnGroup, Qt::NoModifier, kNewGroup},
        {kFullDirectory, Qt::ShiftModifier, ""},
        {kOwnGroup, Qt::ShiftModifier, kOwnDetails},
        {kOthersGroupTab, Qt::ShiftModifier, kOthersDetails},
        {kFullDirectory, Qt::ControlModifier, ""},
        {kOwnGroup, Qt::ControlModifier, ""},
        {kOthersGroupTab, Qt::ControlModifier, kDeleteOthers},
    };
    for (const auto& key : keys) {
        ASSERT_NO_FATAL_FAILURE(ShowTab(key.Tab));
        for (TKeyFocus focus : mainWindow)
            ASSERT_NO_FATAL_FAILURE(PressAndCompare({focus, key.Tab, Qt::Key_F4, key.Modifiers, key.Opens}));
        ASSERT_NO_FATAL_FAILURE(InPresenceWindow([&] {
            PressAndCompare({kPresenceWindow, key.Tab, Qt::Key_F4, key.Modifiers, key.Opens});
        }));
        ASSERT_NO_FATAL_FAILURE(OpenCrossTab(key.Tab));
        ASSERT_NO_FATAL_FAILURE(
            PressAndCompare({kCrossTabWindow, key.Tab, Qt::Key_F4, key.Modifiers, key.Opens}));
        ASSERT_NO_FATAL_FAILURE(CloseCrossTab());
    }
}

// Ctrl+F4 on the shared group's tab, answered yes: the server is asked to delete the group.
TEST_F(GroupAndStateKeysWindow, CtrlF4AnsweredYesDeletesTheSharedGroup) {
    ASSERT_NO_FATAL_FAILURE(ShowTab(kOthersGroupTab));
    ASSERT_NO_FATAL_FAILURE(PressAndCompare(
        {kDirectory, kOthersGroupTab, Qt::Key_F4, Qt::ControlModifier, kDeleteOthers, true, kGroupDelete}));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kOthersGroup)) == nullptr; },
        kStepWaitMs));
}

// Ctrl+F2 opens the cross-tab window on the selected contact's value of the operator's lateral search
// column, from every focus of the main window (in the cross-tab window itself it opens nothing more); F10
// asks before the operator goes unavailable and, answered yes, tells the server; pressed again it makes him
// available without asking.
TEST_F(GroupAndStateKeysWindow, LateralSearchAndUnavailableKeysFromEveryFocus) {
    const TKeyRow rows[] = {
        {kDirectory, kFullDirectory, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Okoye]"},
        {kSearchEdit, kFullDirectory, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Okoye]"},
        {kQueuedCalls, kOwnGroup, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Holm]"},
        {kSpeedDials, kOwnGroup, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Holm]"},
        {kHistory, kOthersGroupTab, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Okafor]"},
        {kSideBar, kOthersGroupTab, Qt::Key_F2, Qt::ControlModifier, "Lateral Search [Last Name = Okafor]"},
        {kDirectory, kFullDirectory, Qt::Key_F10, Qt::NoModifier, kUnavailableQuestion, true, kAgentNotReady},
        {kQueuedCalls, kFullDirectory, Qt::Key_F10, Qt::NoModifier, "", false, kAgentReady},
        {kHistory, kFullDirectory, Qt::Key_F10, Qt::NoModifier, kUnavailableQuestion, false, 0},
        {kSearchEdit, kOwnGroup, Qt::Key_F10, Qt::NoModifier, kUnavailableQuestion, true, kAgentNotReady},
        {kSideBar, kOwnGroup, Qt::Key_F10, Qt::NoModifier, "", false, kAgentReady},
        {kSpeedDials, kOwnGroup, Qt::Key_F10, Qt::NoModifier, kUnavailableQuestion, true, kAgentNotReady},
        {kCrossTabWindow, kOwnGroup, Qt::Key_F2, Qt::ControlModifier, ""},
    };
    for (const TKeyRow& row : rows) {
        ASSERT_NO_FATAL_FAILURE(ShowTab(row.Tab));
        if (row.Focus == kCrossTabWindow) ASSERT_NO_FATAL_FAILURE(OpenCrossTab(row.Tab));
        ASSERT_NO_FATAL_FAILURE(PressAndCompare(row));
        ASSERT_NO_FATAL_FAILURE(CloseCrossTab());
    }
}

} // namespace groupstatekeys
