/*
 * Follows stored window layouts from a record to the screen and back, with the main window, the
 * session and the server replaced by fakes. Tests hand a record to LoadLayout or let
 * ActivateLayout create a layout, then compare its areas with what reached the fake window.
 * Changes come back through SetModified, which queues a deferred save, and SaveActiveLayout, whose
 * records collect in Sent. The window and session fakes register themselves globally, so the
 * fixture builds Store after them and drops it before them. Loops over cases share one fixture, so
 * what one round leaves behind has to be reset before the next.
 */
#include "FakePreferenceServices.h"
#include "SettingsTestSupport.h"

#include "settings/DBLayoutList.h"
#include "settings/DockLayoutText.h"
#include "settings/PreferenceServices.h"
#include "settings/RolesXMLU.h"

#include <functional>
#include <map>

using settingstest::DataFile;
using TLayout = TDBUserPreferences::TXMLLayout;

namespace {

// Records what the layouts set and answers from plain members that a test can preset. Suspended
// and Refused are running balances, not call counts: a hold and its release take them to 1 and
// back to 0, so a test that expects 0 checks that no hold was left behind.
class TFakeMainWindow : public ILayoutMainWindow {
public:
    TFakeMainWindow() { GP_SetLayoutMainWindow(this); }
    // Clears the global pointer so that code running after the test cannot reach a destroyed
    // window.
    ~TFakeMainWindow() override { GP_SetLayoutMainWindow(nullptr); }
    QString GetDockLayoutXML() override { return Dock; }
    void SetDockLayoutXML(const QString& text) override {
        Dock = text;
        ++Applied;
    }
    void SuspendDockPanelEvents(bool suspend) override { Suspended += suspend ? 1 : -1; }
    void UpdateViewPanelActions() override { ++ViewUpdates; }
    // A panel with no entry counts as visible. Reading it with operator[] alone would insert false
    // and hide it.
    bool PanelVisible(TLayoutPanel panel) override { return Visible.count(panel) ? Visible[panel] : true; }
    // The default is the opposite of PanelVisible: a panel with no entry is docked.
    bool PanelFloating(TLayoutPanel panel) override {
        return Floating.count(panel) ? Floating[panel] : false;
    }
    void SetPanelVisible(TLayoutPanel panel, bool visible) override { Visible[panel] = visible; }
    QRect MainWindowWorkArea() override { return WorkArea; }
    // Returns the same area for any point, so AskedNear is the only trace of which position the
    // layout asked about.
    QRect WorkAreaNear(const QPoint& point) override {
        AskedNear = point;
        return WorkArea;
    }
    void SetWindowPlacement(bool maximised, const QRect& normalBounds) override {
        Maximised = maximised;
        Bounds = normalBounds;
    }
    void SetWindowActivationRefused(bool refused) override { Refused += refused ? 1 : -1; }
    bool DirectoryPreferencesShowSidebar() override { return ShowSidebar; }

    // The sizing tests depend on these numbers: 1920 and 1040 less 100 give the 1820 and 940 they
    // expect, and the top edge of 40 is part of the expected Top of 90.
    QRect WorkArea{0, 40, 1920, 1040};
    QString Dock;
    int Applied = 0, Suspended = 0, ViewUpdates = 0, Refused = 0;
    std::map<TLayoutPanel, bool> Visible, Floating;
    QPoint AskedNear;
    bool Maximised = false;
    QRect Bounds;
    bool ShowSidebar = true;
};

// Undocking is refused and no role layout is offered until a test switches them on; the other
// rights start granted.
class TLayoutSession : public ISessionEnvironment {
public:
    TLayoutSession() { GP_SetSessionEnvironment(this); }
    ~TLayoutSession() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return QStringLiteral("DIRECT"); }
    bool IsDirectDBConnected() const override { return true; }
    bool UndockPermitted() const override { return Undock; }
    bool CallHistoryAvailable() const override { return true; }
    bool SpeedDialAvailable() const override { return true; }
    bool ContactSidebarAvailable() const override { return true; }
    bool CallParkAvailable() const override { return CallPark; }
    // When there is no role layout, both outputs keep the caller's values, so only the return
    // value tells whether they count.
    bool GetRoleLayout(QString& data, int32_t& version) const override {
        if (!HasRoleLayout) return false;
        data = RoleData;
        version = RoleVersion;
        return true;
    }
    bool Undock = false;
    bool CallPark = true;
    bool HasRoleLayout = false;
    QString RoleData;
    int32_t RoleVersion = 1;
};

