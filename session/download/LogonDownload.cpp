/*
 * Drives the configuration requests that follow a logon, from the contact source type to the
 * contact statuses. StartLogonDownload sends the first round; KindCompleted then takes the end of
 * a kind and sends what depends on it, chiefly contact headers, items, numbers, directory groups,
 * group numbers and allocations in that order. A nonzero invoke ID in G_InvokeIDs marks a kind as
 * already asked for, so a repeated run passes over it. Flags in the object tell the links of the
 * chain apart, while G_BatchProcessing holds what has completed. A failed run goes to
 * ProcessDownloadFailure, which queues another start or gives up.
 */
#include "session/download/LogonDownload.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MsgBoxKinds.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelXMLConfig.h"

#include <initializer_list>

// Set when the contact source is known to be "NATIVE" or when the request for its type cannot be
// sent. DownloadPresenceDetails sends nothing while it is false.
std::atomic<bool> G_ContactSourceReady{false};
// Counts the runs of StartLogonDownload since the last ResetRetryState, the first one included, so
// it is 2 during the first retry.
int32_t G_LogonDownloadCount = 0;
// The number of the run whose failure is answered next. It starts at 1 to match the first run and
// goes up by one when ProcessDownloadFailure reaches its end, which puts it ahead of
// G_LogonDownloadCount until another run starts.
int32_t G_LogonDownloadRetryNo = 1;
// While set, ProcessDownloadFailure ignores further failures; ResetRetryState clears it.
bool G_LogonDownloadRetriesStopped = false;
// Becomes the progress bar's maximum when the group allocations start, and goes back to zero in
// ResetChain.
std::atomic<int32_t> G_DirGroupNumberTotal{0};
std::atomic<int32_t> G_ExtNumberTotal{0};

namespace {

// The progress bar's maximum at the start of a "NATIVE" download.
constexpr int32_t kProgressMaximum = 42;

// The code list expands the macro into one case per kind, so a kind added to that list gets its
// name here without an edit. Two kinds of equal value would not compile.
QString ConfigKindName(int32_t kind) {
    switch (kind) {
#define TESMARA_CONFIG_KIND_NAME(name, value, text)                                                          \
    case value:                                                                                              \
        return QStringLiteral(text);
        ICD_CONFIG_KIND_CODES(TESMARA_CONFIG_KIND_NAME)
#undef TESMARA_CONFIG_KIND_NAME
    default:
        return GetICDUnknownCodeText(kind);
    }
}

// One object can serve every download made without a host, since the absent form keeps no state.
IDownloadHost::TAbsent GAbsentHost;
// Unlike the absent host, this one still does work: it passes events to the runtime events thread
// if there is one.
IDownloadEvents::TAbsent GAbsentEvents;

// The message table's "%d" placeholders, filled in order.
QString FormatNumbers(QString text, std::initializer_list<int32_t> values) {
    qsizetype from = 0;
    for (int32_t value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"), from);
        if (at < 0) break;
        const QString number = QString::number(value);
        text.replace(at, 2, number);
        // The search goes on behind the inserted digits. "%d of %d" with 2 and 5 first becomes "2
        // of %d" with from at 1, then "2 of 5". Spare values are dropped and spare placeholders
        // stay in the text.
        from = at + number.size();
    }
    return text;
}

void SetPanel2(const QString& text) {
    if (IStatusUI* ui = GP_FindService<IStatusUI>()) ui->SetStatusPanelText(spDownload, text);
}

} // namespace

TLogonDownloadSettings TLogonDownloadSettings::FromAllUsers() {
    TLogonDownloadSettings settings;
    // Without a loaded configuration the settings keep the defaults of their own type.
    if (Qelcfg) {
        settings.RecordsPerRequest = Qelcfg->NoOfRecordsPerConfigRequest;
        settings.NumbersTogether = Qelcfg->DownloadInternalandExternalContactNumbersTogether;
        settings.Retries = Qelcfg->DBConfigurationRetries;
        settings.RetryIntervalSecs = Qelcfg->DBConfigurationRetriesIntervalSecs;
    }
    return settings;
}

// A null host or events pointer is replaced by the shared absent object, so the methods below use
// FHost and FEvents without a check. The pointers are not owned and must outlive this object.
TLogonDownload::TLogonDownload(TICDAgent* agent, IDownloadHost* host, IDownloadEvents* events,
                               TLogonDownloadSettings settings)
    : FAgent(agent), FHost(host ? host : &GAbsentHost), FEvents(events ? events : &GAbsentEvents),
      FSettings(settings) {
    // A kind whose full batches stop moving on is reported as its own download error.
    if (G_BatchProcessing)
        G_BatchProcessing->OnBatchStopped = [this](int32_t kind) { ShowKindMessage(kind); };
}

TLogonDownload::~TLogonDownload() {
    // The OnBatchStopped callback captured this object, so it must be gone before the object is; a
    // batch stopping later would otherwise call into freed memory.
    if (G_BatchProcessing) {
        G_BatchProcessing->OnBatchStopped = nullptr;
        G_BatchProcessing->OnError = nullptr;
    }
}

// The directory's search thread and filter buttons.
void TLogonDownload::CreateSearchThread() {
    GP_Service<IDirectoryLink>().CreateSearchThread();
}

void TLogonDownload::SetFilterButtonStates() {
    GP_Service<IDirectoryLink>().SetFilterButtonStates();
}

