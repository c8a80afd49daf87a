/*
 * Builds a tab widget of directory frames that share one search thread and one catalogue of
 * display columns, with the full directory as the first frame. The session is reached through
 * callbacks that may be unset or return null, so its data is asked for at the time of use.
 * SetupDirectoryPanes is the central step: it fills the catalogue, gives the main tab its index
 * and preferences, attaches the database search where contacts come straight from the database,
 * and starts searching. Call filters go from FindCallFilter to ShowCallFilter, with FShownFilter
 * and FFilterCall recording what is shown and for which call. GP_BindDirectoryArea supplies the
 * callbacks from a session, and GP_UnbindDirectoryArea takes the database's hooks into the area
 * back out.
 */
#include "console_window/DirectoryArea.h"

#include "call_handling/FilterButtonStates.h"
#include "console_session/ConsoleDirectoryDB.h"
#include "console_session/ConsoleSession.h"
#include "console_session/DirectoryTabsInView.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowKeyboard.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "directory/ContactSortList.h"
#include "directory/DirectoryIndexes.h"
#include "directory/DirectoryPreferences.h"
#include "directory/SearchColumns.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "directory/db/DBSearchThread.h"
#include "session/calls/CustomCallObject.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/processing/DownloadedLists.h"
#include "session/ui/StatusUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

// The session imposes no number of search fields on the tabs (six, its most, is the tabs' own limit): they
// keep the number their documents give. Registered while no other answer is.
class TDirectoryArea::TSearchFields final : public ISearchFieldEnvironment {
public:
    int32_t SearchFieldCountOverride() override { return 0; }
};

namespace {

// The operator's choice of the call-filter display (a Boolean user preference by index).
constexpr uint8_t kDirShrinkIndex = 48;

const QString kAllGroups = QStringLiteral("ALL");
const QString kMainListName = QStringLiteral("DirectoryListView");

bool DirectoryOperatorLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

// Read when the constructor makes the search thread. Without a configuration the thread gets
// "Default Search", no characters to remove and duplicates switched off.
TSearchSettings AreaSearchSettings() {
    TSearchSettings settings;
    settings.SearchType = Qelcfg ? Qelcfg->SearchType : QStringLiteral("Default Search");
    settings.RemoveSearchCharacters = Qelcfg ? Qelcfg->RemoveSearchCharacters : QString();
    settings.ShowDuplicateContacts = Qelcfg && Qelcfg->ShowFilterSearchDuplicateContacts;
    return settings;
}

} // namespace

