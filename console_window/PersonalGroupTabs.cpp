/*
 * Keeps one tab for each personal group that has a stored record, within the site's limit, and
 * turns that record into the tab's database filter and list of system groups.
 * SetupPersonalGroupTabs does the main work and can be run again: it drops tabs of vanished
 * groups, makes missing ones and refreshes the filters of the rest. The other methods rename,
 * search again or remove a single tab, and the last part decides whether a dragged contact may
 * join a group and sends the request. They share FFrames, whose first entry is the full
 * directory's frame, and the pages of FPages. FDelayedFrame and FShownPage may point at a frame,
 * so they are cleared before that frame is deleted.
 */
#include "console_window/PersonalGroupTabs.h"

#include "call_handling/ContactRequests.h"
#include "call_lists/DirectoryListModel.h"
#include "console_session/DirectoryDBColumns.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/DirectoryPreferences.h"
#include "directory/DirectoryPrefsXML.h"
#include "directory/FilterTypes.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>

#include <algorithm>

namespace {

// The captions a personal group never filters on.
bool NeverFilteredOn(const QString& caption) {
    // The whole caption has to match, in upper or lower case: "quick search" is refused, "Job
    // Title" is not. Blanks at the ends are not trimmed here; GP_PersonalGroupFilter trims before
    // it asks.
    for (const char* name : {"Keyword", "Quick Search", "Type", "Title"})
        if (caption.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Finds the record by the group's reference alone. Empty entries are passed over, and the first
// match wins if two records name the same group.
TXMLDirGroupPreferences* GroupRecord(TDirectoryPreferences& preferences, const QString& groupRef) {
    for (int i = 0; i < preferences.GroupPreferences.Count(); ++i)
        if (TXMLDirGroupPreferences* record = preferences.GroupPreferences.Items(i);
            record && record->Data_Unique == groupRef)
            return record;
    return nullptr;
}

} // namespace

QString GP_TabCaption(const QString& name) {
    // The tab widget reads a single "&" as a mnemonic and a double one as the character, so "R&D"
    // has to be passed as "R&&D".
    QString caption = name;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool GP_PersonalGroupFilterField(const QString& caption) {
    return !NeverFilteredOn(caption);
}

bool GP_PersonalGroupAmendAllowed(const TPersonalGroupRights& rights) {
    // An empty operator reference is refused first, because it would otherwise equal an empty
    // owner and pass as ownership. With the right and a matching owner, 1 allocation allows the
    // change and 2 refuse it.
    return rights.AmendRight && !rights.OperatorRef.isEmpty() && rights.OwnerRef == rights.OperatorRef &&
           rights.Allocations < 2;
}

TDBPersonalGroupFilter GP_PersonalGroupFilter(TXMLDirectoryType* root, const QString& groupRef,
                                              const TCustomDisplayColumnList& catalogue,
                                              const TDBColumnCatalogue& columns, bool* invalidFields) {
    // Without a root or its filters the result still carries the group's reference, has no
    // conditions and is marked as an empty filter.
    TDBPersonalGroupFilter filter;
    filter.GroupRef = groupRef;
    bool invalid = false;
    TXMLFiltersType* filters = root ? root->Filters() : nullptr;
    if (filters) {
        filter.Phonetic = filters->UsePhonetics();
        for (int i = 0; i < filters->Filter()->Count(); ++i) {
            TXMLFilterType* item = filters->Filter()->Items(i);
            const QString field = item->Field().trimmed();
            // A filter with a blank field is an unused one: it is left out without being reported
            // as invalid.
            if (field.isEmpty()) continue;
            // Captions that are barred, unknown or without a database column all end as a null db
            // and share the branch below. Given "Title", a blank field and one searchable field,
            // the result has one condition and the invalid flag set.
            const TDisplayColumn* column = NeverFilteredOn(field) ? nullptr : catalogue.FindColumn(field);
            const TDBColumn* db = column ? columns.Find(column) : nullptr;
            if (!db) {
                invalid = true;
                continue;
            }
            filter.Filters.push_back({db, TextToFilterType(item->Condition().trimmed()), item->Value()});
        }
    }
    // Without any condition the group lists only the contacts added to it.
    filter.EmptyFilter = filter.Filters.empty() && (!filters || filters->DirectoryGroup()->Count() == 0);
    // Written even when nothing is wrong, so the caller's variable need not be set beforehand.
    if (invalidFields) *invalidFields = invalid;
    return filter;
}

std::vector<TDBAllocation> GP_PersonalGroupSystemGroups(TXMLDirectoryType* root, bool& groupsRemoved) {
    std::vector<TDBAllocation> groups;
    groupsRemoved = false;
    TXMLFiltersType* filters = root ? root->Filters() : nullptr;
    if (!filters) return groups;
    // Resolves a stored allocation reference in two steps: directly in the operator's list, then
    // through the full allocation list to the group it belongs to and back to an allocation of
    // that group in the operator's list.
    const auto operatorAllocation = [](const QString& allocationRef) -> TDirectoryGroupAlloc* {
        if (!G_OperatorAllocationList) return nullptr;
        if (TDirectoryGroupAlloc* found = G_OperatorAllocationList->Find(allocationRef)) return found;
        // Another allocation of the same group to the operator stands in for one withdrawn.
        const TDirectoryGroupAlloc* named =
            G_DirectoryGroupAllocList ? G_DirectoryGroupAllocList->Find(allocationRef) : nullptr;
        // A reference that neither list knows, or one without a group, cannot be traced further
        // and counts as removed.
        if (!named || !named->Group) return nullptr;
        // Groups are compared by pointer, so this relies on both lists pointing at the same group
        // objects.
        for (int i = 0; i < G_OperatorAllocationList->GetCount(); ++i)
            if (TDirectoryGroupAlloc* alloc = G_OperatorAllocationList->GetItem(i);
                alloc->Group == named->Group)
                return alloc;
        return nullptr;
    };
    const int32_t named = filters->DirectoryGroup()->Count();
    int32_t found = 0;
    for (int32_t i = 0; i < named; ++i) {
        const QString allocationRef = filters->DirectoryGroup()->Item(i);
        const TDirectoryGroupAlloc* alloc = operatorAllocation(allocationRef);
        // A personal group named here is treated like a lost allocation: it is logged, left out of
        // the search and counts towards groupsRemoved.
        if (!alloc || !alloc->Group || alloc->Group->IsPersonal()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"Personal directory filter - System directory group no longer "
                                   "allocated to operator:\",\"") +
                    allocationRef + QLatin1Char('"'));
            continue;
        }
        // Counted per reference, before duplicates are dropped. Two references to one group give
        // found 2 and a single entry in groups, so against named 2 nothing is reported as removed;
        // with a third, withdrawn reference, named is 3 and groupsRemoved becomes true.
        ++found;
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const TDBAllocation& g) { return g.GroupRef == alloc->Group->Reference; }))
            groups.push_back({alloc->Group->Reference, alloc->Group->GroupKind});
    }
    groupsRemoved = found != named;
    return groups;
}