bool TLogonDownload::LoggedIn() const {
    // A null agent counts as logged out, so a passed check also means that FAgent may be
    // dereferenced.
    return FAgent && FAgent->LoggedIn();
}

bool TLogonDownload::IsNative() const {
    // Without a local environment the download counts as "NATIVE".
    return !G_LocalEnvironment || G_LocalEnvironment->DownloadType() == cdtNative;
}

void TLogonDownload::ProgressStep() {
    IStatusUI* ui = GP_FindService<IStatusUI>();
    // Steps only while the panel still shows the downloading text, so late completions don't move
    // a bar that has been given over to another phase or message. BarStep has no such condition.
    if (ui && ui->StatusPanelText(spDownload) == strDOWNLOADING_DATA) {
        ui->StepProgressBar();
        // The position is counted here because a change of the bar's range has to hand the current
        // position over again.
        ++FBarPosition;
    }
}

void TLogonDownload::BarStep() {
    if (IStatusUI* ui = GP_FindService<IStatusUI>()) {
        ui->StepProgressBar();
        ++FBarPosition;
    }
}

void TLogonDownload::AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS) {
    FEvents->AddOfflineEvent(std::move(data), kind, delayMS);
}

int32_t TLogonDownload::Request(const char* routine, int32_t& slot, int32_t kind, const QString& key,
                                int32_t count) {
    const QString name = QString::fromLatin1(routine);
    GP_SessionTrace(
        name, QStringLiteral("ICDGetConfigurationInfo(%1,%2,%3)").arg(ConfigKindName(kind), key).arg(count));
    // The key is noted on the kind's batch item before the request goes out, so it is in place
    // before an answer can be handled.
    if (G_BatchProcessing)
        if (TBatchProcessingItem* item = G_BatchProcessing->ItemOfKind(kind)) item->SetRequestedKey(key);
    // The slot goes in by reference and is traced after the call. A missing agent is reported as a
    // failed send, which callers treat like a refused request.
    const int32_t result = FAgent ? FAgent->ICDGetConfigurationInfo(slot, kind, key, count) : ICDRC_FAILURE;
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"%1\",\"ICDGetConfigurationInfo - %2\",\"Invoke: %3\"")
                             .arg(name, GP_GetReturnCode(result))
                             .arg(slot));
    return result;
}

// ---- the contact download type and the single properties ----

bool TLogonDownload::DownloadContactType() {
    // Nothing is sent when the property was already asked for or nobody is logged in. The method
    // returns true in those cases too, and also after a failed send, so its result says nothing
    // about the request.
    GP_CatchLogContinue("EVT_DownloadContactType", [&] {
        if (G_InvokeIDs->ContactDBProperty != 0 || !LoggedIn()) return;
        if (Request("EVT_DownloadContactType", G_InvokeIDs->ContactDBProperty, ICDCTR_ENVIRONMENTPROPERTY,
                    QStringLiteral("CONTACTDB"), 1) != ICDRC_SUCCESS) {
            // With no request under way there will be no end marker to call ContactTypeEnded, so
            // the download is started from here instead.
            G_ContactSourceReady = true;
            StartLogonDownload();
        }
    });
    return true;
}

void TLogonDownload::ContactTypeEnded() {
    GP_CatchLogContinue("EVT_Process_ConfigurationEnd", [&] {
        // "NATIVE" needs no database details, so the source is ready at once. Otherwise the
        // details are requested first and the ready flag is left as it is; the logon download
        // starts in both cases.
        if (IsNative()) {
            G_ContactSourceReady = true;
        } else {
            GP_SessionTrace(QStringLiteral("EVT_Process_ConfigurationEnd"),
                            QStringLiteral("DownloadDBDetails"));
            FHost->DownloadDBDetails();
        }
        StartLogonDownload();
    });
}

void TLogonDownload::DownloadAuthenticationData() {
    // The two properties have separate slots, so one that is already asked for doesn't hold back
    // the other. A failed send is traced by Request and has no further effect.
    GP_CatchLogContinue("EVT_DownloadAuthenticationData", [&] {
        if (G_InvokeIDs->CTIAuthenticationProperty == 0) {
            if (!LoggedIn()) return;
            Request("EVT_DownloadAuthenticationData", G_InvokeIDs->CTIAuthenticationProperty,
                    ICDCTR_ENVIRONMENTPROPERTY, QStringLiteral("CTILOW"), 1);
        }
        if (G_InvokeIDs->PresenceAuthenticationProperty == 0 && LoggedIn())
            Request("EVT_DownloadAuthenticationData", G_InvokeIDs->PresenceAuthenticationProperty,
                    ICDCTR_ENVIRONMENTPROPERTY, QStringLiteral("PRSLOW"), 1);
    });
}

void TLogonDownload::DownloadUseDeviceNameSetting() {
    GP_CatchLogContinue("EVT_DownloadUseDeviceNameSetting", [&] {
        // StartLogonDownload asks for the same property through the same slot, so whichever comes
        // first sends it and the other passes it over.
        if (G_InvokeIDs->UseDeviceProperty == 0 && LoggedIn())
            Request("EVT_DownloadUseDeviceNameSetting", G_InvokeIDs->UseDeviceProperty,
                    ICDCTR_ENVIRONMENTPROPERTY, QStringLiteral("USEDEVICE"), 1);
    });
}

// ---- the logon download proper ----

