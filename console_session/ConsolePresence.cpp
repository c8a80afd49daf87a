#include "console_session/ConsolePresence.h"

#include "call_handling/PresenceForms.h"
#include "call_handling/PresenceStartup.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/DirectoryTabsInView.h"
#include "console_session/HintInView.h"
#include "console_session/RowsInView.h"
#include "console_session/TextPresenceWindow.h"
#include "core/ExceptionHandling.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "platform/Messages.h"
#include "presence/ContactPresence.h"
#include "presence_client/engine/PresenceEngine.h"
#include "presence_client/engine/PresenceEngineHost.h"
#include "presence_client/engine/PresenceLinkService.h"
#include "presence_client/engine/PresenceStartup.h"
#include "presence_client/engine/StatusUpdateThread.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "session/links/CTILink.h"
#include "settings/QelXMLConfig.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// What the engine reads of the console beyond the settings.
class TConsolePresenceHost final : public TPresenceEngineSettingsHost {
public:
    TConsolePresenceHost(const TConsoleSessionSwitches& switches, const TTextPresenceWindow& window,
                         std::function<void()> removePresenceObjects)
        : FSwitches(switches), FWindow(window), FRemovePresenceObjects(std::move(removePresenceObjects)) {}

    bool AgentLoggedIn() override { return FSwitches.LoggedIn(); }
    bool PresencePreference() override { return FSwitches.PresenceEnabled(); }
    // One character at least before the first "@", and one after it.
    bool ValidEmail(const QString& address) override {
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        return at >= 1 && at < address.size() - 1;
    }
    // A row of the text window, or a directory contact (whose local sources' statuses subscribe on the
    // main thread).
    QString PresenceURI(IPresenceContact* contact, TDriverType type) override {
        const QString address = FWindow.PresenceURI(contact, type);
        if (!address.isEmpty()) return address;
        const auto* row = dynamic_cast<TCustomContactRepository*>(contact);
        return row ? TContactRowDisplay(*row).GetPresenceURI(type) : QString();
    }
    // The instant-messaging thread's result for a directory contact. The contacts are made and freed on
    // the main thread, so the result is handed over there and the contact looked up by its key only then:
    // a contact freed meanwhile is not found, and a result still queued when the session ends is dropped
    // with the host.
    void StoreLocalPresence(const QString& contactKey, TDriverType type, int32_t code,
                            const QString& note) override {
        QMetaObject::invokeMethod(
            &FMainContext,
            [this, contactKey, type, code, note] { StoreOnMainThread(contactKey, type, code, note); },
            Qt::QueuedConnection);
    }
    // The watched row of the contact the front end's open presence hint shows; on the main thread, which
    // the directory's contacts are, the directory contact when the text window does not show it.
    IPresenceContact* HintContact() override {
        const IHintInView* hint = GP_FindService<IHintInView>();
        const QString key = hint ? hint->HintContactKey() : QString();
        if (key.isEmpty()) return nullptr;
        if (IPresenceContact* row = FWindow.Row(key)) return row;
        return platform::IsMainThread() && G_ContactRepositoryList ? G_ContactRepositoryList->Find(key)
                                                                   : nullptr;
    }
    // The front end's tabs, when it shows any.
    void RefreshDirectoryList() override {
        if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->RedrawActiveList();
    }
    void RemovePresenceObjects() override {
        if (FRemovePresenceObjects) FRemovePresenceObjects();
    }

private:
    void StoreOnMainThread(const QString& contactKey, TDriverType type, int32_t code, const QString& note) {
        GP_CatchLogContinue("TConsolePresence.StoreLocalPresence", [&] {
            TCustomContactRepository* contact = FindContact(contactKey);
            auto* presence = contact ? dynamic_cast<TContactPresence*>(contact->Presence()) : nullptr;
            auto* status = presence
                               ? dynamic_cast<TCustomRefreshPresenceStatus*>(presence->PresenceStatus(type))
                               : nullptr;
            if (!status) return;
            // One announcement of the change, which redraws the contact's rows.
            status->BeginUpdate();
            status->SetStatusCode(code);
            status->SetNote(note);
            status->EndUpdate();
            status->SetNextRefreshTime(QDateTime::currentDateTime().addMSecs(PresenceRefreshDelay(type)));
            // The windows that show the contact's presence follow it, as for the remote sources' rows.
            if (IContactRowsUI* rows = GP_FindService<IContactRowsUI>())
                rows->PresenceChanged(contact->ContactRef, type);
            GP_RefreshPresenceForms(contact->ContactRef, type);
        });
    }
    // The lookups are queued under the key upper-cased; the directory's keys are compared as they are,
    // so a key of small letters is tried too.
    static TCustomContactRepository* FindContact(const QString& key) {
        if (!G_ContactRepositoryList || key.isEmpty()) return nullptr;
        if (TCustomContactRepository* contact = G_ContactRepositoryList->Find(key)) return contact;
        return G_ContactRepositoryList->Find(key.toLower());
    }