TDirectoryFrame* TDirectoryArea::FrameOfGroup(const QString& groupRef) const {
    // The full directory's frame is searched as well, so callers that must not touch it compare
    // the result with MainFrame().
    for (TDirectoryFrame* frame : FFrames)
        if (frame->GroupRef() == groupRef) return frame;
    return nullptr;
}

void TDirectoryArea::SetupPersonalGroupTabs(TDirectoryPreferences* preferences, TContactSortList* index) {
    GP_CatchLogContinue("TDirectoryFramesList.CreateFramesFromXML", [&] {
        const bool direct = G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect;
        // When the download is not direct the list stays empty, and the loop below then removes
        // every personal tab.
        const std::vector<TPersonalGroup> groups =
            direct && FDatabase.PersonalGroups ? FDatabase.PersonalGroups() : std::vector<TPersonalGroup>();
        // The tabs of groups no longer allocated go (all of them in memory).
        for (size_t i = 1; i < FFrames.size();) {
            TDirectoryFrame* frame = FFrames[i];
            const bool kept = std::any_of(groups.begin(), groups.end(), [&](const TPersonalGroup& g) {
                return g.Ref == frame->GroupRef();
            });
            if (kept) {
                // The index moves on only past a tab that stays; after an erase the next frame has
                // already slid into position i.
                ++i;
                continue;
            }
            // Both pointers are cleared before removeTab, which can change the current page, and
            // before the delete, which would leave them dangling.
            if (FDelayedFrame == frame) FDelayedFrame = nullptr;
            if (FShownPage == frame) FShownPage = nullptr;
            FPages->removeTab(FPages->indexOf(frame));
            FFrames.erase(FFrames.begin() + std::ptrdiff_t(i));
            // removeTab takes the page out of the widget without deleting it, so the frame has to
            // be deleted here.
            delete frame;
        }
        const TDBColumnCatalogue* columns = FDatabase.Columns ? FDatabase.Columns() : nullptr;
        // The tabs are made once the download has handed over all of the operator's records, so that
        // their stored order is known whole.
        if (!preferences || !columns || !FPreferencesDownloaded) return;
        bool made = false;
        for (const TPersonalGroup& group : groups) {
            TDirectoryFrame* frame = FrameOfGroup(group.Ref);
            TXMLDirGroupPreferences* record = GroupRecord(*preferences, group.Ref);
            // A group without a record has no filter to apply: no tab is made, and one that exists
            // keeps what it had.
            if (!record) continue;
            if (!frame) {
                // The site's limit counts the full directory's tab.
                const int32_t maximum = Qelcfg ? Qelcfg->MaximumGroups : 0;
                // With a maximum of 5, the main tab and four personal ones fill the limit; without
                // a configuration it is 0 and no tab is made. The loop goes on rather than
                // stopping, because later groups may have tabs that still need refreshing.
                if (int32_t(FFrames.size()) >= maximum) continue;
                frame = new TDirectoryFrame(FrameHost(), group.Ref, group.Ref, FPages);
                frame->setObjectName(QStringLiteral("PersonalGroupFrame"));
                // A tab without columns of its own takes the main tab's while all tabs use the same settings.
                const bool allSame = preferences->XMLPreferences &&
                                     preferences->XMLPreferences->GroupsUseSameColumns() && MainFrame();
                // MainFrame() is part of allSame, so it is not dereferenced when null. A null
                // column list leaves the frame without the main tab's columns.
                frame->SetEnvironment(record, index, group.Name, group.Description,
                                      allSame ? &MainFrame()->DisplayColumns() : nullptr, TwoLineMode());
                // Done once, when the tab is made: repeating it at each refresh would add another
                // connection and open the menu several times.
                GiveListThePopup(*frame);
                const int page = FPages->insertTab(NewTabIndex(), frame, GP_TabCaption(group.Name));
                FPages->setTabToolTip(page, group.Description);
                // New frames go at the end of FFrames whatever their page's place, so the two
                // orders can differ and a page has to be found with indexOf.
                FFrames.push_back(frame);
                made = true;
            }
            // Noted before SetupDatabaseSearch, so that the check at the end of the loop can tell
            // a tab that has just been connected, which needs its first search, from one that was
            // connected before.
            const bool wasConnected = frame->DatabaseConnected();
            SetupDatabaseSearch(*frame);
            bool invalidFields = false;
            bool groupsRemoved = false;
            TDBPersonalGroupFilter filter =
                GP_PersonalGroupFilter(record->Root(), group.Ref, FCatalogue, *columns, &invalidFields);
            std::vector<TDBAllocation> systemGroups =
                GP_PersonalGroupSystemGroups(record->Root(), groupsRemoved);
            filter.GroupsRemoved = groupsRemoved;
            // Replaces the value from GP_PersonalGroupFilter, which counts the groups the document
            // names. Here only those still allocated count: with no conditions and one withdrawn
            // group, that function says false and this says true.
            filter.EmptyFilter = filter.Filters.empty() && systemGroups.empty();
            frame->SetFilterWarnings(groupsRemoved, invalidFields);
            if (TDirectoryDBSearch* search = frame->DatabaseSearch()) {
                // Both values are moved away here, so whatever reads them, such as EmptyFilter
                // above, has to come before.
                search->SetPersonalFilter(std::move(filter));
                search->SetSystemGroups(std::move(systemGroups));
            }
            frame->SetupControls(true);
            if (frame->DatabaseConnected() && !wasConnected) frame->StartSearch(!frame->HasSearchText());
        }
        // Stored positions are applied just when a tab was added, so a plain refresh does not
        // rearrange the tabs.
        if (made) ApplyStoredTabPositions();
    });
    // Stands outside the guarded block, whose early return leaves the lambda alone, so listeners
    // also hear of a run that removed tabs but could not make new ones.
    if (PersonalTabsChanged) PersonalTabsChanged();
}