bool TLogonDownload::WaitForUserPreferences() {
    const QString routine = QStringLiteral("EVT_StartLogonDownload");
    // Either sign is enough: a record waiting in the holder, or a store that has already loaded
    // one.
    auto arrived = [this] { return FHost->HasUserPreferencesRecord() || FHost->PreferencesLoaded(); };
    GP_SessionTrace(
        routine, QStringLiteral("User preferences not received yet, will wait 5 intervals of 500ms for it"));
    // Waits for at most 5 times 500 ms, 2.5 seconds in all. The number in the traces counts down,
    // so the first interval is #5 and the last is #1.
    for (int32_t n = 5; n >= 1; --n) {
        if (!LoggedIn()) return false;
        // Agent events keep flowing inside the wait; the preference record may be one of them.
        platform::pumpUntil([&] { return !LoggedIn() || arrived(); }, 500);
        // The agent may have logged out while events were pumped, so the state from before the
        // wait can't be relied on.
        if (!LoggedIn()) return false;
        GP_SessionTrace(routine, QStringLiteral("User preferences waited the #%1 interval").arg(n));
        if (arrived()) {
            GP_SessionTrace(routine,
                            QStringLiteral("User preferences received after the #%1 interval").arg(n));
            return true;
        }
    }
    // True means "still logged in", not "received": a timeout ends here as well, and the caller
    // has to test for the preferences again.
    return true;
}

void TLogonDownload::HandPreferencesOn() {
    // Set before anything is handed on, so that preferences arriving from now on are queued at
    // once and not held. It also covers a role request that could not be sent, which would
    // otherwise leave them held.
    FRoleSettled = true;
    // The held answer to the explicit request is queued ahead of the records that arrived by
    // themselves, and under a different event kind.
    if (FHeldPreferences) AddOfflineEvent(std::move(FHeldPreferences), retUserPreferencesReq, 0);
    if (std::unique_ptr<TObject> preferences = FHost->TakeReceivedPreferences())
        AddOfflineEvent(std::move(preferences), retUserPreferencesAuto, 0);
}

void TLogonDownload::HandRequestedPreferencesOn(std::unique_ptr<TObject> preferences) {
    if (!preferences) return;
    // Processed before the role is in, they would lay the window out for no role: the built-in layout
    // instead of the role's own.
    if (!FRoleSettled && G_InvokeIDs && G_InvokeIDs->RoleDownload != 0) {
        GP_SessionTrace(QStringLiteral("EVT_Process_ConfigurationEnd"),
                        QStringLiteral("User preferences held until the role is received"));
        // Ownership moves to the member until HandPreferencesOn queues it or ResetChain frees it.
        // A second answer held meanwhile would replace and free the first.
        FHeldPreferences = std::move(preferences);
        return;
    }
    AddOfflineEvent(std::move(preferences), retUserPreferencesReq, 0);
}