    const TConsoleSessionSwitches& FSwitches;
    const TTextPresenceWindow& FWindow;
    const std::function<void()> FRemovePresenceObjects;
    // The main thread's: the results of the instant-messaging thread are delivered through it.
    QObject FMainContext;
};

// What the status update thread reads of the console: the text window's rows, the delays read once, and
// the CTI server link, which is the main thread's and asked there. The start-up makes the link through it.
class TConsoleStatusUpdateHost final : public IStatusUpdateHost, public IPresenceCTIMaker {
public:
    TConsoleStatusUpdateHost(const TConsoleSessionSwitches& switches, const TTextPresenceWindow& window,
                             TConsoleCTILink& cti)
        : FSwitches(switches), FWindow(window), FCTI(cti),
          FStartupDelay(Qelcfg ? int32_t(Qelcfg->PresenceStartupTriggerDelay) : 0),
          FScreenRefreshDelay(Qelcfg ? int32_t(Qelcfg->PresenceScreenRefreshTriggerDelayMS) : 500),
          FDeviceStatusDelay(Qelcfg ? int32_t(Qelcfg->SearchableDeviceStatusRefreshDelayMS) : 3000) {}

    // The front end's layout; the text console's rows are always settled.
    int32_t LayoutState() override {
        const IRowsInView* shown = GP_FindService<IRowsInView>();
        return shown ? shown->LayoutState() : 2;
    }
    bool BLFPreference() override { return FSwitches.OnDemandBLFEnabled(); }
    bool ShutdownInitiated() override { return FShutdown.load(); }
    bool AgentConnectedOrLoggedIn() override { return FSwitches.LoggedIn(); }
    int32_t StartupTriggerDelayMS() override { return FStartupDelay; }
    int32_t ScreenRefreshTriggerDelayMS() override { return FScreenRefreshDelay; }
    int32_t DeviceStatusRefreshDelayMS() override { return FDeviceStatusDelay; }
    // The text window's rows carry no phones: only their presence is refreshed. The front end's shown rows
    // and calls follow.
    void CollectVisibleRows(bool forceContacts, bool forceCalls, TVisibleRows& rows) override {
        for (const QString& key : FWindow.Keys()) {
            TRefreshRow row;
            row.Key = key;
            rows.Contacts.push_back(row);
        }
        FShownKeys.clear();
        const QString hinted = HintContactKey();
        if (!hinted.isEmpty()) FShownKeys.insert(hinted);
        IRowsInView* shown = GP_FindService<IRowsInView>();
        if (!shown) return;
        rows.DetailWindowsVisible = shown->DetailWindowsShown();
        std::vector<TShownRow> extra;
        shown->CollectVisibleRows(forceContacts, extra);
        for (TShownRow& from : extra) {
            FShownKeys.insert(from.Key);
            rows.Contacts.push_back(RefreshRowOf(std::move(from)));
        }
        extra.clear();
        if (BLFPreference()) shown->CollectVisibleCalls(forceCalls, extra);
        for (TShownRow& from : extra)
            rows.Calls.push_back(RefreshRowOf(std::move(from)));
    }
    bool CanMonitorResource(const QString& driver) override {
        bool allowed = false;
        platform::Synchronize([&] { allowed = GP_Service<ICTILink>().CTIAllowMonitorResources(driver, 2); });
        return allowed;
    }
    bool CanMonitorDevice(const QString& driver) override {
        bool allowed = false;
        platform::Synchronize([&] { allowed = GP_Service<ICTILink>().CTIAllowMonitorDevices(driver, 0); });
        return allowed;
    }
    void OpenResourceSubscription(const std::vector<TDeviceSubscription>& requests) override {
        platform::Synchronize([&] {
            if (TCTIServer* link = FCTI.Link()) link->OpenResourceSubscription(requests);
        });
    }
    void OpenDeviceSubscription(const std::vector<TDeviceSubscription>& requests) override {
        platform::Synchronize([&] {
            if (TCTIServer* link = FCTI.Link()) link->OpenDeviceSubscription(requests);
        });
    }
    void ApplyRefreshResults(const std::vector<TRefreshResult>& results) override {
        IRowsInView* shown = GP_FindService<IRowsInView>();
        if (!shown) return;
        std::vector<TShownRowResult> back;
        for (const TRefreshResult& result : results)
            back.push_back({result.Key, result.IsCall ? result.CallID : -1, result.DecreaseRetries,
                            result.MarkRequested, result.NextRefreshMS});
        shown->ApplyRefreshResults(back);
    }
    bool FindContactPresence(const QString& key,
                             std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                             TRRGDetails*& group) override {
        return FWindow.FindContactPresence(key, statuses, group);
    }
    // The directory contact's instant-messaging status, for the rows the front end shows (and the hint's
    // contact): the text window's rows hold the remote sources only. Only where its group names a driver
    // of the source, as no lookup comes of it otherwise.
    bool FindMainThreadPresence(const QString& key,
                                std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                                TRRGDetails*& group) override {
        if (!FShownKeys.contains(key)) return false;
        TCustomContactRepository* contact =
            G_ContactRepositoryList ? G_ContactRepositoryList->Find(key) : nullptr;
        if (!contact) return false;
        // The groups belong to the session's lists, which the display only reads.
        auto* found = const_cast<TRRGDetails*>(TContactRowDisplay(*contact).GetRRGDetails());
        if (!found || !found->Drivers[dtSkype]) return false;
        auto* presence = dynamic_cast<TContactPresence*>(contact->Presence());
        if (!presence) return false;
        statuses[dtSkype] = presence->PresenceStatus(dtSkype);
        group = found;
        return true;
    }
    QString HintContactKey() override {
        const IHintInView* hint = GP_FindService<IHintInView>();
        return hint ? hint->HintContactKey() : QString();
    }
    void CreateCTIServer() override { FCTI.InitialisePresence(); }

