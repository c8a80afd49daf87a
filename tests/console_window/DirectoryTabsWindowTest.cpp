// The directory's tabs against ctsim with the directory database: a personal group whose filter names
// groups or fields the operator no longer has, the site's limit on tabs, what turning to a tab sets going,
// a deleted group's stored tab position, the contact side bar going with the Directories panel and
// following the operator's directory preferences when the layout is set up anew, the personal group menus'
// Sharing and Delete entries. Pictures go to test-screens/personal-group-tabs-*.png.

#include "DirectoryDatabaseWindow.h"

#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleSession.h"
#include "directory/DirectoryPreferences.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

namespace directorydb {
namespace {

// Two more personal groups of the operator's, beside the Sales team: their records name them, the server
// allocates them to him.
inline constexpr const char* kTabsSecondGroup = "5A1E5000-0011-4C1B-9E3D-5E6F00001234";
inline constexpr const char* kTabsThirdGroup = "5A1E5000-0012-4C1B-9E3D-5E6F00001234";

void AddTabsGroup(QJsonObject& scenario, const char* group, const char* name, int number,
                  const QString& document) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray groups = configuration["dirGroupDetails"].toArray();
    groups.append(QJsonObject{{"groupRef", group}, {"name", name}, {"field3", name}, {"groupType", "USER"}});
    configuration["dirGroupDetails"] = groups;
    QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
    allocations.append(QJsonObject{{"allocationRef", QStringLiteral("AL00000000%1").arg(number)},
                                   {"groupRef", group},
                                   {"allocationType", "TRENV"},
                                   {"allocatedRef", "AG0001"}});
    configuration["dirGroupAllocation"] = allocations;
    QJsonArray records = configuration["userPreferences"].toArray();
    records.append(QJsonObject{{"pkid", QStringLiteral("PDGP000000%1").arg(number)},
                               {"userUnique", "AG0001"},
                               {"dataUnique", group},
                               {"dataType", "PDGP"},
                               {"dataValue", document}});
    configuration["userPreferences"] = records;
    scenario["configuration"] = configuration;
}

// The operator's directory preferences record, with no tab positions yet.
void AddTabsDirectoryPreferences(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray records = configuration["userPreferences"].toArray();
    records.append(QJsonObject{{"pkid", "DP0000000001"},
                               {"userUnique", "AG0001"},
                               {"dataUnique", ""},
                               {"dataType", "DP"},
                               {"dataValue", "<DirectoryPreferences/>"}});
    configuration["userPreferences"] = records;
    scenario["configuration"] = configuration;
}

// The directory is the publisher's database, where the operator's changes are stored.
void TabsPublisherDirectory(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray databases = configuration["databaseDetails"].toArray();
    QJsonObject database = databases.at(0).toObject();
    database["databaseType"] = "P";
    databases[0] = database;
    configuration["databaseDetails"] = databases;
    scenario["configuration"] = configuration;
}

// Answers every message box with its default button, keeping its text.
class TTabsBoxes {
public:
    TTabsBoxes()
        : FDriver([this] {
              auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              if (!box || !box->isVisible()) return;
              Texts << box->text();
              box->accept();
          }) {}
    QStringList Texts;

private:
    windowtest::TDriver FDriver;
};

// A personal group whose record names the operator's own system group (Front desk, allocation 1) and
// something he no longer has.
struct TFilterWarningCase {
    const char* Name;
    const char* Filters;
    const char* Warning;
    // The group's contacts before the filter is saved again: none while a named group is withdrawn (the
    // filter cannot be searched), the contacts of his group while only a field went.
    bool ListedBefore;
};
const TFilterWarningCase kFilterWarnings[] = {
    {"withdrawn group",
     "<DirectoryGroup>AL0000000001</DirectoryGroup><DirectoryGroup>AL0000000099</DirectoryGroup>",
     "System directory group(s) used by this filter are no longer assigned to you.", false},
    {"unavailable field",
     "<Filter><Condition>begins with</Condition><Field>Keyword</Field><Value>desk</Value></Filter>"
     "<DirectoryGroup>AL0000000001</DirectoryGroup>",
     "Field(s) used by this filter are no longer available.", true},
    {"both",
     "<Filter><Condition>begins with</Condition><Field>Keyword</Field><Value>desk</Value></Filter>"
     "<DirectoryGroup>AL0000000001</DirectoryGroup><DirectoryGroup>AL0000000099</DirectoryGroup>",
     "System directory group(s) used by this filter are no longer assigned to you.", false},
};

} // namespace