// The order matters: the search thread exists before the first frame, because FrameHost() hands
// out its bare pointer, and the main frame is in FFrames before BindActions() runs, because the
// actions are added to that frame's tool bar.
TDirectoryArea::TDirectoryArea(TDirectoryAreaSources sources, QWidget* parent)
    : QWidget(parent), FSources(std::move(sources)),
      FThread(std::make_unique<TSearchThread>(AreaSearchSettings())) {
    setObjectName(QStringLiteral("DirectoryArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("DirectoryPageControl"));
    layout->addWidget(FPages);
    BuildCatalogue();
    // FSearchFields stays null when another answer is already registered. The registry gets a bare
    // pointer to this object, so the destructor withdraws it, but only if it is still the one
    // registered.
    if (!GP_FindService<ISearchFieldEnvironment>()) {
        FSearchFields = std::make_unique<TSearchFields>();
        GP_RegisterService<ISearchFieldEnvironment>(FSearchFields.get());
    }
    FThread->start();
    // One timer and one FDelayedFrame serve the tabs. A new request through DelaySearch replaces
    // the waiting one, so further typing starts the wait again and only the frame that asked last
    // is searched.
    FDelayTimer.setSingleShot(true);
    connect(&FDelayTimer, &QTimer::timeout, this, [this] {
        if (FDelayedFrame) FDelayedFrame->SearchTyped();
        FDelayedFrame = nullptr;
    });

    // The full directory's tab is there from the start, empty until the operator has logged in.
    auto* main = new TDirectoryFrame(FrameHost(), kAllGroups, kMainListName, FPages);
    main->setObjectName(QStringLiteral("AllDirectoryFrame"));
    // Shift is tested first: with Shift and Ctrl both held, only the availability of the filter
    // cross-tab decides. With neither held, no cross-tab is offered.
    main->ListView().CrossTabOffered = [](Qt::KeyboardModifiers modifiers) {
        if (!G_LocalEnvironment) return false;
        if (modifiers & Qt::ShiftModifier) return G_LocalEnvironment->IsFilterCrossTabAvailable();
        if (modifiers & Qt::ControlModifier) return G_LocalEnvironment->IsCrossTabAvailable();
        return false;
    };
    // MainFrame() is simply the first entry of FFrames, so this frame has to go in before any
    // other and stay at the front.
    FFrames.push_back(main);
    const int page = FPages->addTab(main, strFULL_DIRECTORY_TEXT);
    FPages->setTabToolTip(page, strFULL_DIRECTORY_DESCRIPTION);
    main->SetupControls(false);
    FShownPage = main;
    BindActions();
    BuildNewGroupTab();
}

// The callbacks capture this area, and the catalogue and thread are passed as bare pointers, so a
// frame must not outlive the area's members. The destructor deletes the frames itself for that
// reason.
TDirectoryFrameHost TDirectoryArea::FrameHost() {
    TDirectoryFrameHost host;
    host.Catalogue = &FCatalogue;
    host.Thread = FThread.get();
    host.FilterMode = [this] {
        QAction* filter = FSources.Actions ? FSources.Actions->Action("INTToggleContactsAction") : nullptr;
        return filter && filter->isChecked();
    };
    host.SearchTextChanged = [this] { SetupResetSearchAction(); };
    // The area's own FocusAutoMute is looked up at the time of the call, so it can be assigned
    // after the frames were made; until then the focus change is ignored.
    host.FocusAutoMute = [this](bool searchEdit) {
        if (FocusAutoMute) FocusAutoMute(searchEdit);
    };
    host.SearchEditEntered = [this](TDirectoryFrame* frame, int32_t number) {
        // An operator of the accessible role hears where the focus is: the tab and the edit's field.
        GP_CatchLogContinue("TDirectoryFrame.SetSelectedColour", [&] {
            if (!G_LocalEnvironment || !G_LocalEnvironment->IsVIOCRole()) return;
            const int page = FPages->indexOf(frame);
            if (page < 0) return;
            // Qt takes a single ampersand in a tab's text as a shortcut mark, so a literal one is
            // stored doubled. A tab stored as "Sales && Support" is announced as "Sales &
            // Support".
            const QString tab = FPages->tabText(page).replace(QStringLiteral("&&"), QStringLiteral("&"));
            GP_Service<IStatusUI>().SetStatusPanelText(spExtra, QStringLiteral("Directory=") + tab +
                                                                    QChar(0x00AC) +
                                                                    frame->SearchLabel(number)->text());
        });
    };
    host.DelaySearch = [this](TDirectoryFrame* frame, bool cancel) { DelaySearch(frame, cancel); };
    // Asked at each call, since the preferences may arrive after the frames were made. Missing
    // preferences count as columns not shared: SameSettingsMain then gives null and
    // SameSettingsTabs an empty list.
    const auto allSame = [this] {
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        return preferences && preferences->XMLPreferences &&
               preferences->XMLPreferences->GroupsUseSameColumns();
    };
    host.SameSettingsMain = [this, allSame] { return allSame() ? MainFrame() : nullptr; };
    host.SameSettingsTabs = [this, allSame] { return allSame() ? FFrames : std::vector<TDirectoryFrame*>(); };
    host.CrossTab = [this](TDirectoryFrame* frame, TDisplayColumn* column, bool filterMode) {
        PerformCrossTab(frame, column, filterMode);
    };
    host.RowEnter = [this](TCustomContactRepository* contact, TPhoneDisplayObject* number, bool doubleClick) {
        // The window that holds the area, also while the Directories panel floats.
        TConsoleWindow* window = nullptr;
        for (QWidget* widget = parentWidget(); widget && !window; widget = widget->parentWidget())
            window = dynamic_cast<TConsoleWindow*>(widget);
        TWindowKeyboard* keyboard = window ? GP_WindowKeyboard(*window) : nullptr;
        if (!keyboard) return false;
        return keyboard->Commands().KP_ProcessDirectoryKeyPress(contact, number,
                                                                QStringLiteral("DirectoryListView"), false,
                                                                VK_RETURN, doubleClick ? ssDouble : 0);
    };
    return host;
}

// The form and the frames are deleted by hand because Qt would delete them as children only in the
// base class destructor, after the search thread and the catalogue they point to had gone.
TDirectoryArea::~TDirectoryArea() {
    FDelayTimer.stop();
    // The searches' states leave the thread before it stops.
    delete FCrossTab;
    FCrossTab = nullptr;
    for (TDirectoryFrame* frame : FFrames)
        delete frame;
    FFrames.clear();
    FThread.reset();
    if (FSearchFields && GP_FindService<ISearchFieldEnvironment>() == FSearchFields.get())
        GP_RegisterService<ISearchFieldEnvironment>(nullptr);
}

void TDirectoryArea::BuildCatalogue() {
    // The field columns, then the number columns: one look-up list of every display column. The session
    // makes the columns after the window, so the list is taken again when the tabs are set up.
    FCatalogue.Clear();
    // Either global list can still be null, as when the constructor calls this before the session
    // has made its columns. A null list is skipped, and the catalogue may stay empty until
    // SetupDirectoryPanes fills it again.
    for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
        if (list)
            for (int i = 0; i < list->Count(); ++i)
                FCatalogue.Add(list->Columns(i));
}

// Takes the session's columns out of the lists, the frames' two display lines and the catalogue,
// but keeps the tabs themselves. The delayed search is cancelled first, so it cannot start on a
// frame that has just been emptied. The next SetupDirectoryPanes builds the catalogue again.
void TDirectoryArea::ReleaseSessionColumns() {
    FDelayTimer.stop();
    FDelayedFrame = nullptr;
    const auto release = [](TDirectoryListView& list) {
        // The contact list is detached before the columns are removed, so the model is not left
        // with rows whose columns have gone.
        list.Model().ShowList(nullptr, 0, false);
        list.Model().SetColumns({});
    };
    for (TDirectoryFrame* frame : FFrames) {
        frame->SetupControls(false);
        release(frame->ListView());
        frame->DisplayColumns().FirstLine().Clear();
        frame->DisplayColumns().SecondLine().Clear();
    }
    if (FCrossTab) {
        FCrossTab->hide();
        release(FCrossTab->ListView());
    }
    FCatalogue.Clear();
}

void TDirectoryArea::BindActions() {
    TConsoleActionRegistry* actions = FSources.Actions;
    if (!actions) return;
    // A name the registry does not know is passed over, so a missing action loses its handler but
    // does not stop the others from being connected.
    const auto bind = [&](const char* name, auto handler) {
        if (QAction* action = actions->Action(name)) connect(action, &QAction::triggered, this, handler);
    };
    // Until the action table names them, the tool bar shows their captions, never their names.
    for (const auto& [name, caption] : {std::pair{"DirectoryLateralSearchAction", "Lateral Search"},
                                        std::pair{"ResetSearchAction", "Reset Search"},
                                        std::pair{"RefreshSearchAction", "Refresh Directory"}})
        if (QAction* action = actions->Action(name); action && action->text() == QLatin1String(name)) {
            action->setText(QString::fromLatin1(caption));
            action->setToolTip(QString::fromLatin1(caption));
        }
    bind("ResetSearchAction", [this] { ResetSearchActionExecute(); });
    bind("RefreshSearchAction", [this] { RefreshSearchActionExecute(); });
    bind("DirectoryLateralSearchAction", [this] { DirectoryLateralSearchActionExecute(); });
    if (QAction* filter = actions->Action("INTToggleContactsAction")) {
        filter->setCheckable(true);
        // The triggered signal comes when the action is activated, not when code calls setChecked,
        // so setting the check mark from elsewhere does not start a search.
        connect(filter, &QAction::triggered, this,
                [this](bool checked) { SearchFilterSpeedButtonClick(checked); });
    }
    // Reset Search while an edit holds text; Refresh and Lateral Search once the tabs are set up.
    for (const char* name : {"ResetSearchAction", "RefreshSearchAction", "DirectoryLateralSearchAction"})
        if (QAction* action = actions->Action(name)) action->setEnabled(false);
    // The full directory's tool bar.
    if (TDirectoryFrame* main = MainFrame())
        for (const char* name : {"INTToggleContactsAction", "DirectoryLateralSearchAction",
                                 "RefreshSearchAction", "ResetSearchAction"})
            if (QAction* action = actions->Action(name)) main->ToolBar()->addAction(action);
}

TDirectoryFrame* TDirectoryArea::MainFrame() const {
    return FFrames.empty() ? nullptr : FFrames.front();
}

// The cast gives null when there is no current page or the current page is not a directory frame,
// so callers have to test the result.
TDirectoryFrame* TDirectoryArea::ActiveFrame() const {
    return dynamic_cast<TDirectoryFrame*>(FPages->currentWidget());
}

// The form is made at its first use. The waiting acts are moved out of FCrossTabMade after
// FCrossTab is set, so an act that calls WhenCrossTabFormMade again is served at once and does not
// change the list being walked.
TCrossTabSearchForm* TDirectoryArea::CrossTabForm() {
    if (!FCrossTab) {
        FCrossTab = new TCrossTabSearchForm(FCatalogue, *FThread, this);
        for (const auto& act : std::exchange(FCrossTabMade, {}))
            act(*FCrossTab);
    }
    return FCrossTab;
}

// Runs the act once: immediately if the form exists, otherwise when CrossTabForm() makes it. If
// the form is never needed, the act never runs.
void TDirectoryArea::WhenCrossTabFormMade(std::function<void(TCrossTabSearchForm&)> act) {
    if (FCrossTab)
        act(*FCrossTab);
    else
        FCrossTabMade.push_back(std::move(act));
}

// A visible cross-tab form takes precedence over the tab behind it. The result is null when the
// form is not showing and the current page is no directory frame.
TDirectoryListView* TDirectoryArea::ChosenList() const {
    if (FCrossTab && FCrossTab->isVisible()) return &FCrossTab->ListView();
    TDirectoryFrame* frame = ActiveFrame();
    return frame ? &frame->ListView() : nullptr;
}

// A null character means the active tab has no database search, which is also the case while
// contacts are searched in memory.
QChar TDirectoryArea::ActiveContactType() const {
    const TDirectoryFrame* frame = ActiveFrame();
    const TDirectoryDBSearch* search = frame ? frame->DatabaseSearch() : nullptr;
    return search ? search->ContactType() : QChar();
}

TDirectoryFrame* TDirectoryArea::FrameOfList(const QString& listName) const {
    for (TDirectoryFrame* frame : FFrames)
        if (frame->ListName() == listName) return frame;
    return nullptr;
}

// A logged-in operator whose preferences are not there yet gets two lines, since only
// ViewClassicStyle turns them off. With nobody logged in the answer is false.
bool TDirectoryArea::TwoLineMode() const {
    return DirectoryOperatorLoggedIn() && !(G_DBUserPreferences && G_DBUserPreferences->ViewClassicStyle);
}

void TDirectoryArea::RefreshStyle() {
    for (TDirectoryFrame* frame : FFrames)
        frame->RefreshStyle(TwoLineMode());
}

// Passing ControlsEnabled() back to SetupControls lets the frame set its controls up again for the
// changed fields while staying enabled or disabled as it was. The active tab is left alone.
void TDirectoryArea::SetupInactiveSearchFields() {
    const TDirectoryFrame* active = ActiveFrame();
    for (TDirectoryFrame* frame : FFrames) {
        if (frame == active) continue;
        frame->SetupAvailableSearchFields();
        frame->SetupControls(frame->ControlsEnabled());
    }
}

// May run many times, for instance whenever the directory database reports a change. It compares
// what the main tab holds with what the sources now give and rebuilds the tab only on a
// difference, so repeated runs keep the operator's display where they can.
void TDirectoryArea::SetupDirectoryPanes() {
    GP_CatchLogContinue("TConsoleForm.SetupDirectoryPanes", [&] {
        TDirectoryFrame* main = MainFrame();
        if (!main) return;
        BuildCatalogue();
        if (!DirectoryOperatorLoggedIn()) {
            main->SetupControls(false);
            return;
        }
        TContactSortList* index = FSources.OwnIndex ? FSources.OwnIndex() : nullptr;
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        // Must come before AllContactsPreferences is read on the next line, because this call may
        // be what creates that record. The comparison of made with record further down depends on
        // it.
        TXMLDirGroupPreferences* made = preferences ? CreatePreferenceRecords(*preferences) : nullptr;
        TXMLDirGroupPreferences* record = preferences ? preferences->AllContactsPreferences.get() : nullptr;
        // The tab is built again when its index or its stored record arrived since (a call filter's index
        // in place of its own is no reason); built again, it shows all contacts.
        const bool otherIndex = main->SearchInfo() && main->SearchInfo()->SortList() != index &&
                                (FShownFilter.isEmpty() || G_LocalEnvironment->DownloadType() == cdtDirect);
        // With contacts in memory and filter "F1" shown, SortList() is the filter's index and
        // differs from the operator's own, yet otherIndex stays false and the filter remains. In
        // direct mode ShowCallFilter changes the groups and not the index, so a difference there
        // does mean a new index.
        if (!main->SearchInfo() || otherIndex || main->Preferences() != record) {
            main->SetEnvironment(record, index, strFULL_DIRECTORY_TEXT, strFULL_DIRECTORY_DESCRIPTION,
                                 nullptr, TwoLineMode());
            // The remembered filter has to go together with the old tab content. If it stayed,
            // ProcessCallFilterDisplay would find the reference unchanged and would not show that
            // filter again.
            FShownFilter.clear();
            FFilterCall = nullptr;
            if (main->DatabaseSearch()) main->DatabaseSearch()->SetSystemGroups({});
        }
        // A record made for the full directory is stored with the set-up its tab wrote into it.
        if (made && made == record) {
            main->StoreColumns();
            made->Loading = false;
            StoreNewRecord(*made);
        }
        // Must be read before SetupDatabaseSearch updates the state. A change from false to true
        // starts a search and brings back the last active tab; true before and after does neither.
        // Without a database search, each run starts a search in memory.
        const bool wasConnected = main->DatabaseConnected();
        SetupDatabaseSearch(*main);
        main->SetupControls(true);
        // With the database, a search once it is up (and again when it comes back).
        if (!main->DatabaseSearch() || (main->DatabaseConnected() && !wasConnected))
            main->StartSearch(!main->HasSearchText());
        SetupPersonalGroupTabs(preferences, index);
        SetupTabDragging();
        // Once the database is up with the tabs made, the operator's last active tab shows again.
        if (main->DatabaseConnected() && !wasConnected) RestoreLastActiveTab();
        // Lateral Search searches on the operator's lateral search column: without one it has nothing to do.
        if (FSources.Actions)
            if (QAction* action = FSources.Actions->Action("DirectoryLateralSearchAction"))
                action->setEnabled(LateralSearchColumn() != nullptr);
        SetupResetSearchAction();
    });
    // Stands outside the block above, so listeners are also told when that block returned early
    // because there is no main tab or nobody is logged in.
    if (DirectoryPanesSetUp) DirectoryPanesSetUp();
}

// Brings the frame's database search in line with the present source. Unless the session downloads
// directly and both a thread and the columns exist, the search is removed. A search made for
// another thread is replaced, because it refers to that thread; otherwise just the connected state
// is refreshed.
void TDirectoryArea::SetupDatabaseSearch(TDirectoryFrame& frame) {
    const bool direct = G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect;
    TDBSearchThread* thread = direct && FDatabase.Thread ? FDatabase.Thread() : nullptr;
    const TDBColumnCatalogue* columns = FDatabase.Columns ? FDatabase.Columns() : nullptr;
    if (!thread || !columns) {
        if (frame.DatabaseSearch()) frame.SetDatabaseSearch(nullptr, false);
        return;
    }
    if (!frame.DatabaseSearch() || &frame.DatabaseSearch()->Thread() != thread) {
        // The callback keeps a pointer to the frame. The frame takes ownership of the search that
        // holds the callback, so the pointer lasts as long as the search stays with it.
        TDirectoryFrame* shown = &frame;
        frame.SetDatabaseSearch(std::make_unique<TDirectoryDBSearch>(*thread, *columns, FDatabase.Groups,
                                                                     [shown] { shown->ShowDatabaseRows(); }),
                                false);
    }
    frame.SetDatabaseConnected(thread->IsDBConnected());
}

// The searches refer to the database's search thread, so they have to be dropped before that
// thread ends; GP_BindDirectoryArea hooks this up to SearchThreadEnding.
void TDirectoryArea::DropDatabaseSearches() {
    if (FCrossTab) FCrossTab->DropDatabaseSearch();
    for (TDirectoryFrame* frame : FFrames)
        if (frame->DatabaseSearch()) frame->SetDatabaseSearch(nullptr, false);
}

// Rows are routed by list name. The cross-tab form is not among the frames, so it is tried second,
// and rows for a name that matches neither are ignored.
void TDirectoryArea::ShowDirectoryRows(const QString& listName, int32_t rowCount) {
    if (TDirectoryFrame* frame = FrameOfList(listName)) {
        frame->ShowRows(rowCount);
        return;
    }
    if (FCrossTab && FCrossTab->ListName() == listName) FCrossTab->ShowRows(rowCount);
}

void TDirectoryArea::RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey&, int32_t,
                                          int32_t oldRow, int32_t newRow) {
    TDirectoryFrame* frame = FrameOfList(listName);
    if (!frame) return;
    TDirectoryListModel& model = frame->ListView().Model();
    if (oldRow == newRow) {
        const int32_t shown = model.RowOfListIndex(newRow);
        model.RepaintRows(shown, shown);
        return;
    }
    // The rows between the two places moved by one; the selection stays on its contact, the one that moved
    // or one it moved past.
    const QString selected = frame->ListView().ChosenContactRef();
    // A contact can move either way: where shown rows equal list indexes, a move from 7 to 3 and
    // one from 3 to 7 both repaint rows 3 to 7. The selection is read above, before the repaint,
    // by contact reference and not by row number, since the row numbers are what changed.
    const int32_t first = std::min(model.RowOfListIndex(oldRow), model.RowOfListIndex(newRow));
    const int32_t last = std::max(model.RowOfListIndex(oldRow), model.RowOfListIndex(newRow));
    model.RepaintRows(first < 0 ? 0 : first, last);
    if (!selected.isEmpty()) frame->ListView().SelectContact(selected);
}

// Only a visible tab takes the focus, so a result for a tab in the background does not pull the
// operator away. An empty result gets the focus but no selected row.
void TDirectoryArea::FocusDirectoryResult(const QString& listName) {
    TDirectoryFrame* frame = FrameOfList(listName);
    if (!frame || !frame->isVisible()) return;
    frame->ListView().setFocus();
    if (frame->ListView().Model().rowCount() > 0) frame->ListView().SelectRow(0);
}

// Stopping first makes each key press restart the wait. With no preferences the delay is 0, which
// still runs the search from the event loop and not inside this call.
void TDirectoryArea::DelaySearch(TDirectoryFrame* frame, bool cancel) {
    FDelayTimer.stop();
    FDelayedFrame = nullptr;
    if (cancel) return;
    FDelayedFrame = frame;
    FDelayTimer.start(G_DBUserPreferences ? G_DBUserPreferences->KeyPressSearchDelay : 0);
}

void TDirectoryArea::SetupResetSearchAction() {
    TDirectoryFrame* frame = ActiveFrame();
    QAction* reset = FSources.Actions ? FSources.Actions->Action("ResetSearchAction") : nullptr;
    if (reset) reset->setEnabled(frame && frame->HasSearchText());
}

void TDirectoryArea::ResetSearchActionExecute() {
    if (TDirectoryFrame* frame = ActiveFrame()) frame->ResetSearch(false);
}

// The decision rests on the terms held in SearchInfo, not on the text in the edits as in the other
// calls of StartSearch here. A tab that has not been set up has no SearchInfo and is left alone.
void TDirectoryArea::RefreshSearchActionExecute() {
    TDirectoryFrame* frame = ActiveFrame();
    if (!frame || !frame->SearchInfo()) return;
    frame->StartSearch(frame->SearchInfo()->SearchTerms.empty());
}

// The preference is set even when the main tab is not set up yet. With no text typed, SubsetOnly
// changes without starting a search.
void TDirectoryArea::SearchFilterSpeedButtonClick(bool checked) {
    GP_CatchLogContinue("TConsoleForm.SearchFilterSpeedButtonClick", [&] {
        if (G_DBUserPreferences) G_DBUserPreferences->IntFilterSearch = checked;
        TDirectoryFrame* main = MainFrame();
        if (!main || !main->SearchInfo()) return;
        main->SearchInfo()->SubsetOnly = checked;
        // The typed text searches again as the filter now says.
        if (main->HasSearchText()) main->StartSearch(false);
    });
}

// The gate for filter changes that calls bring about. It also guarantees the SearchInfo that
// ShowCallFilter uses without a test of its own.
bool TDirectoryArea::CallFilterDisplayReady() const {
    return MainFrame() && MainFrame()->SearchInfo() && G_DBUserPreferences &&
           G_DBUserPreferences->GetToggleCallFilter();
}

// The reference is cleared first, so every failure leaves it empty, which the callers take as
// "show all contacts"; they go by the reference and not by the return value. A FilterUnique of "
// F12 " is looked up and returned as "F12", while one of blanks counts as no filter.
bool TDirectoryArea::FindCallFilter(const TCustomCallObject* call, TCallFilterLists& lists,
                                    QString& filterRef) const {
    filterRef.clear();
    if (!call || !FSources.CallFilter) return false;
    const QString reference = call->FilterUnique.trimmed();
    if (reference.isEmpty() || !FSources.CallFilter(reference, lists)) return false;
    filterRef = reference;
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"Call Filter\",\"FilterItemRef:%1\"").arg(filterRef));
    return true;
}

