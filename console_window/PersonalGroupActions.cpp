/*
 * Carries out the operator's commands on personal directory groups: making one, showing or
 * changing its details, deleting it and removing a contact from it. Triggered actions lead to
 * ShowForm, DeleteGroup or RemoveContact, which gather facts from the session's global objects,
 * run a modal form or question, and send requests through the CT agent. Apart from a contact's
 * removal, a group request goes through GroupRequest, which blocks on the server's answer in one
 * of the session's invoke slots while other events go on arriving. Tabs and preference records are
 * touched after the server has agreed, so the order of the steps matters. The rest keeps the New
 * action, the menus and the facts for the tool buttons in step with the tabs and the operator's
 * rights.
 */
#include "console_window/PersonalGroupActions.h"

#include "call_handling/ActionStates.h"
#include "call_handling/ContactRequests.h"
#include "call_handling/SessionUtilities.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/DirectoryDBColumns.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/MessageBoxes.h"
#include "console_window/PersonalDirGroupForm.h"
#include "console_window/PersonalGroupDeleteForm.h"
#include "console_window/PersonalGroupSharing.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MsgBoxKinds.h"
#include "core/StringConstants.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "directory/DirectoryPreferences.h"
#include "directory/DirectoryPrefsXML.h"
#include "directory/db/DBContactRepository.h"
#include "directory/db/DBLookups.h"
#include "platform/Messages.h"
#include "session/calls/CallsServices.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>

#include <algorithm>

namespace {

// The longest wait for one server answer. ShowForm also uses it for the wait on a new group's
// allocation, as 15 * 1000 = 15000 milliseconds.
constexpr int32_t kGroupWaitSeconds = 15;

// Writes the routine and the text as two quoted fields. Both are filled in by a single arg call,
// so a percent sign in a group's name or description is not taken for a placeholder.
void GroupActionTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QLatin1String(routine), text));
}

// Looked up on each call instead of being kept, and may be null: callers test it before use.
TICDAgent* GroupAgent() {
    return GP_Service<ICallsHost>().Agent();
}

// Empty while there is no operator object. Code that compares an owner with this must treat empty
// separately, or a record without an owner would seem to be the operator's.
QString GroupOperatorRef() {
    return G_OperatorOBJ ? G_OperatorOBJ->ClientReference() : QString();
}

bool GroupConnectedToPublisher() {
    return GP_PersonalGroupsConnectedToPublisher();
}

void GroupInform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

// Sends one request under the slot and waits for the server's answer to it; a request that cannot be
// sent is reported.
template <class TSend>
bool GroupRequest(QWidget* parent, const char* routine, const QString& logged, int32_t& slot, TSend send) {
    // Without an agent the request fails silently, with no message to the operator. The slot is
    // the session's own variable, passed by reference, so the send and the wait work on the same
    // invoke number.
    TICDAgent* agent = GroupAgent();
    if (!agent) return false;
    GroupActionTrace(routine, logged);
    const int32_t result = send(*agent, slot);
    GroupActionTrace(routine, QStringLiteral("Result %1, Invoke: %2").arg(result).arg(slot));
    if (result != 0) {
        GroupActionTrace(routine, QStringLiteral("ICDEC_FAILURE"));
        // Nothing was sent, so no answer will come for this slot; it is emptied before the message
        // box opens.
        slot = 0;
        GroupInform(parent, strSERVER_UNABLE_TO_PROCESS_UPDATE);
        return false;
    }
    // Sending succeeded, which says nothing yet about the outcome: the caller's true or false is
    // the server's answer. Since events are handled during this wait, tabs and groups may change
    // before it returns; callers should hold copies of the references they need afterwards.
    return GP_ServerProcessedRequest(slot, false, kGroupWaitSeconds);
}

// Searches the session's allocations, so a group that is not allocated gives null even if a tab
// for it is still open. Callers then fall back on the tab's own group name.
TDirectoryGroup* GroupOf(const QString& groupRef) {
    if (!G_DirectoryGroupAllocList) return nullptr;
    for (int i = 0; i < G_DirectoryGroupAllocList->GetCount(); ++i)
        if (TDirectoryGroupAlloc* alloc = G_DirectoryGroupAllocList->GetItem(i);
            alloc->Group && alloc->Group->Reference == groupRef)
            return alloc->Group;
    return nullptr;
}

// The group's record in the tab's document: its filter rows, the system groups it uses and phonetic
// matching, replacing what the document held.
void WriteGroupFilter(TXMLDirectoryType& root, const std::vector<TGroupFormRow>& rows,
                      const QStringList& used, bool phonetic) {
    // Both lists are emptied before anything is added, so writing the same form twice leaves the
    // same document and not doubled rows. The rows and references passed in must be copies, as the
    // form's are, and not read from this document.
    TXMLFiltersType* filters = root.Filters();
    filters->Filter()->Clear();
    filters->DirectoryGroup()->Clear();
    filters->SetUsePhonetics(phonetic);
    for (const TGroupFormRow& row : rows) {
        TXMLFilterType* filter = filters->Filter()->Add();
        filter->SetCondition(row.Condition);
        filter->SetField(row.Field);
        filter->SetValue(row.Value);
    }
    // These are allocation references, not group references. ShowForm compares them with
    // AllocationRef when it marks the system groups in use.
    for (const QString& allocation : used)
        filters->DirectoryGroup()->Add(allocation);
}