// One run of the first round, called for the initial start and again for a retry. Logging out ends
// the run at the next check without reporting a failure, so no retry is queued for it. A refused
// send doesn't end it: the remaining kinds are still asked for and the failure is reported once,
// at the end.
void TLogonDownload::StartLogonDownload() {
    GP_CatchLogContinue("EVT_StartLogonDownload", [&] {
        const char* routine = "EVT_StartLogonDownload";
        TInvokeIDs& ids = *G_InvokeIDs;
        const int32_t n = FSettings.RecordsPerRequest;

        // Counted before anything can fail, because ProcessDownloadFailure compares this number
        // with the retry number to tell a new run from one already answered.
        ++G_LogonDownloadCount;
        CreateSearchThread();

        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (IsNative()) {
            SetPanel2(strDOWNLOADING_DATA);
            if (ui) {
                ui->SetStatusPanelBevel(spExtra, false);
                ui->SetProgressBarVisible(true);
                ui->SetProgressBar(0, kProgressMaximum, 0, 1);
                FBarMaximum = kProgressMaximum;
                FBarPosition = 0;
            }
            BarStep();
        } else {
            SetPanel2(strDATABASE_NOT_CONNECTED);
        }

        bool failed = false;
        // A nonzero slot means the preferences were already asked for, so a retry doesn't wait for
        // them a second time.
        const bool preferencesHere = FHost->PreferencesLoaded() || FHost->HasUserPreferencesRecord() ||
                                     ids.UserPreferencesDownload != 0;
        if (!preferencesHere) {
            if (!WaitForUserPreferences()) return;
            if (!FHost->PreferencesLoaded() && !FHost->HasUserPreferencesRecord()) {
                GP_SessionTrace(QString::fromLatin1(routine),
                                QStringLiteral("User preferences not received yet, manually requesting now"));
                // FAgent can't be null here: the wait returned true, which it does only after a
                // passed login check.
                failed = Request(routine, ids.UserPreferencesDownload, ICDCTR_USERPREFERENCES,
                                 FAgent->ClientReference(), n) != ICDRC_SUCCESS;
            }
        }

        if (ids.RoleDownload == 0) {
            if (!LoggedIn()) return;
            if (Request(routine, ids.RoleDownload, ICDCTR_ROLE, FAgent->Role_Pkid(), 1) != ICDRC_SUCCESS) {
                // No role will come from this run, so preferences held for it are released now
                // rather than kept back.
                HandPreferencesOn();
                failed = true;
            }
            BarStep();
        }

        // The login history is extra information: a failed send is traced but doesn't mark the run
        // as failed. The resource repository groups below are treated the same way.
        if (ids.LoginAttemptsDownload == 0) {
            if (!LoggedIn()) return;
            if (Request(routine, ids.LoginAttemptsDownload, ICDCTR_LOGINATTEMPTS, QString(), 1) !=
                ICDRC_SUCCESS)
                GP_SessionTrace(
                    QString::fromLatin1(routine),
                    QStringLiteral("Failed to retrieve users login history - request send failure!"));
            BarStep();
        }

        GP_SessionTrace(QString::fromLatin1(routine), QStringLiteral("Request media phrases"));
        if (FHost->IsAutoGreetAvailable()) FHost->RequestMediaPhrases();

        if (ids.RRGDetailsDownload == 0) {
            if (!LoggedIn()) return;
            if (Request(routine, ids.RRGDetailsDownload, ICDCTR_RRGDETAILS, QString(), n) != ICDRC_SUCCESS)
                GP_SessionTrace(
                    QString::fromLatin1(routine),
                    QStringLiteral(
                        "Failed to retrieve resource repository group details - request send failure!"));
            BarStep();
        }

        struct TFirstRequest {
            int32_t TInvokeIDs::*Slot;
            int32_t Kind;
            bool Single;
        };
        // Sent in this order. A row marked true asks for one record; the others ask for the
        // configured number per request.
        static const TFirstRequest firstRequests[] = {
            {&TInvokeIDs::FilterItemDownload, ICDCTR_FILTERITEM, false},
            {&TInvokeIDs::QueueDownload, ICDCTR_QUEUE, false},
            {&TInvokeIDs::SMSVendorsDownload, ICDCTR_SMSVENDORS, false},
            {&TInvokeIDs::DefaultDetailsDownload, ICDCTR_DEFAULTDETAILS, true},
            {&TInvokeIDs::HuntDevicesDownload, ICDCTR_HUNTDEVICE, false},
            {&TInvokeIDs::PermissionGroupDownload, ICDCTR_PERMISSIONGROUP, false},
            {&TInvokeIDs::AgentDownload, ICDCTR_AGENT, false},
            {&TInvokeIDs::SpeedDialsDownload, ICDCTR_SPEEDDIALS, false},
            {&TInvokeIDs::ContactPropertyDownload, ICDCTR_CONTACTPROPERTY, false},
            {&TInvokeIDs::DirectoryRegionDownload, ICDCTR_DIRECTORYREGION, false},
            {&TInvokeIDs::MessageGroupsDownload, ICDCTR_MESSAGEGROUPS, false},
            {&TInvokeIDs::NotesKeywordDownload, ICDCTR_NOTESKEYWORD, false},
            {&TInvokeIDs::ExtSourceDetailsDownload, ICDCTR_EXTSOURCEDETAILS, false},
            {&TInvokeIDs::ContactInfoDownload, ICDCTR_CONTACTINFO, false},
        };
        for (const TFirstRequest& r : firstRequests) {
            int32_t& slot = ids.*r.Slot;
            // Noted before the call, since Request hands the slot over by reference and it may no
            // longer be zero afterwards.
            const bool free = slot == 0;
            if (free) {
                if (!LoggedIn()) return;
                if (Request(routine, slot, r.Kind, QString(), r.Single ? 1 : n) != ICDRC_SUCCESS)
                    failed = true;
            }
            // Regions and message groups step the bar only when they were asked for.
            if (free || (r.Kind != ICDCTR_DIRECTORYREGION && r.Kind != ICDCTR_MESSAGEGROUPS)) BarStep();
        }

        // A failed send of these two properties isn't counted, so it can't by itself cause a
        // retry.
        for (auto [slot, key] : {std::pair{&TInvokeIDs::UseDeviceProperty, QStringLiteral("USEDEVICE")},
                                 std::pair{&TInvokeIDs::BLFTypeProperty, QStringLiteral("CNBLFTYPE")}}) {
            if (ids.*slot == 0) {
                if (!LoggedIn()) return;
                Request(routine, ids.*slot, ICDCTR_ENVIRONMENTPROPERTY, key, 1);
            }
            BarStep();
        }

        // Outside "NATIVE" DownloadContactHeaders sends nothing, so no chain of contact answers
        // would ever lead to the directory groups. They are started here with an empty key,
        // meaning the full chain.
        if (!IsNative() && !DownloadDirGroups(QString())) failed = true;
        if (!DownloadPresenceDetails()) failed = true;
        // The empty reason keeps the retry count out of the status panel.
        if (failed) ProcessDownloadFailure(QString());
    });
}

bool TLogonDownload::DownloadPresenceDetails() {
    // Stays true when presence isn't wanted or was already asked for, so only a refused send makes
    // the run fail.
    bool result = true;
    GP_CatchLogContinue("EVT_DownloadPresenceDetails", [&] {
        if (!LoggedIn()) return;
        if (FHost->IsFailoverInProgress() || !FHost->PresenceAllowedAndEnabled() ||
            G_InvokeIDs->PresenceStatusDownload != 0 || !G_ContactSourceReady)
            return;
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (ui && ui->StatusPanelText(spDownload) == strDOWNLOADING_DATA) {
            // Makes room for the presence steps without losing the position. In a "NATIVE" run
            // with the preferences already in and the slots free, the bar stands at 20 of 42 here;
            // it becomes 20 of 46, and the step below takes it to 21.
            FBarMaximum += 4;
            ui->SetProgressBar(0, FBarMaximum, FBarPosition, 1);
            BarStep();
        }
        result = Request("EVT_DownloadPresenceDetails", G_InvokeIDs->PresenceStatusDownload,
                         ICDCTR_PRESENCESTATUS, QString(), FSettings.RecordsPerRequest) == ICDRC_SUCCESS;
    });
    return result;
}