// An empty filterRef means all contacts. Callers must have checked that the main tab has a
// SearchInfo, because the in-memory path uses it directly. FShownFilter is recorded here and is
// what later calls compare against.
void TDirectoryArea::ShowCallFilter(const QString& filterRef, const TCallFilterLists& lists, bool clearText) {
    TDirectoryFrame* main = MainFrame();
    if (!main) return;
    FShownFilter = filterRef;
    if (clearText) {
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        const bool keep = preferences && preferences->XMLPreferences &&
                          preferences->XMLPreferences->FilterSearch->KeepSearchResults();
        // Done before either path below asks HasSearchText(), so the search that follows already
        // sees the emptied edits. Without loaded preferences the text is cleared.
        if (!keep) main->ClearSearchText();
    }
    if (TDirectoryDBSearch* database = main->DatabaseSearch()) {
        // All contacts: the operator's groups. A call's filter: its own groups alone, so that a filter
        // without any lists nobody, as it does in memory.
        if (filterRef.isEmpty())
            database->SetSystemGroups({});
        else
            database->SetFilterGroups(lists.Groups);
        main->StartSearch(!main->HasSearchText());
        return;
    }
    // In memory a filter is a different index. If the main tab already has that index, a search
    // has to be started explicitly; otherwise SetContactSortList hands over the new one.
    TContactSortList* own = FSources.OwnIndex ? FSources.OwnIndex() : nullptr;
    TContactSortList* index = filterRef.isEmpty() ? own : lists.Index;
    if (main->SearchInfo()->SortList() == index)
        main->StartSearch(!main->HasSearchText());
    else
        main->SetContactSortList(index);
}