class LayoutsTest : public settingstest::SettingsTest {
protected:
    // Starts logged in as operator OP-1 with both connections up, so a save goes through unless a
    // test takes one of these conditions away. The service hooks are in place before Store is
    // built.
    void SetUp() override {
        SettingsTest::SetUp();
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        QelStartupCfg->DisplaySpeedDial = true;
        QelStartupCfg->DisplayCallPark = true;
        Prefs.Login.LoggedIn = [] { return true; };
        Prefs.Operator.ClientReference = [] { return QStringLiteral("OP-1"); };
        Prefs.Operator.EventAgentReference = [] { return QStringLiteral("PK-NEW"); };
        Prefs.Events.AddOfflineEvent = [this](int32_t type, int32_t delay) {
            Queued.emplace_back(type, delay);
        };
        Records.Sender.IsConnectedToPublisher = [] { return true; };
        Records.Sender.GetPublisherDBConnected = [] { return true; };
        // The record enters Sent before DuringSend runs, so the hook already sees it counted and a
        // nested save would show up as a second entry. Returning true reports the save as
        // accepted.
        Records.Sender.UpdateUserPreferences = [this](TUserPreferencesInvokeSlot,
                                                      TICDUserPreferencesDetails& record, bool) {
            Sent.emplace_back();
            Sent.back().AssignRecord(record);
            if (DuringSend) DuringSend();
            return true;
        };
        Store = std::make_unique<TDBUserPreferences>();
        // Tests count queued events from zero, whatever building the store has queued.
        Queued.clear();
    }
    // Store goes first, while the base fixture and the fakes it was built on still exist.
    void TearDown() override {
        Store.reset();
        SettingsTest::TearDown();
    }

    // Looked up through Store on each call, because one test replaces Store in mid-run; a
    // reference kept across that would dangle.
    TDBUserPreferences::TDBLayoutList& List() { return *Store->LayoutList; }
    static QString Fixture(const QString& name) {
        return QString::fromUtf8(testsupport::ReadFile(DataFile(name)));
    }
    // The owner is OP-1, the same reference the fake operator reports. An empty pkid makes a
    // record that the server has not keyed.
    static TICDUserPreferencesDetails Record(const QString& type, const QString& pkid, const QString& value) {
        TICDUserPreferencesDetails record;
        record.PKID = pkid;
        record.User_Unique = QStringLiteral("OP-1");
        record.User_Type = QStringLiteral("Qel");
        record.Data_Type = type;
        record.Data_Value = value;
        return record;
    }
    // ActivateLayout takes its create flag by reference and may change it. The copy hides that
    // from tests that only want the result.
    bool Activate(const QString& type, bool createNew, bool forceReset = false) {
        bool create = createNew;
        return List().ActivateLayout(type, create, forceReset);
    }
    // Counts only layout saves queued with a delay of exactly 5000; an event of another type or
    // with another delay does not count.
    size_t QueuedLayoutSaves() const {
        size_t count = 0;
        for (const auto& [type, delay] : Queued)
            if (type == IPreferenceEvents::DelayedLayoutUpdate && delay == 5000) ++count;
        return count;
    }

