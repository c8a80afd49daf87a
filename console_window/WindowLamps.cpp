#include "console_window/WindowLamps.h"

#include "call_handling/DialKeyDestination.h"
#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListHint.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/AlternatePickerForm.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/RepaintPacer.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/AltNumbersFrame.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/StatusForm.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "directory/ContactRefresh.h"
#include "directory/PhoneBLF.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "presence/PresenceLog.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "session/messages/SessionLog.h"
#include "session/ui/PresenceUI.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QRegion>
#include <QTimerEvent>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace {

// A display frame: changes that arrive within a frame of the last repaint are painted together at its end.
constexpr int64_t kLampFrameMs = 16;

// The rows of the list the operator can see now; first > last when none.
std::pair<int32_t, int32_t> LampRowsInView(const QAbstractItemView& list) {
    const int32_t count = list.model() ? list.model()->rowCount() : 0;
    if (count == 0 || !list.isVisible()) return {0, -1};
    const QModelIndex top = list.indexAt(QPoint(1, 1));
    const QModelIndex bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2));
    const int32_t first = top.isValid() ? top.row() : 0;
    const int32_t last = bottom.isValid() ? bottom.row() : count - 1;
    return {first, last};
}

// Where the row is drawn across the list's viewport.
QRect RowArea(const QAbstractItemView& list, int32_t row) {
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    return QRect(0, cell.top(), list.viewport()->width(), cell.height());
}

// The CTI driver of the group of the contact for the number's type (the operator's group when the
// contact has none).
QString LampDriverOf(const TCustomContactRepository& contact, int32_t numberType, TRRGDetails*& group) {
    group = const_cast<TRRGDetails*>(TContactRowDisplay(contact).GetRRGDetails());
    if (!group) group = GP_GetPriorityBasedRRG();
    return group ? GP_GetCTIDriver(group, numberType) : QString();
}

// The resource group of the number a call is for: the call's group, else the group of the directory
// contact the number belongs to (a call held for a contact without a group of its own carries none, and
// the contact's row looks its lamp up in its directory group's).
TRRGDetails* LampCallGroup(const QString& number, const QString& groupRef) {
    if (TRRGDetails* group = GP_GetRRGDetails(groupRef)) return group;
    const QString digits = ReturnNumericOnlyString(number);
    if (digits.isEmpty()) return nullptr;
    const std::optional<TContactSummary> owner = GP_Service<IContactSummaryLookup>().FindNumber(digits);
    return owner && owner->Contact
               ? const_cast<TRRGDetails*>(TContactRowDisplay(*owner->Contact).GetRRGDetails())
               : nullptr;
}

} // namespace

TWindowLamps::TWindowLamps(TDirectoryArea& area, QObject* parent) : QObject(parent), FArea(&area) {
    GP_RegisterService<IRowsInView>(this);
}

TWindowLamps::~TWindowLamps() {
    GP_UnregisterService<IRowsInView>(this);
}

QAbstractItemView* TWindowLamps::ListInView() const {
    if (TCrossTabSearchForm* crossTab = FArea ? FArea->MadeCrossTabForm() : nullptr;
        crossTab && crossTab->isVisible())
        return &crossTab->ListView();
    TAlternatePickerForm* picker = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* presence = dynamic_cast<TPresenceSetWarningForm*>(top);
            presence && presence->AltNumbersFrame && presence->AltNumbersFrame->isVisible())
            return &presence->AltNumbersFrame->DirectoryListView();
        if (auto* found = dynamic_cast<TAlternatePickerForm*>(top)) picker = found;
    }
    if (picker) return &picker->AlternateDirectoryListView();
    return ActiveList();
}