// A call without a known filter brings all contacts back. The call is remembered even when the
// display stays the same: if A and then B arrive, both with filter "F1", nothing is redrawn but
// FFilterCall becomes B, so ending A leaves the filter in place.
void TDirectoryArea::ProcessCallFilterDisplay(const TCustomCallObject* call) {
    GP_CatchLogContinue("TDirectoryFramesList.ProcessCallFilterDisplay", [&] {
        if (!CallFilterDisplayReady() || !G_DBUserPreferences->DirShrink) return;
        if (!G_BatchProcessing || !G_BatchProcessing->IsCallFilterDataReady()) return;
        TCallFilterLists lists;
        QString reference;
        FindCallFilter(call, lists, reference);
        if (reference != FShownFilter) ShowCallFilter(reference, lists, true);
        FFilterCall = call;
    });
}

// Goes back to all contacts only for the call that last set the filter; a null call resets
// whichever filter is shown. The pointers are compared and not followed, so the remembered call
// need not still exist.
void TDirectoryArea::ResetDirGroupDisplay(const TCustomCallObject* call) {
    GP_CatchLogContinue("TDirectoryFramesList.ResetDirGroupDisplay", [&] {
        if (!CallFilterDisplayReady()) return;
        if ((call && call != FFilterCall) || FShownFilter.isEmpty()) return;
        FFilterCall = nullptr;
        ShowCallFilter(QString(), {}, true);
    });
}

