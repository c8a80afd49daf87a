/*
 * Holds the state of an operator's session and answers what the operator may do at the moment.
 * SetupPermissions turns the agent's permission model into flags, and the query methods combine
 * these with the role, the preferences, the download type and the state of the connections.
 * Changes of the agent's or the queue's availability go to the actions and the status panel. A
 * repeating timer makes an idle operator unavailable. Other parts of the session are reached
 * through registered services, so the flags must be set up again after a login or logout.
 */
#include "session/environment/LocalEnvironment.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/IdleMonitor.h"
#include "session/links/CTILink.h"
#include "session/links/CallHandlingLink.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/SessionLog.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"

#include <QTimer>

#include <algorithm>
#include <limits>

TLocalEnvironment* G_LocalEnvironment = nullptr;

namespace {

bool ShuttingDown() {
    return GP_Service<IFormsUI>().IsShuttingDown();
}

constexpr int32_t ICDAC_STATUS_ALERTING = 1;
constexpr int32_t ICDAC_TYPE_INBOUND = 1;

using TRight = std::atomic<bool> TLocalEnvironment::*;

// The permission objects in the order they are read, with the field kept for Create, Delete, Read and
// Write (nullptr: read and dropped).
struct TPermissionRow {
    const char* Name;
    TRight Create, Delete, Read, Write;
    bool PersonalGroups; // keeps its values when logged out
};

// SetupPermissions walks this table both to read the rights and to clear them at logout, so a
// right added here is covered in both directions.
const TPermissionRow kPermissionRows[] = {
    {"TRENV.Keldry.Option.Preferences", nullptr, nullptr, &TLocalEnvironment::PreferencesRight, nullptr,
     false},
    {"TRENV.Keldry.Option.IntContacts", &TLocalEnvironment::IntContactsAddRight,
     &TLocalEnvironment::IntContactsDeleteRight, &TLocalEnvironment::IntContactsViewRight,
     &TLocalEnvironment::IntContactsAmendRight, false},
    {"TRENV.Keldry.Option.ExtContacts", &TLocalEnvironment::ExtContactsAddRight,
     &TLocalEnvironment::ExtContactsDeleteRight, nullptr, &TLocalEnvironment::ExtContactsAmendRight, false},
    {"TRENV.Keldry.Option.Emergency", nullptr, nullptr, &TLocalEnvironment::EmergencyRight, nullptr, false},
    {"TRENV.Keldry.Option.Presence", nullptr, nullptr, &TLocalEnvironment::PresenceRight, nullptr, false},
    {"TRENV.Keldry.Option.LogoutOH", nullptr, nullptr, &TLocalEnvironment::LogoutOHRight, nullptr, false},
    {"TRENV.Keldry.Option.DeviceFeature", nullptr, nullptr, &TLocalEnvironment::DeviceFeatureRight, nullptr,
     false},
    {"TRENV.Keldry.Option.BM", nullptr, nullptr, &TLocalEnvironment::UnavailableRight, nullptr, false},
    {"TRENV.Keldry.System.AutoVoiceRecord", nullptr, nullptr, &TLocalEnvironment::AutoVoiceRecordRight,
     nullptr, false},
    {"TRENV.Keldry.Option.RestrictedLogout", nullptr, nullptr, &TLocalEnvironment::RestrictedLogout, nullptr,
     false},
    {"TRENV.Keldry.Option.RestrictDSKConfig", nullptr, nullptr, &TLocalEnvironment::RestrictDSKConfig,
     nullptr, false},
    {"TRENV.Keldry.Option.SecureData", nullptr, nullptr, &TLocalEnvironment::SecureDataRight, nullptr, false},
    {"TRENV.Keldry.Option.QueuePhrases", nullptr, nullptr, &TLocalEnvironment::QueuePhrasesRight, nullptr,
     false},
    {"TRENV.Keldry.Option.PersonalGroups", &TLocalEnvironment::PersonalGroupsAddRight,
     &TLocalEnvironment::PersonalGroupsDeleteRight, &TLocalEnvironment::PersonalGroupsViewRight,
     &TLocalEnvironment::PersonalGroupsAmendRight, true},
    {"TRENV.Keldry.Option.NameResolving", nullptr, nullptr, &TLocalEnvironment::NameResolvingRight, nullptr,
     false},
    {"TRENV.Keldry.Option.AllParkRetrieval", nullptr, nullptr, &TLocalEnvironment::AllParkRetrievalRight,
     nullptr, false},
    {"TRENV.Keldry.Option.DisplayCallStatus", nullptr, nullptr, &TLocalEnvironment::DisplayCallStatusRight,
     nullptr, false},
};

// A null member pointer marks a right the table does not keep, and its value is dropped.
void Keep(TLocalEnvironment& env, TRight field, bool value) {
    if (field) (env.*field) = value;
}

} // namespace

