/*
 * Carries out a change in who a personal directory group is shared with. A setting holds two flag
 * lists parallel to its users: what the server holds and what the operator wants. SetWanted
 * replaces the second list and marks the setting modified; ApplyChanges then sends one request per
 * differing user and copies the wanted flag over once that request is done. The server object does
 * the sending, waiting and telling, so this code decides the order of steps and what counts as
 * done.
 */
#include "dialogs/PDGSharing.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"

namespace {

void SharingTrace(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TOperatorSettingsForm.UpdateSharedPDG\",\"") + text +
                         QLatin1Char('"'));
}

} // namespace

TPDGSharingSetting::TPDGSharingSetting(QString groupRef, std::vector<QString> users, std::vector<bool> shared)
    : FGroupRef(std::move(groupRef)), FUsers(std::move(users)), FServerState(std::move(shared)) {
    // Both flag lists are kept as long as FUsers, because ApplyChanges indexes all three with one
    // counter. Users without a flag count as not shared: three users with {true} give {true,
    // false, false}.
    FServerState.resize(FUsers.size(), false);
    FWanted = FServerState;
}

void TPDGSharingSetting::SetWanted(const std::vector<bool>& wanted) {
    // The new choice replaces the previous one whole, so an unsent earlier choice is forgotten;
    // FServerState stays untouched because nothing has been sent yet.
    FWanted = wanted;
    FWanted.resize(FUsers.size(), false);
    FModified = true;
}

void TPDGSharingSetting::ApplyChanges(IPDGSharingServer& server) {
    if (!FModified) return;
    // The return on failure leaves the lambda before FModified is cleared. With users A, B and C
    // all to be shared and B failing, A's state is already true, so the next apply skips A and
    // starts again at B.
    GP_CatchLogContinue("TTempPDGSharingSetting.ApplyChanges", [&] {
        for (size_t user = 0; user < FUsers.size(); ++user) {
            if (FServerState[user] == FWanted[user]) continue;
            if (!UpdateSharedPDG(server, FUsers[user], FWanted[user])) return;
            FServerState[user] = FWanted[user];
        }
        FModified = false;
    });
}

// The result starts false and turns true just at the end of each successful path, so an early
// return counts as not done.
bool TPDGSharingSetting::UpdateSharedPDG(IPDGSharingServer& server, const QString& userRef, bool share) {
    bool done = false;
    GP_CatchLogContinue("TOperatorSettingsForm.UpdateSharedPDG", [&] {
        SharingTrace(
            QStringLiteral("%1,%2,%3")
                .arg(FGroupRef, userRef, share ? QStringLiteral("Share") : QStringLiteral("Unshare")));
        if (!server.MayShare()) return;
        int32_t invokeId = 0;
        if (share) {
            SharingTrace(
                QStringLiteral("ICDAmendDirectoryGroupAllocation(%1,TRENV,%2)").arg(FGroupRef, userRef));
            // The call fills invokeId, which Confirmed needs below to wait for the answer to this
            // very request.
            if (server.AmendAllocation(invokeId, FGroupRef, userRef) != 0) {
                SharingTrace(QStringLiteral("ICDEC_FAILURE,Invoke: %1").arg(invokeId));
                server.Inform(strSERVER_UNABLE_TO_PROCESS_UPDATE);
                return;
            }
            // Only a confirmed allocation gets the record that shows the group on the user's screen.
            if (!server.Confirmed(invokeId) || !server.CreateSharedPrefs(FGroupRef, userRef)) {
                SharingTrace(QStringLiteral("Failed to share PDG"));
                server.Inform(strAMEND_DIR_GROUP_SHARING_ERROR);
                return;
            }
            SharingTrace(QStringLiteral("PDG shared succesfully"));
            done = true;
            return;
        }
        // Deletion works on the allocation's own reference rather than on group and user, so that
        // reference has to be looked up first.
        const QString allocation = server.AllocationOf(userRef, FGroupRef);
        if (allocation.isEmpty()) return;
        SharingTrace(QStringLiteral("ICDDeleteDirectoryGroupAllocation(%1)").arg(allocation));
        if (server.DeleteAllocation(invokeId, allocation) != 0) {
            SharingTrace(QStringLiteral("ICDEC_FAILURE,Invoke: %1").arg(invokeId));
            server.Inform(strSERVER_UNABLE_TO_PROCESS_UPDATE);
            return;
        }
        // A refused deallocation leaves the user's record where it is: the group is still shared.
        if (!server.Confirmed(invokeId)) {
            server.Inform(strAMEND_DIR_GROUP_SHARING_ERROR);
            return;
        }
        SharingTrace(QStringLiteral("DeleteUserPreferences"));
        server.DeleteSharedPrefs(FGroupRef, userRef);
        done = true;
    });
    return done;
}
