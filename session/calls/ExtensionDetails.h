#pragma once
// The operator's phone: its lines (one per DDID, from the device snapshots), the calls on them, the line
// the operator logged in on, the line the active-call list shows, and the out-of-service handling.

#include "core/CustomSearchList.h"
#include "ct_client/CallInfoRecords.h"
#include "session/ui/ConsoleNames.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QTimer;
class TCustomCallObject;
class TExtensionDetails;
class TLocalCall;

// Line tab images; the main window maps them onto its images.
enum TLineImage : int32_t {
    liOutOfService,
    liDoNotDisturb,
    liForwarded,
    liIdle,
    liRingingOutbound,
    liRingingInbound,
    liConnected,
    liHeld,
    liDialling,
    liBusy,
    liFailed,
};

class TLocalDeviceLine : public TICDDeviceSnapshot {
public:
    explicit TLocalDeviceLine(TExtensionDetails* owner) : FOwner(owner) {}

    // The line's calls in arrival order (owned by the extension).
    std::vector<TLocalCall*> LineCalls;
    bool Changed = false;
    int32_t UpdateCount = 0;

    TCustomCallObject* ActiveCall() const { return FActiveCall; }
    void SetActiveCall(TCustomCallObject* call);
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate();
    void Repaint();
    int32_t GetStatusImageIndex() const;

private:
    friend class TExtensionDetails;
    TExtensionDetails* FOwner;
    TCustomCallObject* FActiveCall = nullptr;
};

// The names of the main-window components and forms the extension drives, as the window knows them.
inline const QString kLinesTabSet = ConsoleComponentName(ccLinesTabSet);
inline const QString kOutOfServiceImage = ConsoleComponentName(ccOutOfServiceImage);
inline const QString kPhoneOnImage = ConsoleComponentName(ccPhoneOnImage);
inline const QString kOutOfServiceMsgBox = ConsoleFormName(cfOutOfServiceMsgBox);
inline const QString kPhoneSettingsChangedForm = ConsoleFormName(cfPhoneSettingsChangedForm);

// The session environment owns one (its Extension slot).
class TExtensionDetails {
public:
    // Every call on the extension; owns them. Its lock guards every operation (the status update and
    // timer threads look calls up by id).
    class TCallMatchingList {
    public:
        ~TCallMatchingList() { ClearCalls(); }
        void Add(TLocalCall* call);
        void ClearCalls();
        TLocalCall* ExtractCall(int32_t callID);
        TLocalCall* FindCall(int32_t callID) const;
        int32_t Count() const;
        TLocalCall* Items(int32_t index) const;

    private:
        mutable std::recursive_mutex FLock;
        std::vector<TLocalCall*> FItems;
        // FItems' call ids, kept when each call is added (a filed call keeps its id), so that a look-up
        // reads one small array instead of every call.
        std::vector<int32_t> FIDs;
    };

    // The lines keyed by DDID; owns them.
    class TLinesList : public TSearchList<TLocalDeviceLine> {
    public:
        TLinesList() { SetOwnsObjects(true); }
    };

    static constexpr int32_t kOutOfServiceDelayMS = 5000;

    TExtensionDetails();
    ~TExtensionDetails();
    TExtensionDetails(const TExtensionDetails&) = delete;
    TExtensionDetails& operator=(const TExtensionDetails&) = delete;

    TCallMatchingList Calls;
    TLinesList Lines;
    QString LoggedInDDID;
    TLocalDeviceLine* LoggedInLine = nullptr;
    QString DeviceInfo;
    TLocalDeviceLine* ActiveLine = nullptr;
    QString ActiveDDID;
    // Both cleared when the call is freed.
    TCustomCallObject* CurrentCall = nullptr;
    TCustomCallObject* LastHeldCall = nullptr;

    // Raise Exception on a call without id or DDID, changing nothing.
    void AddCall(TLocalCall* call);
    void UpdateLine(const TICDDeviceSnapshot& snapshot);
    // Frees the call; raises when there is none, or it has no DDID or line.
    void DeleteCall(int32_t callID);
    TLocalCall* FindCall(int32_t callID) const { return Calls.FindCall(callID); }
    TCustomCallObject* GetCallToHoldOnAnswer(TCustomCallObject* call) const;
    bool IsDoNotDisturb() const;
    QString GetForwardDestination() const;
    void SetLoggedInDDID(const QString& ddid);
    void SetActiveLine(TLocalDeviceLine* line);
    void SetupLoggedInLine(TLocalDeviceLine* line);
    void Reset();
    void OOSTimerCallBack();
    void ProcessOutOfService();

    // The lines tab set: the lines in tab order and the selected tab (-1 none).
    const std::vector<TLocalDeviceLine*>& TabLines() const { return FTabs; }
    int32_t SelectedTab() const { return FSelectedTab; }
    void SelectTab(int32_t index);
    // The out-of-service timer (single shot), and its id in the trace log (0: none pending).
    QTimer* OOSTimer() const { return FOOSTimer.get(); }
    int32_t OOSTimerID() const { return FOOSTimerID; }

private:
    friend class TLocalDeviceLine;
    void AddLine(TLocalDeviceLine* line);
    void InsertTab(TLocalDeviceLine* line);
    void PublishTabs();
    void InvalidateTab(TLocalDeviceLine* line);
    void KillOOSTimer();
    void CallFreed(TCustomCallObject* call);
    bool MultipleLines() const;

    std::unique_ptr<QTimer> FOOSTimer;
    int32_t FOOSTimerID = 0;
    std::vector<TLocalDeviceLine*> FTabs;
    int32_t FSelectedTab = -1;
    // Set while it is destroyed.
    bool FGoing = false;
    int32_t FFreeObserver = 0;
};