namespace {
template <class T> std::unique_ptr<TSearchList<T>> OwningList() {
    auto list = std::make_unique<TSearchList<T>>();
    list->SetOwnsObjects(true);
    return list;
}
} // namespace

TLocalEnvironment::TLocalEnvironment()
    : MediaPhrases(OwningList<TICDMediaPhrase>()), AgentSkills(OwningList<TICDAgentSkillDetails>()),
      FTimer(std::make_unique<QTimer>()) {
    // The factories receive this object while it is still being built: when the extension is made,
    // the connections, the administrator message and the login history do not exist yet.
    ISessionObjectFactory& make = GP_Service<ISessionObjectFactory>();
    Extension = make.MakeExtension(*this);
    ServerConnections = make.MakeServerConnections(*this);
    SSOConnection = make.MakeSSOConnection(*this);
    SecureDatabaseDetails = std::make_unique<TSecureDatabaseDetails>();
    // The timer repeats, so the tick handler only changes the interval to wait again and must stop
    // the timer to end the cycle.
    FTimer->setSingleShot(false);
    // The timer is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { OnAutoUnavailableTimer(); });
    AdministratorMessage = GP_Service<IAdministratorMessageFactory>().MakeAdministratorMessage(*this);
    LoginHistory = std::make_unique<TAgentLoginHistory>();
    // Published before SetupPermissions, whose calls to the directory panes and the actions can
    // look the environment up through these globals.
    GP_SetSessionEnvironment(this);
    G_LocalEnvironment = this;
    SetupPermissions();
}

TLocalEnvironment::~TLocalEnvironment() {
    // Withdrawn before the members are freed, and only if the globals still name this object, so
    // an environment made later keeps its place.
    if (G_LocalEnvironment == this) G_LocalEnvironment = nullptr;
    if (GP_GetSessionEnvironment() == this) GP_SetSessionEnvironment(nullptr);
    // Freed in an explicit order: the connections go first, and the extension goes last, after the
    // timer and the role.
    ServerConnections.reset();
    SSOConnection.reset();
    MediaPhrases->Clear();
    AgentSkills->Clear();
    FTimer->stop();
    FTimer.reset();
    SecureDatabaseDetails.reset();
    AdministratorMessage.reset();
    LoginHistory.reset();
    ClearRole();
    Extension.reset();
}

bool TLocalEnvironment::LoggedIn() const {
    return GP_Service<IEnvironmentAgent>().LoggedIn();
}