class PersonalGroupFilterWarnings : public PersonalGroupMenus,
                                    public ::testing::WithParamInterface<TFilterWarningCase> {};

// The operator is told each time he turns to the tab, until he saves the group's filter again: OK in its
// details (nothing changed by him) stores the filter without what went, and the tab lists its contacts.
TEST_P(PersonalGroupFilterWarnings, EachTimeTheTabShowsUntilTheFilterIsSavedAgain) {
    const TFilterWarningCase& c = GetParam();
    const QString document =
        QStringLiteral("<Directory OwnerID=\"AG0001\"><Filters UsePhonetics=\"false\">") +
        QLatin1String(c.Filters) + QStringLiteral("</Filters></Directory>");
    ScenarioExtra = [&](QJsonObject& scenario) {
        AddTabsGroup(scenario, kTabsSecondGroup, "Checks", 11, document);
        TabsPublisherDirectory(scenario);
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kTabsSecondGroup));
    ASSERT_NE(tab, nullptr);
    const QString warning = QLatin1String(c.Warning) +
                            QStringLiteral("\n\nYou may need to reconfigure this Personal Directory Group.");
    TTabsBoxes boxes;
    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(shown);
        pages.setCurrentWidget(tab);
        EXPECT_TRUE(platform::pumpUntil([&] { return boxes.Texts.size() == shown; }, kStepWaitMs))
            << boxes.Texts.join(" | ").toStdString();
        EXPECT_EQ(boxes.Texts.value(shown - 1), warning);
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() &&
                       (c.ListedBefore ? RowsOf(*tab) == kWholeDirectory : RowsOf(*tab).isEmpty());
            },
            kStepWaitMs))
            << RowsOf(*tab).join(", ").toStdString();
        pages.setCurrentWidget(&Main());
    }
    Picture(QStringLiteral("tabs-warning-") + QString::fromLatin1(c.Name).replace(' ', '-'), Window());

    // OK in the group's details saves the filter the console could read.
    pages.setCurrentWidget(tab);
    ASSERT_TRUE(platform::pumpUntil([&] { return boxes.Texts.size() == 3; }, kStepWaitMs));
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction",
                                    [&](TPersonalDirGroupForm& form) { form.OkButton()->click(); });
    const auto stored = [&] {
        const QJsonArray held = HeldRecords("PDGP", QString::fromLatin1(kTabsSecondGroup));
        return held.isEmpty() ? QString() : held.at(0).toObject().value("dataValue").toString();
    };
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            const QString now = stored();
            return now.contains("AL0000000001") && !now.contains("AL0000000099") && !now.contains("Keyword");
        },
        kStepWaitMs))
        << stored().toStdString();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return DatabaseIdle() && RowsOf(*tab) == kWholeDirectory; }, kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    pages.setCurrentWidget(&Main());
    pages.setCurrentWidget(tab);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts.size(), 3) << boxes.Texts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Filters, PersonalGroupFilterWarnings, ::testing::ValuesIn(kFilterWarnings),
                         [](const ::testing::TestParamInfo<TFilterWarningCase>& info) {
                             return QString::fromLatin1(info.param.Name).replace(' ', '_').toStdString();
                         });

namespace {

struct TTabLimitCase {
    int32_t Limit;
    QStringList Tabs;
    bool NewGroup;
};
const TTabLimitCase kTabLimits[] = {
    {3, {"Full Directory", "Sales team", "Second"}, false},
    {5, {"Full Directory", "Sales team", "Second", "Third"}, true},
};

} // namespace

class PersonalGroupTabLimit : public PersonalGroupMenus,
                              public ::testing::WithParamInterface<TTabLimitCase> {};