// What the form asks of the server for one group, through the agent.
class TGroupFormServer final : public IPersonalGroupServer {
public:
    // The frame is null for a new group, which has no tab yet. The object keeps references only,
    // so the window and the actions must outlive it.
    TGroupFormServer(QWidget& parent, TPersonalGroupActions& actions, TDirectoryFrame* frame)
        : FParent(parent), FActions(actions), FFrame(frame) {}

    // One request serves both cases: an empty reference asks for a new group and waits in the
    // NewDirGroup slot, any other amends that group and waits in AmendDirGroup.
    bool SaveDetails(const QString& groupRef, const QString& name, const QString& description) override {
        if (!G_InvokeIDs) return false;
        const bool adding = groupRef.isEmpty();
        int32_t& slot = adding ? G_InvokeIDs->NewDirGroup : G_InvokeIDs->AmendDirGroup;
        // Copied: the confirmation of a new group writes the form's reference while this waits.
        const QString ref = groupRef;
        return GroupRequest(
            &FParent, "TPersonalDirGroupForm.UpdateDirGroup",
            QStringLiteral("AmendDirectoryGroupDetails(%1,%2,%3,USER)").arg(ref, name, description), slot,
            [&](TICDAgent& agent, int32_t& id) {
                return agent.AmendDirectoryGroupDetails(id, ref, name, description, QStringLiteral("USER"),
                                                        QString());
            });
    }

    // Takes up to two requests, in this order: the operator's community is given an item for the
    // group, then the group is allocated to the operator. If the first fails the second is not
    // sent, so the operator is not allocated a group his community has no right to.
    bool AllocateNewGroup(const QString& groupRef) override {
        TICDAgent* agent = GroupAgent();
        if (!agent || !G_InvokeIDs) return false;
        TPermissions* permissions = agent->Permissions();
        // With full community access the item for this one group is left out and the allocation is
        // sent straight away. The same happens when the agent has no permissions object.
        if (permissions && !permissions->HasFullCommunityAccess()) {
            const QString community = permissions->CommunityRef();
            if (!GroupRequest(&FParent, "TPersonalDirGroupForm.UpdateDirGroupAlloc",
                              QStringLiteral("AmendCommunityItem(%1,DGP,Y,Y,%2)").arg(community, groupRef),
                              G_InvokeIDs->AmendCommunityItem, [&](TICDAgent& a, int32_t& id) {
                                  return a.AmendCommunityItem(id, QString(), community, QStringLiteral("DGP"),
                                                              'Y', 'Y', groupRef);
                              }))
                return false;
        }
        const QString user = GroupOperatorRef();
        // The allocation is what makes the new group appear among the operator's own; ShowForm
        // waits for exactly that before it sets up the tabs.
        return GroupRequest(
            &FParent, "TPersonalDirGroupForm.UpdateDirGroupAlloc",
            QStringLiteral("ICDAmendDirectoryGroupAllocation(%1,TRENV,%2)").arg(groupRef, user),
            G_InvokeIDs->AmendDirGroupAllocation, [&](TICDAgent& a, int32_t& id) {
                return a.ICDAmendDirectoryGroupAllocation(id, QString(), groupRef, QStringLiteral("TRENV"),
                                                          user);
            });
    }

