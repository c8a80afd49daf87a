/*
 * Feeds list views with rows kept as bare IDs and resolves each ID through an ICallListSource when
 * a row is read. A feed announcement enters a call model through Announced or CallsReplaced, is
 * filtered by list and ends in UpdateRow, which asks the virtual Accepts and InsertRowFor whether
 * and where a row goes. The queues model works alike with queue references, an empty one standing
 * for all queues. Clicking a queue reports its reference to the listener, and
 * TQueuedCallsModel::ShowQueue takes a reference of the same form. The free functions at the end
 * decide which drops between the lists are allowed.
 */
#include "call_lists/CallListModels.h"

#include <algorithm>

#include "call_handling/CallDisplayTexts.h"
#include "call_handling/CallListRules.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/ServiceQCall.h"

#include <QMimeData>

// Empty parts are skipped, so no stray separators appear: number "204", no name and the status
// "Held" give "204  Held". The kind must match the call's real class, because both queue kinds are
// cast to TCustomQueueCall without a check.
QString GP_CallRowText(TCallListKind kind, const TCustomCallObject& call) {
    const TCustomCallObject::TCTIInfo* party = call.GetRemotePartyInfo();
    QString name;
    party->GetContactField(0, name);
    QString last;
    if (kind == clkQueueCalls || kind == clkAllQueues)
        static_cast<const TCustomQueueCall&>(call).GetWaitTimeText(last);
    else if (kind == clkHeldCalls)
        last = call.StatusText.isEmpty() ? call.CallReason : call.StatusText;
    else
        last = call.StatusText; // as GP_SetCallStatusTexts set it before the row was added or refreshed
    QStringList parts;
    for (const QString& part : {party->Number, name, last})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral("  "));
}

namespace {

// A null call, or one that is not a TCustomQueueCall, yields an empty key, so callers may pass a
// lookup result directly.
QString SortKeyOf(const TCustomCallObject* call) {
    QString key;
    if (const auto* queued = dynamic_cast<const TCustomQueueCall*>(call)) queued->GetSortKey(key);
    return key;
}

} // namespace

// ---- TSessionCallListSource ------------------------------------------------------------------------------

TCustomCallObject* TSessionCallListSource::FindCall(TCallListKind kind, int32_t callID) const {
    switch (kind) {
    case clkCurrentCalls: {
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        return extension ? extension->FindCall(callID) : nullptr;
    }
    // Both queue kinds search the same list by CallID; which of the calls get a row is decided by
    // TQueuedCallsModel::Accepts, not here.
    case clkQueueCalls:
    case clkAllQueues:
        return G_QueuesList ? G_QueuesList->GetQueuedCall(callID) : nullptr;
    case clkHeldCalls:
        return G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(callID) : nullptr;
    }
    return nullptr;
}

TQueuesList* TSessionCallListSource::Queues() const {
    return G_QueuesList;
}

// Takes the first entry of the service queue list. The empty result without one is compared with
// queue references in Accepts.
QString TSessionCallListSource::ServiceQueueRef() const {
    return G_ServiceQueueList && G_ServiceQueueList->GetCount() > 0
               ? G_ServiceQueueList->GetItem(0)->Reference
               : QString();
}

// ---- TCallListModel --------------------------------------------------------------------------------------

TCallListModel::TCallListModel(TCallListKind kind, const ICallListSource& source, QObject* parent)
    : QAbstractListModel(parent), FSource(source), FKind(kind) {}

// Unsubscribes, so that the feed keeps no pointer to a destroyed model. The opposite case, a feed
// that goes first, is covered by FeedGone, which clears FFeed.
TCallListModel::~TCallListModel() {
    Follow(nullptr);
}

// Following the same feed again does nothing, which avoids a second subscription. Rows already
// present are left as they are when the feed changes.
void TCallListModel::Follow(TCallListFeed* calls) {
    if (FFeed == calls) return;
    if (FFeed) FFeed->Unsubscribe(this);
    FFeed = calls;
    if (FFeed) FFeed->Subscribe(this);
}

TCallRowList TCallListModel::RowList() const {
    switch (FKind) {
    case clkCurrentCalls:
        return crlCurrentCalls;
    case clkHeldCalls:
        return crlCallProgress;
    case clkQueueCalls:
    case clkAllQueues:
        break;
    }
    return crlQueuedCalls;
}

// Announcements of other lists leave FLastChanged untouched, so it describes the last announcement
// of this model's own list.
void TCallListModel::Announced(TCallRowList list, int32_t callID, TCallRowMode mode) {
    if (list != RowList()) return;
    FLastChanged = UpdateRow(callID, mode);
}