std::vector<TCustomContactRepository*> TWindowLamps::ContactsInView() const {
    std::vector<TCustomContactRepository*> contacts;
    QAbstractItemView* view = ListInView();
    if (!view) return contacts;
    const auto [first, last] = LampRowsInView(*view);
    auto* directory = dynamic_cast<TDirectoryListView*>(view);
    auto* alternates = dynamic_cast<TAltNumbersModel*>(view->model());
    for (int32_t row = first; row <= last; ++row) {
        TCustomContactRepository* contact = nullptr;
        if (directory)
            contact = directory->Model().ContactAt(row);
        else if (alternates && row < int32_t(alternates->Rows().size()))
            contact = alternates->Rows()[size_t(row)].Contact;
        if (contact && std::find(contacts.begin(), contacts.end(), contact) == contacts.end())
            contacts.push_back(contact);
    }
    return contacts;
}

bool TWindowLamps::DetailWindowsShown() const {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() &&
            (dynamic_cast<TPresenceSetWarningForm*>(top) || dynamic_cast<TStatusForm*>(top)))
            return true;
    return false;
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
    if (FFrame.isActive() && (FFrameAtOnce || !WindowPaintWaiting())) return;
    // The changes are taken at the next turn of the event loop; only rows to repaint within a frame of
    // the last repaint wait for what is left of its frame. While the window holds a paint for the end of
    // its own frame, they are taken at once too: their rows join that paint instead of waiting for a
    // frame of their own and a paint after it.
    const int64_t since = SinceLastRepaint();
    int64_t wait = std::clamp<int64_t>(kLampFrameMs - since, 0, kLampFrameMs);
    if (wait > 0 && WindowPaintWaiting()) wait = 0;
    FFrameAtOnce = wait == 0;
    FFrame.start(int(wait), Qt::PreciseTimer, this);
}

bool TWindowLamps::WindowPaintWaiting() const {
    // The window's pacer is one of its children (the lamps are another).
    if (!FPacer && parent())
        for (QObject* child : parent()->children())
            if (auto* pacer = dynamic_cast<TRepaintPacer*>(child)) {
                FPacer = pacer;
                break;
            }
    return FPacer && FPacer->PaintWaiting();
}

bool TWindowLamps::RepaintsAtOnce() const {
    if (FFrame.isActive()) return FFrameAtOnce;
    return SinceLastRepaint() >= kLampFrameMs || WindowPaintWaiting();
}

int64_t TWindowLamps::SinceLastRepaint() const {
    if (!FLastRepaint) return kLampFrameMs;
    return int64_t(platform::GetTickCount64() - *FLastRepaint);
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
        // A row is drawn again when its contact, or one of its phones, changed.
        const auto Changed = [&](const TCustomContactRepository* contact) {
            if (!contact) return false;
            if (contacts.contains(contact->ContactRef)) return true;
            for (int32_t type = 1; type <= kNumberTypeCount; ++type)
                if (const TPhoneDisplayObject* phone = contact->Phones().Phone(type))
                    if (numberRefs.contains(phone->NumberRef())) return true;
            return false;
        };
        const auto [first, last] = LampRowsInView(*list);
        TDirectoryListModel& model = list->Model();
        bool repainted = false;
        QRegion shownRows;
        QRegion overRows;
        for (int32_t row = first; row <= last; ++row) {
            if (!Changed(model.ContactAt(row))) continue;
            model.RepaintRows(row, row);
            shownRows += RowArea(*list, row);
            repainted = true;
        }
        // The rows are painted in this repaint rather than at a later turn of the event loop (the window's
        // own pacing still holds a paint that comes within its frame).
        if (!shownRows.isEmpty()) list->viewport()->repaint(shownRows);
        // The window shown over the directory repaints the rows it shows of the changed contacts.
        if (QAbstractItemView* over = ListInView(); over && over != list) {
            const auto [top, bottom] = LampRowsInView(*over);
            auto* directory = dynamic_cast<TDirectoryListView*>(over);
            auto* alternates = dynamic_cast<TAltNumbersModel*>(over->model());
            for (int32_t row = top; row <= bottom; ++row) {
                const TCustomContactRepository* contact =
                    directory ? directory->Model().ContactAt(row)
                    : alternates && row < int32_t(alternates->Rows().size())
                        ? alternates->Rows()[size_t(row)].Contact
                        : nullptr;
                if (!Changed(contact)) continue;
                if (directory) directory->Model().RepaintRows(row, row);
                overRows += RowArea(*over, row);
                repainted = true;
            }
            if (!overRows.isEmpty()) over->viewport()->repaint(overRows);
        }
        if (repainted) {
            ++FFrames;
            FLastRepaint = platform::GetTickCount64();
        }
    });
    // An open hint over one of these phones shows its new state.
    if (!numberRefs.isEmpty())
        if (IDirectoryListHint* hint = GP_FindService<IDirectoryListHint>())
            GP_CatchLogContinue("TDirectoryHint.SetPhoneSection", [&] { hint->LampsChanged(numberRefs); });
    if (FOnChanged) FOnChanged(numberRefs, contacts);
}