void TLocalEnvironment::SetupPermissions() {
    if (ShuttingDown()) return;
    GP_CatchLogContinue("TLocalEnvironment.SetupPermissions", [&] {
        // The model is asked for only when logged in. An agent without one is treated like a
        // logged-out agent, and its rights are cleared.
        IPermissionSource* permissions = LoggedIn() ? GP_Service<IEnvironmentAgent>().Permissions() : nullptr;
        if (permissions) {
            for (const TPermissionRow& row : kPermissionRows) {
                const TFeatureRights rights = permissions->GetFeaturePermissions(QLatin1String(row.Name));
                Keep(*this, row.Create, rights.Create);
                Keep(*this, row.Delete, rights.Delete);
                Keep(*this, row.Read, rights.Read);
                Keep(*this, row.Write, rights.Write);
                if (row.PersonalGroups) {
                    // Start as false, so a call that leaves them untouched grants nothing.
                    bool add = false, remove = false;
                    permissions->GetCommunityElementPermissions(QStringLiteral("DGP"), add, remove);
                    DGPAddRight = add;
                    DGPDeleteRight = remove;
                }
            }
            // Derived from rights read in the loop, so this must follow it. A new group needs the
            // community element's add right as well as create and write on personal groups; with
            // write missing, NewPDGAllowed is false.
            NewPDGAllowed = DGPAddRight && PersonalGroupsAddRight && PersonalGroupsAmendRight;
            DeletePDGAllowed = DGPDeleteRight && PersonalGroupsDeleteRight;
            const bool fullAccess = permissions->HasFullGroupAccess();
            // Full group access overrides the table: the two restrictions just read are lifted,
            // and below, viewing internal contacts is granted even if its own row refused it.
            if (fullAccess) {
                RestrictedLogout = false;
                RestrictDSKConfig = false;
            }
            StatusMessagesRight = DisplayCallStatusRight.load();
            if (!IntContactsViewRight && fullAccess) IntContactsViewRight = true;
        } else {
            for (const TPermissionRow& row : kPermissionRows) {
                // The DGP rights and the two PDG results derived from them are not reset in this
                // branch either.
                if (row.PersonalGroups) continue;
                for (TRight field : {row.Create, row.Delete, row.Read, row.Write})
                    Keep(*this, field, false);
            }
            StatusMessagesRight = false;
            // The logged-in branch does not set the speed dial and toolbar flags, so running this
            // method again after a login does not bring them back.
            FSpeedDialAvailable = false;
            QueuesToolbarAvailable = false;
            DirectoryToolbarAvailable = false;
            QueuePhrasesRight = false;
        }
        // Reached from both branches, so the panes and actions are set up again after a logout as
        // well.
        GP_Service<IDirectoryUI>().SetupDirectoryPanes();
        SetupActionVisibility();
    });
}

void TLocalEnvironment::RefreshUnavailableDisplay() {
    IStatusUI* ui = GP_FindService<IStatusUI>();
    if (!ui) return;
    ui->UpdateUnavailableBkGndColour();
    ui->SetupApplicationCaption();
}

void TLocalEnvironment::SetUnavailableState(int32_t status) {
    GP_CatchLogContinue("TLocalEnvironment.SetUnavailableState", [&] {
        if (status == AgentStatus) return;
        // Worked out before AgentStatus is overwritten. Only a change into or out of 0 needs the
        // display redrawn: 0 to 2 does, 2 to 3 does not.
        const bool refresh = LoggedIn() && (AgentStatus == 0 || status == 0);
        AgentStatus = status;
        // Status 0 checks the unavailable action and 2 unchecks it; other values leave the mark as
        // it was.
        if (status == 0 || status == 2)
            GP_Service<IActionsUI>().SetActionChecked(caOperatorUnavailableAction, status == 0);
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (!refresh || !ui) return;
        QString text;
        // With queues in emergency, status 2 shows the emergency text, while another status above
        // 0 shows the plain ready text.
        if (AgentStatus != 0)
            text = AgentStatus == 2 && GP_Service<IEnvironmentCalls>().QueuesInEmergency()
                       ? strOS_READY_INEMERGENCY
                       : strOS_READY;
        else
            text = strUNAVAILABLE_TEXT;
        ui->SetStatusPanelText(spAgent, text);
        RefreshUnavailableDisplay();
        // Without a selection: the call handling finds none itself.
        GP_Service<ICallHandlingLink>().RefreshToolButtonsForSelection();
        // The text just written says nothing about the queue, so the combined text is written over
        // it.
        if (QueueUnavailable) SetQueueUnavailable(true);
    });
}