void TLogonDownload::DownloadContactStatusDetails() {
    GP_CatchLogContinue("EVT_DownloadContactStatusDetails", [&] {
        // Called after presence statuses, allocations and external numbers, whichever order they
        // end in. Until the presence statuses are complete the call does nothing, and the slot
        // stops a second request.
        if (!LoggedIn() || !FHost->PresenceAllowedAndEnabled() || G_InvokeIDs->ContactStatusDownload != 0 ||
            !G_BatchProcessing || !G_BatchProcessing->PresenceStatusBatch()->GetCompleted())
            return;
        // For "NATIVE" the contact numbers must be complete as well. "DIRECT" reads none, so
        // waiting for them there would hold the statuses back for good.
        if (!G_BatchProcessing->ContactNumbersBatch()->GetCompleted() && IsNative()) return;
        ProgressStep();
        if (Request("EVT_DownloadContactStatusDetails", G_InvokeIDs->ContactStatusDownload,
                    ICDCTR_CONTACTSTATUS, QString(), FSettings.RecordsPerRequest) != ICDRC_SUCCESS)
            ShowKindMessage(ICDCTR_CONTACTSTATUS);
    });
}

void TLogonDownload::DownloadContactHeaders() {
    GP_CatchLogContinue("EVT_DownloadContactHeaders", [&] {
        // Both the source mappings and the contact properties lead here, so the first call may
        // find the batches not ready and return; the later one then sends the request.
        if (!G_BatchProcessing || !G_BatchProcessing->IsContactDownloadReady() || !IsNative() ||
            G_InvokeIDs->ContactDetailsDownload != 0)
            return;
        BarStep();
        if (!LoggedIn()) return;
        // Set before the send, because KindCompleted drops an end of contact details that this
        // flag doesn't announce.
        ContactHeadersRequested = true;
        if (Request("EVT_DownloadContactHeaders", G_InvokeIDs->ContactDetailsDownload, ICDCTR_CONTACTDETAILS,
                    QString(), FSettings.RecordsPerRequest) != ICDRC_SUCCESS)
            ShowKindMessage(ICDCTR_CONTACTDETAILS);
    });
}

bool TLogonDownload::DownloadDirGroups(const QString& key) {
    bool result = true;
    GP_CatchLogContinue("EVT_DownloadDirGroups", [&] {
        // An empty key asks for the groups as a link of the logon chain. With a key given, the
        // flag is cleared and the allocations don't follow.
        DirGroupChainActive = key.isEmpty();
        // Used up here, so another end of contact numbers doesn't start the groups again.
        ContactDetailsDone = false;
        ProgressStep();
        // A taken slot or a logout leaves the result true; false is kept for a refused send.
        if (G_InvokeIDs->DirGroupDetailsDownload != 0) return;
        if (!LoggedIn()) return;
        if (Request("EVT_DownloadDirGroups", G_InvokeIDs->DirGroupDetailsDownload,
                    ICDCTR_DIRECTORYGROUP_DETAILS, key, FSettings.RecordsPerRequest) != ICDRC_SUCCESS)
            result = false;
        ProgressStep();
    });
    return result;
}

void TLogonDownload::DownloadDirGroupNos() {
    GP_CatchLogContinue("EVT_DownloadDirGroupNos", [&] {
        // "DIRECT" reads no numbers: the allocations follow the groups at once.
        if (!IsNative()) {
            DownloadDirGroupAllocs();
            return;
        }
        ProgressStep();
        if (G_InvokeIDs->DirGroupNumbersDownload != 0) return;
        if (!LoggedIn()) return;
        if (Request("EVT_DownloadDirGroupNos", G_InvokeIDs->DirGroupNumbersDownload,
                    ICDCTR_DIRECTORYGROUP_NUMBERS, QString(), FSettings.RecordsPerRequest) != ICDRC_SUCCESS)
            ShowKindMessage(ICDCTR_DIRECTORYGROUP_NUMBERS);
        ProgressStep();
    });
}

void TLogonDownload::DownloadDirGroupAllocs() {
    GP_CatchLogContinue("EVT_DownloadDirGroupAllocs", [&] {
        // The flag is taken down on the first pass, so the allocations are started once per chain
        // even if the group numbers end twice.
        if (!DirGroupChainActive) return;
        DirGroupChainActive = false;
        if (IsNative()) {
            if (IStatusUI* ui = GP_FindService<IStatusUI>()) {
                // Shows the finished phase as full, then starts a new one from zero with the
                // number total as its range. The bar's members must change with it, as later range
                // changes are worked out from them.
                ui->SetProgressBar(0, FBarMaximum, FBarMaximum, 1);
                ui->SetStatusPanelText(spDownload, strCREATING_OPERATOR_CONTACTS);
                FBarMaximum = G_DirGroupNumberTotal;
                FBarPosition = 0;
                ui->SetProgressBar(0, FBarMaximum, 0, 1);
            }
        }
        if (G_InvokeIDs->DirGroupAllocationsDownload == 0) {
            if (!LoggedIn()) return;
            if (Request("EVT_DownloadDirGroupAllocs", G_InvokeIDs->DirGroupAllocationsDownload,
                        ICDCTR_DIRECTORYGROUP_ALLOCATIONS, QString(),
                        FSettings.RecordsPerRequest) != ICDRC_SUCCESS)
                ShowKindMessage(ICDCTR_DIRECTORYGROUP_ALLOCATIONS);
        }
        ProgressStep();
    });
}