// Each ID goes through UpdateRow, so calls that Accepts refuses and repeated IDs get no row, and
// sorted models place each one by its key. The change flag is set even if the list was empty
// before and after.
void TCallListModel::CallsReplaced(TCallRowList list, const std::vector<int32_t>& callIDs) {
    if (list != RowList()) return;
    Clear();
    for (const int32_t callID : callIDs)
        UpdateRow(callID, crmAdd);
    FLastChanged = true;
}

// A valid parent means a row of this flat list, and rows have no children.
int TCallListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FIDs.size());
}

QVariant TCallListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FIDs.size())) return {};
    const int32_t callID = FIDs[size_t(index.row())];
    // Answered before the lookup, so the ID of a row can still be read after its call has gone;
    // the other roles then give an empty value.
    if (role == clrCallID) return callID;
    const TCustomCallObject* call = FSource.FindCall(FKind, callID);
    if (!call) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return GP_CallRowText(FKind, *call);
    case Qt::ToolTipRole:
        return call->Notes.trimmed().isEmpty() ? QVariant() : QVariant(call->Notes.trimmed());
    case clrStatus:
        return call->Status();
    default:
        return {};
    }
}

Qt::ItemFlags TCallListModel::flags(const QModelIndex& index) const {
    // An invalid index stands for the area outside the rows; drops are accepted there too, so an
    // empty list can be a drop target.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

namespace {
const QString kCallRowMimeType = QStringLiteral("application/x-tesmara-call-row");
} // namespace

QStringList TCallListModel::mimeTypes() const {
    return {kCallRowMimeType};
}

// Only the first selected row is carried. The payload is the kind's number, a space and the
// CallID: call 57 of clkQueueCalls travels as "2 57". The caller takes ownership of the returned
// object.
QMimeData* TCallListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    const int32_t callID = CallIDAt(indexes.first().row());
    if (callID < 0) return nullptr;
    auto* data = new QMimeData;
    data->setData(kCallRowMimeType, QStringLiteral("%1 %2").arg(int32_t(FKind)).arg(callID).toLatin1());
    return data;
}

// Reverses mimeData: "2 57" gives clkQueueCalls and 57. Anything but exactly two numbers with a
// known kind is refused. On failure kind keeps its value, but callID may already be overwritten,
// so read it only after true.
bool GP_DraggedCall(const QMimeData* data, TCallListKind& kind, int32_t& callID) {
    if (!data || !data->hasFormat(kCallRowMimeType)) return false;
    const QList<QByteArray> parts = data->data(kCallRowMimeType).split(' ');
    bool kindRead = false, idRead = false;
    const int32_t kindValue = parts.size() == 2 ? parts[0].toInt(&kindRead) : -1;
    callID = parts.size() == 2 ? parts[1].toInt(&idRead) : -1;
    if (!kindRead || !idRead || kindValue < clkCurrentCalls || kindValue > clkAllQueues) return false;
    kind = TCallListKind(kindValue);
    return true;
}

// A linear search; UpdateRow relies on it to keep each CallID in one row at most.
int32_t TCallListModel::RowOf(int32_t callID) const {
    for (size_t i = 0; i < FIDs.size(); ++i)
        if (FIDs[i] == callID) return int32_t(i);
    return -1;
}

int32_t TCallListModel::CallIDAt(int32_t row) const {
    return row >= 0 && row < int32_t(FIDs.size()) ? FIDs[size_t(row)] : -1;
}

// Null has two causes: no such row, or a row whose call the source no longer finds.
TCustomCallObject* TCallListModel::CallAt(int32_t row) const {
    const int32_t callID = CallIDAt(row);
    return callID < 0 ? nullptr : FSource.FindCall(FKind, callID);
}

bool TCallListModel::UpdateRow(int32_t callID, TCallRowMode mode) {
    const int32_t row = RowOf(callID);
    switch (mode) {
    case crmAdd:
        // The order matters: a call with a row is refused first, then Accepts filters, and only
        // then is the place worked out, while the new ID is not yet among the rows compared.
        return row < 0 && Accepts(callID) && InsertRow(callID, InsertRowFor(callID));
    case crmRemove:
        if (row < 0) return false;
        // Qt requires the row range to be announced before the data changes and closed afterwards;
        // FIDs may change only between the two calls.
        beginRemoveRows(QModelIndex(), row, row);
        FIDs.erase(FIDs.begin() + row);
        endRemoveRows();
        return true;
    case crmRefresh:
        if (row < 0) return false;
        // Covers the full width through the virtual columnCount: column 0 alone in a plain list,
        // columns 0 to 4 in TCallProgressModel.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return true;
    }
    return false;
}