void TLocalEnvironment::SetQueueUnavailable(bool value) {
    GP_CatchLogContinue("TLocalEnvironment.SetQueueUnavailable", [&] {
        // There is no early return for an unchanged value: SetUnavailableState passes true again
        // just to have the panel rewritten.
        QueueUnavailable = value;
        GP_Service<IActionsUI>().SetActionChecked(caQueueUnavailableAction, value);
        GP_Service<IEnvironmentCalls>().SetAllQueuesLoggedOut(value);
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (!ui) return;
        QString text;
        // With the agent unavailable too, both texts are joined by a slash; otherwise the queue's
        // text stands alone. Once the queue is available again, the panel goes back to the agent's
        // own state.
        if (value)
            text = IsAvailable() ? strQUEUE_UNAVAILABLE_TEXT
                                 : strUNAVAILABLE_TEXT + QLatin1Char('/') + strQUEUE_UNAVAILABLE_TEXT;
        else if (IsAvailable())
            text =
                GP_Service<IEnvironmentCalls>().QueuesInEmergency() ? strOS_READY_INEMERGENCY : strOS_READY;
        else
            text = strUNAVAILABLE_TEXT;
        ui->SetStatusPanelText(spAgent, text);
        RefreshUnavailableDisplay();
    });
}

namespace {
// Seconds of delay as a timer interval: 64-bit arithmetic, clamped to what the timer takes.
int32_t DelayMs(int64_t ms) {
    // A negative value gives 0, and 3,000,000 seconds, which is 3,000,000,000 ms, is cut to
    // 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}
int64_t PreferenceDelayMs() {
    // Without loaded preferences the delay is 300 seconds, or 300,000 ms.
    const int64_t seconds = G_DBUserPreferences ? G_DBUserPreferences->AutoUnavailableDelaySeconds : 300;
    return seconds * 1000;
}
} // namespace

void TLocalEnvironment::SetAutoUnavailableTimer(bool enable) {
    GP_CatchLogContinue("TLocalEnvironment.SetAutoUnavailableTimer", [&] {
        // A running timer is not stopped here; its next tick makes the same test and stops it.
        if (!IsAutoUnavailableEnabled()) return;
        FTimer->setInterval(DelayMs(PreferenceDelayMs()));
        // Without loaded preferences this is false, so even a call with enable set stops the
        // timer.
        const bool preference = G_DBUserPreferences && G_DBUserPreferences->AutoUnavailable;
        if (enable && preference)
            FTimer->start();
        else
            FTimer->stop();
    });
}

// Runs on each tick. It compares the time since the last input with the delay and either waits for
// the rest, waits a full delay because of a call, or stops the timer and runs the unavailable
// action.
void TLocalEnvironment::OnAutoUnavailableTimer() {
    GP_CatchLogContinue("TLocalEnvironment.OnAutoUnavailableTimer", [&] {
        if (!IsAutoUnavailableEnabled()) {
            FTimer->stop();
            return;
        }
        uint64_t lastInput = 0;
        platform::IIdleMonitor& monitor = platform::IdleMonitor();
        // Without a known last input nothing is decided; the timer keeps its interval and the next
        // tick tries again.
        if (!monitor.LastInputTick(lastInput)) return;
        const uint64_t now = monitor.NowTick();
        // An input tick later than the current one counts as no idle time, since the unsigned
        // difference would wrap to a huge value.
        const int64_t idle = now > lastInput ? static_cast<int64_t>(std::min<uint64_t>(
                                                   now - lastInput, std::numeric_limits<int64_t>::max()))
                                             : 0;
        const int64_t delay = PreferenceDelayMs();
        if (idle < delay) {
            // Waits only for what is left: with a delay of 300,000 ms and 120,000 ms idle, the
            // next tick comes after 180,000 ms. Changing the interval of a running QTimer restarts
            // it.
            FTimer->setInterval(DelayMs(delay - idle));
            return;
        }
        const std::vector<TLineCallState> calls = GP_Service<IEnvironmentCalls>().ExtensionCalls();
        // Inbound calls that still ring do not count as activity, and with no calls the test is
        // true as well. One call in another state or of another type puts the switch off by a full
        // delay.
        const bool onlyRinging = std::all_of(calls.begin(), calls.end(), [](const TLineCallState& call) {
            return call.Status == ICDAC_STATUS_ALERTING && call.CallType == ICDAC_TYPE_INBOUND;
        });
        if (!onlyRinging) {
            FTimer->setInterval(DelayMs(delay));
            return;
        }
        // Stopped before the action runs, so no further tick follows until SetAutoUnavailableTimer
        // starts it again.
        FTimer->stop();
        AutoUnavailableInProgress = true;
        // Resets the flag when the scope is left, also if the action raises; the flag therefore
        // marks just the time in which the timer itself runs the action.
        struct TClear {
            std::atomic<bool>& Flag;
            ~TClear() { Flag = false; }
        } clear{AutoUnavailableInProgress};
        GP_Service<IActionsUI>().ExecuteAction(caOperatorUnavailableAction);
    });
}

void TLocalEnvironment::SetRecordServiceAvailable(bool value) {
    if (value == RecordServiceAvailable) return;
    RecordServiceAvailable = value;
    GP_Service<ICallHandlingLink>().RefreshToolButtonsForSelection();
}

void TLocalEnvironment::SetContactDownloadType(const QString& value) {
    GP_CatchLogContinue("TLocalEnvironment.SetContactDownloadType", [&] {
        // An exact match: "native" in lower case or an empty text selects the direct type, so
        // callers pass the value trimmed and in upper case.
        const TContactDownloadType type = value == QLatin1String("NATIVE") ? cdtNative : cdtDirect;
        if (type == FDownloadType) return;
        FDownloadType = type;
        // During shutdown the new type is still stored, but nobody is told.
        if (!ShuttingDown() && OnContactDownloadTypeChange) OnContactDownloadTypeChange(this);
    });
}

TSearchInfoClass TLocalEnvironment::SearchInfoClass() const {
    return FDownloadType == cdtNative ? sicSearchInfo : sicDBSearchInfo;
}

QString TLocalEnvironment::ContactDownloadType() const {
    return FDownloadType == cdtNative ? QStringLiteral("NATIVE") : QStringLiteral("DIRECT");
}

void TLocalEnvironment::ResetExtension() {
    GP_CatchLogContinue("TLocalEnvironment.ResetExtension", [&] {
        GP_Service<IEnvironmentCalls>().ResetExtension();
        // Both lists own their entries, so pointers taken from them end here.
        MediaPhrases->Clear();
        AgentSkills->Clear();
    });
}

void TLocalEnvironment::GetDefaultPartition(QString& value) const {
    value = QString::localeAwareCompare(DefaultPartition.toLower(), QStringLiteral("<none>")) == 0
                ? QString()
                : DefaultPartition;
}

void TLocalEnvironment::GetNumberSearchCharacters(QString& value) const {
    // Entries are separated by commas; the one between ")" and "-" is a space.
    value = QStringLiteral("[0,1,2,3,4,5,6,7,8,9,(,), ,-,+,.,#,*,?]");
}

bool TLocalEnvironment::IsSpeedDialShown() const {
    if (!FSpeedDialAvailable || !G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return false;
    const auto* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    // A visible speed dial area in the active layout decides before the role is asked. If it is
    // hidden or absent, a VIOC role still shows the speed dials, and another role does unless it
    // disables the feature.
    if (layout && layout->SpeedDialArea && layout->SpeedDialArea->Visible()) return true;
    return IsVIOCRole() || !GetRoleDisableAbility(QStringLiteral("ROLE.Feature.SpeedDial"));
}

bool TLocalEnvironment::CanMonitorResource(const QString& number, int32_t level) const {
    // The line state default rules out monitoring resources whatever the CTI link allows;
    // CanMonitorDevice does not look at it.
    if (G_DBUserPreferences && G_DBUserPreferences->DefaultBLFToLineState) return false;
    return GP_Service<ICTILink>().CTIAllowMonitorResources(number, level);
}

bool TLocalEnvironment::CanMonitorDevice(const QString& number, int32_t level) const {
    return GP_Service<ICTILink>().CTIAllowMonitorDevices(number, level);
}

bool TLocalEnvironment::IsLoginDownloadComplete() const {
    return GP_Service<IEnvironmentDownload>().IsLoginDownloadComplete();
}

bool TLocalEnvironment::CanRecordCalls() const {
    return GP_Service<IEnvironmentAgent>().AgentConnected() && LoggedIn() && RecordServiceAvailable;
}

bool TLocalEnvironment::IsAutoVoiceRecordOn() const {
    return AutoVoiceRecordRight && CanRecordCalls();
}

bool TLocalEnvironment::IsVIOCRole() const {
    // Without a role this is false, so the queue toolbar and greeting tests treat the operator as
    // non-VIOC.
    return Role && Role->VIOC;
}

bool TLocalEnvironment::IsDirectDBConnected() const {
    return GP_Service<IDirectoryLink>().IsDirectDBConnected();
}

bool TLocalEnvironment::DirectorySearchable() const {
    // Only the direct type depends on the database connection; with the native type this is true
    // even while the database is not connected.
    return FDownloadType != cdtDirect || IsDirectDBConnected();
}

// Names are matched by sound only in the directory database, which computes their keys: the contacts
// searched in memory have none.
bool TLocalEnvironment::IsPhoneticSearchAvailable() const {
    return LoggedIn() && FDownloadType == cdtDirect && CanViewContacts();
}

bool TLocalEnvironment::IsANDSearchAvailable() const {
    return LoggedIn() && FDownloadType != cdtDirect && CanViewContacts();
}

bool TLocalEnvironment::IsFilterCrossTabAvailable() const {
    return LoggedIn() && IsANDSearchAvailable() && FDownloadType != cdtDirect;
}

bool TLocalEnvironment::IsQueuesToolbarAvailable() const {
    // The unavailable right is enough for any role, but the emergency right counts only outside a
    // VIOC role. A VIOC operator with just the emergency right gets no toolbar.
    return QueuesToolbarAvailable && (UnavailableRight || (!IsVIOCRole() && EmergencyRight));
}

bool TLocalEnvironment::IsAutoUnavailableEnabled() const {
    // Shared by the method that starts the timer and by its tick, so losing the login or the right
    // ends a running cycle.
    return LoggedIn() && UnavailableRight;
}

bool TLocalEnvironment::IsAutoGreetAvailable() const {
    return QueuePhrasesRight && !IsVIOCRole();
}

bool TLocalEnvironment::IsAutoConnectEnabled() const {
    if (!G_DBUserPreferences || !G_DBUserPreferences->AutoConnectSettings) return false;
    const auto& options = *G_DBUserPreferences->AutoConnectSettings;
    return options.DirectCalls.Enabled() || options.ForcedDeliveryCalls.Enabled() ||
           options.QueuedCalls.Enabled();
}

bool TLocalEnvironment::GetContactTypeAllowed(int32_t contactType) const {
    // Stays false for types other than 1 and 2. For these two, both adding and amending must be
    // allowed, and the publisher must be connected.
    bool allowed = false;
    if (contactType == 1)
        allowed = CanAddInternalContacts() && IntContactsAmendRight;
    else if (contactType == 2)
        allowed = CanAddExternalContacts() && ExtContactsAmendRight;
    return allowed && GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
}

void TLocalEnvironment::PopulateContactTypes(QStringList& strings, bool onlyAllowed) const {
    strings.clear();
    // With onlyAllowed set, a position in the list is not a contact type: if just external
    // contacts are allowed, they are entry 0.
    if (!onlyAllowed || GetContactTypeAllowed(1)) strings << strINTERNAL_CONTACT;
    if (!onlyAllowed || GetContactTypeAllowed(2)) strings << strEXTERNAL_CONTACT;
}

int32_t TLocalEnvironment::GetDefaultContactType(int32_t current, bool onlyAllowed) const {
    if (onlyAllowed) {
        // If neither type is allowed, this test comes first and gives 1, so the result does not
        // prove that the type may be used.
        if (!GetContactTypeAllowed(2)) return 1;
        if (!GetContactTypeAllowed(1)) return 2;
    }
    // A current type outside 1 and 2, such as 0, falls back to 1.
    return current == 1 || current == 2 ? current : 1;
}