    settingstest::FakePreferenceServices Prefs;
    settingstest::FakeUserPreferencesServices Records;
    TLayoutSession Session;
    TFakeMainWindow Window;
    std::unique_ptr<TDBUserPreferences> Store;
    std::vector<std::pair<int32_t, int32_t>> Queued;
    std::vector<TICDUserPreferencesDetails> Sent;
    // Runs while a record waits for the server's answer, as the events do.
    std::function<void()> DuringSend;
};

} // namespace

// A legacy document carries no dock layout, so activation has to find one elsewhere: the role's
// text if its version is 1, otherwise the built-in one. With version 2 the role text is passed
// over just as if there were no role. Neither loading nor activating marks the layout as modified;
// only a later change does.
TEST_F(LayoutsTest, LegacyLayoutTakesTheRoleOrBuiltInDockLayoutAndIsSavedInTheCurrentForm) {
    struct Case {
        const char* name;
        bool hasRoleLayout;
        int32_t roleVersion;
        bool expectRole;
    };
    // It has no call history zone and still must reach the window character for character,
    // trailing space included.
    const QString roleDock =
        "<sitelist> <site id=\"ConsoleForm.LMDDockSite1\"> <zone kind=\"HORZ\"> "
        "<zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\"/> </zone> </site> </sitelist> ";
    const Case cases[] = {{"role layout", true, 1, true},
                          {"role layout of another version", true, 2, false},
                          {"no role", false, 1, false}};
    for (const Case& c : cases) {
        List().Clear();
        Sent.clear();
        Session.HasRoleLayout = c.hasRoleLayout;
        Session.RoleVersion = c.roleVersion;
        Session.RoleData = roleDock;
        TLayout* layout = List().LoadLayout(Record("SWLYT", "PK-1", Fixture("LayoutLegacy.txt")));
        ASSERT_NE(layout, nullptr) << c.name;
        EXPECT_TRUE(layout->IsLegacyText);
        EXPECT_FALSE(layout->Modified);

        ASSERT_TRUE(Activate("SWLYT", false)) << c.name;
        EXPECT_EQ(List().ActiveLayout, layout);
        EXPECT_EQ(Window.Dock, c.expectRole ? roleDock : kDefaultDockLayoutXML) << c.name;
        // The ten bound areas come from the document; the call history area never does.
        EXPECT_FALSE(layout->QueueArea->Visible()) << c.name;
        EXPECT_TRUE(layout->QueueCallsArea->Visible());
        EXPECT_EQ(layout->MainWindow->GetBoundsRect(), QRect(30, 20, 1200, 800));
        EXPECT_TRUE(Window.Maximised);
        EXPECT_EQ(Window.Bounds, QRect(30, 20, 1200, 800));
        EXPECT_FALSE(layout->DirectoryArea->Visible());
        EXPECT_TRUE(layout->CallHistoryArea->Visible());
        EXPECT_FALSE(layout->Modified);
        EXPECT_EQ(Window.Suspended, 0);
        EXPECT_EQ(Window.Refused, 0);
        EXPECT_EQ(Store->DBLastActiveLayout, "SWLYT");
        EXPECT_EQ(List().UserLastActiveLayout, "SWLYT");
        EXPECT_TRUE(List().SingleWindowMode);

        // An unmodified layout is not sent, so merely opening a legacy layout does not rewrite its
        // record.
        List().SaveActiveLayout();
        EXPECT_TRUE(Sent.empty()) << c.name;
        layout->SetModified(); // the operator moves a panel
        List().SaveActiveLayout();
        ASSERT_EQ(Sent.size(), 1u) << c.name;
        const QString saved = Sent[0].Data_Value;
        // The current form is the window's dock text, a line break and then the Layout document.
        // Once saved that way, the layout no longer counts as legacy text.
        EXPECT_TRUE(saved.startsWith(Window.Dock + "\r\n<Layout>")) << saved.toStdString();
        EXPECT_TRUE(saved.contains("<QueueArea Visible=\"false\""));
        EXPECT_EQ(Sent[0].PKID, "PK-1");
        EXPECT_FALSE(layout->IsLegacyText);
        EXPECT_FALSE(layout->Modified);
    }
}