// ---- continuations ----

void TLogonDownload::KindCompleted(int32_t kind) {
    GP_CatchLogContinue("EVT_Process_ConfigurationEnd", [&] {
        TInvokeIDs& ids = *G_InvokeIDs;
        TBatchProcessing* bp = G_BatchProcessing;
        const int32_t n = FSettings.RecordsPerRequest;
        const char* routine = "EVT_Process_ConfigurationEnd";
        // A missing batch object or a kind without an item is passed over.
        auto markCompleted = [bp](int32_t k) {
            if (bp)
                if (TBatchProcessingItem* item = bp->ItemOfKind(k)) item->SetCompleted(true);
        };
        switch (kind) {
        case ICDCTR_HUNTDEVICE:
            ProgressStep();
            markCompleted(kind);
            FHost->MakeAgentReadyAfterLogin();
            break;
        case ICDCTR_FILTERITEM:
            markCompleted(kind);
            if (!IsNative()) SetFilterButtonStates();
            ProgressStep();
            FHost->MakeAgentReadyAfterLogin();
            break;
        case ICDCTR_EXTSOURCEDETAILS:
            ProgressStep();
            // The mapping follows the source details, and the contact headers are tried when the
            // mapping ends.
            if (ids.ExtSourceMappingDownload == 0 && LoggedIn()) {
                ProgressStep();
                if (Request(routine, ids.ExtSourceMappingDownload, ICDCTR_EXTSOURCEMAPPING, QString(), n) !=
                    ICDRC_SUCCESS)
                    ShowKindMessage(ICDCTR_EXTSOURCEMAPPING);
            }
            break;
        case ICDCTR_EXTSOURCEMAPPING:
            ProgressStep();
            markCompleted(kind);
            DownloadContactHeaders();
            break;
        case ICDCTR_CONTACTPROPERTY:
            ProgressStep();
            markCompleted(kind);
            CreateSearchThread();
            DownloadContactHeaders();
            break;
        case ICDCTR_CONTACTDETAILS:
            // Ends of contact details that DownloadContactHeaders didn't ask for must not set off
            // the item and number requests.
            if (!ContactHeadersRequested) break;
            // Lets the coming end of contact numbers go on to the directory groups.
            ContactDetailsDone = true;
            ContactHeadersRequested = false;
            if (ids.ContactItemDownload == 0) {
                ProgressStep();
                if (Request(routine, ids.ContactItemDownload, ICDCTR_CONTACTITEM, QString(), n) !=
                    ICDRC_SUCCESS)
                    ShowKindMessage(ICDCTR_CONTACTITEM);
            }
            ProgressStep();
            break;
        case ICDCTR_CONTACTITEM:
            if (ids.ContactNumbersDownload == 0) {
                if (!LoggedIn()) return;
                ProgressStep();
                // Remembered until the allocations end, where it decides whether the external
                // numbers are still to be fetched.
                ContactNumbersRequested = true;
                // Together means one request for internal and external numbers. Otherwise the
                // internal ones come first and the external ones wait until the allocations are
                // done.
                if (Request(routine, ids.ContactNumbersDownload,
                            FSettings.NumbersTogether ? ICDCTR_CONTACTNUMBERS : ICDCTR_CONTACTNUMBERSINT,
                            QString(), n) != ICDRC_SUCCESS)
                    ShowKindMessage(ICDCTR_CONTACTNUMBERS);
            }
            ProgressStep();
            break;
        case ICDCTR_CONTACTNUMBERS:
        case ICDCTR_CONTACTNUMBERSINT:
            // Numbers that end outside the chain stop here. DownloadDirGroups clears the flag, so
            // one pass of contact details leads to one pass of groups.
            if (!ContactDetailsDone) break;
            // With separate requests the numbers are not complete yet; the batch is then marked
            // when the external ones end.
            if (FSettings.NumbersTogether) markCompleted(ICDCTR_CONTACTNUMBERS);
            DownloadDirGroups(QString());
            break;
        case ICDCTR_DIRECTORYGROUP_DETAILS:
            DownloadDirGroupNos();
            break;
        case ICDCTR_DIRECTORYGROUP_NUMBERS:
            // Groups fetched for a single key end here, as their allocations are not part of that
            // request.
            if (DirGroupChainActive) DownloadDirGroupAllocs();
            break;
        case ICDCTR_DIRECTORYGROUP_ALLOCATIONS:
            markCompleted(kind);
            if (ContactNumbersRequested) {
                // Cleared at once, so a later end of allocations doesn't ask for the external
                // numbers again.
                ContactNumbersRequested = false;
                // Like every request of the chain, only while its slot is free.
                if (!FSettings.NumbersTogether && ids.ContactNumbersExtDownload == 0) {
                    ProgressStep();
                    AddOfflineEvent(nullptr, retExtStatusPanel, 0);
                    if (Request(routine, ids.ContactNumbersExtDownload, ICDCTR_CONTACTNUMBERSEXT, QString(),
                                n) != ICDRC_SUCCESS)
                        ShowKindMessage(ICDCTR_CONTACTNUMBERSEXT);
                }
            }
            // No external numbers are to follow, so the download is reported complete here. With
            // separate requests the same report waits for the end of ICDCTR_CONTACTNUMBERSEXT.
            if (FSettings.NumbersTogether) {
                AddOfflineEvent(nullptr, retDownLoadCompleteStatusPanel, 0);
                DownloadContactStatusDetails();
                SetFilterButtonStates();
            }
            ProgressStep();
            if (!IsNative()) SetFilterButtonStates();
            FHost->MakeAgentReadyAfterLogin();
            break;
        case ICDCTR_CONTACTNUMBERSEXT:
            ProgressStep();
            AddOfflineEvent(nullptr, retDownLoadCompleteStatusPanel, 0);
            // Must come before DownloadContactStatusDetails, which for "NATIVE" returns while this
            // batch is incomplete.
            markCompleted(ICDCTR_CONTACTNUMBERS);
            DownloadContactStatusDetails();
            break;
        case ICDCTR_PRESENCESTATUS:
            ProgressStep();
            markCompleted(kind);
            // If the contact numbers are still on their way, this call does nothing and the end of
            // the numbers makes it again.
            DownloadContactStatusDetails();
            break;
        case ICDCTR_RRGDETAILS:
            ProgressStep();
            // Resource groups follow their repository groups. A failed send is traced without a
            // message box, as for the request before it.
            if (ids.ResourceGroupDownload == 0) {
                if (!LoggedIn()) return;
                if (Request(routine, ids.ResourceGroupDownload, ICDCTR_RESOURCEGROUP, QString(), n) !=
                    ICDRC_SUCCESS)
                    GP_SessionTrace(
                        QString::fromLatin1(routine),
                        QStringLiteral("Failed to retrieve resource group details - request send failure!"));
            }
            ProgressStep();
            break;
        case ICDCTR_RESOURCEGROUP:
            GP_SessionTrace(QString::fromLatin1(routine), QStringLiteral("Resource groups downloaded"));
            markCompleted(kind);
            ProgressStep();
            break;
        case ICDCTR_USERPREFERENCES:
            markCompleted(kind);
            ProgressStep();
            break;
        case ICDCTR_AGENT:
        case ICDCTR_PERMISSIONGROUP:
        case ICDCTR_PERMISSIONGROUPS:
            ProgressStep();
            markCompleted(kind);
            break;
        case ICDCTR_CONTACTSTATUS:
        case ICDCTR_DEFAULTDETAILS:
        case ICDCTR_QUEUE:
        case ICDCTR_SMSVENDORS:
        case ICDCTR_SPEEDDIALS:
        case ICDCTR_NOTESKEYWORD:
        case ICDCTR_DIRECTORYREGION:
        case ICDCTR_MESSAGEGROUPS:
        case ICDCTR_CONTACTINFO:
            ProgressStep();
            break;
        default:
            break;
        }
    });
}

