#pragma once
// The logon download chain: after login the console reads the operator's configuration from the CT server
// in a fixed order of configuration requests. The contact download type comes first, then about twenty
// requests at once; each completed kind may start the next (contacts, items, numbers, directory groups,
// their numbers and allocations, presence and contact statuses). Progress goes to the status bar; the
// operator is made ready once the four vital kinds are complete and processed. A run with a request that
// could not be sent is retried on the runtime event queue as the all-users settings say.
//
// Everything here runs on the main thread. What it needs of other parts of the console (the agent-ready
// rule, presence settings, the preference store, the media phrases) goes through its IDownloadHost, its
// timed work through its IDownloadEvents (DownloadServices.h); one not given answers as its absent form.

#include "session/download/DownloadServices.h"
#include "session/threads/RuntimeEventList.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TICDAgent;
class TInvokeIDs;

// The contact download type is settled (for "DIRECT": the database details were read or given up).
extern std::atomic<bool> G_ContactSourceReady;
// Runs of the logon download since the login dialog was last shown.
extern int32_t G_LogonDownloadCount;
// Retry state of the logon download; reset when the login dialog is shown.
extern int32_t G_LogonDownloadRetryNo;
extern bool G_LogonDownloadRetriesStopped;
// Records of this download: directory group numbers and external contact numbers.
extern std::atomic<int32_t> G_DirGroupNumberTotal;
extern std::atomic<int32_t> G_ExtNumberTotal;

// The all-users settings the chain reads.
struct TLogonDownloadSettings {
    int32_t RecordsPerRequest = 1000; // NoOfRecordsPerConfigRequest
    bool NumbersTogether = true;      // DownloadInternalandExternalContactNumbersTogether
    int32_t Retries = 0;              // DBConfigurationRetries: 0 no limit
    int32_t RetryIntervalSecs = 30;   // DBConfigurationRetriesIntervalSecs
    // From the loaded all-users settings; the defaults above when none are loaded.
    static TLogonDownloadSettings FromAllUsers();
};

class TLogonDownload {
public:
    // host and events stay the caller's and must outlive the download; null: the absent forms.
    explicit TLogonDownload(TICDAgent* agent, IDownloadHost* host = nullptr,
                            IDownloadEvents* events = nullptr, TLogonDownloadSettings settings = {});
    ~TLogonDownload();
    TLogonDownload(const TLogonDownload&) = delete;
    TLogonDownload& operator=(const TLogonDownload&) = delete;

    TICDAgent* Agent() const { return FAgent; }
    void SetAgent(TICDAgent* agent) { FAgent = agent; }
    IDownloadHost& Host() const { return *FHost; }
    IDownloadEvents& Events() const { return *FEvents; }
    TLogonDownloadSettings& Settings() { return FSettings; }

    // The chain's procedures.
    bool DownloadContactType();
    void DownloadAuthenticationData();
    void DownloadUseDeviceNameSetting();
    void StartLogonDownload();
    bool DownloadPresenceDetails();
    void DownloadContactStatusDetails();
    void DownloadContactHeaders();
    bool DownloadDirGroups(const QString& key);
    void DownloadDirGroupNos();
    void DownloadDirGroupAllocs();

    // The end of the contact download type request.
    void ContactTypeEnded();
    // The continuation of a configuration kind that is complete.
    void KindCompleted(int32_t kind);
    // A next-batch or chain request that could not be sent: the kind's message.
    static QString KindMessage(int32_t kind);
    void ShowKindMessage(int32_t kind);

    // The retry procedure of the logon download: after a run with an unsent request, or a server failure
    // of one of its batch requests.
    void ProcessDownloadFailure(const QString& reasonText);
    void ScheduleDownloadRetry(bool showStatus);
    void StopDownloadRetries(const QString& reasonText);
    // What showing the login dialog does to the counters.
    static void ResetRetryState();
    // The start of a login: the chain's own flags.
    void ResetChain();

    // Filter items, directory group allocations, hunt devices and resource groups complete and processed.
    static bool VitalKindsProcessed();

    // Sends a configuration request into the slot with its two trace lines; the agent's result.
    int32_t Request(const char* routine, int32_t& slot, int32_t kind, const QString& key, int32_t count);

    // The role is settled (its download ended, failed or was refused, or its record is not for this
    // product): the preference records held for it go on, those of the preferences download as
    // retUserPreferencesReq, then G_ReceivedPreferences as retUserPreferencesAuto, when there are any.
    void HandPreferencesOn();
    // The records of the preferences download. The layout they activate at login is the role's own, so
    // while the role's download is still outstanding they are held for it; otherwise they go on at once.
    void HandRequestedPreferencesOn(std::unique_ptr<TObject> preferences);
    // The runtime events thread's queue (or what stands for it).
    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS);

    bool ContactHeadersRequested = false;
    bool ContactDetailsDone = false;
    bool DirGroupChainActive = false;
    bool ContactNumbersRequested = false;

private:
    void CreateSearchThread();
    void SetFilterButtonStates();
    bool LoggedIn() const;
    bool IsNative() const;
    bool WaitForUserPreferences();
    void ProgressStep();
    void BarStep();

    TICDAgent* FAgent;
    IDownloadHost* FHost;
    IDownloadEvents* FEvents;
    TLogonDownloadSettings FSettings;
    // The progress bar as this chain set it; the port has no reading of it.
    int32_t FBarMaximum = 0;
    int32_t FBarPosition = 0;
    // The role of this login is settled; what the preferences download gave before that.
    bool FRoleSettled = false;
    std::unique_ptr<TObject> FHeldPreferences;
};