TEST_F(LayoutsTest, DockLayoutWithoutCallHistoryGainsItAsTheFirstChild) {
    TLayout* layout = List().LoadLayout(Record("SWLYT", "PK-2", Fixture("LayoutDockWithoutHistory.txt")));
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout->IsLegacyText);
    ASSERT_TRUE(Activate("SWLYT", false));
    // The new zone goes directly behind the opening tag of the site's first zone, ahead of the
    // queue list panel.
    EXPECT_TRUE(
        Window.Dock.startsWith("<sitelist> <site id=\"ConsoleForm.LMDDockSite1\"> <zone kind=\"HORZ\" "
                               "size=\"900\">" +
                               kCallHistoryZoneXML + "\r\n <zone kind=\"PANEL\" id=\"ConsoleForm.QueueList"))
        << Window.Dock.toStdString();
    // Adding the zone counts as a change, so the completed text goes out with the next save.
    EXPECT_TRUE(layout->Modified);
    // Only the main window is taken from a current-form document; the areas follow the panels.
    EXPECT_EQ(layout->MainWindow->Left(), 10);
    Window.Visible[lpQueueList] = false;
    // Activating the same type again reads the panels anew. The queue list was hidden in the
    // window only, not in the document, and the area still follows it.
    Activate("SWLYT", false);
    EXPECT_FALSE(layout->QueueArea->Visible());
}

TEST_F(LayoutsTest, InsertCallHistoryPanelCases) {
    const std::tuple<const char*, QString, QString> cases[] = {
        {"present in another case",
         "<site id=\"ConsoleForm.LMDDockSite1\"><zone kind=\"H\"><x id=\"callhistorypanel\"/>", QString()},
        {"no site", "<site id=\"Other\"><zone kind=\"HORZ\"></zone>", QString()},
        {"no zone", "<site id=\"ConsoleForm.LMDDockSite1\"></site>", QString()},
        {"upper-case tags", "<SITE ID=\"CONSOLEFORM.LMDDOCKSITE1\"><ZONE KIND=\"HORZ\"></ZONE>",
         "<SITE ID=\"CONSOLEFORM.LMDDOCKSITE1\"><ZONE KIND=\"HORZ\">" + kCallHistoryZoneXML + "</ZONE>"},
    };
    // An empty expected text stands for no change: the function must return false and leave the
    // text as it was. The upper-case example shows that site and zone are found whatever their
    // case and that the rest of the text keeps its own.
    for (const auto& [name, text, expected] : cases) {
        QString dock = text;
        EXPECT_EQ(InsertCallHistoryPanel(dock), !expected.isEmpty()) << name;
        EXPECT_EQ(dock, expected.isEmpty() ? text : expected) << name;
    }
    // The built-in layout already has the panel, so a second one must not be added.
    QString full = kDefaultDockLayoutXML;
    EXPECT_FALSE(InsertCallHistoryPanel(full));
    // The element comes back with its own tags and without the text around it; a missing element
    // gives an empty string.
    EXPECT_EQ(GP_ExtractXMLElement("a<sitelist>x</sitelist>b\r\n<Layout/>", "sitelist"),
              "<sitelist>x</sitelist>");
    EXPECT_EQ(GP_ExtractXMLElement("<Layout/>", "sitelist"), "");
}

