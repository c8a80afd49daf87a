/*
 * Puts the operator settings dialog on the screen and acts as its host while it is open. The
 * dialog asks here for a snapshot of the session, for the queues and for the directory preference
 * record, and it hands back what the operator applied, which goes on to the window's actions,
 * lists and panels. The environment, preferences and core are looked up at each call, so a session
 * that is absent gives defaults, empty lists or null. Changes that only alter how rows look end in
 * a repaint of the item views.
 */
#include "console_window/WindowPreferences.h"

#include "call_handling/InterfaceLogging.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/ServerActions.h"
#include "console_window/WindowParkPage.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/OperatorSettingsForm.h"
#include "directory/DirectoryPreferences.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/threads/AppTimer.h"
#include "session/ui/StatusUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QAbstractItemView>
#include <QAction>
#include <QScopedValueRollback>

#include <mutex>

// The window is the QObject parent and deletes this object. FSharing is built from the member
// FCore, not from the parameter, which has been moved from by then; this holds because FCore is
// declared before FSharing in the class.
TWindowPreferences::TWindowPreferences(TConsoleWindow& window, std::function<TConsoleCore*()> core)
    : QObject(&window), FWindow(window), FCore(std::move(core)), FDirectory(window), FSharing(window, FCore) {
    TConsoleActionRegistry& actions = window.Actions();
    connect(actions.Action("OptionsPreferencesAction"), &QAction::triggered, this,
            [this] { OptionsPreferencesActionExecute(false); });
    connect(actions.Action("PDGSharingAction"), &QAction::triggered, this,
            [this] { OptionsPreferencesActionExecute(true); });
}

TWindowPreferences* GP_BindWindowPreferences(TConsoleWindow& window, std::function<TConsoleCore*()> core) {
    return new TWindowPreferences(window, std::move(core));
}

// Runs the dialog from the stack: exec returns when the operator closes it, and the form is freed
// as the lambda ends. Without loaded preferences there is nothing to edit, so the action does
// nothing.
void TWindowPreferences::OptionsPreferencesActionExecute(bool forSharing) {
    GP_CatchLogContinue("TConsoleForm.OptionsPreferencesActionExecute", [&] {
        if (!G_DBUserPreferences) return;
        TOperatorSettingsForm form(*this, &FWindow);
        // Tells the preference services that refusals can be shown over the dialog. The rollback
        // puts the old value back on an exception too, and as it is declared after the form, the
        // flag falls before the form is destroyed.
        const QScopedValueRollback<bool> open(FDialogOpen, true);
        form.SetEnvironment(forSharing);
        form.exec();
        // The settings may have named the servers anew.
        GP_SetupCorrectServerActions(FWindow.Actions());
    });
}

// The kind is cast unchecked, so callers must pass a value of TToastType.
void TWindowPreferences::ShowToast(int32_t kind) {
    FWindow.ShowToastMessage(static_cast<TToastType>(kind), QString());
}

