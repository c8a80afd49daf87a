#pragma once
// What the operator settings dialog asks of the console: the facts of the session that decide which pages
// and groups it offers (read once when it is filled), and the window's reactions to what it applies. The
// main window implements the host over its session; tests give their own.

#include "settings/QelTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class IDirectorySettingsFrame;
class TQCallColour;
class TXMLDirectoryPreferences;

// The session as the dialog sees it when it opens.
struct TSettingsSession {
    bool LoggedIn = false;
    bool PreferencesRight = false; // the session grants the preferences right
    bool CanViewContacts = false;
    bool VIOCRole = false;
    QString DownloadType = QStringLiteral("NATIVE");
    bool ConnectedToPublisher = true;
    bool DirectDBConnected = true;
    bool CallParkFeature = false;
    bool PersonalCallParkAvailable = false;
    bool QueueListFeature = true;
    bool ContactSideBarFeature = false;
    bool DirectoryReady = false; // the directory search runs in memory or the frames list is ready
    bool AlternatesAvailable = false;
    bool AutoUnavailableEnabled = false;
    bool UnavailableColourRight = false;
    bool ContactStatusAvailable = true;
    bool HasSubscribers = false;
    bool PresenceAvailable = false;          // under the operator's own preference
    bool PresenceAvailableOverride = false;  // regardless of it
    bool ValidPresenceDriver = false;        // some presence source has a driver configured
    bool AllPresenceSourcesDisabled = false; // the all-users settings switch every source off
    bool AutoVoiceRecordOn = false;
    bool ANDSearchAvailable = false;
    bool PhoneticSearchAvailable = false;
    bool LateralSearchAvailable = false;
    int32_t MaxAutoConnectDelayMS = 30000;
    int32_t MaxSearchFields = 6;
    QString ConnectedServerName; // the server the agent is connected to
    QString TraceLogFileName;    // the running trace log's file; empty when none
};

// One queue of the session's queue list, for the queue colour grid.
struct TSettingsQueue {
    QString Name;
    TQCallColour* Colour = nullptr; // the queue's colour pair; never null for a listed queue
};

class IOperatorSettingsHost {
public:
    virtual ~IOperatorSettingsHost() = default;

    virtual TSettingsSession Session() const = 0;
    virtual std::vector<TSettingsQueue> Queues() const { return {}; }
    // The directory preferences' switch that keeps a search through call control; false when the
    // operator has no directory preferences.
    virtual bool HasDirectoryPreferences() const { return false; }
    virtual bool KeepSearchResults() const { return false; }
    virtual void SetKeepSearchResults(bool) {}

    // Window effects, in the order Apply reaches them.
    // The font-size action of that step was executed.
    virtual void ApplyFontSize(TFontSizeStyle step) = 0;
    // The idle timer is re-armed from the preference.
    virtual void SetAutoUnavailableTimer(bool enable) = 0;
    // The unavailable indicator takes the new colour.
    virtual void UpdateUnavailableColour() = 0;
    // The window's search switches: AND and phonetic checked, AND searching offered.
    virtual void SetSearchActions(bool andChecked, bool phoneticChecked, bool andEnabled) = 0;
    // The queue list takes the new sorted state.
    virtual void SetQueuesSorted(bool sorted) = 0;
    // The call lists re-lay out for the routing tag and repaint (queue colours, notes colour).
    virtual void RefreshCallLists() = 0;
    // The park area follows its preferences (layout, view, device list); swapKeys: the one-key park
    // preference changed.
    virtual void RefreshParkArea(bool swapKeys) = 0;
    // The park devices of the call selected when the dialog opened are shown (or none).
    virtual void ProcessCallParkDisplay(bool show) = 0;
    // The auto-dial delay of the application timer.
    virtual void SetAutoDialDelay(int32_t delayMS) = 0;
    // The trace-log switches reach the components and the caption is rebuilt.
    virtual void LoggingChanged() = 0;
    // The directory tabs follow changed columns, captions, priorities or presence.
    virtual void RefreshDirectory() = 0;
    // Shows or hides the contact side bar.
    virtual void SetContactSideBarVisible(bool visible) = 0;

    // The directory tabs in tab order; empty while none is set up.
    virtual std::vector<IDirectorySettingsFrame*> DirectoryFrames() { return {}; }
    // The operator's "DP" record; nullptr while there is none.
    virtual TXMLDirectoryPreferences* DirectoryPreferenceRecord() const { return nullptr; }
    // The tabs take the order given, and each stores its position.
    virtual void ReorderDirectoryTabs(const std::vector<IDirectorySettingsFrame*>&) {}
    // Whether the contact side bar is shown now.
    virtual bool ContactSideBarShown() const { return false; }
    // The side bar lays out its notes panels again, or rebuilds its fields.
    virtual void UpdateContactSideBarNotes() {}
    virtual void UpdateContactSideBarFields() {}
    // The sharing of the operator's personal groups; nullptr when the console has none.
    virtual class IPDGSharingSource* PDGSharing() { return nullptr; }
};
