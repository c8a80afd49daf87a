/*
 * Works out when a contact is next due for a status look and carries repaint requests to the
 * window. The schedule half gathers presence times and the stored lamp time, which is read and
 * written under one shared lock, and reduces them to a single time. The screen half turns
 * contacts, alternates and numbers into reference strings in a TRequest; Run performs it at once
 * on the main thread or posts a copy, and the handlers set in the constructor bring posted copies
 * to the same Perform. The lamp attach and release methods skip this route and act on the calling
 * thread.
 */
#include "directory/ContactRefresh.h"

#include "call_handling/PresenceForms.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "directory/PhoneBLF.h"
#include "session/calls/NextRefreshInfo.h"
#include "session/ui/PresenceUI.h"
#include "settings/QelTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {
// Atomic because Installed may be called from other threads; the pointer does not keep the screen
// alive.
std::atomic<TContactScreen*> GInstalledScreen{nullptr};
// The phone-status column's key, by which the window repaints a number's lamp cell.
const QString kPhoneStatusCellKey = QStringLiteral("Phone Status Icon");
} // namespace

QDateTime GP_EarliestRefreshTime(std::span<const QDateTime> candidates) {
    // The order of candidates matters. For 10:00, null, 12:00, 11:00 the running value goes 10:00,
    // null, 12:00, 11:00, so 10:00 is forgotten; a null in last place makes the result null, as
    // does an empty span.
    QDateTime earliest;
    for (const QDateTime& candidate : candidates)
        if (earliest.isNull() || candidate.isNull() || earliest > candidate) earliest = candidate;
    return earliest;
}

namespace {
// The contact's stored lamp time as a refresh time; the caller holds the lock.
TNextRefreshInfo StoredPhoneRefresh(const TCustomContactRepository::TPhoneRefresh& stored) {
    TNextRefreshInfo info;
    info.NextRefresh = stored.Time;
    // The stamp must travel with its time, since the clock shift is worked out from the two
    // together.
    info.ClockShiftStamp = stored.ShiftStamp;
    return info;
}
} // namespace

QDateTime GP_GetNextPhoneRefreshTime(TCustomContactRepository& contact) {
    // Held until the result is computed, so time and stamp come from the same write. Lock() is
    // static: one lock serves all contacts.
    std::shared_lock guard(TCustomContactRepository::TPhoneRefresh::Lock());
    return StoredPhoneRefresh(contact.PhoneRefresh).GetNextRefreshTime();
}

void GP_SetNextPhoneRefreshTime(TCustomContactRepository& contact, const QDateTime& time) {
    std::lock_guard guard(TCustomContactRepository::TPhoneRefresh::Lock());
    TNextRefreshInfo info = StoredPhoneRefresh(contact.PhoneRefresh);
    info.SetNextRefresh(time);
    // Both fields are stored under the exclusive lock; otherwise a reader could pair the new time
    // with the old stamp.
    contact.PhoneRefresh.Time = info.NextRefresh;
    contact.PhoneRefresh.ShiftStamp = info.ClockShiftStamp;
}

QDateTime GP_GetNextRefreshTime(TCustomContactRepository& contact) {
    std::vector<QDateTime> candidates;
    const TContactRowDisplay display(contact);
    for (TDriverType type : {dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA}) {
        const TPresenceStatusView status = display.GetPresenceStatus(type);
        // A status that is absent or not refresh-driven is left out instead of added as null,
        // which would displace the times before it.
        if (status.Present && status.RefreshDriven) candidates.push_back(status.NextRefreshTime);
    }
    // Added last, so a lamp time never set makes the whole result null whatever the statuses say.
    // The call takes the lamp lock itself, so the caller must not hold it.
    candidates.push_back(GP_GetNextPhoneRefreshTime(contact));
    return GP_EarliestRefreshTime(candidates);
}

void GP_SetBLFRefreshTime(const TCustomContactRepository& contact, const QDateTime& time) {
    const TPhoneDisplayObject* extension = contact.Phones().Phone(ntINTNL);
    if (TCustomBLFResource* resource = extension ? extension->BLFResource() : nullptr)
        GP_Service<IDirectoryBLF>().SetNextRefreshTime(resource, time);
}

bool GP_HasActiveBLFResource(const TCustomContactRepository& contact) {
    const TPhoneDisplayObject* extension = contact.Phones().Phone(ntINTNL);
    TCustomBLFResource* resource = extension ? extension->BLFResource() : nullptr;
    return resource && GP_Service<IDirectoryBLF>().IsActive(resource);
}

// TContactScreen

TContactScreen::TContactScreen() {
    // One handler per message, the first to the last.
    for (auto id = uint32_t(TContactScreenMessage::RefreshScreen);
         id <= uint32_t(TContactScreenMessage::RepaintLampCell); ++id) {
        // The loop relies on the enum running without gaps, here 1 to 5. The id is copied into
        // each handler, which outlives the loop pass.
        const auto message = TContactScreenMessage(id);
        // The cast holds because Run posts a TRequest with each message; a message without data is
        // ignored.
        FWindow.SetHandler(static_cast<uint32_t>(message), [message](const platform::TMessage& posted) {
            if (const auto* request = static_cast<const TRequest*>(posted.Data.get()))
                Perform(message, *request);
        });
    }
    // Published after the handlers are set, so a request made through either pointer finds its
    // handler.
    G_ContactRepositoryView = this;
    GInstalledScreen = this;
}

