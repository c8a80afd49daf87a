#pragma once
// The ACD queues the operator belongs to, each with the calls waiting in it, plus "All Queues" holding
// every queued call; beside them the service queues, the ICD queue entries and the colleagues.
//
// Locks: ListLock guards the queues, CallsLock every call list; ListLock is taken before CallsLock, never
// the other way round.

#include "core/CustomSearchList.h"
#include "ct_client/AgentQueueRecords.h"
#include "session/messages/NotificationHelper.h"
#include "session/model/QCallColour.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCustomQueueCall;
class TServiceQCall;
class TICDQueueSkillDetails;
class TICDWallboardQueue;
class TQueueObject;

class TCustomQueue : public TObject {
public:
    QString Reference;
    QString Name;
    QString StateText; // "Logged In" or "Logged Out"
    QString SkillText;
    int32_t SkillValue = 0;
    QString InternalPhrase;
    QString ExternalPhrase;
    int32_t AutoConnectTime = 0; // milliseconds
};

// Calls in ascending order of their sort key. Owning or not, as its holder says.
class TQCallPriorityList {
public:
    explicit TQCallPriorityList(bool ownsCalls) : FOwnsCalls(ownsCalls) {}
    ~TQCallPriorityList();
    TQCallPriorityList(const TQCallPriorityList&) = delete;
    TQCallPriorityList& operator=(const TQCallPriorityList&) = delete;

    int32_t Count() const { return int32_t(FItems.size()); }
    TCustomQueueCall* Items(int32_t index) const { return FItems.at(size_t(index)); }
    // Before the first call whose key is not lower than the new one's, else at the end.
    int32_t Insert(TCustomQueueCall* call);
    int32_t IndexOf(const TCustomQueueCall* call) const;
    TCustomQueueCall* FindCall(int32_t callID) const;
    // Removes without freeing; false when absent.
    bool Remove(const TCustomQueueCall* call);
    // Empties without freeing.
    void Clear() {
        FItems.clear();
        FIDs.clear();
    }
    // Frees (when owning) and removes every call, last first.
    void FreeCalls();

private:
    std::vector<TCustomQueueCall*> FItems;
    // FItems' call ids, kept when each call is inserted (a filed call keeps its id), so that a look-up
    // reads one small array instead of every call.
    std::vector<int32_t> FIDs;
    bool FOwnsCalls;
};

// Row images of a queue; the main window maps them onto its list images.
enum TQueueImage : int32_t {
    qiMode0,
    qiMode2,
    qiEmergencyConsole,
    qiEmergencyForced,
    qiEmergencyOther,
    qiConsole,
    qiForced,
    qiOther,
};

class TQueueObject : public TCustomQueue {
public:
    TQueueObject();
    ~TQueueObject() override;

    // Owns its calls (AllQueues' list does not).
    TQCallPriorityList QueueCalls;
    const std::unique_ptr<TQCallColour> Colour;
    int32_t Kind = -1; // 6 or 11 (forced delivery)
    int32_t Mode = -1; // 3 emergency
    int32_t InitialMode = -1;
    int32_t CallsAbandoned = 0;
    int32_t LoggedInOperators = 0;
    int32_t AvailableOperators = 0;
    QStringList ReadyColleagues;

    void CollectReadyColleagues();
    int32_t GetStatusImageIndex() const;

private:
    friend class TQueuesList;
    explicit TQueueObject(bool ownsCalls);
};

// The main window's queue list box, not owned; row 0 is normally "All Queues".
class IQueueListBox {
public:
    virtual ~IQueueListBox() = default;
    virtual int32_t Count() const = 0;
    virtual void AddItem(const QString& text, TQueueObject* queue) = 0;
    virtual void DeleteItem(int32_t index) = 0;
    virtual int32_t IndexOfObject(const TQueueObject* queue) const = 0;
    virtual TQueueObject* ObjectAt(int32_t index) const = 0;
    virtual int32_t ItemIndex() const = 0;
    virtual void SetItemIndex(int32_t index) = 0;
    virtual bool Visible() const = 0;
    virtual void InvalidateRow(int32_t index) = 0;
    // The list box's click handler.
    virtual void Click() = 0;
};

class TCustomQueuesList : public TSearchList<TQueueObject> {
public:
    TCustomQueuesList() { SetOwnsObjects(true); }
    std::recursive_mutex ListLock;
    // Takes the record's text and number into the queue it names; frees the record and clears the
    // caller's pointer in every case.
    void UpdateQueueSkill(TICDQueueSkillDetails*& record);
};