void TCallListModel::Clear() {
    // An empty list must return here, since the range 0 to -1 is not valid for beginRemoveRows.
    if (FIDs.empty()) return;
    beginRemoveRows(QModelIndex(), 0, int(FIDs.size()) - 1);
    FIDs.clear();
    endRemoveRows();
}

bool TCallListModel::Accepts(int32_t) const {
    return true;
}

// A negative position tells InsertRow to append.
int32_t TCallListModel::InsertRowFor(int32_t) const {
    return -1;
}

bool TCallListModel::InsertRow(int32_t callID, int32_t position) {
    const int32_t at = position < 0 ? int32_t(FIDs.size()) : position;
    beginInsertRows(QModelIndex(), at, at);
    FIDs.insert(FIDs.begin() + at, callID);
    endInsertRows();
    return true;
}

namespace {

// The sorted place of a call among rows of calls of the same list.
int32_t SortedPlace(const TCallListModel& model, const ICallListSource& source, TCallListKind kind,
                    int32_t callID) {
    const QString key = SortKeyOf(source.FindCall(kind, callID));
    // Row keys are read from the calls at each comparison and not cached. A row whose call has
    // gone compares with an empty key.
    return GP_InsertPosition(key, model.rowCount(),
                             [&](int32_t row) { return SortKeyOf(model.CallAt(row)); });
}

} // namespace

// ---- TQueuedCallsModel -----------------------------------------------------------------------------------

TQueuedCallsModel::TQueuedCallsModel(const ICallListSource& source, QObject* parent)
    : TCallListModel(clkQueueCalls, source, parent) {}

int32_t TQueuedCallsModel::InsertRowFor(int32_t callID) const {
    return SortedPlace(*this, FSource, Kind(), callID);
}

// A call the source cannot find is refused, so an announcement that arrives after its call has
// gone adds no row.
bool TQueuedCallsModel::Accepts(int32_t callID) const {
    const TCustomCallObject* call = FSource.FindCall(Kind(), callID);
    return call && QueueRowsShown(call->DestinationUnique) &&
           GP_ShownInQueuedCalls(AllQueuesShown(), call->Status(), call->DestinationUnique,
                                 FSource.ServiceQueueRef());
}

bool TQueuedCallsModel::QueueRowsShown(const QString& queueRef) const {
    return FShownQueue.isEmpty() || FShownQueue == queueRef;
}

void TQueuedCallsModel::ShowQueue(const QString& queueRef) {
    // Must be set before any row is added, because Accepts reads it. It stays set even when the
    // queue is not found, and the list is then left empty.
    FShownQueue = queueRef;
    Clear();
    TQueuesList* queues = FSource.Queues();
    if (!queues) return;
    const TQueueObject* queue = queueRef.isEmpty() ? queues->AllQueues.get() : queues->FindQueue(queueRef);
    if (!queue) return;
    // Held for the whole loop, which walks the queue's calls by index and needs their count and
    // order to stay put.
    const std::lock_guard lock(queues->CallsLock);
    for (int32_t i = 0; i < queue->QueueCalls.Count(); ++i) {
        TCustomQueueCall* call = queue->QueueCalls.Items(i);
        if (call->Status() != ICDAC_STATUS_QUEUED || !Accepts(call->CallID)) continue;
        // The texts are set before the row is added, since views may read the row as soon as the
        // insert is signalled.
        GP_SetCallDisplayTexts(*call);
        UpdateRow(call->CallID, crmAdd);
    }
}

// The number counts the rows shown, so calls that Accepts refused are not in it. A queue that
// cannot be found is captioned with its reference instead of its name.
QString TQueuedCallsModel::HeaderText() const {
    QString name = strALL_QUEUES_TEXT;
    if (!FShownQueue.isEmpty()) {
        const TQueuesList* queues = FSource.Queues();
        const TQueueObject* queue = queues ? queues->FindQueue(FShownQueue) : nullptr;
        name = (queue ? queue->Name : FShownQueue) + QLatin1Char(' ') + strQUEUE_TEXT;
    }
    return name + QStringLiteral(" (") + QString::number(rowCount()) + QLatin1Char(')');
}

// ---- TCallProgressModel ----------------------------------------------------------------------------------

TCallProgressModel::TCallProgressModel(const ICallListSource& source, QObject* parent)
    : TCallListModel(clkHeldCalls, source, parent) {}

int TCallProgressModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant TCallProgressModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 1:
        return strCALL_FOR_TEXT;
    case 2:
        return strWAIT_TIME_TEXT;
    case 3:
        return strCALL_FROM_TEXT;
    case 4:
        return strSTATUS_TEXT;
    default:
        return QString();
    }
}

// The base Accepts applies here, so every call announced for this list gets a row.
int32_t TCallProgressModel::InsertRowFor(int32_t callID) const {
    return SortedPlace(*this, FSource, Kind(), callID);
}

// ---- TQueuesModel ----------------------------------------------------------------------------------------

TQueuesModel::TQueuesModel(const ICallListSource& source, QObject* parent)
    : QAbstractListModel(parent), FSource(source) {
    // The empty reference is the all-queues row, so the model starts with one row.
    FRefs.emplace_back();
}

int TQueuesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRefs.size());
}

QVariant TQueuesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FRefs.size())) return {};
    // The reference comes from the row itself and stays readable when the queue can no longer be
    // found.
    if (role == Qt::UserRole) return FRefs[size_t(index.row())];
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    const TQueueObject* queue = ObjectAt(index.row());
    if (!queue) return {};
    const QString name = FRefs[size_t(index.row())].isEmpty() ? strALL_QUEUES_TEXT : queue->Name;
    // This is the queue's own call count, not filtered by Accepts, so it can differ from the
    // number in TQueuedCallsModel::HeaderText.
    return name + QStringLiteral(" (") + QString::number(queue->QueueCalls.Count()) + QLatin1Char(')');
}

QString TQueuesModel::ReferenceAt(int32_t row) const {
    return row >= 0 && row < int32_t(FRefs.size()) ? FRefs[size_t(row)] : QString();
}

void TQueuesModel::RefreshCounts() {
    // Only the rows whose count moved are drawn again: most call events leave every count as it was.
    FShownCounts.resize(FRefs.size(), -1);
    for (size_t row = 0; row < FRefs.size(); ++row) {
        const TQueueObject* queue = ObjectAt(int32_t(row));
        const int32_t count = queue ? queue->QueueCalls.Count() : -1;
        if (count == FShownCounts[row]) continue;
        FShownCounts[row] = count;
        emit dataChanged(index(int(row)), index(int(row)));
    }
}

void TQueuesModel::Reset() {
    beginResetModel();
    FRefs.assign(1, QString());
    endResetModel();
    // With the counts cleared, the next RefreshCounts refills them with -1 and so redraws each row
    // whose queue is found.
    FShownCounts.clear();
    FItemIndex = -1;
}

// The check on the first row makes a repeated call harmless. Each queue moves down one row, so a
// chosen row 2 becomes 3.
void TQueuesModel::InsertAllQueues() {
    if (AllQueuesShown()) return;
    beginInsertRows(QModelIndex(), 0, 0);
    FRefs.insert(FRefs.begin(), QString());
    endInsertRows();
    FShownCounts.clear();
    if (FItemIndex >= 0) ++FItemIndex; // the chosen queue stays chosen
}

void TQueuesModel::RemoveAllQueues() {
    if (!AllQueuesShown()) return;
    beginRemoveRows(QModelIndex(), 0, 0);
    FRefs.erase(FRefs.begin());
    endRemoveRows();
    FShownCounts.clear();
    // The chosen queue stays chosen; all queues chosen leaves nothing chosen.
    if (FItemIndex >= 0) --FItemIndex;
}

void TQueuesModel::InvalidateAll() {
    if (!FRefs.empty()) emit dataChanged(index(0), index(int(FRefs.size()) - 1));
    emit layoutChanged(); // row heights change with the statistics
}

// Turning sorting off only affects later AddItem calls; the present order stays.
void TQueuesModel::SetSorted(bool sorted) {
    FSorted = sorted;
    if (!sorted) return;
    // Remembered by reference, because the row number means another queue after the sort.
    const QString chosen = ReferenceAt(FItemIndex);
    const auto first = FRefs.begin() + (AllQueuesShown() ? 1 : 0);
    std::vector<std::pair<QString, QString>> named; // name, reference
    for (auto ref = first; ref != FRefs.end(); ++ref) {
        const TQueueObject* queue = FSource.Queues() ? FSource.Queues()->FindQueue(*ref) : nullptr;
        named.emplace_back(queue ? queue->Name : QString(), *ref);
    }
    // Queues with equal names keep their relative order. A queue that cannot be found has an empty
    // name and sorts to the front.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    emit layoutAboutToBeChanged();
    // The references are written back over the same elements; the vector is not resized, so the
    // iterator taken before the sort is still valid.
    auto ref = first;
    for (const auto& [name, reference] : named)
        *ref++ = reference;
    emit layoutChanged();
    FShownCounts.clear(); // rows moved: the next refresh draws every count
    if (FItemIndex >= 0)
        for (size_t row = 0; row < FRefs.size(); ++row)
            if (FRefs[row] == chosen) FItemIndex = int32_t(row);
}