// The site's limit on tabs counts the full directory's: the operator's groups beyond it get no tab, and
// no new group can be made (the new-group tab hidden) while the limit is reached.
TEST_P(PersonalGroupTabLimit, NoTabBeyondTheSitesLimit) {
    const TTabLimitCase& c = GetParam();
    ScenarioExtra = [](QJsonObject& scenario) {
        AddTabsGroup(scenario, kTabsSecondGroup, "Second", 11, "<Directory OwnerID=\"AG0001\"/>");
        AddTabsGroup(scenario, kTabsThirdGroup, "Third", 12, "<Directory OwnerID=\"AG0001\"/>");
    };
    BeforeDatabaseUp = [&] { Qelcfg->MaximumGroups = c.Limit; };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    EXPECT_TRUE(platform::pumpUntil([&] { return TabOrder() == c.Tabs; }, kStepWaitMs))
        << TabOrder().join(", ").toStdString();
    area.SetupDirectoryPanes();
    QAction* newGroup = Act("NewPersonalDirGroupAction");
    EXPECT_TRUE(platform::pumpUntil([&] { return newGroup->isEnabled() == c.NewGroup; }, kStepWaitMs));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(newGroup->isEnabled(), c.NewGroup);
    EXPECT_EQ(area.Pages().isTabVisible(area.Pages().indexOf(area.NewGroupPage())), c.NewGroup);
    EXPECT_EQ(TabOrder(), c.Tabs);
    Picture(QStringLiteral("tabs-limit-%1").arg(c.Limit), Window());
}

INSTANTIATE_TEST_SUITE_P(Limits, PersonalGroupTabLimit, ::testing::ValuesIn(kTabLimits),
                         [](const ::testing::TestParamInfo<TTabLimitCase>& info) {
                             return "Limit" + std::to_string(info.param.Limit);
                         });

// Turning to another tab: the side bar takes the new tab's selected contact once the operator settled on
// it (a runtime event half a second later), and the status update thread's pass over the old tab's rows is
// stopped so that the next one takes the new tab's.
TEST_F(PersonalGroupMenus, TurningToATabQueuesTheSideBarAndStopsTheStatusPass) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TConsolePresence& presence = FSession->Session().Presence();
    ASSERT_TRUE(platform::pumpUntil([&] { return presence.StatusUpdateThreadRunning(); }, kStepWaitMs));
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    auto* sideBar =
        dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>(QStringLiteral("ContactSidebarFrameX")));
    ASSERT_NE(sideBar, nullptr);
    std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread();
    ASSERT_NE(runtime, nullptr);
    const auto queuedDelay = [&] {
        const auto guard = runtime->Events().Guard();
        for (const TRuntimeEventItem* item : runtime->Events().ItemsInOrder())
            if (item->EventType == retUpdateContactSidePanelChangeTab) return item->RunAt() - item->CreatedAt;
        return int64_t(-1);
    };
    pages.setCurrentWidget(tab);
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Select(*tab, "CON10003"); }, kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    pages.setCurrentWidget(&Main());
    ASSERT_TRUE(platform::pumpUntil([&] { return queuedDelay() < 0; }, kStepWaitMs));

    const int64_t stops = presence.StatusUpdateStopRequests();
    {
        // The queue is held, so that the event is seen however long the turn takes.
        const auto guard = runtime->Events().Guard();
        pages.setCurrentWidget(tab);
        EXPECT_EQ(queuedDelay(), 500);
    }
    EXPECT_EQ(presence.StatusUpdateStopRequests(), stops + 1);
    // The details the side bar showed meanwhile go; the event brings the tab's selected contact back.
    sideBar->ClearDetails(false);
    EXPECT_TRUE(sideBar->ContactRef().isEmpty());
    // The selection may show it again first (a loaded machine runs the event late): the event ran too.
    EXPECT_TRUE(platform::pumpUntil([&] { return queuedDelay() < 0; }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil([&] { return sideBar->ContactRef() == "CON10003"; }, kStepWaitMs))
        << sideBar->ContactRef().toStdString();
    Picture("tabs-side-bar", Window());
}

