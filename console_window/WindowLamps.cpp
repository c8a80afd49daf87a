#include "console_window/WindowLamps.h"

#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListHint.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "directory/ContactRefresh.h"
#include "directory/PhoneBLF.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "session/ui/PresenceUI.h"

#include <QDateTime>
#include <QHash>
#include <QTimerEvent>

namespace {

// A display frame: changes that arrive within it are painted together at its end.
constexpr int kLampFrameMs = 16;

TCustomContactRepository* LampRowContact(const TDirectoryListView& list, int32_t row) {
    return list.Model().ContactAt(row);
}

// The rows of the list the operator can see now; first > last when none.
std::pair<int32_t, int32_t> LampRowsInView(const TDirectoryListView& list) {
    const int32_t count = list.Model().rowCount();
    if (count == 0 || !list.isVisible()) return {0, -1};
    const QModelIndex top = list.indexAt(QPoint(1, 1));
    const QModelIndex bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2));
    const int32_t first = top.isValid() ? top.row() : 0;
    const int32_t last = bottom.isValid() ? bottom.row() : count - 1;
    return {first, last};
}

// The CTI driver of the group of the contact for the number's type (the operator's group when the
// contact has none).
QString LampDriverOf(const TCustomContactRepository& contact, int32_t numberType, TRRGDetails*& group) {
    group = const_cast<TRRGDetails*>(TContactRowDisplay(contact).GetRRGDetails());
    if (!group) group = GP_GetPriorityBasedRRG();
    return group ? GP_GetCTIDriver(group, numberType) : QString();
}

} // namespace

TWindowLamps::TWindowLamps(TDirectoryArea& area, QObject* parent) : QObject(parent), FArea(&area) {
    GP_RegisterService<IRowsInView>(this);
}

TWindowLamps::~TWindowLamps() {
    GP_UnregisterService<IRowsInView>(this);
}

bool TWindowLamps::Shown() const {
    return RowsShown && RowsShown() && GP_LampAgentLoggedIn() &&
           GP_Service<IContactRowsUI>().AllPanelsShown();
}

TDirectoryListView* TWindowLamps::ActiveList() const {
    TDirectoryFrame* frame = FArea ? FArea->ActiveFrame() : nullptr;
    return frame ? &frame->ListView() : nullptr;
}

void TWindowLamps::Queue(const QStringList& numberRefs, const QString& contactRef) {
    if (!platform::IsMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, numberRefs, contactRef] { Queue(numberRefs, contactRef); }, Qt::QueuedConnection);
        return;
    }
    for (const QString& ref : numberRefs)
        if (!ref.isEmpty()) FNumberRefs.insert(ref);
    if (!contactRef.isEmpty()) FContacts.insert(contactRef);
    if (!FFrame.isActive()) FFrame.start(kLampFrameMs, this);
}

void TWindowLamps::RepaintBLFCells(const TBLFRepaint& cells) {
    Queue(cells.NumberRefs, QString());
}

void TWindowLamps::RepaintContactRows(const QString& contactRef, const QString& /*caption*/) {
    Queue({}, contactRef);
}

void TWindowLamps::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FFrame.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FFrame.stop();
    Flush();
}

void TWindowLamps::Flush() {
    QSet<QString> numberRefs;
    QSet<QString> contacts;
    numberRefs.swap(FNumberRefs);
    contacts.swap(FContacts);
    GP_CatchLogContinue("TWindowLamps.Flush", [&] {
        TDirectoryListView* list = ActiveList();
        // While the window shows a logged-in operator's lists the rows point at a directory that is
        // there (as for the status update thread's passes); otherwise nothing is read or drawn.
        if (!list || !Shown()) return;
        // Only the rows in view whose contact or phones changed are drawn again: a frame's changes
        // seldom touch more than a few of them, and drawing the whole list at every frame cost more than
        // taking the changes in.
        const auto [first, last] = LampRowsInView(*list);
        TDirectoryListModel& model = list->Model();
        bool repainted = false;
        for (int32_t row = first; row <= last; ++row) {
            const TCustomContactRepository* contact = model.ContactAt(row);
            if (!contact) continue;
            bool changed = contacts.contains(contact->ContactRef);
            for (int32_t type = 1; !changed && type <= kNumberTypeCount; ++type)
                if (const TPhoneDisplayObject* phone = contact->Phones().Phone(type))
                    changed = numberRefs.contains(phone->NumberRef());
            if (!changed) continue;
            model.RepaintRows(row, row);
            repainted = true;
        }
        if (repainted) ++FFrames;
    });
    // An open hint over one of these phones shows its new state.
    if (!numberRefs.isEmpty())
        if (IDirectoryListHint* hint = GP_FindService<IDirectoryListHint>())
            GP_CatchLogContinue("TDirectoryHint.SetPhoneSection", [&] { hint->LampsChanged(numberRefs); });
    if (FOnChanged) FOnChanged(numberRefs, contacts);
}

