/*
 * Backs the settings dialog's sharing page twice over: it lists the operators and groups to choose
 * from, and it sends the requests that give or take away an operator's allocation of a group. The
 * constructor stores a function that yields the session's core in a file-wide variable, through
 * which the free functions reach the download and the connections until the destructor clears it.
 * AmendAllocation and DeleteAllocation remember the pending-request slot they used in FSlot, and
 * Confirmed checks a caller's invoke ID against that slot. A caller therefore sends, confirms, and
 * then writes or deletes the other operator's preferences record, one request at a time.
 */
#include "console_window/PersonalGroupSharing.h"

#include "call_handling/ContactRequests.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "directory/DirectoryPreferences.h"
#include "directory/DirectoryPrefsXML.h"
#include "session/calls/CallsServices.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/ConfigurationCollection.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"

#include <QApplication>
#include <QMessageBox>

namespace {

constexpr int32_t kSharingWaitSeconds = 15;

// Empty while there is no operator object. OwnGroups then lists nothing, while
// GP_PersonalGroupSharingUsers leaves nobody out as the operator himself.
QString SharingOperatorRef() {
    return G_OperatorOBJ ? G_OperatorOBJ->ClientReference() : QString();
}

TICDAgent* SharingAgent() {
    return GP_Service<ICallsHost>().Agent();
}

// Wraps the text as the second quoted field of the trace line, for example
// "TOperatorSettingsForm.UpdateSharedPDG","AmendDirectoryGroupDetails - 0, Invoke: 42".
void SharingLog(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TOperatorSettingsForm.UpdateSharedPDG\",\"") + text +
                         QLatin1Char('"'));
}

// The owner the tab's document names.
QString SharingOwnerOf(TDirectoryFrame& frame) {
    // A document without a root gives an empty owner, which OwnGroups cannot mistake for the
    // operator because it rejects an empty operator reference first.
    const TXMLDirGroupPreferences* record = frame.Preferences();
    return record && record->Root() ? record->Root()->OwnerID() : QString();
}

// The session's core, while the window's sharing exists.
std::function<TConsoleCore*()> G_SharingCore;

} // namespace

std::vector<TPDGSharingUser> GP_PersonalGroupSharingUsers() {
    std::vector<TPDGSharingUser> users;
    // Any link from the core to the operators may be missing, and the result is then an empty
    // list, which also makes Offered return false.
    TConsoleCore* core = G_SharingCore ? G_SharingCore() : nullptr;
    const TConfigurationCollection* collection = core ? core->DownloadWiring().Collection() : nullptr;
    const auto* operators = collection ? collection->Operators() : nullptr;
    if (!operators) return users;
    const QString own = SharingOperatorRef();
    for (const auto& [key, entry] : *operators) {
        // The operator himself, by his reference.
        if (!entry || entry->AgentRef.isEmpty() || entry->AgentRef == own) continue;
        users.push_back({entry->AgentRef, entry->LoginName});
    }
    return users;
}

bool GP_PersonalGroupsConnectedToPublisher() {
    TConsoleCore* core = G_SharingCore ? G_SharingCore() : nullptr;
    const TServerConnections* connections = core ? core->ServerConnectionsIfMade() : nullptr;
    return connections && connections->IsConnectedToPublisher();
}

TPersonalGroupSharing::TPersonalGroupSharing(TConsoleWindow& window, std::function<TConsoleCore*()> core)
    : FWindow(window) {
    // A function is kept rather than a pointer, so the core is looked up afresh at each call. The
    // variable is shared by the whole process: a second instance would replace it, and the end of
    // either would clear it.
    G_SharingCore = std::move(core);
}

TPersonalGroupSharing::~TPersonalGroupSharing() {
    G_SharingCore = nullptr;
}

bool TPersonalGroupSharing::Offered() {
    // The full directory's tab is the first frame, so more than one frame means at least one
    // personal group has a tab. That group may belong to someone else, so OwnGroups can still be
    // empty when this returns true.
    return G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect && MayShare() &&
           !Users().empty() && FWindow.DirectoryArea().Frames().size() > 1;
}

std::vector<TPDGSharingUser> TPersonalGroupSharing::Users() {
    return GP_PersonalGroupSharingUsers();
}

std::vector<TPDGSharingGroup> TPersonalGroupSharing::OwnGroups() {
    std::vector<TPDGSharingGroup> groups;
    const QString own = SharingOperatorRef();
    TDirectoryArea& area = FWindow.DirectoryArea();
    for (TDirectoryFrame* frame : area.Frames()) {
        if (frame == area.MainFrame() || own.isEmpty() || SharingOwnerOf(*frame) != own) continue;
        // indexOf gives -1 for a frame that is not a page of the tab widget; the frame's own group
        // name then stands in for the tab's text.
        const int page = area.Pages().indexOf(frame);
        groups.push_back({frame->GroupRef(), page >= 0 ? area.Pages().tabText(page) : frame->GroupName()});
    }
    return groups;
}

QString TPersonalGroupSharing::CurrentGroup() {
    TDirectoryArea& area = FWindow.DirectoryArea();
    TDirectoryFrame* frame = area.ActiveFrame();
    return frame && frame != area.MainFrame() ? frame->GroupRef() : QString();
}

bool TPersonalGroupSharing::SharedWith(const QString& userRef, const QString& groupRef) {
    // Sharing is judged by the allocation's reference, so an allocation whose reference is empty
    // counts as not shared.
    return !AllocationOf(userRef, groupRef).isEmpty();
}