void TDirectoryArea::GiveListThePopup(TDirectoryFrame& frame) {
    // The window's directory pop-up, on every tab's list as on the full directory's.
    QMenu* popup = nullptr;
    // Climbs from the area's parent to the first ancestor that has the menu as a direct child. If
    // none has it, the list keeps its default context menu handling.
    for (QWidget* widget = parentWidget(); widget && !popup; widget = widget->parentWidget())
        popup = widget->findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"), Qt::FindDirectChildrenOnly);
    if (!popup) return;
    TDirectoryListView& list = frame.ListView();
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up is the connection's context and the list its sender, so the connection ends with
    // whichever goes first and the captured pointers are not used after that.
    connect(&list, &QWidget::customContextMenuRequested, popup,
            [&list, popup](const QPoint& at) { popup->popup(list.mapToGlobal(at)); });
}

void TDirectoryArea::ForceReSearch(const QString& groupRef) {
    GP_CatchLogContinue("TConsoleForm.ForceReSearch", [&] {
        TDirectoryFrame* frame = nullptr;
        // An empty reference stands for the full directory's tab. A reference that no tab carries
        // does nothing.
        if (groupRef.isEmpty())
            frame = MainFrame();
        else if (TDirectoryFrame* active = ActiveFrame(); active && active->GroupRef() == groupRef)
            frame = active;
        else
            frame = FrameOfGroup(groupRef);
        if (frame) frame->ForceReSearch();
    });
}

