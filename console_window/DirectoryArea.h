#pragma once
// The directory area of the main window: the page control of directory tabs (the full directory first),
// as one widget that the Directories panel holds. It makes the tabs once the operator is logged in, from
// the directory's preference records, over the session's in-memory index, and runs their searches on one
// search thread of its own; the console UI port's directory calls reach the tabs through it by list name.
// It also holds the one delayed search of the tab typed in last, and opens the cross-tab window.
//
// Main thread.

#include "call_lists/DragObjects.h"
#include "console_window/PersonalGroupTabs.h"
#include "directory/db/DBSearchStatement.h"
#include "session/model/DisplayColumn.h"
#include "session/ui/DirectoryUI.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QTabWidget;
class TConsoleActionRegistry;
class TContactSortList;
class TDBColumnCatalogue;
class TDBSearchThread;
class TCrossTabSearchForm;
class TCustomCallObject;
class TDirectoryFrame;
struct TDirectoryFrameHost;
class TDirectoryListView;
class TDirectoryPreferences;
class TCustomXMLPreferences;
class TXMLDirGroupPreferences;
class TSearchThread;

// The lists of a call filter: the index of its groups' contacts (searched in memory) and its groups (searched
// in the database).
struct TCallFilterLists {
    TContactSortList* Index = nullptr;
    std::vector<TDBAllocation> Groups;
};

// What the area takes from the session and the window.
struct TDirectoryAreaSources {
    // The index the full directory searches; nullptr while the session has none.
    std::function<TContactSortList*()> OwnIndex;
    // The directory's preference records; nullptr while the session has none.
    std::function<TDirectoryPreferences*()> Preferences;
    // The window's actions (the tabs' tool bars carry some); nullptr: none.
    TConsoleActionRegistry* Actions = nullptr;
    // The lists of the call filter of that reference; false when the session knows no such filter.
    std::function<bool(const QString& filterRef, TCallFilterLists& lists)> CallFilter;
};

// With the contact source "DIRECT": the database search thread (nullptr while none runs), the statement
// columns of the display columns, and the directory groups the operator searches.
struct TDirectoryAreaDatabase {
    std::function<TDBSearchThread*()> Thread;
    std::function<const TDBColumnCatalogue*()> Columns;
    std::function<std::vector<TDBAllocation>()> Groups;
    // The operator's personal groups, each searched on a tab of its own.
    std::function<std::vector<TPersonalGroup>()> PersonalGroups;
    // The operator's client reference, which owns his personal groups.
    std::function<QString()> OperatorRef;
};

class TDirectoryArea : public QWidget {
public:
    explicit TDirectoryArea(TDirectoryAreaSources sources, QWidget* parent = nullptr);
    ~TDirectoryArea() override;

    QTabWidget& Pages() const { return *FPages; }
    // The full directory's tab; nullptr before the first set-up.
    TDirectoryFrame* MainFrame() const;
    TDirectoryFrame* ActiveFrame() const;
    // The list whose selected contact the call and contact actions take: the cross-tab window's while it
    // shows, else the active tab's; nullptr for none.
    TDirectoryListView* ChosenList() const;
    // The contact type the active tab's database search keeps to ('E' external, 'I' internal); none for a
    // tab searched in memory, a tab without a contact-type filter, or no active tab.
    QChar ActiveContactType() const;
    // Every tab's frame, the full directory first.
    const std::vector<TDirectoryFrame*>& Frames() const { return FFrames; }
    TDirectoryFrame* FrameOfList(const QString& listName) const;
    TSearchThread* SearchThread() const { return FThread.get(); }
    // The cross-tab window, made the first time it is asked for (most operators never open it).
    TCrossTabSearchForm* CrossTabForm();
    // The cross-tab window if it was made; nullptr before.
    TCrossTabSearchForm* MadeCrossTabForm() const { return FCrossTab; }
    // Runs act on the cross-tab window now if it was made, else once it is.
    void WhenCrossTabFormMade(std::function<void(TCrossTabSearchForm&)> act);
    // Where the session's index and preference records are found, once the session exists.
    TDirectoryAreaSources& Sources() { return FSources; }
    TDirectoryAreaDatabase& DatabaseSources() { return FDatabase; }
    // Every display column by caption, as the tabs look them up.
    const TCustomDisplayColumnList& Catalogue() const { return FCatalogue; }

    // The session is stopping: its display columns and contacts are about to go, so every list lets go of
    // them first (a layout or paint while the session stops then finds no column).
    void ReleaseSessionColumns();

