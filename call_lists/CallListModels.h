#pragma once
// The main window's call lists as item models: the operator's own calls, the calls waiting in the shown
// queue (or all queues), the calls in the operator's service queue and the queues themselves. A row holds
// a CallID (Qt::UserRole) or a queue reference, never a call object: the call is looked up in the call
// model whenever the row is read, so a row whose call has gone reads as empty instead of touching freed
// memory. Each model follows the calls feature's announcements (TCallListFeed) of its own list, given
// when the session is composed: a change is one insert, removal or dataChanged, never a reset.

#include "call_handling/CallStatus.h"
#include "call_lists/CallListKind.h"
#include "session/calls/QueuesList.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

class QMimeData;
class TCustomCallObject;
class TCustomQueueCall;

// The call model the rows are read from; the session's own lists unless a test gives others.
class ICallListSource {
public:
    virtual ~ICallListSource() = default;
    virtual TCustomCallObject* FindCall(TCallListKind kind, int32_t callID) const = 0;
    virtual TQueuesList* Queues() const = 0;
    // The operator's own service queue; empty without one.
    virtual QString ServiceQueueRef() const = 0;
};

// The session's lists: the extension of the calls host, G_QueuesList and G_ServiceQueueList.
class TSessionCallListSource final : public ICallListSource {
public:
    TCustomCallObject* FindCall(TCallListKind kind, int32_t callID) const override;
    TQueuesList* Queues() const override;
    QString ServiceQueueRef() const override;
};

// Roles beyond the display text.
enum TCallListRole : int32_t {
    clrCallID = Qt::UserRole,     // int32_t
    clrStatus = Qt::UserRole + 1, // the call's status
};

// A list of calls by CallID.
class TCallListModel : public QAbstractListModel, public ICallListObserver {
public:
    TCallListModel(TCallListKind kind, const ICallListSource& source, QObject* parent = nullptr);
    ~TCallListModel() override;
    TCallListModel(const TCallListModel&) = delete;
    TCallListModel& operator=(const TCallListModel&) = delete;

    // The calls feature whose announcements of this list the model follows from now on (nullptr: none).
    void Follow(TCallListFeed* calls);
    TCallListFeed* Followed() const { return FFeed; }
    // Whether the last announcement changed a row.
    bool LastAnnouncementChanged() const { return FLastChanged; }

    // ICallListObserver
    void CallAdded(TCallRowList list, int32_t callID) override { Announced(list, callID, crmAdd); }
    void CallChanged(TCallRowList list, int32_t callID) override { Announced(list, callID, crmRefresh); }
    void CallRemoved(TCallRowList list, int32_t callID) override { Announced(list, callID, crmRemove); }
    void CallsReplaced(TCallRowList list, const std::vector<int32_t>& callIDs) override;
    void FeedGone() override { FFeed = nullptr; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A dragged row carries its list's kind and its CallID (GP_DraggedCall reads them).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    TCallListKind Kind() const { return FKind; }
    // -1 when the call has no row.
    int32_t RowOf(int32_t callID) const;
    int32_t CallIDAt(int32_t row) const;
    TCustomCallObject* CallAt(int32_t row) const;

    // What the call handling asks of the list; false when nothing changed (no row to remove or refresh,
    // or the call has a row already).
    bool UpdateRow(int32_t callID, TCallRowMode mode);
    // Empties the list (a logout, or another queue shown).
    void Clear();

protected:
    // Whether the call gets a row here at all.
    virtual bool Accepts(int32_t callID) const;
    // Where a new row goes: the end for the operator's own calls, its sort key's place otherwise.
    virtual int32_t InsertRowFor(int32_t callID) const;
    bool InsertRow(int32_t callID, int32_t position);

    const ICallListSource& FSource;

private:
    void Announced(TCallRowList list, int32_t callID, TCallRowMode mode);
    TCallRowList RowList() const;

    TCallListKind FKind;
    std::vector<int32_t> FIDs;
    TCallListFeed* FFeed = nullptr;
    bool FLastChanged = false;
};

// The calls waiting in the shown queue, in sort-key order.
class TQueuedCallsModel final : public TCallListModel {
public:
    explicit TQueuedCallsModel(const ICallListSource& source, QObject* parent = nullptr);