TContactScreen::~TContactScreen() {
    // Both pointers are cleared only if they still name this screen, so a screen installed later
    // keeps its place.
    if (G_ContactRepositoryView == this) G_ContactRepositoryView = nullptr;
    // The exchange overwrites its expected value on failure, so it needs a variable and cannot
    // take this directly.
    TContactScreen* self = this;
    GInstalledScreen.compare_exchange_strong(self, nullptr);
}

TContactScreen* TContactScreen::Installed() {
    return GInstalledScreen.load();
}

void TContactScreen::RepaintLampCell(const QString& numberRef) {
    Run(TContactScreenMessage::RepaintLampCell, {numberRef, QString()});
}

void TContactScreen::RefreshContact(const QString& contactRef, const QString& caption) {
    Run(TContactScreenMessage::RefreshScreen, {contactRef, caption});
}

void TContactScreen::RefreshFromPresence(const QString& contactRef, int32_t driverType) {
    Run(TContactScreenMessage::RefreshFromPresence, {contactRef, QString(), driverType});
}

void TContactScreen::RefreshScreen(TCustomContactRepository* row, const QString& column) {
    // The row is read here, on the calling thread, and need only live for this call.
    if (row) RefreshContact(row->ContactRef, column);
}

void TContactScreen::RemoveAlternateFromScreen(TCustomAlternateDisplayObject* alternate) {
    if (alternate && alternate->Row)
        Run(TContactScreenMessage::RemoveAlternate, {alternate->Row->ContactRef, alternate->Details.ItemRef});
}

void TContactScreen::AddAlternatesToScreen(TCustomContactRepository* row) {
    if (row) Run(TContactScreenMessage::ShowAlternates, {row->ContactRef, QString()});
}

void TContactScreen::ReleaseBLFResource(TPhoneDisplayObject* phone) {
    if (phone) GP_SetBLFResource(*phone, nullptr);
}

void TContactScreen::AttachBLFDeviceByDN(TPhoneDisplayObject* phone, const QString& dn) {
    if (!phone) return;
    // When no device has that number, the phone keeps the lamp it has.
    if (TCustomBLFResource* device = GP_Service<IDirectoryBLF>().FindStaticDeviceByDN(dn))
        GP_SetBLFResource(*phone, device);
}

void TContactScreen::ShowBLFResource(TPhoneDisplayObject* phone, TCustomBLFResource* resource) {
    // A null resource is passed on and detaches the lamp, just as ReleaseBLFResource does.
    if (phone) GP_SetBLFResource(*phone, resource);
}

void TContactScreen::ReEvaluateBLFResource(TPhoneDisplayObject* phone) {
    if (phone) GP_ReEvaluateBLFResource(*phone);
}

void TContactScreen::Run(TContactScreenMessage message, const TRequest& request) {
    // A direct call finishes before Run returns, so it can overtake requests other threads posted
    // earlier.
    if (platform::IsMainThread()) {
        Perform(message, request);
        return;
    }
    if (G_LoggingOn) {
        if (message == TContactScreenMessage::RefreshScreen)
            GP_WriteTraceLog(QStringLiteral(
                "\"TCustomContactRepository.RefreshScreen\",\"Wrong thread - resubmit on main thread!!\""));
        else if (message == TContactScreenMessage::RefreshFromPresence)
            GP_WriteTraceLog(
                QStringLiteral("\"TCustomContactRepository.RefreshScreenFromPresence\",\"Wrong thread - "
                               "resubmit on main thread!!\""));
    }
    // The request is copied to the heap because the caller's temporary is gone by the time the
    // message is handled.
    platform::PostMessage(&FWindow, static_cast<uint32_t>(message), 0, 0,
                          std::make_shared<TRequest>(request));
}

void TContactScreen::Perform(TContactScreenMessage message, const TRequest& request) {
    // An exception ends here for direct and posted calls alike; the remaining steps of that case
    // are skipped.
    try {
        IContactRowsUI& ui = GP_Service<IContactRowsUI>();
        switch (message) {
        case TContactScreenMessage::RefreshScreen:
            // A request that comes before the panels are shown is dropped, not kept for later.
            if (ui.AllPanelsShown()) ui.RepaintContactRows(request.Key, request.Text);
            break;
        case TContactScreenMessage::RefreshFromPresence:
            // Told before the repaints and whether or not the panels are shown; only the row
            // repaints depend on them.
            ui.PresenceChanged(request.Key, request.DriverType);
            if (ui.AllPanelsShown()) {
                if (request.DriverType == dtCalendar)
                    ui.RepaintContactRows(request.Key, strICON_CALENDAR_TEXT);
                ui.RepaintContactRows(request.Key, strICON_DEFAULT_PRESENCE_TEXT);
            }
            GP_RefreshPresenceForms(request.Key, request.DriverType);
            break;
        case TContactScreenMessage::RemoveAlternate:
            ui.RemoveAlternateRow(request.Key, request.Text);
            break;
        case TContactScreenMessage::ShowAlternates:
            ui.ShowAlternates(request.Key);
            break;
        case TContactScreenMessage::RepaintLampCell: {
            TBLFRepaint cells;
            cells.ColumnKey = kPhoneStatusCellKey;
            cells.NumberRefs << request.Key;
            GP_Service<IPresenceUI>().RepaintBLFCells(cells);
            break;
        }
        }
    } catch (...) {
        // Failures of the other three messages are logged under the RefreshScreen name as well.
        GP_LogCaughtException(
            message == TContactScreenMessage::RefreshFromPresence
                ? QStringLiteral("TCustomContactRepository.RefreshScreenFromPresence\",\"Processing "
                                 "resubmit event!!")
                : QStringLiteral("TCustomContactRepository.RefreshScreen\",\"Processing resubmit event"));
    }
}