void TDirectoryArea::ToggleDirectoryGroups() {
    GP_CatchLogContinue("TDirectoryFramesList.ToggleDirectoryGroups", [&] {
        QAction* filter = FSources.Actions ? FSources.Actions->Action("INTToggleCallFilterAction") : nullptr;
        if (G_DBUserPreferences && filter) {
            G_DBUserPreferences->SetBoolValue(kDirShrinkIndex, filter->isChecked());
            GP_QueueDelayedUserPrefsUpdate();
        }
        GP_SetFilterButtonStates();
        TDirectoryFrame* main = MainFrame();
        if (!main || !main->SearchInfo()) return;
        // Switched on over all contacts: the selected call's filter; otherwise all contacts.
        TCallFilterLists lists;
        QString reference;
        const TCustomCallObject* call = nullptr;
        // Switched on with nothing shown, the selected call's filter appears. Switched on while
        // "F1" is shown, or switched off, the reference stays empty, differs from "F1" and all
        // contacts return. The typed text is kept, unlike when a call changes the filter.
        if (G_DBUserPreferences && G_DBUserPreferences->DirShrink && FShownFilter.isEmpty()) {
            call = FilterToggleCall ? FilterToggleCall() : nullptr;
            FindCallFilter(call, lists, reference);
        }
        if (reference != FShownFilter) ShowCallFilter(reference, lists, false);
        FFilterCall = call;
    });
}