void TDirectoryArea::UpdatePersonalGroupTab(const QString& groupRef, const QString& name,
                                            const QString& description) {
    GP_CatchLogContinue("TDirectoryFramesList.UpdateDirectoryGroup", [&] {
        TDirectoryFrame* frame = FrameOfGroup(groupRef);
        if (!frame || frame == MainFrame()) return;
        const int page = FPages->indexOf(frame);
        if (page < 0) return;
        // Changes the page alone, not the frame's own group name; TPersonalGroupSharing::OwnGroups
        // reads the tab's text and so shows the new name.
        FPages->setTabText(page, GP_TabCaption(name));
        FPages->setTabToolTip(page, description);
    });
}

bool TDirectoryArea::RemovePersonalGroupTab(const QString& groupRef, bool& notOwned) {
    bool removed = false;
    notOwned = false;
    GP_CatchLogContinue("TDirectoryFramesList.DestroyFrame", [&] {
        TDirectoryFrame* frame = FrameOfGroup(groupRef);
        if (!frame || frame == MainFrame()) return;
        const QString operatorRef = FDatabase.OperatorRef ? FDatabase.OperatorRef() : QString();
        TXMLDirGroupPreferences* record = frame->Preferences();
        // Ownership has to be shown: a missing record, root or operator reference also ends as not
        // owned.
        const bool own =
            record && record->Root() && !operatorRef.isEmpty() && record->Root()->OwnerID() == operatorRef;
        notOwned = !own;
        if (FDelayedFrame == frame) FDelayedFrame = nullptr;
        // The page shown next: the next visible tab to the right (wrapping), or the one to the left when
        // that is the new-group tab.
        QWidget* next = nullptr;
        const int at = FPages->indexOf(frame);
        // A successor is needed just when the closing tab is the one on show. It is chosen before
        // the removal and kept as a widget, because the indexes shift afterwards.
        if (FPages->currentWidget() == frame && FPages->count() > 1) {
            const auto step = [&](int direction) {
                for (int i = 1; i < FPages->count(); ++i) {
                    // Adding the count keeps the sum positive when stepping left: at 0 of 4 pages,
                    // one step left gives (0 - 1 + 4) % 4 = 3, and one step right from 3 gives 0.
                    // The loop stops short of count steps, so it does not come back to the closing
                    // tab.
                    const int index = (at + direction * i + FPages->count()) % FPages->count();
                    if (FPages->isTabVisible(index)) return FPages->widget(index);
                }
                return static_cast<QWidget*>(nullptr);
            };
            next = step(1);
            if (next == FNewGroupPage) next = step(-1);
        }
        if (FShownPage == frame) FShownPage = nullptr;
        if (TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
            preferences && preferences->XMLPreferences)
            preferences->DeleteTabPosition(groupRef);
        FPages->removeTab(at);
        // The tab widget picks a page of its own on removal, so the choice is made explicit here.
        // If the new-group page would be left on show, the full directory is shown instead.
        if (next && next != FNewGroupPage)
            FPages->setCurrentWidget(next);
        else if (FPages->currentWidget() == FNewGroupPage)
            FPages->setCurrentWidget(MainFrame());
        FFrames.erase(std::find(FFrames.begin(), FFrames.end(), frame));
        // The operator's own record of the group goes with it; another operator's records are never the
        // console's to delete.
        if (record && !record->PKID.isEmpty() && record->User_Unique == operatorRef &&
            !operatorRef.isEmpty()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TDirectoryFramesList.DestroyFrame\",\"DeleteUserPreferences\""));
            // The test is whose record it is, not who owns the group. A group shared by another
            // operator thus loses this operator's record too, although notOwned is true.
            GP_DeleteUserPreferences(record->PKID, operatorRef, groupRef);
        }
        // The record was reached through the frame, so the frame goes after the last use of it.
        delete frame;
        removed = true;
    });
    // removed is set as the last step, so listeners are not called when there was no such tab or
    // when it was the full directory's.
    if (removed && PersonalTabsChanged) PersonalTabsChanged();
    return removed;
}

