// The operator's server-stored preference records, the download's status panels and the administrator
// message.

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/download/LogonDownload.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/SessionLog.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/HolderWalk.h"
#include "session/ui/StatusUI.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/UserHistoryU.h"

namespace {

// Matched exactly, in upper case, against a record's Data_Unique; unlike the record kinds, which
// are compared without regard to case.
const QString kAllGroups = QStringLiteral("ALL");

// The whole kind has to match, in either case: "pdgp" counts as "PDGP", but "DP" does not match
// it, so the order of the tests below does not matter.
bool IsKind(const TICDUserPreferencesDetails& record, const char* kind) {
    return record.Data_Type.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
}

constexpr int64_t kRemoveStatusDelayMs = 15000;

} // namespace

// Works in three guarded stages: trace and default role, the records, then the directory frames.
// Each stage has its own guard, so a failure logged in one does not keep the next from running.
void TDownloadProcessing::ProcessUserPreferences(TRuntimeEventsThread* thread, TObject* holder,
                                                 int32_t param) {
    const char* routine = "TRuntimeEventsThread.ProcessUserPreferences";
    GP_CatchLogContinue(routine, [&] {
        // A null holder, or one of another type, takes the else branch; an empty list does not,
        // and is traced as 0 records.
        if (const auto* list = dynamic_cast<const THolder*>(holder))
            GP_SessionTrace({QString::fromLatin1(routine), QStringLiteral("Processing ") +
                                                               QString::number(list->Count()) +
                                                               QStringLiteral(" records")});
        else
            GP_SessionTrace(
                {QString::fromLatin1(routine),
                 QStringLiteral("No User Preferences records found, must be a new or upgraded user")});
        if (param == 0 && !FHost->HasRole()) {
            GP_SessionTrace({QString::fromLatin1(routine),
                             QStringLiteral("Role not received yet, assigning default role")});
            FHost->AssignDefaultRole();
        }
    });
    const QString operatorRef = FHost->ClientReference();
    IDirectoryPreferenceStore& directory = GP_Service<IDirectoryPreferenceStore>();
    // The walk goes from the last record to the first, so where the first one applied wins, it is
    // the one nearest the holder's end. A return inside the handler skips that record only, and
    // frees it.
    GP_WalkHolder<TICDUserPreferencesDetails>(
        thread, holder, routine, [&](std::unique_ptr<TICDUserPreferencesDetails> record) {
            if (record->User_Unique != operatorRef) return;
            if (IsKind(*record, "PDGP")) {
                // A group's record is skipped when its PKID is already held. The "ALL" record is
                // the exception while no all-groups preference exists: the left side is then
                // false, so it is added without its PKID being looked at. Once that preference
                // exists, "ALL" is skipped like the others when its PKID is held.
                if ((directory.HasAllGroupsPreference() || record->Data_Unique != kAllGroups) &&
                    directory.HasGroupPreference(record->PKID))
                    return;
                directory.AddGroupPreference(*record);
            } else if (IsKind(*record, "DP")) {
                if (!directory.HasDirectoryPreferences()) directory.SetDirectoryPreferences(*record);
            } else if (IsKind(*record, "SWLYT") || IsKind(*record, "MWLYT")) {
                const TICDUserPreferencesDetails& layout = *record;
                // The call holds only a reference to the record, which is freed when this handler
                // returns, so it has to finish before then; queued for later, it would read freed
                // memory.
                platform::Synchronize([&layout] {
                    if (G_DBUserPreferences && G_DBUserPreferences->LayoutList)
                        G_DBUserPreferences->LayoutList->LoadLayout(layout);
                });
            } else if (IsKind(*record, "PREFS")) {
                // The preferences are loaded on the walk's own thread before the main thread
                // applies them to the view. The record is only lent here and goes when the handler
                // returns.
                if (G_DBUserPreferences) G_DBUserPreferences->LoadPreferences(record.get());
                platform::Synchronize([] { GP_Service<IDownloadView>().ApplyUserPreferences(); });
            } else if (IsKind(*record, "HSTRY")) {
                if (TUserHistory* history = GP_UserHistory()) history->LoadHistoryRecord(record.get());
            }
        });
    // Reached also with no holder, or when the walk stopped early because the thread was
    // terminated: the frames are created even if no preference came.
    GP_CatchLogContinue(routine, [] {
        // The field cases and secondary sorts are set before the frames are created, in one
        // main-thread call, so that new frames start with them in force.
        platform::Synchronize([] {
            // Typed values of the predefined contact fields take the operator's letter cases.
            if (G_FieldColumns && QelStartupCfg)
                G_FieldColumns->SetPredefinedFieldCases(QelStartupCfg->PredefinedFieldsCases);
            // The directory sorts by the operator's secondary sorts, stored ones or the first-use values.
            GP_Service<IDirectoryIndexes>().SecondarySortsChanged();
            GP_Service<IDownloadView>().CreateDirectoryFrames();
        });
    });
}