// With keepText only the main tab is reset, and only while the call-filter display is on. Without
// it, every tab is reset and the main tab comes first.
void TDirectoryArea::ResetSearch(bool keepText) {
    GP_CatchLogContinue("TDirectoryFramesList.ResetSearch", [&] {
        TDirectoryFrame* main = MainFrame();
        if (!main) return;
        const bool shrink = G_DBUserPreferences && G_DBUserPreferences->DirShrink;
        if (shrink || !keepText) main->ResetSearch(keepText);
        if (keepText) return;
        for (TDirectoryFrame* frame : FFrames)
            if (frame != main) frame->ResetSearch(false);
    });
}

// Acts only when the calls go from none to some or back: the first call inserted resets the
// searches, a second does not, and removing the last one does again. The connections end with the
// model or the area, so the captured reference is not used after either has gone.
void TDirectoryArea::FollowCurrentCalls(QAbstractItemModel& calls) {
    const auto follow = [this, &calls] {
        const bool empty = calls.rowCount() == 0;
        if (empty == FNoCurrentCalls) return;
        // Recorded before the log-in test, so a change that happens while nobody is logged in is
        // not mistaken for a new one later.
        FNoCurrentCalls = empty;
        if (!DirectoryOperatorLoggedIn()) return;
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        // Without the operator's directory preferences the searches are kept, as by default.
        const bool keep = !preferences || !preferences->XMLPreferences ||
                          preferences->XMLPreferences->FilterSearch->KeepSearchResults();
        ResetSearch(keep);
    };
    connect(&calls, &QAbstractItemModel::rowsInserted, this, follow);
    connect(&calls, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(&calls, &QAbstractItemModel::modelReset, this, follow);
}

// Null when the feature is unavailable, no column is chosen or the catalogue lacks the name. The
// catalogue must therefore be filled before SetupDirectoryPanes uses this to enable the action;
// the action's handler asks again, since the preference may have changed meanwhile.
TDisplayColumn* TDirectoryArea::LateralSearchColumn() {
    if (!G_LocalEnvironment || !G_LocalEnvironment->IsLateralSearchAvailable()) return nullptr;
    const QString name = G_DBUserPreferences ? G_DBUserPreferences->LateralSearch : QString();
    return name.trimmed().isEmpty() ? nullptr : FCatalogue.FindColumn(name);
}

void TDirectoryArea::DirectoryLateralSearchActionExecute() {
    GP_CatchLogContinue("ConsoleForm.DirectoryLateralSearchActionExecute", [&] {
        TDisplayColumn* column = LateralSearchColumn();
        if (!column) return;
        if (TDirectoryFrame* frame = ActiveFrame()) PerformCrossTab(frame, column, false);
    });
}

// Opens the cross-tab form on the value in the selected row's cell. Nothing happens while the form
// is already showing, without a selected contact, or when the cell is blank after trimming.
void TDirectoryArea::PerformCrossTab(TDirectoryFrame* frame, TDisplayColumn* column, bool filterMode) {
    GP_CatchLogContinue("TDirectoryFrame.PerformCrossTab", [&] {
        if (!frame || !column || (FCrossTab && FCrossTab->isVisible())) return;
        if (GP_IsImageColumn(column)) return;
        if (!column->Indexed && column->GetColumnType() != 5) return;
        TDirectoryListModel& model = frame->ListView().Model();
        const TCustomContactRepository* contact = model.ContactAt(frame->ListView().SelectedRow());
        if (!contact) return;
        const QString value = TDirectoryListModel::CellText(*contact, column).trimmed();
        if (value.isEmpty()) return;
        std::vector<std::pair<TDisplayColumn*, QString>> values;
        const bool filterCrossTab = G_LocalEnvironment && G_LocalEnvironment->IsFilterCrossTabAvailable();
        // Filter mode narrows the current search. With Surname "Smi" searched and the cell "Sales"
        // in Department, the form gets both terms; if the cell is in Surname itself, nothing
        // opens, as that column is already searched. When filter cross-tabs are unavailable, the
        // cell's value alone is used.
        if (filterMode && filterCrossTab && frame->SearchInfo()) {
            values = frame->SearchInfo()->SearchTerms;
            for (const auto& term : values)
                if (term.first == column) return;
        }
        values.emplace_back(column, value);
        // The frame's rectangle is converted to screen coordinates because the form is a window of
        // its own and cannot use positions relative to the tab.
        CrossTabForm()->SetEnvironment(values, frame->SearchInfo(), filterMode && filterCrossTab,
                                       QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()),
                                       frame->DisplayColumns(), TwoLineMode());
        FCrossTab->open();
    });
}