void TWindowLamps::CollectVisibleRows(bool force, std::vector<TShownRow>& rows) {
    GP_CatchLogContinue("TWindowLamps.CollectVisibleRows", [&] {
        if (!Shown()) return;
        const QDateTime now = platform::Clock().LocalNow();
        IDirectoryBLF& blf = GP_Service<IDirectoryBLF>();
        const bool blfWanted = G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled;
        for (TCustomContactRepository* contact : ContactsInView()) {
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
                refresh.AvailabilityCheck = refresh.AsksAvailabilityCheck && GP_IsRIDUnset(*phone);
                // With full logging, a due phone that the thread may subscribe on demand is logged as the
                // thread takes it.
                const auto due = [&] {
                    const QDateTime next = GP_GetNextRefreshTime(*contact);
                    return force || next.isNull() || next <= now;
                };
                if (G_LoggingOn && G_FullLoggingOn && blfWanted && refresh.PhoneEligible && group && due())
                    GP_PresenceDetail(
                        {QStringLiteral("TStatusUpdateThread.GetVisibleItems"),
                         QStringLiteral("DN:") + refresh.DN, QStringLiteral("RID:") + refresh.RID,
                         QStringLiteral("Tag:") + refresh.Tag,
                         QStringLiteral("AllowAvailabilityCheck:") +
                             GP_YesNoText(refresh.AsksAvailabilityCheck),
                         QStringLiteral("AvailabilityCheck:") + GP_YesNoText(refresh.AvailabilityCheck)});
            }
            rows.push_back(std::move(refresh));
        }
    });
}

void TWindowLamps::CollectVisibleCalls(bool force, std::vector<TShownRow>& rows) {
    GP_CatchLogContinue("TWindowLamps.CollectVisibleCalls", [&] {
        QAbstractItemView* view = CallProgressView ? CallProgressView() : nullptr;
        if (!view || !Shown()) return;
        const auto [first, last] = LampRowsInView(*view);
        GP_LampCallsInView(*view, first, last, force, LampCallGroup, rows);
    });
}

void TWindowLamps::ApplyRefreshResults(const std::vector<TShownRowResult>& results) {
    GP_CatchLogContinue("TWindowLamps.ApplyRefreshResults", [&] {
        if (!Shown()) return;
        const QDateTime now = platform::Clock().LocalNow();
        // The pass collected the rows in view: only those are looked at, however long the list is.
        QHash<QString, TCustomContactRepository*> shown;
        for (TCustomContactRepository* contact : ContactsInView())
            shown.insert(contact->ContactRef, contact);
        QAbstractItemView* calls = CallProgressView ? CallProgressView() : nullptr;
        for (const TShownRowResult& result : results) {
            if (result.CallID >= 0) {
                if (calls) {
                    const auto [first, last] = LampRowsInView(*calls);
                    GP_LampCallResult(*calls, first, last, result);
                }
                continue;
            }
            TCustomContactRepository* contact = shown.value(result.Key);
            TPhoneDisplayObject* phone = contact ? contact->Phones().GetPreferredNumber() : nullptr;
            if (!phone) continue;
            if (result.MarkRequested) phone->BLFRefreshPending = true;
            if (result.DecreaseRetries) GP_LampRetryTaken(*phone);
            GP_SetNextPhoneRefreshTime(*contact, now.addMSecs(result.NextRefreshMS));
        }
    });
}