    void DeleteGroup() override {
        if (FFrame) FActions.DeleteGroup(*FFrame);
    }
    void Inform(const QString& text) override { GroupInform(&FParent, text); }
    // No is the default button, so pressing Enter without choosing answers false.
    bool Ask(const QString& text) override {
        return QMessageBox::question(&FParent, QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

private:
    QWidget& FParent;
    TPersonalGroupActions& FActions;
    TDirectoryFrame* FFrame;
};

// The look-ups of the group's contacts ask the session nothing else.
class TGroupLookupHost final : public IDBLookupHost {
public:
    // Keeps a reference to the search thread, so it must not outlive the call that fetched the
    // thread. DeleteGroup makes a new host for each reading.
    explicit TGroupLookupHost(TDBSearchThread& thread) : FThread(thread) {}
    // Only the group's own contacts are read: no number is looked up, so neither is asked.
    QString VoicemailPrefix() override { return {}; }
    TDBRRGPriority PriorityGroups() override { return {}; }
    bool IsAlternatesAvailable() override {
        return G_LocalEnvironment && G_LocalEnvironment->IsAlternatesAvailable();
    }
    // The properties the connected database names the assistant and the alternates by.
    QString AssistantPropertyRef() override { return FThread.Database().AssistantPropertyRef(); }
    QString AlternatePropertyRef() override { return FThread.Database().AlternatePropertyRef(); }

private:
    TDBSearchThread& FThread;
};

// The one instance, made by GP_BindPersonalGroupActions and set back to null when Qt destroys it.
TPersonalGroupActions* G_PersonalGroupActions = nullptr;

} // namespace

// The window is the QObject parent and so deletes this object. The connections name this object as
// their context and end with it.
TPersonalGroupActions::TPersonalGroupActions(TConsoleWindow& window) : QObject(&window), FWindow(window) {
    TConsoleActionRegistry& actions = window.Actions();
    connect(actions.Action("NewPersonalDirGroupAction"), &QAction::triggered, this, [this] { NewGroup(); });
    connect(actions.Action("PersonalDirGroupDetailsAction"), &QAction::triggered, this,
            [this] { GroupDetails(); });
    // The main frame shows the full directory and has no personal group behind it, so Delete does
    // nothing there even if the action is triggered.
    connect(actions.Action("DeletePersonalDirGroupAction"), &QAction::triggered, this, [this] {
        GP_CatchLogContinue("TConsoleForm.PersonalDirGroupActionExecute", [this] {
            TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
            if (frame && frame != FWindow.DirectoryArea().MainFrame()) DeleteGroup(*frame);
        });
    });
    connect(actions.Action("RemoveContactDirGroupAction"), &QAction::triggered, this,
            [this] { RemoveContact(); });
    // The group actions follow the tabs and the active tab, while the call panels that work them out
    // exist.
    QPointer<TCallPanels> panels(&window.CallPanels());
    // This is an assignment and not a signal connection: assigning another handler later would
    // replace it, and both steps here would be lost.
    window.DirectoryArea().PersonalTabsChanged = [this, panels] {
        SetupNewAction();
        if (panels) panels->SetupToolButtonState();
    };
    // The panels are the connection's context object, so it ends when they are destroyed; that is
    // why this handler needs no null test while the one above does.
    connect(&window.DirectoryArea().Pages(), &QTabWidget::currentChanged, panels.data(),
            [panels] { panels->SetupToolButtonState(); });
    BuildMenus();
    // The session asks again whenever the operator's role or login changes.
    window.DirectoryArea().SetupNewGroupAction = [guard = QPointer<TPersonalGroupActions>(this)] {
        if (guard) guard->SetupNewAction();
    };
    // The session's role set-up shows or hides New; whether it may be used follows here.
    connect(actions.Action("NewPersonalDirGroupAction"), &QAction::changed, this,
            [this] { SetupNewAction(); });
}

// Builds the same submenu under two parent menus. Both hold the same QAction objects, so showing,
// hiding or enabling an action takes effect in both.
void TPersonalGroupActions::BuildMenus() {
    TConsoleActionRegistry& actions = FWindow.Actions();
    const auto build = [&](QMenu* parent, const char* name) {
        if (!parent) return;
        auto* menu = new QMenu(QStringLiteral("Personal Directory Group"), parent);
        menu->setObjectName(QString::fromLatin1(name));
        QList<QAction*> entries;
        // Delete stands in the menus as an entry of its own, shown only where deleting is offered.
        for (QAction* action :
             {actions.Action("NewPersonalDirGroupAction"), actions.Action("PersonalDirGroupDetailsAction"),
              FWindow.MenuItemAction(QStringLiteral("DeletePDGMenuItem")),
              actions.Action("PDGSharingAction")})
            if (action) {
                menu->addAction(action);
                entries << action;
            }
        QAction* separator = menu->addSeparator();
        QAction* remove = actions.Action("RemoveContactDirGroupAction");
        if (remove) menu->addAction(remove);
        // A separator is put in front only when the parent already has entries, so the submenu
        // does not start the menu with a line.
        if (!parent->actions().isEmpty()) parent->addSeparator();
        parent->addMenu(menu);
        // The entry shows while any of its actions does; the separator only between the two kinds.
        const auto follow = [menu, entries, separator, remove] {
            // For example, with New visible and Remove hidden the submenu shows without its
            // separator; with every group entry hidden and Remove visible it also shows without
            // it; with all of them hidden the submenu itself disappears.
            const bool groupEntry =
                std::any_of(entries.begin(), entries.end(), [](QAction* a) { return a->isVisible(); });
            const bool removeShown = remove && remove->isVisible();
            separator->setVisible(groupEntry && removeShown);
            menu->menuAction()->setVisible(groupEntry || removeShown);
        };
        // Visibility is worked out each time the parent opens, since rights and tabs change while
        // the menus exist. The call below gives the right state before the first opening.
        connect(parent, &QMenu::aboutToShow, menu, follow);
        follow();
    };
    // findChild gives null when the window has no menu of that name, and build then skips it.
    build(FWindow.findChild<QMenu*>(QStringLiteral("BLFPopupActionBar")), "PersonalDirectoryGroupPopupMenu");
    build(FWindow.findChild<QMenu*>(QStringLiteral("TopLevelOptionsActionMenu")),
          "PersonalDirectoryGroupMenu");
}

void GP_FillPersonalGroupFacts(TConsoleWindow& window, TToolButtonFacts& facts) {
    GP_FillPersonalGroupFacts(window, facts.Directory);
}

// Expects freshly made facts: SharedWith is added to without being cleared, and
// TabGroupOfOtherUser is written only when a personal tab is active.
void GP_FillPersonalGroupFacts(TConsoleWindow& window, TDirectoryFacts& d) {
    TDirectoryArea& area = window.DirectoryArea();
    TDirectoryFrame* frame = area.ActiveFrame();
    // No active frame counts as the main tab, so the group facts below are not worked out from a
    // missing tab.
    d.MainTabActive = !frame || frame == area.MainFrame();
    d.OpenTabs = int32_t(area.Frames().size());
    d.OwnReference = GroupOperatorRef();
    if (frame && !d.MainTabActive) {
        const TXMLDirGroupPreferences* record = frame->Preferences();
        const QString owner = record && record->Root() ? record->Root()->OwnerID() : QString();
        // A tab whose record or owner cannot be read counts as another user's. Without the test
        // for empty, a missing owner would equal a missing operator reference and the group would
        // pass as his own.
        d.TabGroupOfOtherUser = owner.isEmpty() || owner != d.OwnReference;
    }
    d.MayDeleteGroups = G_LocalEnvironment && G_LocalEnvironment->DeletePDGAllowed;
    // Sharing has no flag of its own here: it follows the right to make new groups.
    d.MayShareGroups = G_LocalEnvironment && G_LocalEnvironment->NewPDGAllowed;
    d.ConnectedToPublisher = GroupConnectedToPublisher();
    for (const TPDGSharingUser& user : GP_PersonalGroupSharingUsers())
        d.SharedWith << user.Ref;
}

// The first call decides the window; later calls return the same object whatever window they pass.
// The reference is good until that window is destroyed.
TPersonalGroupActions& GP_BindPersonalGroupActions(TConsoleWindow& window) {
    if (!G_PersonalGroupActions) {
        G_PersonalGroupActions = new TPersonalGroupActions(window);
        QObject::connect(G_PersonalGroupActions, &QObject::destroyed,
                         [] { G_PersonalGroupActions = nullptr; });
    }
    return *G_PersonalGroupActions;
}

// Works out whether a group may be made now, and applies it to both the New action and the tab
// that makes a group. It has to be called after anything that changes the number of tabs, the
// login or the connection.
void TPersonalGroupActions::SetupNewAction() {
    // Enabling the action emits its changed signal, which the constructor connects back to this
    // method. The flag stops that inner call.
    if (FSettingUp) return;
    FSettingUp = true;
    GP_CatchLogContinue("GP_SetupNewPDGAction", [this] {
        QAction* action = FWindow.Actions().Action("NewPersonalDirGroupAction");
        if (!action) return;
        TDirectoryArea& area = FWindow.DirectoryArea();
        TDirectoryFrame* main = area.MainFrame();
        // Without a configuration the limit is 0, and no count of frames is below 0, so New stays
        // disabled.
        const int32_t maximum = Qelcfg ? Qelcfg->MaximumGroups : 0;
        // The limit is strict: with a maximum of 5, four frames still allow a new group and five
        // do not. The login, a direct download type, the publisher connection and a connected
        // database are all needed as well, because making a group writes to the server and then
        // reads from the database.
        const bool enabled = action->isVisible() && G_LocalEnvironment &&
                             G_LocalEnvironment->DownloadType() == cdtDirect &&
                             G_LocalEnvironment->LoggedIn() && int32_t(area.Frames().size()) < maximum &&
                             GroupConnectedToPublisher() && main && main->DatabaseConnected();
        if (action->isEnabled() != enabled) action->setEnabled(enabled);
        // The tab that makes a new group shows exactly while one may be made.
        area.SetNewGroupTabVisible(enabled);
    });
    // The early return above leaves only the lambda, so the flag is reset on that path too. If it
    // stayed set, the action would no longer follow any change.
    FSettingUp = false;
}

// A null frame is how ShowForm is told that the form is for a new group.
void TPersonalGroupActions::NewGroup() {
    GP_CatchLogContinue("TConsoleForm.PersonalDirGroupActionExecute", [this] { ShowForm(nullptr); });
}

void TPersonalGroupActions::GroupDetails() {
    GP_CatchLogContinue("TConsoleForm.PersonalDirGroupActionExecute", [this] {
        TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
        if (frame && frame != FWindow.DirectoryArea().MainFrame()) ShowForm(frame);
    });
}

// Collects everything the form shows into one setup, runs the form, and then follows one of two
// paths: a new group gets a stored record and a tab, an existing one has its filter rewritten. The
// form itself has already sent the name and description by the time it is accepted.
void TPersonalGroupActions::ShowForm(TDirectoryFrame* frame) {
    TDirectoryArea& area = FWindow.DirectoryArea();
    // The sources are callbacks that may be unset or give null. Without the column catalogue or
    // the preferences the form is not opened, since neither the filter fields nor the saved record
    // could be handled.
    const TDBColumnCatalogue* columns =
        area.DatabaseSources().Columns ? area.DatabaseSources().Columns() : nullptr;
    const auto& preferencesSource = area.Sources().Preferences;
    TDirectoryPreferences* preferences = preferencesSource ? preferencesSource() : nullptr;
    if (!columns || !preferences) return;
    const QString operatorRef = GroupOperatorRef();

    TPersonalGroupFormSetup setup;
    setup.NewGroup = frame == nullptr;
    setup.Connected = GroupConnectedToPublisher();
    setup.NumericNumbers = Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric");
    setup.PhoneticOffered = G_LocalEnvironment && G_LocalEnvironment->IsPhoneticSearchAvailable();
    const bool amendRight = G_LocalEnvironment && G_LocalEnvironment->PersonalGroupsAmendRight;
    // A new group belongs to the operator; for a tab this is replaced by the owner named in its
    // record.
    QString owner = operatorRef;
    TXMLDirGroupPreferences* record = frame ? frame->Preferences() : nullptr;
    const QString groupRef = frame ? frame->GroupRef() : QString();
    QStringList usedAllocations;
    if (frame) {
        if (!record || !record->Root()) return;
        TXMLDirectoryType& root = *record->Root();
        owner = root.OwnerID();
        TDirectoryGroup* group = GroupOf(groupRef);
        setup.GroupRef = groupRef;
        // The session's group is preferred because it carries the current name and the
        // description. The tab knows only a name, so without an allocation the description stays
        // empty.
        setup.Name = group ? group->Name : frame->GroupName();
        setup.Description = group ? group->Description : QString();
        const int32_t allocations = GP_GroupAllocationsCount(groupRef);
        // Changing depends on the right, the owner and the number of allocations together, whereas
        // deleting below depends on its own right for showing the button and on ownership for
        // enabling it.
        setup.Editable = GP_PersonalGroupAmendAllowed({amendRight, operatorRef, owner, allocations});
        setup.DeleteVisible = G_LocalEnvironment && G_LocalEnvironment->PersonalGroupsDeleteRight;
        // An empty operator reference is refused first, because it would equal the empty owner of
        // a record without one.
        setup.DeleteEnabled = !operatorRef.isEmpty() && owner == operatorRef;
        if (TXMLFiltersType* filters = root.Filters()) {
            setup.Phonetic = filters->UsePhonetics();
            for (int i = 0; i < filters->Filter()->Count(); ++i) {
                TXMLFilterType* item = filters->Filter()->Items(i);
                // A row without a field filters nothing and is left out. Field and condition are
                // trimmed so that they match the form's choices; the value is passed on as stored,
                // spaces included.
                if (!item->Field().trimmed().isEmpty())
                    setup.Rows.push_back(
                        {item->Field().trimmed(), item->Condition().trimmed(), item->Value()});
            }
            for (int i = 0; i < filters->DirectoryGroup()->Count(); ++i)
                usedAllocations << filters->DirectoryGroup()->Item(i);
        }
        bool invalid = false;
        // The record is read a second time the way a search reads it. Only two results are used:
        // whether the filter is empty, and whether part of it was invalid.
        const TDBPersonalGroupFilter filter =
            GP_PersonalGroupFilter(record->Root(), groupRef, area.Catalogue(), *columns, &invalid);
        setup.EmptyFilter = filter.EmptyFilter;
        // A filter naming withdrawn groups or fields is saved again on OK, corrected.
        setup.FilterUnreadable = invalid || frame->GroupsRemoved();
    } else {
        setup.Editable = amendRight;
    }
    setup.OwnerName = GP_GetOperatorNameByID(owner);
    // The fields a filter may name.
    const TCustomDisplayColumnList& catalogue = area.Catalogue();
    for (int i = 0; i < catalogue.Count(); ++i) {
        TDisplayColumn* column = catalogue.Columns(i);
        // A field is offered only if personal group filters accept its caption and the connected
        // database has the column, so the operator cannot build a filter that the search has no
        // column for.
        if (!column || !GP_PersonalGroupFilterField(column->Caption) || !columns->Find(column)) continue;
        TGroupFormField field;
        field.Caption = column->Caption;
        if (column->Caption.compare(QLatin1String("Number"), Qt::CaseInsensitive) == 0)
            field.Kind = TGroupFormField::fkNumber;
        else if (column->Caption.compare(QLatin1String("Contact type"), Qt::CaseInsensitive) == 0)
            field.Kind = TGroupFormField::fkContactType;
        // Catalogue columns may share a caption, and the form knows a field by its caption alone,
        // so the first one stands for them all.
        if (std::none_of(setup.Fields.begin(), setup.Fields.end(),
                         [&](const TGroupFormField& f) { return f.Caption == field.Caption; }))
            setup.Fields.push_back(field);
    }
    // The operator's own system groups.
    if (G_OperatorAllocationList)
        for (int i = 0; i < G_OperatorAllocationList->GetCount(); ++i) {
            TDirectoryGroupAlloc* alloc = G_OperatorAllocationList->GetItem(i);
            // Personal groups are left out, so a personal group cannot take its contacts from
            // another one.
            if (!alloc->Group || alloc->Group->IsPersonal()) continue;
            setup.Groups.push_back(
                {alloc->Group->Name, alloc->AllocationRef, usedAllocations.contains(alloc->AllocationRef)});
        }
    // A filter row's stored field that is no longer offered is dropped.
    std::erase_if(setup.Rows, [&](const TGroupFormRow& row) {
        // This must come after the fields are collected: against an empty list every row would be
        // dropped. The caption has to match exactly, case included. With rows for two fields of
        // which one is no longer offered, one row remains.
        return std::none_of(setup.Fields.begin(), setup.Fields.end(),
                            [&](const TGroupFormField& f) { return f.Caption == row.Field; });
    });

    // Declared before the form, which keeps a reference to it; locals are destroyed in reverse
    // order, so the server object outlasts the form.
    TGroupFormServer server(FWindow, *this, frame);
    TPersonalDirGroupForm form(setup, server, &FWindow);
    if (frame) form.move(frame->ListView().mapToGlobal(QPoint(0, 0)));
    // After a deletion the tab and its record may already be gone, so the method leaves before
    // touching either again.
    if (form.exec() != QDialog::Accepted || form.Deleted()) return;

    if (!frame) {
        if (form.GroupRef().isEmpty()) return;
        // The tab's record, stored in the operator's name; the tab shows once the server's change events
        // have made the group the operator's.
        auto made = std::make_unique<TXMLDirGroupPreferences>();
        // A bare root element gives InitialiseXML a document to build on; the real content is
        // written below.
        made->Data_Value = QStringLiteral("<Directory/>");
        made->InitialiseXML();
        if (!made->Root()) return;
        made->Loading = true;
        made->Root()->SetOwnerID(operatorRef);
        WriteGroupFilter(*made->Root(), form.FilterRows(), form.UsedGroups(), form.Phonetic());
        made->Loading = false;
        // These four values identify the stored record: the operator as its user, and the group's
        // reference as what it describes.
        made->User_Unique = operatorRef;
        made->User_Type = QStringLiteral("Qel");
        made->Data_Unique = form.GroupRef();
        made->Data_Type = QStringLiteral("PDGP");
        // The text is taken again once the document is filled. Without this the record would be
        // sent with the bare root element set above.
        made->Data_Value = made->GetXMLText();
        if (!G_InvokeIDs || !GP_UpdateUserPreferences(G_InvokeIDs->NewDirectoryPreferences, *made, true))
            return;
        // The record's key is read from the agent after the save has been answered, and is empty
        // if the agent has gone meanwhile.
        made->PKID = GroupAgent() ? GroupAgent()->EventAgentReference() : QString();
        // The list may already hold a record with this key, as events are handled during the wait;
        // adding it again would give the group two records.
        if (preferences->GroupPreferences.IndexOfPkid(made->PKID) < 0)
            preferences->GroupPreferences.Add(std::move(made));
        const QString ref = form.GroupRef();
        const auto allocated = [&] {
            // The groups are fetched anew at each check, since the answer changes as the server's
            // events come in.
            const auto groups = area.DatabaseSources().PersonalGroups
                                    ? area.DatabaseSources().PersonalGroups()
                                    : std::vector<TPersonalGroup>();
            return std::any_of(groups.begin(), groups.end(),
                               [&](const TPersonalGroup& g) { return g.Ref == ref; });
        };
        // Events are pumped while waiting, or the change that ends the wait could not arrive. The
        // outcome is not tested: after 15 seconds the panes are set up anyway, and if the group
        // has no frame the current tab simply stays.
        platform::pumpUntil(allocated, uint64_t(kGroupWaitSeconds) * 1000);
        area.SetupDirectoryPanes();
        if (TDirectoryFrame* made = area.FrameOfGroup(ref)) area.Pages().setCurrentWidget(made);
        // The new tab may have used up the last place below the maximum.
        SetupNewAction();
        return;
    }
    // A change of name or description alone needs nothing here, as the form has already sent it.
    // The bulk update brackets the clearing and refilling, so the filter is handled as one change
    // and not row by row.
    if (form.FilterChanged() && record && record->Root()) {
        record->SetXMLBulkUpdate(true);
        WriteGroupFilter(*record->Root(), form.FilterRows(), form.UsedGroups(), form.Phonetic());
        record->SetXMLBulkUpdate(false);
        area.SetupDirectoryPanes();
        // The contacts on show were found with the old filter, so the tab searches again.
        frame->StartSearch(!frame->HasSearchText());
    }
}

// Returns true only when the server confirmed the deletion; a cancelled form, a refused request or
// an exception leaves the result false. The frame is not used after the form closes, because the
// tab can disappear during the waits.
bool TPersonalGroupActions::DeleteGroup(TDirectoryFrame& frame) {
    bool deleted = false;
    GP_CatchLogContinue("TDirectoryFrame.DeleteGroup", [&] {
        const QString groupRef = frame.GroupRef();
        // The groups the operator may write to, which are the possible new homes for contacts made
        // in this group.
        const std::vector<TDirectoryGroup*> targets = GP_PopulateAmendableDirGroups();
        TDirectoryArea& area = FWindow.DirectoryArea();
        // The contacts made in the group, those that are another's assistant or alternate first. The search
        // thread is asked for each time: the session may have let it go while the form waited for the server.
        const auto readContacts = [&]() {
            std::vector<TGroupMemberContact> contacts;
            TDBSearchThread* thread =
                area.DatabaseSources().Thread ? area.DatabaseSources().Thread() : nullptr;
            // A missing search thread gives an empty list, so the deletion can go on without
            // offering contacts. A query that cannot be made throws instead: on the first reading
            // this ends the whole deletion before the form opens.
            if (!thread) return contacts;
            TGroupLookupHost host(*thread);
            TDBLookups lookups(*thread, host);
            QSqlQuery* query = lookups.GetManuallyCreatedContacts(groupRef);
            if (!query)
                throw std::runtime_error(
                    QStringLiteral("Problem retrieving manually created contacts for PDG: %1.")
                        .arg(groupRef)
                        .toStdString());
            // Each row is copied into plain values, because the lookups and their host are gone
            // when this lambda returns.
            while (query->next()) {
                const QSqlRecord row = query->record();
                const auto text = [&](const char* name) { return row.value(QLatin1String(name)).toString(); };
                // The order must follow the members of TGroupMemberContact, and the name parts the
                // order of the two column captions given to the form. BLF is true for exactly "Y";
                // a null or any other value counts as false.
                contacts.push_back({text("Contact_Unique_Ref"),
                                    text("Directory_Group_Number_Ref"),
                                    text("BLF") == QLatin1String("Y"),
                                    {text("Last_Name"), text("First_Name")},
                                    text("HasBoss")});
            }
            return contacts;
        };
        std::vector<TGroupMemberContact> contacts;
        // With nowhere to move contacts to they are not read at all, and the form has none to
        // offer.
        if (targets.empty())
            GroupActionTrace("TDirectoryFrame.DeleteGroup",
                             QStringLiteral("No permissions to write to the full directory - move contacts "
                                            "option not available"));
        else
            contacts = readContacts();
        // The operator's own allocation counts as one, so 1 means unshared and 2 or more means
        // that others use the group too.
        const bool shared = GP_GroupAllocationsCount(groupRef) > 1;
        const TDirectoryGroup* group = GroupOf(groupRef);
        TPersonalGroupDeleteForm form(group ? group->Name : frame.GroupName(), shared,
                                      {QStringLiteral("Last Name"), QStringLiteral("First Name")}, contacts,
                                      &FWindow);
        // A retained contact moves to the first of the operator's writable groups that takes it.
        QStringList targetRefs;
        // The moves work with reference texts copied before the form opens, so they do not depend
        // on the group objects staying in place while it runs.
        for (const TDirectoryGroup* target : targets)
            targetRefs << target->Reference;
        form.SetMoves(
            [&](const TGroupMemberContact& contact) {
                // The server's answer clears the session's slot for group number moves: the wait ends on
                // it, a refusal as well as a confirmation.
                return G_InvokeIDs &&
                       GP_BatchAmendDirGroupNumber(G_InvokeIDs->BatchAmendDirGroupNumber, targetRefs,
                                                   contact.GroupNumberRef, kGroupWaitSeconds, false, true,
                                                   contact.BLF, QString(), contact.ContactRef);
            },
            [&] {
                // Failures are caught here, inside the form's own call: a failed second reading
                // gives an empty list and does not end the deletion.
                std::vector<TGroupMemberContact> again;
                GP_CatchLogContinue("TDeletePDGForm.YesButtonClick", [&] { again = readContacts(); });
                return again;
            });
        if (form.exec() != QDialog::Accepted) return;
        // The contacts that go and are the assistant or an alternate of another contact, as the operator
        // finally chose: those items are removed once the group has gone.
        QStringList bossRefs;
        for (const TGroupMemberContact& contact : form.GoingContacts())
            if (!contact.HasBoss.isEmpty()) bossRefs << contact.HasBoss;
        if (!G_InvokeIDs) return;
        // The server's change of the group arrives while the console waits for the answer: the tab goes
        // then, and its stored position with it. The directory preferences are saved once this wait is
        // over, since a save cannot wait for its own answer inside another wait (it would be reported as
        // failed although the server stores it).
        const auto positionsRecord = [&]() -> TXMLDirectoryPreferences* {
            // The record is fetched anew on each call, so that the pointer taken before the wait
            // can be compared with the one valid after it.
            TDirectoryPreferences* preferences =
                area.Sources().Preferences ? area.Sources().Preferences() : nullptr;
            return preferences ? preferences->XMLPreferences.get() : nullptr;
        };
        TXMLDirectoryPreferences* positions = positionsRecord();
        if (positions) positions->SetXMLBulkUpdate(true);
        deleted =
            GroupRequest(&FWindow, "TDirectoryFrame.DeleteGroup",
                         QStringLiteral("ICDDeleteDirectoryGroupDetails(") + groupRef + QLatin1Char(')'),
                         G_InvokeIDs->DeleteDirGroup, [&](TICDAgent& agent, int32_t& id) {
                             return agent.ICDDeleteDirectoryGroupDetails(id, groupRef);
                         });
        // (The record stays the same unless the login ended meanwhile.)
        if (positions && positionsRecord() == positions) positions->SetXMLBulkUpdate(false);
        // The assistant and alternate items are removed only after a confirmed deletion. If the
        // server refuses, the contacts still exist and their links must stay.
        if (deleted) ClearAlternatesData(bossRefs);
    });
    return deleted;
}

// Works through the contacts one by one and asks for the removal of each item that names one as
// assistant or alternate. It reports nothing back: the group has gone by then, and DeleteGroup's
// result stays true whatever happens here.
void TPersonalGroupActions::ClearAlternatesData(const QStringList& contactRefs) {
    GP_CatchLogContinue("TDirectoryFrame.ClearAlternatesData", [&] {
        if (!G_InvokeIDs) return;
        for (const QString& contactRef : contactRefs) {
            if (contactRef.isEmpty()) continue;
            GroupActionTrace("TDirectoryFrame.ClearAlternatesData", QStringLiteral("Will delete ") +
                                                                        contactRef +
                                                                        QStringLiteral(" bosses references"));
            for (const QString& itemRef : GP_Service<IDirectoryLink>().FindAlternatesForList(contactRef)) {
                GroupActionTrace("TDirectoryFrame.ClearAlternatesData",
                                 QStringLiteral("Removing Alternate or Assistant property for ") + itemRef);
                GP_DeleteContactItemFromServer(G_InvokeIDs->ContactItems, itemRef);
            }
        }
    });
}

// Takes the selected contact out of the tab's group by deleting its number in that group; the
// request does not name the contact itself. The early checks only write a trace, so the operator
// sees no message for them.
void TPersonalGroupActions::RemoveContact() {
    GP_CatchLogContinue("TDirectoryFrame.RemoveContactDirGroupActionExecute", [this] {
        const char* routine = "TDirectoryFrame.RemoveContactDirGroupActionExecute";
        TDirectoryArea& area = FWindow.DirectoryArea();
        TDirectoryFrame* frame = area.ActiveFrame();
        if (!frame || frame == area.MainFrame()) {
            GroupActionTrace(routine, QStringLiteral("Unable to remove contact from full directory"));
            return;
        }
        const int row = frame->ListView().SelectedRow();
        if (row < 0) {
            GroupActionTrace(routine, QStringLiteral("No contact to remove"));
            return;
        }
        TCustomContactRepository* contact = frame->ListView().Model().ContactAt(row);
        if (!contact) {
            GroupActionTrace(routine, QStringLiteral("Invalid contact"));
            return;
        }
        const QString groupRef = frame->GroupRef();
        const TDirectoryGroup* group = GroupOf(groupRef);
        // The stored message marks the name's place with "%s", which QString's arg does not know,
        // so it is replaced as plain text.
        const QString text = QString(strREMOVE_CONTACT_FROM_GROUP_MSG)
                                 .replace(QLatin1String("%s"), group ? group->Name : frame->GroupName()) +
                             QStringLiteral("\r\n\r\n") + strSURE_TO_CONTINUE + QStringLiteral("\r\n");
        // The buttons are passed as a set of bits, each button's number giving the position of its
        // bit. Anything other than Yes leaves the contact in the group.
        if (GP_MessageBox(&FWindow, text, strREMOVE_CONTACT_FROM_GROUP, mtConfirmation,
                          uint16_t((1 << mbYes) | (1 << mbNo)), mbNo, mbNo) != mrYes)
            return;
        // The contact's first number in the tab's group.
        QString numberRef;
        // A contact read from the database carries its own group numbers. Any other kind does not,
        // so the numbers of the session's group are searched for the contact's reference instead.
        if (auto* row = dynamic_cast<TDBContactRepository*>(contact)) {
            for (const TDirectoryGroupNumber& number : row->GetDirGroupNumbers())
                if (number.GroupRef == groupRef) {
                    numberRef = number.NumberRef;
                    break;
                }
        } else if (TDirectoryGroup* held = GroupOf(groupRef)) {
            for (int n = 0; n < held->GroupNumbers.GetCount() && numberRef.isEmpty(); ++n)
                if (const TICDDirectoryGroupNumber* number = held->GroupNumbers.GetItem(n);
                    number && number->ContactRef == contact->ContactRef)
                    numberRef = number->GroupNumberRef;
        }
        TICDAgent* agent = GroupAgent();
        // Without a number in this group there is nothing to delete, and the method ends before
        // the pending reference is set.
        if (numberRef.isEmpty() || !agent || !G_InvokeIDs) return;
        // The group searches again once the server's change of it arrives.
        G_InvokeIDs->PendingDirGroupRef = groupRef;
        GroupActionTrace(routine,
                         QStringLiteral("ICDDeleteDirectoryGroupNumber(") + numberRef + QLatin1Char(')'));
        // Unlike the other group requests this one is not waited for: the result says only whether
        // it was sent, and the list is refreshed by the server's change event.
        const int32_t result =
            agent->ICDDeleteDirectoryGroupNumber(G_InvokeIDs->DeleteDirGroupNumber, numberRef);
        GroupActionTrace(routine, QStringLiteral("ICDDeleteDirectoryGroupNumber - ") +
                                      GP_GetReturnCode(result) + QStringLiteral("Invoke: ") +
                                      QString::number(G_InvokeIDs->DeleteDirGroupNumber));
        if (result != ICDRC_SUCCESS) {
            // No change will follow a request that was not sent, so the reference set above is
            // withdrawn; left in place, it would still mark the group as waiting for one.
            G_InvokeIDs->PendingDirGroupRef.clear();
            GP_DisplayMsgBox(strREMOVE_CONTACT_DIRGROUP_ERROR + QStringLiteral("\r\n\r\n") +
                                 strSERVER_UNABLE_TO_PROCESS_UPDATE,
                             mboOK, mbkPlain, QString());
        }
    });
}