// Alt+1 to Alt+9 choose pages 0 to 8 and Alt+0 chooses page 9. The modifiers must be exactly Alt,
// so Alt+Shift+1 is not taken. With three pages Alt+4 returns false, as does a key that would land
// on the new group page.
bool TDirectoryArea::ProcessDirGroupSelectionKeys(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers != Qt::AltModifier || !FPages->isVisible()) return false;
    if (key < Qt::Key_0 || key > Qt::Key_9) return false;
    const int index = key == Qt::Key_0 ? 9 : key - Qt::Key_1;
    if (index >= FPages->count() || FPages->widget(index) == FNewGroupPage) return false;
    FPages->setCurrentIndex(index);
    return true;
}

namespace {

// The tabs as the session's directory reaches them, in both contact sources, for the area's lifetime.
class TDirectoryTabsLink final : public QObject, public IDirectoryTabsInView {
public:
    // Being a child of the area, the link is deleted with it and then unregisters itself. The
    // object name is what GP_BindDirectoryArea searches for to avoid making a second one.
    explicit TDirectoryTabsLink(TDirectoryArea& area) : QObject(&area), FArea(area) {
        setObjectName(QStringLiteral("DirectoryTabsLink"));
        GP_RegisterService<IDirectoryTabsInView>(this);
    }
    ~TDirectoryTabsLink() override { GP_UnregisterService<IDirectoryTabsInView>(this); }
    TDirectoryTabsLink(const TDirectoryTabsLink&) = delete;
    TDirectoryTabsLink& operator=(const TDirectoryTabsLink&) = delete;

