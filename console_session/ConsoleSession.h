#pragma once
// The console's session: every feature the operator's console runs, built once, in the order the main
// window's creation and start build them, owned for the run and torn down in the order of the window's
// shut-down. The window and the text console are front ends over it: each hands over only what differs
// between them (the UI port, where the features' lines go, the login window of a text login), and each
// starts, logs in and ends the same session.
//
// Made before the front end's window (the window's captions come from the message table and the
// preferences made here), attached to the front end's UI port once that exists, started (the core with
// its threads and agent, the interface logging, the screen-pop server), told when a login has completed
// (the CTI server link and the presence start rules) and when it has ended (the login's threads and
// links let go), and stopped.

#include "console_session/SessionPreferences.h"
#include "session/core/ConsoleCore.h"

#include <QString>
#include <QStringList>
#include <functional>

#include <cstdint>
#include <memory>

class IConsoleLines;
class IConsoleUI;
class IDownloadView;
class IScreenPopFrontEnd;
class ILoginWindow;
class TBLFLists;
class TConsoleCTILink;
class TConsoleDirectoryDB;
class TConsolePresence;
class TConsoleScreenPop;
class TDirectoryIndexes;
class TDirectoryPreferences;
class TProgramCallEventHub;
class TSMSComponent;
class TTextLampWindow;
class TTextPresenceWindow;

// What differs between the front ends.
struct TConsoleFrontEnd {
    // Where the features' lines go; outlives the session.
    const IConsoleLines* Lines = nullptr;
    // The text console's login window, for the whole run; the window's login dialog attaches itself to
    // the server connections while it is open, so the window gives none.
    ILoginWindow* LoginWindow = nullptr;
    // The agent's maker (tests); the console's own when empty.
    TAgentFactory AgentFactory;
    // The window's branding colour and font refresh, as the preferences ask for them; none headless.
    TPreferenceWindowHooks PreferenceWindow;
};

class TConsoleSession {
public:
    explicit TConsoleSession(TConsoleFrontEnd frontEnd);
    // Stop, when not done yet, then the features freed in the reverse order of their making.
    ~TConsoleSession();
    TConsoleSession(const TConsoleSession&) = delete;
    TConsoleSession& operator=(const TConsoleSession&) = delete;

    // The front end's UI port, registered by its owner: the automatic message boxes go to it from now on
    // (nullptr: none). Main thread.
    void AttachUI(IConsoleUI* ui);
    // The front end's own views of the processed download (its panels, lists and frames): the session's
    // registered view hands them every call from now on (nullptr: none). Main thread.
    void AttachDownloadView(IDownloadView* view);

    // The front end's host of the screen-pop server (the window's status bar and frame): the server the
    // session starts tells it of registered programs and focus requests (nullptr: none). Before Start.
    void AttachScreenPopHost(IScreenPopFrontEnd* host) { FScreenPopHost = host; }
    // Called on the main thread each time a login goes on to its downloads, however it came (the login
    // dialog, single sign-on, the automatic login once a lost server is back); unassigned: nothing.
    // Before Start.
    void SetOnLoginContinued(std::function<void()> f) { FOnLoginContinued = std::move(f); }

    // The name of the language the console's texts are shown in (the message table's active language).
    QString ActiveLanguageName() const;

    // The core started (threads, agent, connecting), the logging switches applied to the interfaces, the
    // screen-pop server started on the current user's port. The result says why a start failed.
    TInitializeResult Start();
    // The operator is logged in: the CTI server link made and asked to connect, and the presence start
    // rules run (the status update thread made when presence is available). Safe to call again.
    void LoginCompleted();
    // After login, what the directory lists do for their rows in view, done for the operator's own phone
    // and the downloaded hunt devices (their lamps) and for the directory's contacts (their presence):
    // once the logon download is complete the contacts' presence is shown and subscribed by the status
    // update thread, and once the CTI server has registered the console the numbers' lamps are
    // subscribed. Runs on the main thread's loop until both are done or the login ends.
    void WatchDirectory(const QString& ownExtension);
    // The two steps of the watch, for a front end that waits on each itself: the directory's contacts
    // shown for their presence (the rows shown; 0 without a presence server or contacts), and the numbers
    // subscribed for their lamps (false while the link cannot monitor yet).
    int32_t ShowContactPresence();
    bool SubscribeLamps(const QString& ownExtension);
    // The numbers watched: the operator's own extension first, then the hunt devices of the download,
    // each number once.
    QStringList WatchedNumbers(const QString& ownExtension) const;

    // The main window's connect message for the CTI server link.
    void ConnectCTIServer();
    // The login has ended: the directory database's threads, the status update thread, the lamp and
    // presence watches and the CTI server link belong to it and go, in that order. The core's clear-down
    // (each logout, lost connection and failover) calls it; safe to call again.
    void LoginEnded();
    // The tear-down: the login's parts, the screen-pop server, then the core (the agent logged out and
    // disconnected, its threads ended). Safe to call again.
    void Stop();

    // Between Start and Stop.
    bool Started() const;
    // The steps of the directory watch done so far (TDirectoryWatch).
    uint8_t DirectoryWatchDone() const { return FWatchDone; }
    // The features made, in the order they were made and started.
    const QStringList& StartedFeatures() const { return FStarted; }

    TConsoleCore& Core() const;
    // The core once it is made (the features made before it may already ask), else nullptr.
    TConsoleCore* CoreIfMade() const;
    TConsoleCTILink& CTI() const;
    TConsolePresence& Presence() const;
    // The presence of the directory's contacts the status update thread subscribes.
    TTextPresenceWindow& PresenceRows() const;
    // The status window of the lamps: the phone shown and its changes.
    TTextLampWindow& LampWindow() const;
    TBLFLists& Lamps() const;
    TDirectoryIndexes& Directory() const;
    TConsoleDirectoryDB& DirectoryDB() const;
    // The directory's preference records the download fills.
    TDirectoryPreferences& DirectoryPreferences() const;
    TSMSComponent& SMS() const;
    // The calls feature's hub, where every call record of the CT server ends.
    TProgramCallEventHub& CallEvents() const;
    // While started and the current user's port is set.
    TConsoleScreenPop* ScreenPop() const;

private:
    struct TParts;
    void Made(const QString& feature) { FStarted << feature; }
    void RecordLoginFeatures();

    TConsoleFrontEnd FFrontEnd;
    QStringList FStarted;
    IConsoleUI* FUI = nullptr;
    IDownloadView* FDownloadView = nullptr;
    IScreenPopFrontEnd* FScreenPopHost = nullptr;
    std::function<void()> FOnLoginContinued;
    std::unique_ptr<TParts> FParts;
    bool FStopped = false;
    bool FOwnTraceLog = false;
    uint8_t FWatchDone = 0;
    bool FEndingLogin = false;
};

// The steps of a watch started by TConsoleSession::WatchDirectory.
enum TDirectoryWatch : uint8_t { dwPresenceShown = 1, dwLampsSubscribed = 2 };
