#pragma once
// One directory tab: a search panel with up to six search edits over the tab's list of contacts. The tab
// does not search itself: its search state (the in-memory index's search info, or the database's) turns
// the operator's typing into a search on the search thread, and the list shows the result list the state
// holds. The tab keeps its "Directory" preference document in step with its columns, and dials the
// selected contact on Enter or a double-click.
//
// Main thread.

#include "call_lists/DirectoryListView.h"
#include "directory/DirectoryColumns.h"
#include "directory/SearchColumns.h"
#include "session/model/DisplayColumn.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolBar;
class TContactSortList;
class TCustomContactRepository;
class TDirectoryDBSearch;
class TPhoneDisplayObject;
class TSearchInfo;
class TSearchThread;
class TXMLDirGroupPreferences;

// A click on a directory list's header, as the tab and the cross-tab window sort by it: the column it
// sorts by now and in which direction, and whether that is another column than before. Column is
// nullptr where the click sorts nothing (a picture column, or one the list does not sort by).
struct TSortColumnClick {
    TDisplayColumn* Column = nullptr;
    bool Changed = false;
    bool Descending = false;
};
// Makes the clicked column the search's sort column: a new one starts ascending, the same one again
// turns round.
TSortColumnClick GP_SortColumnClicked(TDirectoryListView& list, TSearchInfo& search, int32_t logical);

// What a tab asks of the directory area that holds it.
struct TDirectoryFrameHost {
    // Every display column, by caption (the field columns and the number columns).
    const TCustomDisplayColumnList* Catalogue = nullptr;
    // The one thread of the in-memory searches.
    TSearchThread* Thread = nullptr;
    // Whether the main tab shows only the contacts that match (the filter toggle); unassigned: no.
    std::function<bool()> FilterMode;
    // Arms the delayed search of this tab (one for the whole area, for the tab typed in last); cancel:
    // the pending one goes.
    std::function<void(class TDirectoryFrame* frame, bool cancel)> DelaySearch;
    // The operator asked for a cross-tab search from a cell (Ctrl: lateral search, Shift: drill down).
    std::function<void(class TDirectoryFrame* frame, TDisplayColumn* column, bool filterMode)> CrossTab;
    // The list (searchEdit false) or a search edit took the focus: the window's auto-mute.
    std::function<void(bool searchEdit)> FocusAutoMute;
    // The operator entered the search edit of the number (1 to 6).
    std::function<void(class TDirectoryFrame* frame, int32_t number)> SearchEditEntered;
    // The text of the tab's search edits changed (the Reset Search action follows it).
    std::function<void()> SearchTextChanged;
    // Enter on a row, or a double click (doubleClick): the window's directory key procedure, which works out
    // what the row offers as the key is pressed and answers, transfers or calls; true when it acted.
    // Unassigned: the row's number is dialled.
    std::function<bool(TCustomContactRepository* contact, TPhoneDisplayObject* number, bool doubleClick)>
        RowEnter;
    // While every tab uses the main tab's search fields and columns (the operator's directory
    // preferences): the main tab; nullptr otherwise.
    std::function<class TDirectoryFrame*()> SameSettingsMain;
    // The tabs that follow a column resized or moved on one: every tab while they all use the same
    // settings; none otherwise.
    std::function<std::vector<class TDirectoryFrame*>()> SameSettingsTabs;
};

class TDirectoryFrame : public QWidget {
public:
    static constexpr int32_t kSearchEdits = TSearchColumns::kSearchFields;

    // groupRef: "ALL" for the main tab. preferences: the tab's "PDGP" record (nullptr: none yet; the
    // defaults stand). listName: the name the search state and the console UI port know the list by.
    TDirectoryFrame(const TDirectoryFrameHost& host, const QString& groupRef, const QString& listName,
                    QWidget* parent = nullptr);
    ~TDirectoryFrame() override;

    const QString& GroupRef() const { return FGroupRef; }
    const QString& ListName() const { return FListName; }
    const QString& GroupName() const { return FGroupName; }
    TDirectoryListView& ListView() { return *FListView; }
    TSearchInfo* SearchInfo() const { return FSearchInfo.get(); }
    TMultiLineDisplayColumnList& DisplayColumns() { return FDisplayColumns; }
    TSearchColumns& SearchColumns() { return FSearchColumns; }
    QLineEdit* SearchEdit(int32_t number) const;
    QLabel* SearchLabel(int32_t number) const;
    QToolBar* ToolBar() const { return FToolBar; }

    // Builds the tab: its columns and search fields from the record's document (defaults without one),
    // its search state over the index (nullptr: none yet). mainColumns: the main tab's column set when
    // every tab uses it (nullptr otherwise).
    void SetEnvironment(TXMLDirGroupPreferences* preferences, TContactSortList* index, const QString& name,
                        const QString& description, const TMultiLineDisplayColumnList* mainColumns,
                        bool twoLine);
    // The index searched, another one when the call filter shows its own (nullptr: none, the list is
    // empty).
    void SetContactSortList(TContactSortList* index);
    // Enables or empties the list and the search panel.
    void SetupControls(bool enabled);
    bool ControlsEnabled() const { return FControlsEnabled; }
    // The rows in one or two lines for the drawing style now current, the columns' widths applied again.
    void RefreshStyle(bool twoLine);