TEST_F(LayoutsTest, MultiWindowLayoutNeedsTheUndockRight) {
    ASSERT_TRUE(Activate("SWLYT", true));
    TLayout* single = List().ActiveLayout;
    // The refusal must come before anything is changed: the list keeps its one layout, the active
    // layout stays and the window's activation hold is balanced.
    EXPECT_FALSE(Activate("MWLYT", true));
    EXPECT_EQ(List().ActiveLayout, single);
    EXPECT_EQ(List().Layouts.size(), 1u);
    EXPECT_EQ(Window.Refused, 0);

    Session.Undock = true;
    EXPECT_TRUE(Activate("MWLYT", true));
    EXPECT_EQ(List().ActiveLayout->GetLayoutType(), "MWLYT");
    EXPECT_FALSE(List().SingleWindowMode);
    EXPECT_EQ(Store->DBLastActiveLayout, "MWLYT");
    // A type that does not exist, without CreateNew, changes nothing.
    EXPECT_FALSE(Activate("XLYT", false));
    EXPECT_EQ(List().ActiveLayout->GetLayoutType(), "MWLYT");
    // Calls the list directly because the flag is also an output. The single-window layout is
    // still in the list, so it is reused and create comes back false, even though creation was
    // allowed.
    bool create = true;
    EXPECT_TRUE(List().ActivateLayout("SWLYT", create, false));
    EXPECT_FALSE(create);
    EXPECT_EQ(List().ActiveLayout, single);
}

TEST_F(LayoutsTest, MainWindowOfWidthZeroOpensAtTheWorkAreaLess100) {
    TLayout* layout = List().LoadLayout(Record("SWLYT", "PK-3", Fixture("LayoutDockWithoutHistory.txt")));
    ASSERT_NE(layout, nullptr);
    // Drops what loading queued, so the count at the end belongs to the activation.
    Queued.clear();
    ASSERT_TRUE(Activate("SWLYT", false));
    // The work area is looked up near the window's own corner, which on several screens picks the
    // one the window is on.
    EXPECT_EQ(Window.AskedNear, QPoint(10, 10));
    EXPECT_EQ(layout->MainWindow->Width(), 1820);
    // Only the width is replaced, 1920 - 100 = 1820. The same rule for the height would have given
    // 940.
    EXPECT_EQ(layout->MainWindow->Height(), 700);
    // The corrected width has to be in the document node as well as in the bound object, since the
    // two are held separately.
    EXPECT_EQ(layout->Root->MainWindow()->Width(), 1820);
    EXPECT_EQ(Window.Bounds, QRect(10, 10, 1820, 700));
    EXPECT_TRUE(layout->Modified);
    EXPECT_GE(QueuedLayoutSaves(), 1u);
}

// The default leaves 50 on each side of the work area: Left is 0 + 50, Top is 40 + 50, and the
// size is 1820 by 940. A legacy size of 800 by 600 is taken over, while 150 by 199 and 1800 by 900
// both give way to the default size. State follows StartMaximized only when a legacy size was
// found; without one it is 1, although the flag is false.
TEST_F(LayoutsTest, NewLayoutsStartFromTheDefaultMainWindow) {
    struct Case {
        const char* name;
        bool found, maximised;
        int32_t width, height;
        const char* expected;
        int32_t widthRead;
    };
    // Work area 1920 x 1040 at (0, 40): W 1820, H 940.
    const Case cases[] = {
        {"no legacy size", false, false, 800, 600,
         "State=\"1\" Visible=\"true\" Top=\"90\" Left=\"50\" Width=\"1820\" Height=\"940\"", 1820},
        {"legacy size", true, false, 800, 600,
         "State=\"0\" Visible=\"true\" Top=\"90\" Left=\"50\" Width=\"800\" Height=\"600\"", 800},
        {"legacy maximised, too small", true, true, 150, 199,
         "State=\"1\" Visible=\"true\" Top=\"90\" Left=\"50\" Width=\"1820\" Height=\"940\"", 1820},
        {"legacy too large", true, false, 1800, 900,
         "State=\"0\" Visible=\"true\" Top=\"90\" Left=\"50\" Width=\"1820\" Height=\"940\"", 1820},
    };
    for (const Case& c : cases) {
        QelStartupCfg->RegDimensionsFound = c.found;
        QelStartupCfg->StartMaximized = c.maximised;
        QelStartupCfg->StartWidth = c.width;
        QelStartupCfg->StartHeight = c.height;
        EXPECT_EQ(DefaultMainWindowLayout(c.found),
                  QStringLiteral("<Layout><MainWindow %1/></Layout> ").arg(QLatin1String(c.expected)))
            << c.name;
        List().Clear();
        // An empty value makes the layout start from the default text, so the width read here
        // comes from the string checked above.
        TLayout* layout = List().LoadLayout(Record("SWLYT", "", ""));
        ASSERT_NE(layout, nullptr);
        layout->SetupWindowPropertiesFromXML();
        EXPECT_EQ(layout->MainWindow->Width(), c.widthRead) << c.name;
    }
    // Only the single-window layout takes the legacy size.
    QelStartupCfg->RegDimensionsFound = true;
    List().Clear();
    TLayout* multi = List().LoadLayout(Record("MWLYT", "", ""));
    // StartMaximized is still false from the last case, so a layout that took the legacy values
    // would have State 0. The 1 shows that this one did not.
    multi->SetupWindowPropertiesFromXML();
    EXPECT_EQ(multi->MainWindow->State(), 1);
}