// A group deleted takes its stored tab position with it: the operator's directory preferences on the
// server no longer name it, and the tabs after it move up.
TEST_F(PersonalGroupMenus, ADeletedGroupsTabPositionGoesWithIt) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddTabsGroup(scenario, kTabsSecondGroup, "Second", 11, "<Directory OwnerID=\"AG0001\"/>");
        AddTabsDirectoryPreferences(scenario);
        TabsPublisherDirectory(scenario);
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return area.FrameOfGroup(kTabsSecondGroup) != nullptr; }, kStepWaitMs));
    ASSERT_EQ(TabOrder(), (QStringList{"Full Directory", "Sales team", "Second"}));
    const auto positions = [&] {
        const QJsonArray dp = HeldRecords("DP");
        return dp.size() == 1 ? dp.at(0).toObject().value("dataValue").toString() : QString();
    };
    const auto at = [](const char* group, int position) {
        return QStringLiteral("UniqueReference=\"%1\" Position=\"%2\"")
            .arg(QLatin1String(group))
            .arg(position);
    };
    // Second dragged before the Sales team: both positions are stored.
    pages.tabBar()->moveTab(2, 1);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return positions().contains(at(kTabsSecondGroup, 1)) &&
                   positions().contains(at(kPersonalGroup, 2));
        },
        kStepWaitMs))
        << positions().toStdString();

    // Second deleted from its details.
    pages.setCurrentWidget(area.FrameOfGroup(kTabsSecondGroup));
    bool asked = false;
    const windowtest::TDriver confirm([&] {
        if (auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(QApplication::activeModalWidget())) {
            if (asked) return;
            asked = true;
            question->YesButton()->click();
        }
    });
    TTabsBoxes boxes;
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction",
                                    [&](TPersonalDirGroupForm& form) { form.DeleteButton()->click(); });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return area.FrameOfGroup(kTabsSecondGroup) == nullptr; }, kStepWaitMs))
        << boxes.Texts.join(" | ").toStdString();
    // Nothing is reported as failed.
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return !positions().contains(QLatin1String(kTabsSecondGroup)) &&
                   positions().contains(at(kPersonalGroup, 1));
        },
        kStepWaitMs))
        << positions().toStdString();
    EXPECT_EQ(TabOrder(), (QStringList{"Full Directory", "Sales team"}));
    Picture("tabs-position-deleted", Window());
}

// After the panels were laid out anew every tab but the one in view binds its search edits to its search
// fields again, storing nothing: the fields of both tabs changed behind their edits (the first two swapped),
// the layout reset shows the change on the other tab's edits only, and neither tab's stored fields change.
TEST_F(PersonalGroupMenus, AfterALayoutChangeTheOtherTabsSetUpTheirSearchFieldsAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* group = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    const std::vector<TDirectoryFrame*> tabs = {&Main(), group};
    const auto stored = [](const TDirectoryFrame& tab) {
        QStringList fields;
        if (TXMLDirGroupPreferences* record = tab.Preferences(); record && record->Root())
            for (int i = 0; i < record->Root()->SearchFields()->Count(); ++i)
                fields << record->Root()->SearchFields()->Field(i);
        return fields;
    };
    const auto swapFirstTwo = [](TDirectoryFrame& tab) {
        TSearchColumns& columns = tab.SearchColumns();
        TDisplayColumn* first = columns.SearchField(1);
        columns.SetSearchField(1, columns.SearchField(2));
        columns.SetSearchField(2, first);
    };
    for (TDirectoryFrame* active : tabs) {
        SCOPED_TRACE(active == group ? "the group's tab in view" : "the full directory in view");
        area.Pages().setCurrentWidget(active);
        QHash<TDirectoryFrame*, QString> labels;
        QHash<TDirectoryFrame*, QStringList> kept;
        for (TDirectoryFrame* tab : tabs) {
            ASSERT_TRUE(tab->SearchColumns().SearchField(1) && tab->SearchColumns().SearchField(2));
            ASSERT_NE(tab->SearchColumns().SearchField(1), tab->SearchColumns().SearchField(2));
            labels[tab] = tab->SearchLabel(1)->text();
            kept[tab] = stored(*tab);
            swapFirstTwo(*tab);
        }
        Window().Actions().Action("ResetLayoutAction")->trigger();
        QCoreApplication::processEvents();
        for (TDirectoryFrame* tab : tabs) {
            const QString now = tab->SearchLabel(1)->text();
            if (tab == active)
                EXPECT_EQ(now, labels[tab]) << "the tab in view is left as it is";
            else
                EXPECT_EQ(now, tab->SearchColumns().SearchField(1)->DisplayCaption)
                    << "was " << labels[tab].toStdString();
            EXPECT_EQ(stored(*tab), kept[tab]);
            // Back as they were for the next case.
            swapFirstTwo(*tab);
            tab->SetupAvailableSearchFields();
        }
    }
}