    // The search state's result list is what the list shows now (the console UI port's ShowDirectoryRows).
    void ShowRows(int32_t rowCount);
    // Runs the search of the terms typed; useDefaultSort: the default sort, no terms.
    void StartSearch(bool useDefaultSort);
    // Clears the search; keepText keeps the edits' text.
    void ResetSearch(bool keepText);
    // Empties the search edits and the search terms, without searching.
    void ClearSearchText();
    // The group's contacts changed: the tab searches again once such changes have paused for the
    // re-search delay (every search started meanwhile makes it void).
    void ForceReSearch();
    bool ReSearchPending() const { return FReSearchTimer.isActive(); }
    static constexpr int32_t kReSearchDelayMs = 5000;
    // A personal group's filter names system groups no longer allocated to the operator (the tab then
    // lists nothing) or fields that can no longer be searched; told each time the tab is shown, until the
    // filter is saved again.
    void SetFilterWarnings(bool groupsRemoved, bool invalidFields);
    bool GroupsRemoved() const { return FGroupsRemoved; }
    void ShowFilterWarnings();
    // The search as the edits stand; called when the delayed search is due.
    void SearchTyped();
    // Dials the selected row's contact at its preferred number; false when there is none.
    bool DialSelected();
    // Enter on the selected row, or a double click on it: what the row offers for the operator's calls.
    bool EnterOnSelected(bool doubleClick);
    // Whether any search edit holds text.
    bool HasSearchText() const;

    // The tab searches the directory database through this (nullptr: the in-memory index again);
    // connected: whether the database is up, which the search edits follow.
    void SetDatabaseSearch(std::unique_ptr<TDirectoryDBSearch> search, bool connected);
    TDirectoryDBSearch* DatabaseSearch() const { return FDBSearch.get(); }
    void SetDatabaseConnected(bool connected);
    bool DatabaseConnected() const { return FDBConnected; }
    // The database search's rows are what the list shows now.
    void ShowDatabaseRows();

    // The tab's "PDGP" record; nullptr while it has none.
    TXMLDirGroupPreferences* Preferences() const { return FPreferences; }
    // The tab's record is about to go (the login ended): the tab keeps nothing of it.
    void ForgetPreferences() { FPreferences = nullptr; }
    // The search panel and the list's columns follow the search fields and the column lines again (the
    // settings dialog changed them).
    void SetupAvailableSearchFields();
    void SetupColumns();
    // Writes the columns as the list shows them into the document and saves it.
    void StoreColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The other tabs that follow this one's column widths and moves (all tabs use the same settings).
    std::vector<TDirectoryFrame*> SameSettingsTabs();
    void SpreadColumnWidths();

    void BuildControls();
    void ReadXMLSearchFields();
    void SearchEditChange(int32_t number);
    // A character typed into the edit searches for the text it is about to hold, when its change would
    // search for that text alone on the search thread at once.
    void SearchAhead(int32_t number, const QString& text);
    void ListColumnClicked(int32_t logical);
    // The header's sort indicator on the column the list is sorted by, in the direction shown.
    void RestoreSortIndicator();
    void ListClicked(const QModelIndex& index);
    // A key on its way to a search edit: the search thread is told when a search is to follow at once.
    void ExpectSearch(const QKeyEvent& key) const;

    TDirectoryFrameHost FHost;
    const QString FGroupRef;
    const QString FListName;
    QString FGroupName;
    QString FGroupDescription;
    TXMLDirGroupPreferences* FPreferences = nullptr;
    TSearchColumns FSearchColumns;
    TMultiLineDisplayColumnList FDisplayColumns;
    std::unique_ptr<TSearchInfo> FSearchInfo;
    QWidget* FSearchPanel = nullptr;
    QToolBar* FToolBar = nullptr;
    std::array<QLabel*, kSearchEdits> FLabels{};
    std::array<QLineEdit*, kSearchEdits> FEdits{};
    TDirectoryListView* FListView = nullptr;
    bool FTwoLine = true;
    bool FInitialising = false;
    // Taking a width or column move from another tab that uses the same settings (not spread again).
    bool FSpreading = false;
    bool FSearchEditFocused = false;
    std::unique_ptr<TDirectoryDBSearch> FDBSearch;
    bool FDBConnected = false;
    bool FControlsEnabled = false;
    QTimer FReSearchTimer;
    // The edit whose coming text was searched for ahead of its change (0: none), and that text.
    int32_t FAheadEdit = 0;
    QString FAheadText;
    bool FGroupsRemoved = false;
    bool FInvalidFilterFields = false;
};