bool TPersonalGroupSharing::MayShare() const {
    TICDAgent* agent = SharingAgent();
    const TPermissions* permissions = agent ? agent->Permissions() : nullptr;
    // Either right is enough: without an agent or its permissions, NewPDGAllowed can still grant
    // sharing.
    return (permissions && permissions->HasFullCommunityAccess()) ||
           (G_LocalEnvironment && G_LocalEnvironment->NewPDGAllowed);
}

QString TPersonalGroupSharing::AllocationOf(const QString& userRef, const QString& groupRef) const {
    const TDirectoryGroupAlloc* allocation = GetGroupAllocByUserRefGroupRef(userRef, groupRef);
    return allocation ? allocation->AllocationRef : QString();
}

int32_t TPersonalGroupSharing::AmendAllocation(int32_t& invokeId, const QString& groupRef,
                                               const QString& userRef) {
    TICDAgent* agent = SharingAgent();
    // Nothing is sent in this case: the caller gets 1, its invokeId stays as it was, and FSlot
    // still points at the slot of an earlier request.
    if (!agent || !G_InvokeIDs) return 1;
    // FSlot is replaced by the next request, amend or delete, so Confirmed can answer just for the
    // latest one.
    FSlot = &G_InvokeIDs->AmendDirGroupAllocation;
    const int32_t result = agent->ICDAmendDirectoryGroupAllocation(*FSlot, QString(), groupRef,
                                                                   QStringLiteral("TRENV"), userRef);
    // Read back after the call, so that the caller holds the number the slot holds once the
    // request has been made. Confirmed compares these two.
    invokeId = *FSlot;
    SharingLog(QStringLiteral("AmendDirectoryGroupDetails - %1, Invoke: %2").arg(result).arg(invokeId));
    return result;
}

int32_t TPersonalGroupSharing::DeleteAllocation(int32_t& invokeId, const QString& allocationRef) {
    TICDAgent* agent = SharingAgent();
    if (!agent || !G_InvokeIDs) return 1;
    FSlot = &G_InvokeIDs->DeleteDirGroupAllocation;
    const int32_t result = agent->ICDDeleteDirectoryGroupAllocation(*FSlot, allocationRef);
    invokeId = *FSlot;
    SharingLog(
        QStringLiteral("ICDDeleteDirectoryGroupAllocation - %1, Invoke: %2").arg(result).arg(invokeId));
    return result;
}

bool TPersonalGroupSharing::Confirmed(int32_t invokeId) {
    // Only the answer to this request counts.
    if (!FSlot || invokeId == 0 || *FSlot != invokeId) return false;
    // FSlot is emptied before the wait, so an ID can be confirmed once: with 42 in the slot,
    // Confirmed(42) goes on to wait, and a repeat returns false. Clearing it first also keeps a
    // slot set during the wait from being wiped afterwards.
    int32_t* slot = FSlot;
    FSlot = nullptr;
    return GP_ServerProcessedRequest(*slot, false, kSharingWaitSeconds);
}

bool TPersonalGroupSharing::CreateSharedPrefs(const QString& groupRef, const QString& userRef) {
    // Declared outside the guarded block and set at its very end, so each early return leaves it
    // false.
    bool created = false;
    GP_CatchLogContinue("TOperatorSettingsForm.CreateSharedPDGPrefs", [&] {
        TDirectoryFrame* frame = FWindow.DirectoryArea().FrameOfGroup(groupRef);
        const TXMLDirGroupPreferences* own = frame ? frame->Preferences() : nullptr;
        if (!own || !own->Root() || !G_InvokeIDs) return;
        // The user's record names the group's owner and holds its filter.
        TXMLDirGroupPreferences shared;
        shared.Data_Value = QStringLiteral("<Directory/>");
        shared.InitialiseXML();
        if (!shared.Root()) return;
        shared.Loading = true;
        // The owner stays the sharing operator, not the receiver. In the receiver's console
        // GP_PersonalGroupAmendAllowed then finds owner and operator different and refuses
        // changes.
        shared.Root()->SetOwnerID(own->Root()->OwnerID());
        if (TXMLFiltersType* filters = own->Root()->Filters()) shared.Root()->Filters()->CopyFrom(filters);
        shared.Loading = false;
        // The record is filed under the receiving operator and the group. GroupRecord later
        // matches Data_Unique against the group's reference to build his tab.
        shared.User_Unique = userRef;
        shared.User_Type = QStringLiteral("Qel");
        shared.Data_Unique = groupRef;
        shared.Data_Type = QStringLiteral("PDGP");
        // The text is taken after the owner and filter are set; taken earlier, the record sent
        // would lack them.
        shared.Data_Value = shared.GetXMLText();
        if (!GP_UpdateUserPreferences(G_InvokeIDs->UpdateUserPreferences, shared, false)) return;
        // A successful update call is not enough: without an event agent reference the sharing is
        // logged as an error and reported as not created.
        const QString reference = SharingAgent() ? SharingAgent()->EventAgentReference() : QString();
        if (reference.isEmpty()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TOperatorSettingsForm.CreateSharedPDGPrefs\",\"ERROR: Empty "
                                   "EventAgentReference received\",\"Current Directory.Pkid: %1\"")
                        .arg(shared.PKID));
            return;
        }
        created = true;
    });
    return created;
}

void TPersonalGroupSharing::DeleteSharedPrefs(const QString& groupRef, const QString& userRef) {
    // The user's record of the group, which the server finds by its owner and group.
    GP_DeleteUserPreferences(QString(), userRef, groupRef);
}

void TPersonalGroupSharing::Inform(const QString& text) {
    // The active modal widget, such as an open dialog, is the parent so that the box comes up over
    // it; the window serves otherwise. The call returns when the operator closes the box.
    QMessageBox::information(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &FWindow,
                             QApplication::applicationName(), text);
}