// The contact side bar belongs to the Directories panel: closing the panel hides the side bar, whose View
// action is then off and asks for nothing; with the panel back the operator shows the side bar again.
TEST_F(PersonalGroupMenus, TheSideBarGoesWithTheDirectoriesPanel) {
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    QWidget* directories = Window().Part(QStringLiteral("PanelDirectories"));
    QWidget* sideBar = Window().Part(QStringLiteral("ContactSidebarPanel"));
    ASSERT_TRUE(directories && sideBar);
    QAction* viewDirectories = Window().Actions().Action("ViewDirectoriesAction");
    QAction* viewSideBar = Window().Actions().Action("ViewContactDetailsPanelAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return directories->isVisible(); }, kStepWaitMs));
    if (!sideBar->isVisible()) viewSideBar->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return sideBar->isVisible(); }, kStepWaitMs));
    // The operator closes the panel.
    directories->close();
    ASSERT_TRUE(platform::pumpUntil([&] { return !directories->isVisible(); }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil([&] { return !sideBar->isVisible(); }, kStepWaitMs));
    EXPECT_FALSE(viewSideBar->isChecked());
    EXPECT_FALSE(viewSideBar->isEnabled());
    viewSideBar->trigger();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(sideBar->isVisible());
    Picture("tabs-no-directories", Window());
    // The panel back (from the View menu where the role lets the operator close it); the side bar shows as
    // he asks.
    if (viewDirectories->isEnabled())
        viewDirectories->trigger();
    else
        directories->show();
    ASSERT_TRUE(platform::pumpUntil([&] { return directories->isVisible(); }, kStepWaitMs));
    ASSERT_TRUE(platform::pumpUntil([&] { return viewSideBar->isEnabled(); }, kStepWaitMs));
    if (!viewSideBar->isChecked()) viewSideBar->trigger();
    EXPECT_TRUE(platform::pumpUntil([&] { return sideBar->isVisible(); }, kStepWaitMs));
}

struct TSideBarPreferenceCase {
    const char* Name;
    // The operator's directory preferences record.
    const char* Record;
    bool Shown;
};

class SideBarByDirectoryPreferences : public PersonalGroupMenus,
                                      public ::testing::WithParamInterface<TSideBarPreferenceCase> {};