class TQueuesList : public TCustomQueuesList {
public:
    explicit TQueuesList(IQueueListBox* listBox);
    ~TQueuesList() override;

    IQueueListBox* ListBox = nullptr;
    const std::unique_ptr<TQueueObject> AllQueues;
    std::recursive_mutex CallsLock;
    TQueueObject* SelectedQueue = nullptr;
    // The list box control behind ListBox: ListBox is cleared when the control is destroyed.
    void WatchListBox(QObject* control);

    void AddQueue(const QString& reference, const QString& name, int32_t kind, const QString& externalPhrase,
                  const QString& internalPhrase, const QString& stateText);
    int32_t IndexOfQueue(const QString& reference) const { return IndexOf(reference); }
    bool DeleteQueue(const QString& reference);
    void ClearQueues();
    bool AddCall(const QString& reference, TCustomQueueCall* call);
    TCustomQueueCall* GetQueuedCall(int32_t callID);
    // Removes and frees the call; failures are logged, never raised.
    void DeleteCall(const QString& reference, TQueueObject* queue, int32_t callID);
    void FreeQueueCalls(TQueueObject* queue);
    void UpdateQueueStats(const TICDWallboardQueue& wallboard);
    void RepaintQueue(TQueueObject* queue);
    void UpdateQueueCaption(TQueueObject* queue);
    bool IsInEmergency() const { return AllQueues->Mode == 3; }
    TQueueObject* FindQueue(const QString& reference) const { return Find(reference); }

private:
    void InvalidateQueueRow(const TQueueObject* queue);
    TNotificationHelper FNotificationHelper;
    QObject* FListBoxControl = nullptr;
};

// The overflows of a queue location by overflow key, owning the records.
class TQOverflowList : public TSearchList<TICDQueueOverflowDetails> {
public:
    TQOverflowList() { SetOwnsObjects(true); }
    // Files the record under its key: added when the key is new, else it takes the place of the entry
    // there, whose old record is freed. Returns the record's index.
    int32_t AddOrReplace(std::unique_ptr<TICDQueueOverflowDetails> record);
};

// One ICD or service queue entry.
class TICDQueue : public TObject {
public:
    QString Reference;
    int32_t Status = 0;
    QString RRG;
    int32_t StatusCopy = 0;
    QString Name;
    TQOverflowList Overflows;
    int32_t Mode = 0;
};

// Service queues keyed by reference (owned), and the service-queue calls (owned).
class TServiceQueueList : public TSearchList<TICDQueue> {
public:
    TServiceQueueList();
    ~TServiceQueueList() override;
    TQCallPriorityList ServiceCalls{true};
};

// The ICD queue entries (owned) keyed by reference, with an index by RRG.
class TQueueLocationSearchList : public TSearchList<TICDQueue> {
public:
    TQueueLocationSearchList() { SetOwnsObjects(true); }
    ~TQueueLocationSearchList() override;
    TSearchList<TICDQueue> RRGIndex;
    void AddEntry(TICDQueue* entry);
    // Removes the entry from both; the caller frees it.
    void DeleteEntry(int32_t index);
    int32_t IndexByRRG(const QString& text) const;
};

class TColleague : public TObject {
public:
    // Leaves every ReadyColleagues list first.
    ~TColleague() override;
    QStringList Queues;
    int32_t Status = 0; // ICDACS_*: 1 logged on, 2 logged off, 4 ready, 8 not ready
    QString AgentRef;
    QString Extension;
    QString Name;

    void AddQueue(const QString& reference);
    void RemoveQueue(const QString& reference);
    bool IsInQueue(const QString& reference) const;
    void SetStatus(int32_t status);
};

// The session's colleagues keyed by agent reference (owned).
class TColleagueList : public TSearchList<TColleague> {
public:
    TColleagueList() { SetOwnsObjects(true); }
};

// Registers the session's lists below as the call model's look-ups (ICallModelLists: queue colours,
// phrases and locations, park device numbers, line repaints, serial call lists) unless one is registered
// (then false); called once at start-up. Detach withdraws them again.
bool GP_AttachCallModelToSessionLists();
void GP_DetachCallModelFromSessionLists();

// The session's instances while they exist (set by their owner).
extern TQueuesList* G_QueuesList;
extern TServiceQueueList* G_ServiceQueueList;
extern TQueueLocationSearchList* G_QueueLocationList;
extern TColleagueList* G_ColleagueList;