TContactDropRights TDirectoryArea::ContactDropRights() {
    // The rights are functions, evaluated when they are called rather than now. AmendAllowed
    // captures this area, so the result must not be used after the area is gone.
    TContactDropRights rights;
    rights.ConnectedToPublisher = [] {
        return GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
    };
    rights.AmendAllowed = [this](const QString& groupRef) {
        // Refusal is the default: a missing frame, record, root or group returns before the rights
        // are compared.
        bool allowed = false;
        GP_CatchLogContinue("TDirectoryFrame.CanAmendGroup", [&] {
            TDirectoryFrame* frame = groupRef == QLatin1String(TContactDragObject::kFullDirectory)
                                         ? nullptr
                                         : FrameOfGroup(groupRef);
            TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
            TXMLDirGroupPreferences* record = preferences ? GroupRecord(*preferences, groupRef) : nullptr;
            if (!frame || !record || !record->Root()) return;
            // Fetched again at each question, so that the number of allocations is the current one
            // and a group shared in the meantime is refused.
            const std::vector<TPersonalGroup> groups =
                FDatabase.PersonalGroups ? FDatabase.PersonalGroups() : std::vector<TPersonalGroup>();
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&](const TPersonalGroup& g) { return g.Ref == groupRef; });
            if (group == groups.end()) return;
            allowed = GP_PersonalGroupAmendAllowed(
                {G_LocalEnvironment && G_LocalEnvironment->PersonalGroupsAmendRight,
                 FDatabase.OperatorRef ? FDatabase.OperatorRef() : QString(), record->Root()->OwnerID(),
                 group->Allocations});
        });
        return allowed;
    };
    return rights;
}

// Looks in two places, since a contact may be among the group's numbers without being a row on
// show, or be listed because it matches the group's filter. Either one counts as being in the
// group.
bool GP_ContactInPersonalGroup(const QString& contactRef, TDirectoryFrame& frame) {
    if (contactRef.isEmpty()) return false;
    // A number of the contact in the group, as the server sent it.
    if (G_DirectoryGroupAllocList)
        for (int i = 0; i < G_DirectoryGroupAllocList->GetCount(); ++i) {
            const TDirectoryGroup* group = G_DirectoryGroupAllocList->GetItem(i)->Group;
            if (!group || group->Reference != frame.GroupRef()) continue;
            for (int n = 0; n < group->GroupNumbers.GetCount(); ++n)
                if (group->GroupNumbers.GetItem(n)->ContactRef == contactRef) return true;
            // Several allocations can refer to the same group, whose numbers have now been looked
            // through, so the remaining ones are skipped.
            break;
        }
    // A row of the group's tab.
    const TDirectoryListModel& model = frame.ListView().Model();
    for (int row = 0; row < model.rowCount(); ++row)
        if (const TCustomContactRepository* shown = model.ContactAt(row);
            shown && shown->ContactRef == contactRef)
            return true;
    return false;
}

// Serves both the hover and the drop: with drop false it just answers whether the contact would be
// accepted. After a drop, true means the drop was taken, not that the contact was added, as a
// failed request returns true too.
bool GP_DropContactOnGroup(QWidget& window, TContactDragObject& contact, TDirectoryFrame& frame, bool drop) {
    const QString group = frame.GroupRef();
    // A contact already in the group is not added again.
    if (GP_ContactInPersonalGroup(contact.ContactRef(), frame)) return false;
    if (!contact.CanDrop(&group)) return false;
    if (!drop) return true;
    GP_CatchLogContinue("TDirectoryFrame.DirectoryListViewDragDrop", [&] {
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"AmendDirectoryGroupNumber\""));
        int32_t invokeId = 0;
        // Success leaves the guarded block at once; what follows is the failure path.
        if (GP_AmendDirGroupNumber(invokeId, QString(), group, 0, false, false, false, group,
                                   contact.ContactRef()))
            return;
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"AmendDirectoryGroupNumber\",\"ICDEC_FAILURE\",") +
                             QString::number(invokeId));
        // open() returns immediately, so the box is made on the heap and deletes itself when
        // closed; a local one would vanish at the end of this block.
        auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                                    QStringLiteral("Unable to add contact to directory group.\n\n"
                                                   "The server has been unable to process this update"),
                                    QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    return true;
}