// An empty text means the kind fails without a message. The three contact number kinds share one
// text, so reporting ICDCTR_CONTACTNUMBERS for a failed internal request shows the same words.
QString TLogonDownload::KindMessage(int32_t kind) {
    switch (kind) {
    case ICDCTR_HUNTDEVICE:
        return strHUNT_DEVICES_DOWNLOAD_ERROR;
    case ICDCTR_PRESENCESTATUS:
        return strPRESENCE_STATUS_DOWNLOAD_ERROR;
    case ICDCTR_CONTACTSTATUS:
        return strCONTACT_STATUS_DOWNLOAD_ERROR;
    case ICDCTR_DIRECTORYREGION:
        return strDIR_REGIONS_DOWNLOAD_ERROR;
    case ICDCTR_MESSAGEGROUPS:
        return strPAGE_MESSAGES_DOWNLOAD_ERROR;
    case ICDCTR_SMSVENDORS:
        return strSMS_VENDORS_DOWNLOAD_ERROR;
    case ICDCTR_SPEEDDIALS:
        return strSPEED_DIAL_DOWNLOAD_ERROR;
    case ICDCTR_NOTESKEYWORD:
        return strIMPORTANT_NOTES_DOWNLOAD_ERROR;
    case ICDCTR_FILTERITEM:
        return strQFILTER_ITEMS_DOWNLOAD_ERROR;
    case ICDCTR_QUEUE:
        return strQUEUE_DETAILS_DOWNLOAD_ERROR;
    case ICDCTR_EXTSOURCEDETAILS:
        return strEXT_SOURCE_DETAILS_DOWNLOAD_ERROR;
    case ICDCTR_EXTSOURCEMAPPING:
        return strEXT_SOURCE_MAPPING_DOWNLOAD_ERROR;
    case ICDCTR_CONTACTPROPERTY:
        return strCONTACT_PROPERTIES_DOWNLOAD_ERROR;
    case ICDCTR_CONTACTITEM:
        return strCONTACT_ITEMS_DOWNLOAD_ERROR;
    case ICDCTR_CONTACTDETAILS:
        return strERROR_RETRIEVING_CONTACT_DETAILS;
    case ICDCTR_CONTACTNUMBERS:
    case ICDCTR_CONTACTNUMBERSINT:
    case ICDCTR_CONTACTNUMBERSEXT:
        return strERROR_RETRIEVING_NUMBER_DETAILS;
    case ICDCTR_DIRECTORYGROUP_DETAILS:
        return strERROR_RETRIEVING_DIR_GROUP_DETAILS;
    case ICDCTR_DIRECTORYGROUP_NUMBERS:
        return strERROR_RETRIEVING_DIR_GROUP_NO_DETAILS;
    case ICDCTR_DIRECTORYGROUP_ALLOCATIONS:
        return strERROR_RETRIEVING_DIR_GROUP_ALLOC_DETAILS;
    case ICDCTR_CONTACTINFO:
        return strERROR_RETRIEVING_CONTACT_INFORMATION;
    default: // agents, permission groups and resource groups show nothing
        return {};
    }
}

