// The directory tabs' part of the session's steps: their controls at login and logout, their reaction to
// the directory database coming and going, and the presence of the selected contact.

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"

#include <QMetaObject>

namespace {

bool TabsLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

} // namespace

void TDirectoryArea::SetupTabControls() {
    GP_CatchLogContinue("TDirectoryFramesList.SetupControls", [&] {
        const bool loggedIn = TabsLoggedIn();
        for (TDirectoryFrame* frame : FFrames)
            frame->SetupControls(loggedIn);
    });
}

void TDirectoryArea::DatabaseConnectEvent() {
    GP_CatchLogContinue("TDirectoryFramesList.DBConnectEvent", [&] {
        // Tabs made and shown while the database comes up are not the operator's choice of tab.
        FRememberActiveTab = false;
        // The tabs as the operator's records say, each taking the database and searching it again.
        SetupDirectoryPanes();
        RestoreLastActiveTab();
        if (SetupNewGroupAction) SetupNewGroupAction();
    });
}

void TDirectoryArea::DatabaseDisconnectEvent() {
    GP_CatchLogContinue("TDirectoryFramesList.DBDisconnectEvent", [&] {
        const bool loggedIn = TabsLoggedIn();
        // Nothing can be searched: every tab's rows and edits go.
        for (TDirectoryFrame* frame : FFrames) {
            SetupDatabaseSearch(*frame);
            frame->SetupControls(loggedIn);
        }
        if (SetupNewGroupAction) SetupNewGroupAction();
    });
}

void TDirectoryArea::RedrawActiveList() {
    if (!platform::IsMainThread()) {
        QMetaObject::invokeMethod(
            this, [this] { RedrawActiveList(); }, Qt::QueuedConnection);
        return;
    }
    GP_CatchLogContinue("GP_RefreshAnyDirectory", [&] {
        TDirectoryFrame* frame = ActiveFrame();
        if (!frame) return;
        TDirectoryListModel& model = frame->ListView().Model();
        if (model.rowCount() == 0) return;
        model.RepaintRows(0, -1);
    });
}

void TDirectoryArea::ContactPresenceChanged(const QString& contactRef) {
    // A status applied off the main thread reaches the list there.
    if (!platform::IsMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, contactRef] { ContactPresenceChanged(contactRef); }, Qt::QueuedConnection);
        return;
    }
    GP_CatchLogContinue("TCustomContactRepository.RefreshScreenFromPresence", [&] {
        TDirectoryFrame* frame = ActiveFrame();
        if (!frame || contactRef.isEmpty() || !SelectedPresenceChanged) return;
        TDirectoryListView& list = frame->ListView();
        const int32_t row = list.SelectedRow();
        const TCustomContactRepository* contact = row >= 0 ? list.Model().ContactAt(row) : nullptr;
        if (contact && contact->ContactRef == contactRef) SelectedPresenceChanged();
    });
}