TEST_F(LayoutsTest, ARunOfChangesQueuesOneDeferredSave) {
    ASSERT_TRUE(Activate("SWLYT", true));
    TLayout* layout = List().ActiveLayout;
    Queued.clear();
    // Changes between BeginUpdate and EndUpdate are held back, so two areas and the window bounds
    // together queue one save. Each area is set to the opposite of its present value to make sure
    // that it really changes.
    layout->BeginUpdate();
    layout->QueueArea->SetVisible(!layout->QueueArea->Visible());
    layout->SpeedDialArea->SetVisible(!layout->SpeedDialArea->Visible());
    layout->MainWindow->SetBounds(5, 6, 700, 900);
    EXPECT_EQ(QueuedLayoutSaves(), 0u);
    layout->EndUpdate();
    EXPECT_EQ(QueuedLayoutSaves(), 1u);
    EXPECT_EQ(layout->Root->MainWindow()->Left(), 5);

    Queued.clear();
    layout->SetModified();
    EXPECT_EQ(QueuedLayoutSaves(), 1u);
    // Values taken while loading mark nothing.
    layout->Modified = false;
    Queued.clear();
    layout->CallParkArea->Loading = true;
    layout->CallParkArea->SetVisible(!layout->CallParkArea->Visible());
    layout->CallParkArea->Loading = false;
    EXPECT_FALSE(layout->Modified);
    EXPECT_EQ(QueuedLayoutSaves(), 0u);
}

// Two layouts with empty keys must be able to stand side by side: an empty key is not a duplicate
// of another empty key. Duplicates are recognised by a real key, not by type, so PK-9 is accepted
// although a SWLYT layout exists, lands at index 2 behind the two unkeyed ones, and is refused the
// second time with null.
TEST_F(LayoutsTest, NewLayoutWhileAnotherIsUnsavedSucceeds) {
    Session.Undock = true;
    // Not logged in: the new single-window layout keeps its empty key.
    Prefs.Login.LoggedIn = [] { return false; };
    ASSERT_TRUE(Activate("SWLYT", true));
    EXPECT_EQ(List().ActiveLayout->PKID, "");
    EXPECT_TRUE(Activate("MWLYT", true));
    EXPECT_EQ(List().Layouts.size(), 2u);
    EXPECT_EQ(List().ActiveLayout->GetLayoutType(), "MWLYT");
    // A record the server has keyed is loaded once.
    EXPECT_NE(List().LoadLayout(Record("SWLYT", "PK-9", "")), nullptr);
    EXPECT_EQ(List().LoadLayout(Record("SWLYT", "PK-9", "")), nullptr);
    EXPECT_EQ(List().IndexOfPKID("PK-9"), 2);
}