// A layout set up anew (the role's or the built-in arrangement, as for an operator whose role changed)
// shows the contact side bar only when his directory preferences show it.
TEST_P(SideBarByDirectoryPreferences, ALayoutSetUpAnewFollowsThem) {
    const TSideBarPreferenceCase& c = GetParam();
    ScenarioExtra = [&](QJsonObject& scenario) {
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray records = configuration["userPreferences"].toArray();
        records.append(QJsonObject{{"pkid", "DP0000000001"},
                                   {"userUnique", "AG0001"},
                                   {"dataUnique", ""},
                                   {"dataType", "DP"},
                                   {"dataValue", c.Record}});
        configuration["userPreferences"] = records;
        scenario["configuration"] = configuration;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    const auto record = [&]() -> const TXMLDirectoryPreferences* {
        const auto& source = Window().DirectoryArea().Sources().Preferences;
        const TDirectoryPreferences* preferences = source ? source() : nullptr;
        return preferences ? preferences->XMLPreferences.get() : nullptr;
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return record() != nullptr; }, kStepWaitMs));
    QWidget* sideBar = Window().Part(QStringLiteral("ContactSidebarPanel"));
    ASSERT_NE(sideBar, nullptr);
    ASSERT_TRUE(G_DBUserPreferences && G_DBUserPreferences->LayoutList);
    TDBUserPreferences::TDBLayoutList& layouts = *G_DBUserPreferences->LayoutList;
    bool createNew = true;
    ASSERT_TRUE(layouts.ActivateLayout(QStringLiteral("SWLYT"), createNew, true));
    ASSERT_TRUE(layouts.ActiveLayout);
    EXPECT_EQ(sideBar->isVisibleTo(&Window()), c.Shown);
    EXPECT_EQ(layouts.ActiveLayout->SidebarArea->Visible(), c.Shown);
    EXPECT_TRUE(Window().Part(QStringLiteral("PanelDirectories"))->isVisibleTo(&Window()))
        << "the directories show whatever the side bar does";
    Picture(QStringLiteral("tabs-side-bar-") + QString::fromLatin1(c.Name), Window());
}