    // The console UI port's directory calls.
    void SetupDirectoryPanes();
    // Every tab's rows and columns again after the drawing style changed.
    void RefreshStyle();
    // After the panels were laid out anew: every tab but the active one binds its search edits to its
    // search fields again and enables them as the tab's state allows, storing nothing. (The search panel's
    // layout spreads the edits over the width as the tab shows.)
    void SetupInactiveSearchFields();
    void ShowDirectoryRows(const QString& listName, int32_t rowCount);
    void RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row, int32_t columnType,
                              int32_t oldRow, int32_t newRow);
    void FocusDirectoryResult(const QString& listName);

    // The actions of the directory area.
    void ResetSearchActionExecute();
    // Reset Search is enabled while an edit of the active tab holds text.
    void SetupResetSearchAction();
    void RefreshSearchActionExecute();
    void DirectoryLateralSearchActionExecute();
    // The column Lateral Search searches on: the operator's lateral search column, where lateral search is
    // available; nullptr otherwise.
    TDisplayColumn* LateralSearchColumn();
    void SearchFilterSpeedButtonClick(bool checked);
    // The call-filter toggle: the operator's choice (the toggle's checked state) is stored; switched on,
    // the full directory shows the contacts of the selected call's filter, switched off all contacts again.
    void ToggleDirectoryGroups();
    // A call was chosen in a call list (nullptr: none is selected): while the operator shows call filters,
    // the full directory shows the contacts of the call's filter (all contacts for a call without one).
    void ProcessCallFilterDisplay(const TCustomCallObject* call);
    // A call is leaving (nullptr: none is selected any more): when the full directory shows its filter, or
    // no call is given, it shows all contacts again.
    void ResetDirGroupDisplay(const TCustomCallObject* call);
    // The reference of the call filter the full directory shows; empty while it shows all contacts.
    const QString& ShownCallFilter() const { return FShownFilter; }
    // The call the toggle takes the filter of: the selected call of the call list the operator works in.
    std::function<const TCustomCallObject*()> FilterToggleCall;
    // The operator's first call came or his last call went: the searches start afresh unless the
    // operator keeps them ("Retain existing directory search", keepText); kept, only a main tab showing
    // a call's filter searches again with its text.
    void ResetSearch(bool keepText);
    // The list of the operator's current calls: its first call coming and its last going reset the
    // searches as the operator's directory preferences say.
    void FollowCurrentCalls(QAbstractItemModel& calls);
    // A cross-tab search from a tab's selected contact on the column (Ctrl-click, lateral search).
    void PerformCrossTab(TDirectoryFrame* frame, TDisplayColumn* column, bool filterMode);
    // Alt with a digit: selects tabs 1 to 10; false when the key selects none.
    bool ProcessDirGroupSelectionKeys(int key, Qt::KeyboardModifiers modifiers);
    // The tabs stop searching the database (its search thread is ending).
    void DropDatabaseSearches();

    // What a contact dragged from a tab may be dropped on: the tabs of the groups the operator may change.
    TContactDropRights ContactDropRights();
    // The tab of a group; nullptr when none shows it.
    TDirectoryFrame* FrameOfGroup(const QString& groupRef) const;
    // The database reports a change to the contacts of a group: its tab searches again shortly (the full
    // directory for an empty reference; the active tab when it shows the group, else the first that does).
    void ForceReSearch(const QString& groupRef);
    // The server renamed a personal group: its tab takes the name and description.
    void UpdatePersonalGroupTab(const QString& groupRef, const QString& name, const QString& description);
    // The server deleted a personal group: its tab goes; false when none showed it. notOwned: the group
    // was another operator's.
    bool RemovePersonalGroupTab(const QString& groupRef, bool& notOwned);
    // Told when personal group tabs were set up, added or removed.
    std::function<void()> PersonalTabsChanged;
    // A tab's list or search edit took the focus (searchEdit: an edit): the window's auto-mute.
    std::function<void(bool searchEdit)> FocusAutoMute;
    // The tab change's steps that belong to the window (the side bar, the status pass, the tool buttons).
    std::function<void()> DirectoryTabChange;
    // The tabs were set up again (the downloads processed, the database come or gone): the window's own
    // steps for the Directories panel follow.
    std::function<void()> DirectoryPanesSetUp;

    // What the session's directory asks of the tabs (registered for it by GP_BindDirectoryArea).
    // Every tab's list and search edits for the operator's logged-in state: logged out, the lists and the
    // edits are emptied and the edits disabled.
    void SetupTabControls();
    // The directory database came up: the tabs are made and take it, each searching it again, the
    // operator's last active tab shows, and whether a new group may be made follows. It went down: every
    // tab's list and edits empty, and no new group may be made.
    void DatabaseConnectEvent();
    void DatabaseDisconnectEvent();
    // A presence status of the contact changed: the presence actions follow while it is the active tab's
    // selected contact.
    void ContactPresenceChanged(const QString& contactRef);
    // A presence source was switched on or off: every row of the active tab's list is drawn again (any
    // thread).
    void RedrawActiveList();
    // Works out whether a new personal group may be made (the New action and the new-group tab).
    std::function<void()> SetupNewGroupAction;
    // The selected contact's presence changed: the actions that follow the selection are worked out again.
    std::function<void()> SelectedPresenceChanged;

    // The last tab, which makes a new personal group instead of showing a page: shown exactly while a new
    // group may be made.
    QWidget* NewGroupPage() const { return FNewGroupPage; }
    void SetNewGroupTabVisible(bool visible);
    // The index a new group's tab takes: just before the new-group tab.
    int NewTabIndex() const;
    // Puts the personal group tabs in their stored order; stored positions that cannot be used are written
    // again from the order the tabs stand in.
    void ApplyStoredTabPositions();
    // Stores every tab's place, once, after the operator moved a tab.
    void StoreTabPositions();
    // Whether the operator may reorder the tabs by dragging them (the view right of the preferences).
    void SetupTabDragging();
    // Shows the tab of the group the operator had active last (the full directory when it is gone), then
    // remembers each tab change from there on.
    void RestoreLastActiveTab();
    // The login ended: the personal group tabs go, with every preference record of the operator's; the
    // next login's download brings them again.
    void ResetFrames();
    // Whether tab changes are written as the operator's last active tab.
    bool RememberActiveTab() const { return FRememberActiveTab; }
    // The download has handed over the operator's preference records: a record the operator has none of
    // may be made from here on.
    void PreferencesDownloaded() { FPreferencesDownloaded = true; }