TEST_F(LayoutsTest, SavingCreatesTheRecordOnceLoggedIn) {
    ASSERT_TRUE(Activate("SWLYT", true));
    TLayout* layout = List().ActiveLayout;
    // Without a login the save sends nothing and leaves Modified set, so the same call succeeds
    // later with nothing lost.
    Prefs.Login.LoggedIn = [] { return false; };
    List().SaveActiveLayout();
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(layout->Modified);

    Prefs.Login.LoggedIn = [] { return true; };
    List().SaveActiveLayout();
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].User_Unique, "OP-1");
    EXPECT_EQ(Sent[0].User_Type, "Qel");
    EXPECT_EQ(Sent[0].Data_Type, "SWLYT");
    EXPECT_TRUE(Sent[0].Data_Value.startsWith("<sitelist>"));
    // The new key comes from EventAgentReference. The layout has to keep it, or the next save
    // would create another record.
    EXPECT_EQ(layout->PKID, "PK-NEW");
    EXPECT_FALSE(layout->Modified);
    List().SaveActiveLayout();
    EXPECT_EQ(Sent.size(), 1u);
}

// The layout's save waits for the server's answer with the events running: the operator moves a panel
// meanwhile, and the deferred save may come due. That save is not sent inside the waiting one (a new layout
// would be made twice); the moved panel goes in a save once the first is answered, into the record it
// made, or stays modified for the next save. Each case with the layout new and existing.
TEST_F(LayoutsTest, APanelMovedWhileTheLayoutWaitsForTheServerIsSavedAfterIt) {
    const QString moved = QStringLiteral("<sitelist><site id=\"moved\"/></sitelist>");
    for (const bool existing : {false, true}) {
        for (const bool saveAsked : {true, false}) {
            SCOPED_TRACE(std::string(existing ? "existing layout" : "new layout") +
                         (saveAsked ? ", deferred save due" : ", no save asked"));
            Sent.clear();
            // A fresh store for each round, so that a layout or key from the previous one cannot
            // be reused.
            Store = std::make_unique<TDBUserPreferences>();
            if (existing) {
                ASSERT_NE(List().LoadLayout(Record("SWLYT", "PK-1", Fixture("LayoutLegacy.txt"))), nullptr);
                ASSERT_TRUE(Activate("SWLYT", false));
                List().ActiveLayout->SetModified();
            } else {
                ASSERT_TRUE(Activate("SWLYT", true));
            }
            TLayout* layout = List().ActiveLayout;
            const QString key = existing ? "PK-1" : "PK-NEW";
            Window.Dock = "<sitelist/>";
            int nested = 0;
            DuringSend = [&] {
                // The follow-up save runs this hook too. Without the guard it would move the panel
                // again and leave the layout modified once more.
                if (nested++ > 0) return;
                Window.Dock = moved;
                layout->SetModified();
                if (saveAsked) List().SaveActiveLayout();
                EXPECT_EQ(Sent.size(), 1u) << "a save was sent inside another";
            };
            List().SaveActiveLayout();
            // The hook captures locals of this round by reference, so it is removed before they go
            // out of scope.
            DuringSend = nullptr;
            ASSERT_GE(Sent.size(), 1u);
            EXPECT_EQ(Sent[0].PKID, existing ? "PK-1" : "");
            // The first record holds the dock text from before the move, so clearing Modified
            // after it would lose the moved panel.
            EXPECT_FALSE(Sent[0].Data_Value.startsWith(moved));
            EXPECT_EQ(layout->PKID, key);
            // With no save asked for during the wait, nothing more is sent by itself and the test
            // has to save again. In the other case the second record has already gone out by now.
            if (!saveAsked) {
                EXPECT_EQ(Sent.size(), 1u);
                EXPECT_TRUE(layout->Modified) << "the panel moved while the save waited is lost";
                List().SaveActiveLayout();
            }
            ASSERT_EQ(Sent.size(), 2u);
            // A new layout's second save must carry PK-NEW, which the first one obtained; an empty
            // key here would mean a second record.
            EXPECT_EQ(Sent[1].PKID, key);
            EXPECT_TRUE(Sent[1].Data_Value.startsWith(moved)) << Sent[1].Data_Value.toStdString();
            EXPECT_FALSE(layout->Modified);
            EXPECT_EQ(List().Layouts.size(), 1u);
        }
    }
}