// Takes only the operator's "PDGP" records, and of those only the ones whose PKID is not held yet;
// here "ALL" gets no exception. The preference is stored before its tab is asked for.
void TDownloadProcessing::ProcessUserPreferencesAmd(TRuntimeEventsThread* thread, TObject* holder) {
    const QString operatorRef = FHost->ClientReference();
    IDirectoryPreferenceStore& directory = GP_Service<IDirectoryPreferenceStore>();
    GP_WalkHolder<TICDUserPreferencesDetails>(
        thread, holder, "TRuntimeEventsThread.ProcessUserPreferencesAmd",
        [&](std::unique_ptr<TICDUserPreferencesDetails> record) {
            if (record->User_Unique != operatorRef || !IsKind(*record, "PDGP")) return;
            if (directory.HasGroupPreference(record->PKID)) return;
            directory.AddGroupPreference(*record);
            const QString key = record->PKID;
            platform::Synchronize([&key] { GP_Service<IDownloadView>().ShowNewDirGroupTab(key); });
        });
}

void TDownloadProcessing::ProcessExtStatusPanel() {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessExtStatusPanel", [] {
        GP_Service<IDirectoryLink>().SetFilterButtonStates();
        IStatusUI& status = GP_Service<IStatusUI>();
        status.SetStatusPanelText(spDownload, QStringLiteral("Creating External Contacts"));
        status.SetProgressBar(0, G_ExtNumberTotal.load(), 0, 1);
    });
}

// Only a native contact download announces its end in the panel; the progress bar is hidden for
// either type.
void TDownloadProcessing::ProcessDownloadCompleteStatusPanel(TRuntimeEventsThread* thread) {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessDownloadCompleteStatusPanel", [&] {
        IStatusUI& status = GP_Service<IStatusUI>();
        if (FHost->NativeContacts()) {
            status.SetStatusPanelText(spDownload, QStringLiteral("Contacts Downloaded"));
            // The text is to stay 15 seconds (15000 ms). Without a thread there is nothing to
            // schedule the removal on, and it stays.
            if (thread) thread->AddOfflineEvent(nullptr, retStatusPanelRemoveStatus, kRemoveStatusDelayMs);
        }
        GP_Service<IDirectoryLink>().SetFilterButtonStates();
        status.SetStatusPanelBevel(spExtra, false);
        status.SetProgressBarVisible(false);
    });
}

void TDownloadProcessing::ProcessStatusPanelRemoveStatus() {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessStatusPanelRemoveStatus",
                        [] { GP_Service<IStatusUI>().SetStatusPanelText(spDownload, QString()); });
}

void TDownloadProcessing::ProcessCMATextScreen() {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessCMATextScreen", [&] {
        if (!FHost->LoggedIn()) return;
        // Trimmed first, so that a message of blanks alone opens no form.
        const QString text = FHost->AdministratorMessage().trimmed();
        if (!text.isEmpty()) GP_Service<IDownloadView>().ShowAdministratorMessage(text);
    });
}