private:
    TDirectoryFrameHost FrameHost();
    void BuildNewGroupTab();
    // The operator's "DP" record, made and stored on the server when he has none; the full directory's
    // record made when he has none (returned, to be stored once its tab has written its set-up into it).
    TXMLDirGroupPreferences* CreatePreferenceRecords(TDirectoryPreferences& preferences);
    void StoreNewRecord(TCustomXMLPreferences& record);
    void GiveListThePopup(TDirectoryFrame& frame);
    void OnPageChanged(int page);
    void OnTabMoved(int from, int to);
    // A tab for each personal group the operator has a record of, with the database; the tabs of groups
    // gone are removed.
    void SetupPersonalGroupTabs(TDirectoryPreferences* preferences, TContactSortList* index);
    void BuildCatalogue();
    void DelaySearch(TDirectoryFrame* frame, bool cancel);
    bool TwoLineMode() const;
    // The tab searches the database while the contact source is "DIRECT" and its thread runs.
    void SetupDatabaseSearch(TDirectoryFrame& frame);
    void BindActions();
    // The lists of the call's filter into lists (its reference into filterRef); false for a call without
    // a filter the session knows.
    bool FindCallFilter(const TCustomCallObject* call, TCallFilterLists& lists, QString& filterRef) const;
    // The full directory shows the filter's lists (all contacts for an empty reference); clearText: the
    // typed search goes unless the operator keeps his searches.
    void ShowCallFilter(const QString& filterRef, const TCallFilterLists& lists, bool clearText);
    bool CallFilterDisplayReady() const;

    TDirectoryAreaSources FSources;
    TDirectoryAreaDatabase FDatabase;
    QTabWidget* FPages = nullptr;
    std::unique_ptr<TSearchThread> FThread;
    TCustomDisplayColumnList FCatalogue;
    std::vector<TDirectoryFrame*> FFrames;
    QTimer FDelayTimer;
    TDirectoryFrame* FDelayedFrame = nullptr;
    TCrossTabSearchForm* FCrossTab = nullptr;
    std::vector<std::function<void(TCrossTabSearchForm&)>> FCrossTabMade;
    class TSearchFields;
    std::unique_ptr<TSearchFields> FSearchFields;
    QWidget* FNewGroupPage = nullptr;
    QWidget* FShownPage = nullptr;
    bool FRememberActiveTab = false;
    bool FMovingTabs = false;
    bool FPreferencesDownloaded = false;
    bool FMakingRecords = false;
    bool FNoCurrentCalls = true;
    QString FShownFilter;
    // The call whose filter is shown: compared only, never followed (the call may be gone).
    const TCustomCallObject* FFilterCall = nullptr;
};

class TConsoleSession;
// The area searches the session's own index and keeps the session's preference records, while started,
// and with the contact source "DIRECT" the session's directory database. GP_UnbindDirectoryArea: the
// session lets go of the area (before the area goes).
void GP_BindDirectoryArea(TDirectoryArea& area, TConsoleSession& session);
void GP_UnbindDirectoryArea(TConsoleSession& session);