// Builds a fresh copy for each request. With no environment only the trace log name and the login
// state are filled in, and the other fields keep the defaults of TSettingsSession.
TSettingsSession TWindowPreferences::Session() const {
    TSettingsSession session;
    // The file the running trace log writes, for the Logging page.
    if (const auto log = G_RuntimeTraceLog.load(); log && G_TraceLogOpen)
        session.TraceLogFileName = log->LogFileName();
    const TLocalEnvironment* env = G_LocalEnvironment;
    session.LoggedIn = GP_OperatorLoggedIn();
    if (!env) return session;
    session.PreferencesRight = env->PreferencesRight;
    session.CanViewContacts = env->CanViewContacts();
    session.VIOCRole = env->IsVIOCRole();
    session.DownloadType = env->ContactDownloadType();
    session.DirectDBConnected = env->IsDirectDBConnected();
    session.CallParkFeature = env->CallParkAvailable();
    session.PersonalCallParkAvailable = env->IsPersonalCallParkAvailable();
    session.QueueListFeature = env->QueueListAvailable;
    session.ContactSideBarFeature = env->ContactSidebarAvailable();
    session.DirectoryReady = env->DirectoryAvailable;
    session.AlternatesAvailable = env->IsAlternatesAvailable();
    session.AutoUnavailableEnabled = env->IsAutoUnavailableEnabled();
    session.UnavailableColourRight = env->UnavailableRight;
    session.ContactStatusAvailable = env->IsContactStatusAvailable();
    session.AutoVoiceRecordOn = env->IsAutoVoiceRecordOn();
    session.ANDSearchAvailable = env->IsANDSearchAvailable();
    session.PhoneticSearchAvailable = env->IsPhoneticSearchAvailable();
    session.LateralSearchAvailable = env->IsLateralSearchAvailable();
    session.PresenceAvailable = GP_Service<IPreferencePresence>().IsPresenceAvailable();
    // Presence is offered to an operator who switched it off as well, so that it may be switched back on,
    // while some source has a driver configured. Switching presence off closes the presence server's link
    // and its drivers' statuses go unknown: such a driver still counts, or the switch could never be
    // turned on again.
    IPresenceStartup& presence = GP_Service<IPresenceStartup>();
    session.PresenceAvailableOverride = presence.IsPresenceAvailableRegardless();
    // Stops at the first driver type that has a configured driver: if type 0 has none and type 1
    // has one, type 2 is not asked.
    for (int32_t type = 0; type < kDriverTypeCount && !session.ValidPresenceDriver; ++type)
        session.ValidPresenceDriver = presence.HasConfiguredDriver(type);
    // A missing configuration counts as all sources disabled. With one loaded, a count of 4 gives
    // false and 5 gives true.
    session.AllPresenceSourcesDisabled = !Qelcfg || Qelcfg->DisabledPresenceEngineCount >= 5;
    if (const TServerConnections* connections = env->ServerConnections.get()) {
        session.ConnectedToPublisher = connections->IsConnectedToPublisher();
        session.HasSubscribers = connections->HasSubscribers();
    }
    return session;
}

// Copies the entries while holding the list's lock, so the count and the items stay in step during
// the walk. Null entries are skipped, and without a running core the result is empty.
std::vector<TSettingsQueue> TWindowPreferences::Queues() const {
    std::vector<TSettingsQueue> queues;
    TConsoleCore* core = FCore ? FCore() : nullptr;
    if (!core) return queues;
    TQueuesList& list = core->Calls().Queues();
    std::lock_guard lock(list.ListLock);
    for (int i = 0; i < list.GetCount(); ++i)
        if (TQueueObject* queue = list.GetItem(i)) queues.push_back({queue->Name, queue->Colour.get()});
    return queues;
}

// Either the source callback or the preferences it returns may be absent; both cases give null,
// which the callers in this class test for. The pointer is asked for anew each time and not kept.
TXMLDirectoryPreferences* TWindowPreferences::DirectoryPreferences() const {
    const auto& source = FWindow.DirectoryArea().Sources().Preferences;
    TDirectoryPreferences* preferences = source ? source() : nullptr;
    return preferences ? preferences->XMLPreferences.get() : nullptr;
}

bool TWindowPreferences::HasDirectoryPreferences() const {
    return DirectoryPreferences() != nullptr;
}

bool TWindowPreferences::KeepSearchResults() const {
    const TXMLDirectoryPreferences* preferences = DirectoryPreferences();
    return preferences && preferences->FilterSearch->KeepSearchResults();
}

// Without directory preferences the value is dropped, and KeepSearchResults goes on answering
// false.
void TWindowPreferences::SetKeepSearchResults(bool keep) {
    if (TXMLDirectoryPreferences* preferences = DirectoryPreferences())
        preferences->FilterSearch->SetKeepSearchResults(keep);
}

void TWindowPreferences::ApplyFontSize(TFontSizeStyle step) {
    // The step is the index into this table, so the names must stay in the order of the
    // TFontSizeStyle values.
    static const char* const kActions[] = {"FontSizeDefaultAction", "FontSizeMediumAction",
                                           "FontSizeLargeAction", "FontSizeExtraLargeAction"};
    // A step beyond fssExtraLarge falls back to the entry of fssNormal instead of reading past the
    // table. An action already checked is left alone below, since triggering it would repeat the
    // layout for a size already in force.
    QAction* action = FWindow.Actions().Action(kActions[step <= fssExtraLarge ? step : fssNormal]);
    if (!action) return;
    // The action stores the size and lays the console out again.
    if (action->isCheckable() && action->isChecked()) return;
    action->trigger();
}

