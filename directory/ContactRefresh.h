#pragma once
// When a contact is next looked at by the status update thread, and how a contact's rows reach the screen
// from any thread. The schedule is the earliest of the next refresh times of the contact's five
// refresh-driven presence statuses and of its numbers' lamps; a time never set counts as due at once.

#include "core/Object.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"

#include <QDateTime>
#include <QString>

#include <span>

// The earliest of the candidates, taken in order: a running value that starts unset is replaced by a
// candidate when it is unset or later than the candidate, so an unset (null) candidate replaces whatever
// came before it, and an unset running value takes the next candidate.
QDateTime GP_EarliestRefreshTime(std::span<const QDateTime> candidates);

// The lamps of the contact's numbers: when they are looked at next, moved by the clock changes since it
// was stored (null: never set). Any thread.
QDateTime GP_GetNextPhoneRefreshTime(TCustomContactRepository& contact);
void GP_SetNextPhoneRefreshTime(TCustomContactRepository& contact, const QDateTime& time);
// The contact's schedule: its five refresh-driven presence statuses in source order, then its lamps.
QDateTime GP_GetNextRefreshTime(TCustomContactRepository& contact);
// The lamp of the extension number is looked at next at that time; nothing without one.
void GP_SetBLFRefreshTime(const TCustomContactRepository& contact, const QDateTime& time);
// The extension number's lamp is subscribed and in service.
bool GP_HasActiveBLFResource(const TCustomContactRepository& contact);

// Message ids of the screen requests handed to the main thread, RepaintLampCell last.
enum class TContactScreenMessage : uint32_t {
    RefreshScreen = 1,
    RefreshFromPresence,
    RemoveAlternate,
    ShowAlternates,
    RepaintLampCell
};

// The directory's side of the session's contact objects: the rows are repainted through the window's
// contact lists by key, never through a pointer kept for later, and the numbers' lamps follow the busy
// lamp field. Lives on the main thread; installs itself as the session's contact view while it exists.
// Calls from another thread are handed to the main thread, carrying only keys and texts, since the
// contact may be gone when they run.
class TContactScreen : public IContactRepositoryView {
public:
    TContactScreen();
    ~TContactScreen() override;
    TContactScreen(const TContactScreen&) = delete;
    TContactScreen& operator=(const TContactScreen&) = delete;

    // The screen while one exists; nullptr: nothing is drawn.
    static TContactScreen* Installed();

    // Repaints the contact's rows: the column of the caption, or the whole row for an empty caption.
    // Nothing before the window shows a logged-in operator's panels.
    void RefreshContact(const QString& contactRef, const QString& caption);
    // A presence status of the contact (its source's driver type) changed: the windows that show the
    // status follow, a calendar status repaints the calendar column, and every status the default
    // presence column.
    void RefreshFromPresence(const QString& contactRef, int32_t driverType);
    // Repaints the phone-status cell of the number's rows.
    void RepaintLampCell(const QString& numberRef);

    // IContactRepositoryView
    void RefreshScreen(TCustomContactRepository* row, const QString& column) override;
    void RemoveAlternateFromScreen(TCustomAlternateDisplayObject* alternate) override;
    void AddAlternatesToScreen(TCustomContactRepository* row) override;
    // Detaches the number's lamp and repaints the number's row.
    void ReleaseBLFResource(TPhoneDisplayObject* phone) override;
    // Attaches the static device of that directory number when one exists.
    void AttachBLFDeviceByDN(TPhoneDisplayObject* phone, const QString& dn) override;
    void ShowBLFResource(TPhoneDisplayObject* phone, TCustomBLFResource* resource) override;
    void ReEvaluateBLFResource(TPhoneDisplayObject* phone) override;

private:
    // A contact's or a number's reference, and a caption, an item reference or a driver type.
    struct TRequest {
        QString Key;
        QString Text;
        int32_t DriverType = -1;
    };
    // On the main thread at once; from another thread queued there.
    void Run(TContactScreenMessage message, const TRequest& request);
    static void Perform(TContactScreenMessage message, const TRequest& request);

    platform::TMessageWindow FWindow{QStringLiteral("TContactScreen")};
};