    void SetShutdown() { FShutdown.store(true); }

private:
    static TRefreshRow RefreshRowOf(TShownRow&& from) {
        TRefreshRow row;
        row.Key = std::move(from.Key);
        row.IsCall = from.CallID >= 0;
        row.CallID = from.CallID;
        row.DN = std::move(from.DN);
        row.RID = std::move(from.RID);
        row.DDID = std::move(from.DDID);
        row.Tag = std::move(from.Tag);
        row.Driver = std::move(from.Driver);
        row.Partitions = std::move(from.Partitions);
        row.NumberType = from.NumberType;
        row.Force = from.Force;
        row.AvailabilityCheck = from.AvailabilityCheck;
        row.PhoneDue = from.PhoneDue;
        row.PhoneEligible = from.PhoneEligible;
        row.PhoneRequested = from.PhoneRequested;
        row.Resource.Exists = from.ResourceExists;
        row.Resource.State = TCTIGeneralStatus(std::clamp(from.ResourceState, 0, int32_t(gsSuspended)));
        row.Resource.Retries = from.Retries;
        row.Resource.OnDemandUnknown = from.OnDemandUnknown;
        row.Resource.AsksAvailabilityCheck = from.AsksAvailabilityCheck;
        return row;
    }

    const TConsoleSessionSwitches& FSwitches;
    const TTextPresenceWindow& FWindow;
    TConsoleCTILink& FCTI;
    const int32_t FStartupDelay;
    const int32_t FScreenRefreshDelay;
    const int32_t FDeviceStatusDelay;
    std::atomic<bool> FShutdown{false};
    // Main thread: the contacts of the front end's rows the last pass collected, and the hint's.
    QSet<QString> FShownKeys;
};

} // namespace