void TWindowPreferences::SetAutoUnavailableTimer(bool enable) {
    if (G_LocalEnvironment) G_LocalEnvironment->SetAutoUnavailableTimer(enable);
}

void TWindowPreferences::UpdateUnavailableColour() {
    FWindow.UpdateUnavailableBkGndColour();
}

// Only the AND search has its enabled state set here; the phonetic action gets its check mark and
// keeps whatever enabled state it had.
void TWindowPreferences::SetSearchActions(bool andChecked, bool phoneticChecked, bool andEnabled) {
    FWindow.SetActionChecked(caUseANDSearchingAction, andChecked);
    FWindow.SetActionChecked(caUsePhoneticsAction, phoneticChecked);
    FWindow.SetActionEnabled(caUseANDSearchingAction, andEnabled);
}

void TWindowPreferences::SetQueuesSorted(bool) {
    // The queue list reads the preference when it orders its rows.
    RepaintViews(&FWindow);
}

void TWindowPreferences::RefreshCallLists() {
    RepaintViews(&FWindow);
}

void TWindowPreferences::RefreshParkArea(bool) {
    // G_DBUserPreferences must exist here, which the dialog's opening has checked. With the
    // preference off, clearing this action alone would not select the other view, so the "my"
    // action is checked explicitly.
    FWindow.SetActionChecked(caCallParkViewAllAction, G_DBUserPreferences->AfterParkShowAllParkDevices);
    if (!G_DBUserPreferences->AfterParkShowAllParkDevices)
        FWindow.SetActionChecked(caCallParkViewMyAction, true);
    FWindow.SetupParkedDevicesListLayout();
    FWindow.CallPanels().ParkPage().RefreshParkListIfChanged();
}

void TWindowPreferences::ProcessCallParkDisplay(bool) {
    FWindow.CallPanels().ParkPage().RefreshParkListIfChanged();
}

// A delay of zero or less keeps the interval already in force: after 3000, a call with 0 leaves
// 3000.
void TWindowPreferences::SetAutoDialDelay(int32_t delayMS) {
    // The application timer dials what stands in the dial box once the operator's delay has passed.
    if (G_AppTimer && delayMS > 0) G_AppTimer->DialInterval.store(delayMS);
}

void TWindowPreferences::LoggingChanged() {
    GP_SetupInterfaceLogging();
    FWindow.SetupApplicationCaption();
}

void TWindowPreferences::RefreshDirectory() {
    RepaintViews(&FWindow.DirectoryArea());
}

void TWindowPreferences::SetContactSideBarVisible(bool visible) {
    FDirectory.SetSideBarShown(visible);
}

std::vector<IDirectorySettingsFrame*> TWindowPreferences::DirectoryFrames() {
    return FDirectory.Frames();
}

// Unlike the private DirectoryPreferences, this brings the side bar fields up to date in the
// record before handing it out, so the record may change although the method is const.
TXMLDirectoryPreferences* TWindowPreferences::DirectoryPreferenceRecord() const {
    TXMLDirectoryPreferences* preferences = DirectoryPreferences();
    // The side bar's stored fields are offered as stored, not taken for "every field".
    if (preferences) GP_ReadSideBarFields(*preferences);
    return preferences;
}

void TWindowPreferences::ReorderDirectoryTabs(const std::vector<IDirectorySettingsFrame*>& order) {
    FDirectory.ReorderTabs(order);
}

bool TWindowPreferences::ContactSideBarShown() const {
    return FDirectory.SideBarShown();
}

void TWindowPreferences::UpdateContactSideBarNotes() {
    FDirectory.RefreshSideBar();
}

void TWindowPreferences::UpdateContactSideBarFields() {
    FDirectory.RefreshSideBar();
}

// Rows are painted on a view's viewport, so that is what must be updated. The search covers all
// descendants of root but not root itself, and update only schedules the painting, so several
// calls in a row cost little.
void TWindowPreferences::RepaintViews(QWidget* root) {
    if (!root) return;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>())
        view->viewport()->update();
}