// Ownership is decided by comparing the layout's User_Unique with the current ClientReference. A
// match keeps everything; another operator empties the list, the active layout and the last active
// type together, so nothing points at a removed layout.
TEST_F(LayoutsTest, LayoutsStayOnlyForTheSameOperator) {
    ASSERT_TRUE(Activate("SWLYT", true));
    List().ActiveLayout->User_Unique = "OP-1";
    List().ClearIfNotOwner();
    EXPECT_EQ(List().Layouts.size(), 1u);
    Prefs.Operator.ClientReference = [] { return QStringLiteral("OP-2"); };
    List().ClearIfNotOwner();
    EXPECT_TRUE(List().Layouts.empty());
    EXPECT_EQ(List().ActiveLayout, nullptr);
    EXPECT_TRUE(List().UserLastActiveLayout.isEmpty());
}

// Each panel is hidden for a different reason: the speed dial by the startup settings, the sidebar
// by the directory preferences. The areas must agree with the window, or the next save would store
// a panel as visible that is not.
TEST_F(LayoutsTest, DefaultLayoutHidesPanelsTheSettingsOrRoleDoNotOffer) {
    QelStartupCfg->DisplaySpeedDial = false;
    QelStartupCfg->DisplayCallPark = true;
    QelStartupCfg->DisplayCallControlToolbar = false;
    Window.ShowSidebar = false;
    Window.Floating[lpSpeedDial] = true;
    ASSERT_TRUE(Activate("SWLYT", true, true));
    TLayout* layout = List().ActiveLayout;
    EXPECT_FALSE(Window.Visible[lpSpeedDial]);
    EXPECT_FALSE(layout->SpeedDialArea->Visible());
    EXPECT_FALSE(Window.Visible[lpContactSidebar]);
    EXPECT_FALSE(layout->SidebarArea->Visible());
    EXPECT_TRUE(Window.Visible[lpParkDevices]);
    EXPECT_TRUE(layout->CallParkArea->Visible());
    EXPECT_FALSE(Store->ViewCallControlTB);
    bool floating = false;
    QString dock;
    // The flag is an output. It turns true because the speed dial was set floating above, although
    // that panel is hidden.
    List().ApplyDefaultLayout(floating, dock);
    EXPECT_TRUE(floating);
}

// Only the first case meets every condition; each of the others takes away exactly one, so a
// failure names the condition that was ignored.
TEST_F(LayoutsTest, ParkDevicesAreInViewOnlyWithAVisibleCallParkAreaAndTheRoleRight) {
    Store->AutoHoldOption = ahoPark;
    struct Case {
        const char* Name;
        bool LoggedIn, Active, AreaVisible, RoleCallPark, InView;
    } cases[] = {
        {"all hold", true, true, true, true, true},
        {"logged out", false, true, true, true, false},
        {"no active layout", true, false, true, true, false},
        {"area hidden", true, true, false, true, false},
        {"role without call park", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        List().Clear();
        if (c.Active) {
            ASSERT_TRUE(Activate("SWLYT", true));
            List().ActiveLayout->CallParkArea->SetVisible(c.AreaVisible);
        }
        // Copied into a local and captured by value, because the hook stays installed after this
        // round has ended.
        const bool loggedIn = c.LoggedIn;
        Prefs.Login.LoggedIn = [loggedIn] { return loggedIn; };
        Session.CallPark = c.RoleCallPark;
        EXPECT_EQ(Store->GetViewParkDevices(), c.InView);
        // Parking instead of holding applies while the devices are in view, or when the caller asks for it.
        EXPECT_EQ(Store->GetAutoHoldOption(0), c.InView ? ahoPark : ahoHold);
        EXPECT_EQ(Store->GetAutoHoldOption(1), ahoPark);
    }
}