INSTANTIATE_TEST_SUITE_P(
    ByRecord, SideBarByDirectoryPreferences,
    ::testing::Values(
        TSideBarPreferenceCase{
            "shown", "<DirectoryPreferences><ContactPanel Visible=\"true\"/></DirectoryPreferences>", true},
        TSideBarPreferenceCase{
            "hidden", "<DirectoryPreferences><ContactPanel Visible=\"false\"/></DirectoryPreferences>",
            false}),
    [](const ::testing::TestParamInfo<TSideBarPreferenceCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

struct TSharingEntryCase {
    const char* Name;
    // The operators of the operator's permission group that the server lists.
    std::vector<const char*> Operators;
    bool Shown;
};

class SharingEntryByOperators : public PersonalGroupMenus,
                                public ::testing::WithParamInterface<TSharingEntryCase> {};

// The personal directory group menus offer Sharing only while the server lists someone to share with.
TEST_P(SharingEntryByOperators, TheMenuOffersSharingOnlyWithSomeoneToShareWith) {
    const TSharingEntryCase& c = GetParam();
    ScenarioExtra = [&](QJsonObject& scenario) {
        QJsonObject configuration = scenario["configuration"].toObject();
        configuration["permissionGroup"] =
            QJsonArray{QJsonObject{{"groupRef", "PGR000001"}, {"name", "Reception"}, {"fullAccess", "N"}}};
        QJsonArray agents;
        for (const char* ref : c.Operators)
            agents.append(
                QJsonObject{{"agentRef", ref}, {"permissionGroupRef", "PGR000001"}, {"loginName", ref}});
        configuration["agent"] = agents;
        scenario["configuration"] = configuration;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    ASSERT_GT(Window().DirectoryArea().Frames().size(), size_t(1)) << "a personal group beside the directory";
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    // The directory's pop-up sets the menus' states as it opens.
    popup->popup(Window().mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
    EXPECT_EQ(Act("PDGSharingAction")->isVisible(), c.Shown);
    EXPECT_EQ(Act("PDGSharingAction")->isEnabled(), c.Shown);
    popup->close();
    // The role's set-up, run again, leaves it so.
    G_LocalEnvironment->SetupActionVisibility();
    if (!c.Shown) EXPECT_FALSE(Act("PDGSharingAction")->isVisible());
    Picture(QStringLiteral("tabs-sharing-") + QString::fromLatin1(c.Name), Window());
}

INSTANTIATE_TEST_SUITE_P(
    ByOperators, SharingEntryByOperators,
    ::testing::Values(TSharingEntryCase{"colleagues-listed", {"AG0001", "AG0002", "AG0003"}, true},
                      TSharingEntryCase{"himself-alone", {"AG0001"}, false}),
    [](const ::testing::TestParamInfo<TSharingEntryCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// Which tab is in view as the directory pop-up opens.
enum class TDeleteTab { Main, Own, Colleagues, LoggedOut };

struct TDeleteEntryCase {
    const char* Name;
    TDeleteTab Tab;
    bool DeleteRight;
    // The Delete entry shows in the personal group menus, and may be used.
    bool Offered;
};

class DeleteEntryByTab : public PersonalGroupMenus, public ::testing::WithParamInterface<TDeleteEntryCase> {};

// The personal directory group menus offer Delete only on the tab of a group another user owns, to an
// operator with the right to delete groups; the Directories tool bar keeps its Delete button, greyed out
// wherever the menus leave the entry out.
TEST_P(DeleteEntryByTab, TheMenuOffersDeleteOnlyForAnotherUsersGroup) {
    const TDeleteEntryCase& c = GetParam();
    ScenarioExtra = [](QJsonObject& scenario) {
        AddTabsGroup(scenario, kTabsSecondGroup, "Colleague's", 11, "<Directory OwnerID=\"AG0002\"/>");
    };
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    G_LocalEnvironment->DeletePDGAllowed = c.DeleteRight;
    G_LocalEnvironment->SetupActionVisibility();
    TDirectoryArea& area = Window().DirectoryArea();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return area.FrameOfGroup(kTabsSecondGroup) != nullptr; }, kStepWaitMs));
    switch (c.Tab) {
    case TDeleteTab::Main:
        area.Pages().setCurrentWidget(&Main());
        break;
    case TDeleteTab::Own:
        area.Pages().setCurrentWidget(area.FrameOfGroup(kPersonalGroup));
        break;
    case TDeleteTab::Colleagues:
        area.Pages().setCurrentWidget(area.FrameOfGroup(kTabsSecondGroup));
        break;
    case TDeleteTab::LoggedOut:
        ASSERT_NO_FATAL_FAILURE(LogOut());
        break;
    }
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    QMenu* sub = nullptr;
    for (QAction* entry : popup->actions())
        if (entry->menu() && entry->text() == QLatin1String("Personal Directory Group")) sub = entry->menu();
    ASSERT_NE(sub, nullptr);
    QAction* deleteEntry = nullptr;
    for (QAction* entry : sub->actions())
        if (entry->text() == QLatin1String("Delete...")) deleteEntry = entry;
    ASSERT_NE(deleteEntry, nullptr);
    QAction* deleteAction = Act("DeletePersonalDirGroupAction");
    // The pop-up sets the menus' states as it opens.
    popup->popup(Window().mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
    EXPECT_EQ(deleteEntry->isVisible(), c.Offered);
    EXPECT_EQ(deleteEntry->isEnabled(), c.Offered);
    EXPECT_EQ(deleteAction->isEnabled(), c.Offered);
    EXPECT_TRUE(deleteAction->isVisible()) << "the tool bar's button";
    popup->close();
    Picture(QStringLiteral("tabs-delete-") + QString::fromLatin1(c.Name), Window());
    if (!c.Offered) return;
    // The entry deletes the tab's group: it asks first, and answered No the group stays.
    bool asked = false;
    const windowtest::TDriver refuse([&] {
        auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(QApplication::activeModalWidget());
        if (!question || asked) return;
        asked = true;
        question->NoButton()->click();
    });
    deleteEntry->trigger();
    EXPECT_TRUE(platform::pumpUntil([&] { return asked; }, kStepWaitMs));
    EXPECT_NE(area.FrameOfGroup(kTabsSecondGroup), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    ByTab, DeleteEntryByTab,
    ::testing::Values(TDeleteEntryCase{"main-tab", TDeleteTab::Main, true, false},
                      TDeleteEntryCase{"own-group", TDeleteTab::Own, true, false},
                      TDeleteEntryCase{"colleagues-group", TDeleteTab::Colleagues, true, true},
                      TDeleteEntryCase{"colleagues-group-without-the-right", TDeleteTab::Colleagues, false,
                                       false},
                      TDeleteEntryCase{"logged-out", TDeleteTab::LoggedOut, true, false}),
    [](const ::testing::TestParamInfo<TDeleteEntryCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

} // namespace directorydb