void TWindowLamps::CollectVisibleRows(bool force, std::vector<TShownRow>& rows) {
    GP_CatchLogContinue("TWindowLamps.CollectVisibleRows", [&] {
        TDirectoryListView* list = ActiveList();
        if (!list || !Shown()) return;
        const QDateTime now = platform::Clock().LocalNow();
        IDirectoryBLF& blf = GP_Service<IDirectoryBLF>();
        const auto [first, last] = LampRowsInView(*list);
        for (int32_t row = first; row <= last; ++row) {
            TCustomContactRepository* contact = LampRowContact(*list, row);
            if (!contact) continue;
            TShownRow refresh;
            refresh.Key = contact->ContactRef;
            TPhoneDisplayObject* phone = contact->Phones().GetPreferredNumber();
            if (phone) {
                refresh.NumberType = phone->GetNumberType();
                TRRGDetails* group = nullptr;
                refresh.Driver = LampDriverOf(*contact, refresh.NumberType, group);
                refresh.Partitions = group ? GP_GetCTIPartitions(group) : QString();
                refresh.DN = phone->TechNumber.isEmpty() ? phone->Number() : phone->TechNumber;
                refresh.RID = phone->RID();
                refresh.Tag = phone->NumberRef();
                refresh.PhoneEligible =
                    refresh.NumberType == ntINTNL && !phone->BLFEnabled && !GP_IsBLFBlocked(*phone);
                // A phone the link subscribed under the row's number since the last pass is the row's now.
                if (refresh.PhoneEligible && !phone->BLFResource() && blf.CTIServerExists())
                    if (TCustomBLFResource* found =
                            blf.FindSubscription(refresh.Driver, refresh.Tag, phone->Number(), refresh.RID))
                        GP_SetBLFResource(*phone, found);
                // A static device the CT server listed after the contact was filed is the row's now.
                if (phone->BLFEnabled && !phone->BLFResource())
                    if (TCustomBLFResource* device = blf.FindStaticDeviceByDN(phone->Number().trimmed()))
                        GP_SetBLFResource(*phone, device);
                refresh.PhoneRequested = phone->BLFRefreshPending;
                refresh.PhoneDue = force || GP_GetNextPhoneRefreshTime(*contact) <= now;
                refresh.Force = force;
                refresh.DDID = GP_GetBLFResourceKey(*phone);
                GP_LampResourceOfRow(*phone, refresh);
            }
            rows.push_back(std::move(refresh));
        }
    });
}

void TWindowLamps::ApplyRefreshResults(const std::vector<TShownRowResult>& results) {
    GP_CatchLogContinue("TWindowLamps.ApplyRefreshResults", [&] {
        TDirectoryListView* list = ActiveList();
        if (!list || !Shown()) return;
        const QDateTime now = platform::Clock().LocalNow();
        // The pass collected the rows in view: only those are looked at, however long the list is.
        QHash<QString, TCustomContactRepository*> shown;
        const auto [first, last] = LampRowsInView(*list);
        for (int32_t row = first; row <= last; ++row)
            if (TCustomContactRepository* contact = LampRowContact(*list, row))
                shown.insert(contact->ContactRef, contact);
        for (const TShownRowResult& result : results) {
            TCustomContactRepository* contact = shown.value(result.Key);
            TPhoneDisplayObject* phone = contact ? contact->Phones().GetPreferredNumber() : nullptr;
            if (!phone) continue;
            if (result.MarkRequested) phone->BLFRefreshPending = true;
            if (result.DecreaseRetries) GP_LampRetryTaken(*phone);
            GP_SetNextPhoneRefreshTime(*contact, now.addMSecs(result.NextRefreshMS));
        }
    });
}