// The text argument is ignored; names come from the queue objects. With rows all queues, "Alpha"
// and "delta", a new "Beta" skips "Alpha", stops at "delta" and becomes row 2. Equal names go
// after the ones present, and an unsorted list appends.
void TQueuesModel::AddItem(const QString&, TQueueObject* queue) {
    if (!queue) return;
    int row = int(FRefs.size());
    if (FSorted) {
        // Before the first queue whose name comes after the new one's.
        for (int at = AllQueuesShown() ? 1 : 0; at < int(FRefs.size()); ++at) {
            const TQueueObject* shown = ObjectAt(at);
            if (shown && QString::compare(shown->Name, queue->Name, Qt::CaseInsensitive) > 0) {
                row = at;
                break;
            }
        }
    }
    beginInsertRows(QModelIndex(), row, row);
    FRefs.insert(FRefs.begin() + row, queue->Reference);
    endInsertRows();
    FShownCounts.clear();                // rows moved: the next refresh draws every count
    if (FItemIndex >= row) ++FItemIndex; // the chosen queue stays chosen
}

void TQueuesModel::DeleteItem(int32_t index) {
    // The all-queues row stays.
    if (index < 0 || index >= int32_t(FRefs.size()) || FRefs[size_t(index)].isEmpty()) return;
    beginRemoveRows(QModelIndex(), index, index);
    FRefs.erase(FRefs.begin() + index);
    endRemoveRows();
    FShownCounts.clear(); // rows moved: the next refresh draws every count
    if (FItemIndex >= int32_t(FRefs.size())) FItemIndex = int32_t(FRefs.size()) - 1;
}

// Resolves each row anew and compares object addresses, so a row whose queue has been replaced by
// another object does not match the old pointer.
int32_t TQueuesModel::IndexOfObject(const TQueueObject* queue) const {
    for (size_t i = 0; i < FRefs.size(); ++i)
        if (ObjectAt(int32_t(i)) == queue) return int32_t(i);
    return -1;
}

// The pointer belongs to the queues list; it is null without a list, for a row out of range, or
// when FindQueue finds nothing.
TQueueObject* TQueuesModel::ObjectAt(int32_t index) const {
    TQueuesList* queues = FSource.Queues();
    if (!queues || index < 0 || index >= int32_t(FRefs.size())) return nullptr;
    return FRefs[size_t(index)].isEmpty() ? queues->AllQueues.get() : queues->FindQueue(FRefs[size_t(index)]);
}

// An index out of range clears the choice. The listener is not told; that takes a separate Click.
void TQueuesModel::SetItemIndex(int32_t index) {
    FItemIndex = index >= 0 && index < int32_t(FRefs.size()) ? index : -1;
}

void TQueuesModel::InvalidateRow(int32_t row) {
    if (row >= 0 && row < int32_t(FRefs.size())) emit dataChanged(index(row), index(row));
}

// For the all-queues row the listener gets an empty reference. Set the index first, as without a
// chosen row nothing is reported.
void TQueuesModel::Click() {
    if (FListener && FItemIndex >= 0) FListener->QueueChosen(FRefs[size_t(FItemIndex)]);
}

// ---- Drag and drop ---------------------------------------------------------------------------------------

bool GP_QueuedCallDropAllowed(const TQueuedCallDrag& drag) {
    constexpr int32_t kForcedDelivery = 11;
    // Without a current call the keys do not matter; with one, Shift alone must be held. An
    // unavailable operator or delivery kind 11 refuses the drop in either case.
    return drag.DeliveryKind != kForcedDelivery && drag.OperatorAvailable &&
           (!drag.ExtensionHasCurrentCall || drag.ShiftOnly);
}

bool GP_CurrentCallDropOnQueueAllowed(bool allQueuesRow, bool currentCallHasLink, bool hasDraggedCall,
                                      bool voiceCall, bool connectedOrHeldByOperator) {
    if (allQueuesRow || currentCallHasLink) return false;
    // Without a dragged call the voice and connection flags are not looked at and the drop is
    // allowed; with one, both conditions must hold.
    return !hasDraggedCall || (voiceCall && connectedOrHeldByOperator);
}