    // Shows the queue (empty reference: all queues) with its queued calls; the one reset of this list,
    // made by the operator's choice and not by a call event.
    void ShowQueue(const QString& queueRef);
    bool AllQueuesShown() const { return FShownQueue.isEmpty(); }
    const QString& ShownQueue() const { return FShownQueue; }
    // The shown queue is that queue or all queues.
    bool QueueRowsShown(const QString& queueRef) const;
    bool ShowsQueue(const QString& queueRef) const override { return QueueRowsShown(queueRef); }
    // The caption of the list: the queue's name (or "All Queues") with the number of calls.
    QString HeaderText() const;

protected:
    // Only calls of the shown queue, and in the all-queues view not the operator's own service queue's.
    bool Accepts(int32_t callID) const override;
    int32_t InsertRowFor(int32_t callID) const override;

private:
    QString FShownQueue;
};

// The calls of the operator's service queue, in sort-key order. The rows are drawn whole, across the
// call for, wait time, caller and status columns after the icon column.
class TCallProgressModel final : public TCallListModel {
public:
    explicit TCallProgressModel(const ICallListSource& source, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    int32_t InsertRowFor(int32_t callID) const override;
};

// The queues, with the all-queues entry first: the queue list box of the queues list. Rows hold queue
// references; the all-queues row holds an empty one.
class TQueuesModel final : public QAbstractListModel, public IQueueListBox {
public:
    explicit TQueuesModel(const ICallListSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The queue of a row; empty for all queues.
    QString ReferenceAt(int32_t row) const;
    // The queues' call counts may have changed: the rows whose count did are refreshed.
    void RefreshCounts();
    // Puts the all-queues row back as the only one.
    void Reset();
    // The all-queues row is first when shown; the queue views add and take it away (the list's own
    // DeleteItem never removes it).
    bool AllQueuesShown() const { return !FRefs.empty() && FRefs.front().isEmpty(); }
    void InsertAllQueues();
    void RemoveAllQueues();
    // Writes every row again, so that the views measure and paint each one anew.
    void InvalidateAll();
    // A sorted list keeps its queues in the order of their names (ignoring case) after the all-queues row;
    // becoming sorted orders the rows it has. The chosen queue stays chosen.
    void SetSorted(bool sorted);
    bool Sorted() const { return FSorted; }

    // IQueueListBox
    int32_t Count() const override { return int32_t(FRefs.size()); }
    void AddItem(const QString& text, TQueueObject* queue) override;
    void DeleteItem(int32_t index) override;
    int32_t IndexOfObject(const TQueueObject* queue) const override;
    TQueueObject* ObjectAt(int32_t index) const override;
    int32_t ItemIndex() const override { return FItemIndex; }
    void SetItemIndex(int32_t index) override;
    bool Visible() const override { return true; }
    void InvalidateRow(int32_t index) override;
    void Click() override;

    // Told when the selected queue is chosen (a click, or the list's own Click).
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void QueueChosen(const QString& queueRef) = 0;
    };
    void SetListener(IListener* listener) { FListener = listener; }

private:
    const ICallListSource& FSource;
    std::vector<QString> FRefs;
    std::vector<int32_t> FShownCounts; // per row, the count last refreshed; -1 not yet
    int32_t FItemIndex = -1;
    IListener* FListener = nullptr;
    bool FSorted = false;
};

// A call's row text: its far party's number and name, then its status text (own calls and calls in
// progress) or its wait (queued calls).
QString GP_CallRowText(TCallListKind kind, const TCustomCallObject& call);

// Drag and drop between the lists.
// The list a dragged call row came from and its CallID; false when the data holds no call row.
bool GP_DraggedCall(const QMimeData* data, TCallListKind& kind, int32_t& callID);
struct TQueuedCallDrag {
    int32_t DeliveryKind = 0; // 11: forced delivery, never dropped
    bool OperatorAvailable = false;
    bool ExtensionHasCurrentCall = false;
    bool ShiftOnly = false; // the keys now held are Shift alone
};
// A queued call may be dropped on the current calls (answered, holding the current call with Shift).
bool GP_QueuedCallDropAllowed(const TQueuedCallDrag& drag);
// A current call may be dropped on a queue row (blind-transferred into that queue): not on all queues,
// not while the current call is a consultation, and only a voice call that talks or that this operator
// holds.
bool GP_CurrentCallDropOnQueueAllowed(bool allQueuesRow, bool currentCallHasLink, bool hasDraggedCall,
                                      bool voiceCall, bool connectedOrHeldByOperator);