// In the order they are made; freed in reverse, so the thread ends before the services and the engine go.
struct TConsolePresence::TParts {
    TParts(const TTextPresenceWindow& window, TConsoleCTILink& cti,
           std::function<void()> removePresenceObjects)
        : EngineHost(Switches, window, std::move(removePresenceObjects)), ThreadHost(Switches, window, cti),
          Engine(EngineHost), Link(Engine), Startup(Engine, ThreadHost, Link, &ThreadHost) {}

    TConsoleSessionSwitches Switches;
    TConsolePresenceHost EngineHost;
    TConsoleStatusUpdateHost ThreadHost;
    TPresenceEngine Engine;
    TPresenceLinkService Link;
    TPresenceStartup Startup;
};

TConsolePresence::TConsolePresence(const TTextPresenceWindow& window, TConsoleCTILink& cti,
                                   std::function<void()> removePresenceObjects)
    : FParts(std::make_unique<TParts>(window, cti, std::move(removePresenceObjects))) {}

TConsolePresence::~TConsolePresence() {
    FParts->ThreadHost.SetShutdown();
    Stop();
}

void TConsolePresence::UpdateGlobalPresenceStatus() {
    GP_UpdateGlobalPresenceStatus();
}

void TConsolePresence::Stop() {
    FParts->Startup.Stop();
}

bool TConsolePresence::HasServer() const {
    return FParts->Engine.Server() != nullptr;
}

bool TConsolePresence::IsServerReady() const {
    return FParts->Engine.IsServerReady();
}

void TConsolePresence::UpdateServerLogging() {
    FParts->Engine.UpdateServerLogging();
}

bool TConsolePresence::StatusUpdateThreadRunning() const {
    return FParts->Startup.Thread() != nullptr;
}

int64_t TConsolePresence::StatusUpdateStopRequests() const {
    const TStatusUpdateThread* thread = FParts->Startup.Thread();
    return thread ? thread->StopRequests() : 0;
}

int64_t TConsolePresence::StatusUpdatePasses() const {
    const TStatusUpdateThread* thread = FParts->Startup.Thread();
    return thread ? thread->Passes() : 0;
}

void TConsolePresence::SetLocalPresence(ILocalPresenceLibrary* library, ILocalPresenceWait* wait) {
    FParts->Engine.SetLocalPresence(library, wait);
}

TSkypeLocalThread* TConsolePresence::LocalPresenceThread() const {
    return FParts->Engine.SkypeThread();
}

bool TConsolePresence::KeepAliveRoundTrip(uint64_t timeoutMs) {
    if (FParts->Engine.DoServerKeepAlive() != 0) return false;
    return platform::pumpUntil([] { return GP_PresenceKeepAliveCount().load() == 0; }, timeoutMs);
}

void GP_CloseContactSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                  TPresenceSourceSet sources) {
    if (auto* engine = dynamic_cast<TPresenceEngine*>(GP_PresenceEngine()))
        engine->CloseSubscriptions(statuses, sources);
}
