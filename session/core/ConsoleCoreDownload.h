#pragma once
// The console core's share of the logon download: request confirmations and failures go through the
// session's reply handling (which asks the CT server events first), configuration markers and records go to
// the record collection, the login's download start runs the download chain, the holders reach the download
// processing's handlers (or the stand-ins of the kinds it does not take) on the runtime events thread, and
// the operator is made ready once the vital kinds are processed. At logout or clear-down what the download
// owns is reset so that the next login downloads again.
//
// Owned by TConsoleCore; everything here runs on the main thread except the holder handlers.

#include "session/download/DownloadServices.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/RecordChangeEvents.h"

#include <QString>

#include <memory>

class TConfigurationCollection;
class TConsoleCore;
class TICDAgent;
class TLogonDownload;

class TConsoleDownloadWiring {
public:
    // Makes the logon download with the core as its host and registers the holder handlers.
    explicit TConsoleDownloadWiring(TConsoleCore& core);
    ~TConsoleDownloadWiring();
    TConsoleDownloadWiring(const TConsoleDownloadWiring&) = delete;
    TConsoleDownloadWiring& operator=(const TConsoleDownloadWiring&) = delete;

    // Agent events 2 and 3.
    void ConfirmationEvent(TICDAgent& agent);
    void FailureEvent(TICDAgent& agent);
    // Agent event 17: the start marker, the end marker and a record.
    void ConfigurationStartEvent(TICDAgent& agent);
    void ConfigurationEndEvent(TICDAgent& agent);
    void ConfigurationRecordEvent(TICDAgent& agent);
    // Agent event 26: a record the console keeps changed on the server.
    void RecordChangeEvent(TICDAgent& agent);
    // The login continuation's download start: a fresh chain, then the contact download type and the
    // authentication properties.
    void StartDownload();
    void DownloadPresenceDetails();
    // The console's own presence source went off: the CT server's presence status definitions are freed,
    // on the main thread once no holder is being applied, unless the source is back on by then. Each one
    // sets the contacts' own statuses that show it to none as it goes. Main thread.
    void RemovePresenceDefinitions();
    // GP_MakeAgentReadyAfterLogin: the ready request once the login asked for it and the vital kinds are
    // downloaded and processed.
    void MakeAgentReadyAfterLogin();
    // Filter items, directory group allocations, hunt devices and resource groups downloaded and processed.
    static bool LoginDownloadComplete();
    // The download's share of the clear-down at logout or loss of the connection, after the failover's.
    void ClearDown();

    TLogonDownload& Download() { return *FDownload; }
    // Null until the first configuration event or download start.
    TConfigurationCollection* Collection() const { return FCollection.get(); }

    // The lists only the download's processing fills.
    TDownloadedLists& DownloadedLists() { return *FLists; }

private:
    class TDownloadHost;
    class TProcessingHost;
    void Bind(TICDAgent* agent);

    TConsoleCore& FCore;
    const std::unique_ptr<IDownloadHost> FDownloadHost;
    const std::unique_ptr<IConfigurationHost> FConfigurationHost;
    std::unique_ptr<TLogonDownload> FDownload;
    std::unique_ptr<TConfigurationCollection> FCollection;
    TICDAgent* FBoundAgent = nullptr;
    const std::unique_ptr<IDownloadProcessingHost> FProcessingHost;
    const std::unique_ptr<TDownloadedLists> FLists;
    std::unique_ptr<TDownloadProcessing> FProcessing;
    std::unique_ptr<TRecordChangeEvents> FRecordChanges;
};