void TLogonDownload::ShowKindMessage(int32_t kind) {
    const QString text = KindMessage(kind);
    if (!text.isEmpty()) GP_DisplayMsgBox(text, mboOK, mbkPlain, QString());
}

// ---- retries ----

void TLogonDownload::ResetRetryState() {
    // The three values belong together: a count of 0 with retry number 1 makes the next run the
    // first, and its failure is answered again.
    G_LogonDownloadCount = 0;
    G_LogonDownloadRetryNo = 1;
    G_LogonDownloadRetriesStopped = false;
}

// Puts the chain back to its start, so leftover flags can't let a late answer continue an earlier
// download. Held preferences are freed unprocessed. The invoke IDs and the retry counters are left
// alone.
void TLogonDownload::ResetChain() {
    FRoleSettled = false;
    FHeldPreferences.reset();
    ContactHeadersRequested = false;
    ContactDetailsDone = false;
    DirGroupChainActive = false;
    ContactNumbersRequested = false;
    G_DirGroupNumberTotal = 0;
    G_ExtNumberTotal = 0;
}

// In the first run both numbers are 1, so its first failure passes and raises the retry number to
// 2. A second failure of that run finds 1 below 2 and returns; the next run raises the count to 2
// and can be answered again.
void TLogonDownload::ProcessDownloadFailure(const QString& reasonText) {
    GP_CatchLogContinue("EVT_ProcessDownloadFailure", [&] {
        // Each run is answered once, however many of its requests fail.
        if (G_LogonDownloadRetriesStopped || G_LogonDownloadCount < G_LogonDownloadRetryNo) return;
        ScheduleDownloadRetry(!reasonText.isEmpty());
        // An interval of zero or less means no retries: the first failure stops them. The early
        // return leaves the retry number as it is, since the stopped flag now blocks further
        // failures.
        if (FSettings.RetryIntervalSecs <= 0) {
            StopDownloadRetries(reasonText);
            return;
        }
        const int32_t retries = FSettings.Retries;
        if (retries != 0) {
            // Zero retries means no limit, a negative number means none. With 3, the failures of
            // runs 1 to 3 pass and the fourth stops, as 3 is below 4: one first run and three
            // retries.
            if (retries < 0 || retries < G_LogonDownloadCount)
                StopDownloadRetries(reasonText);
            else if (!reasonText.isEmpty())
                SetPanel2(strDATABASE_NOT_CONNECTED + QStringLiteral(" - ") +
                          FormatNumbers(strRETRY_X_OF_Y, {G_LogonDownloadRetryNo, retries}));
        } else if (!reasonText.isEmpty()) {
            SetPanel2(strDATABASE_NOT_CONNECTED + QStringLiteral(" - ") +
                      FormatNumbers(strRETRY_X, {G_LogonDownloadRetryNo}));
        }
        ++G_LogonDownloadRetryNo;
    });
}

void TLogonDownload::ScheduleDownloadRetry(bool showStatus) {
    // Nothing is queued for a zero interval; the caller then stops the retries itself.
    if (FSettings.RetryIntervalSecs == 0) return;
    const int32_t retries = FSettings.Retries;
    // The same limit as in ProcessDownloadFailure, and the two must stay in step: otherwise a
    // start could be queued after the retries were given up, or none while the panel announces
    // one.
    if (retries != 0 && (retries < 0 || retries < G_LogonDownloadCount)) {
        FEvents->DeleteStartLogonDownloadItem();
        if (showStatus) SetPanel2(strDATABASE_NOT_CONNECTED);
        return;
    }
    AddOfflineEvent(nullptr, retStartLogonDownload, SecondsToDelayMS(FSettings.RetryIntervalSecs));
}

void TLogonDownload::StopDownloadRetries(const QString& reasonText) {
    // Set before the message box, so failures handled while it is open don't start another round.
    G_LogonDownloadRetriesStopped = true;
    FEvents->DeleteStartLogonDownloadItem();
    // The retries are stopped even after a logout; just the panel text and the message are left
    // out.
    if (!LoggedIn()) return;
    QString message = strERROR_RETRIEVING_DB_CONFIGURATION;
    if (!reasonText.isEmpty()) {
        SetPanel2(strDATABASE_NOT_CONNECTED);
        message += strDUE_TO_REASON + reasonText;
    }
    GP_DisplayMsgBox(message, mboOK, mbkPlain, QString());
}

// True when filter items, group allocations, hunt devices and resource groups have all been
// processed. Without a batch object the answer is false.
bool TLogonDownload::VitalKindsProcessed() {
    TBatchProcessing* bp = G_BatchProcessing;
    return bp && bp->FilterItemsBatch()->IsProcessed() && bp->DirGroupAllocationsBatch()->IsProcessed() &&
           bp->HuntDevicesBatch()->IsProcessed() && bp->ResourceGroupsBatch()->IsProcessed();
}