    void SetupNewGroupAction() override {
        if (FArea.SetupNewGroupAction) FArea.SetupNewGroupAction();
    }
    // Counts the directory frames and not the pages of the tab widget, which can also hold the new
    // group page.
    int32_t TabCount() override { return int32_t(FArea.Frames().size()); }
    void SetupTabControls() override { FArea.SetupTabControls(); }
    void DatabaseConnected() override { FArea.DatabaseConnectEvent(); }
    void DatabaseDisconnected() override { FArea.DatabaseDisconnectEvent(); }
    void ContactPresenceChanged(const QString& contactRef) override {
        FArea.ContactPresenceChanged(contactRef);
    }
    void RedrawActiveList() override { FArea.RedrawActiveList(); }

private:
    TDirectoryArea& FArea;
};

} // namespace

// Can be called again for the same area: the link is made once and the sources are simply
// replaced. The callbacks hold the session by reference and ask Started() at each call, so they
// answer with null, false or nothing while it is not running.
void GP_BindDirectoryArea(TDirectoryArea& area, TConsoleSession& session) {
    // The session's directory reaches the tabs whatever the contact source.
    if (!area.findChild<QObject*>(QStringLiteral("DirectoryTabsLink"), Qt::FindDirectChildrenOnly))
        new TDirectoryTabsLink(area);
    // The directory database exists while the session runs: it is asked for each time, and hears of the
    // area once the tabs are set up.
    area.DatabaseSources().Thread = [&session, &area]() -> TDBSearchThread* {
        if (!session.Started()) return nullptr;
        TConsoleDirectoryDB& database = session.DirectoryDB();
        database.DirectoryPanesChanged = [&area] { area.SetupDirectoryPanes(); };
        database.SearchThreadEnding = [&area] { area.DropDatabaseSearches(); };
        return database.SearchThread();
    };
    area.DatabaseSources().Columns = [&session]() -> const TDBColumnCatalogue* {
        return session.Started() ? &session.DirectoryDB().Columns() : nullptr;
    };
    area.DatabaseSources().Groups = [&session] {
        // The operator's own allocations: the groups the main tab searches.
        std::vector<TDBAllocation> groups;
        if (!session.Started()) return groups;
        const TDownloadedLists& lists = session.Core().DownloadWiring().DownloadedLists();
        // The lock covers the walk over the allocations. The references and kinds are copied out,
        // so the caller can use the result after the lock is released.
        std::lock_guard guard(lists.AllocationsLock);
        const TDirectoryGroupAllocList& allocations = lists.OperatorAllocations;
        for (int i = 0; i < allocations.GetCount(); ++i)
            if (const TDirectoryGroupAlloc* allocation = allocations.GetItem(i);
                allocation && allocation->Group)
                groups.push_back({allocation->Group->Reference, allocation->Group->GroupKind});
        return groups;
    };
    // Like Groups, but limited to personal groups and carrying what a tab needs: name, description
    // and the number of the group's own allocations.
    area.DatabaseSources().PersonalGroups = [&session] {
        std::vector<TPersonalGroup> groups;
        if (!session.Started()) return groups;
        const TDownloadedLists& lists = session.Core().DownloadWiring().DownloadedLists();
        std::lock_guard guard(lists.AllocationsLock);
        const TDirectoryGroupAllocList& allocations = lists.OperatorAllocations;
        for (int i = 0; i < allocations.GetCount(); ++i)
            if (const TDirectoryGroupAlloc* allocation = allocations.GetItem(i);
                allocation && allocation->Group && allocation->Group->IsPersonal())
                groups.push_back({allocation->Group->Reference, allocation->Group->Name,
                                  allocation->Group->Description,
                                  int32_t(allocation->Group->GroupAllocations.GetCount())});
        return groups;
    };
    area.DatabaseSources().OperatorRef = [&session] {
        return session.Started() && G_OperatorOBJ ? G_OperatorOBJ->ClientReference() : QString();
    };
    area.Sources().CallFilter = [&session](const QString& filterRef, TCallFilterLists& lists) {
        if (!session.Started()) return false;
        const TDownloadedLists& downloaded = session.Core().DownloadWiring().DownloadedLists();
        TCallFilter* filter = downloaded.CallFilters.Find(filterRef);
        if (!filter) return false;
        // Index becomes null when the filter's index is not a contact sort list. The old groups
        // are cleared before the filter's own are added; for an unknown filter the lists are left
        // as they were.
        lists.Index = dynamic_cast<TContactSortList*>(filter->FilterIndex.get());
        lists.Groups.clear();
        for (int i = 0; i < filter->FilterAllocations.GetCount(); ++i)
            if (const TDirectoryGroupAlloc* allocation = filter->FilterAllocations.GetItem(i);
                allocation && allocation->Group)
                lists.Groups.push_back({allocation->Group->Reference, allocation->Group->GroupKind});
        return true;
    };
    area.Sources().OwnIndex = [&session]() -> TContactSortList* {
        return session.Started() ? &session.Directory().Own() : nullptr;
    };
    area.Sources().Preferences = [&session]() -> TDirectoryPreferences* {
        return session.Started() ? &session.DirectoryPreferences() : nullptr;
    };
}

// The two hooks capture the area, so they must be cleared before the area is destroyed. This does
// nothing once the session has stopped, so it has to be called while the session is still running.
void GP_UnbindDirectoryArea(TConsoleSession& session) {
    if (!session.Started()) return;
    session.DirectoryDB().DirectoryPanesChanged = nullptr;
    session.DirectoryDB().SearchThreadEnding = nullptr;
}
