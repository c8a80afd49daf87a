/*
 * Makes the hint text for a contact's row and keeps the open tool tip in step with that contact.
 * HintText fills the one hint object, remembers the contact, number and text it used, and queues a
 * look for the tip window that the list opens afterwards. Presence and lamp changes are matched
 * against the remembered row and refill a single section, and the hint's OnRefresh callback
 * rewrites the tip. The key of the visible row is kept separately under a lock.
 */
#include "console_window/DirectoryHintText.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

// The contact's default presence status: the one of its group's default source, when that source is
// configured and active.
TCustomPresenceStatus* HintDefaultStatus(const TCustomContactRepository& contact,
                                         TContactPresence& presence) {
    const TRRGDetails* group = TContactRowDisplay(contact).GetRRGDetails();
    // The driver type indexes Drivers, so a negative type, one past the end or an empty slot gives
    // no status.
    if (!group || !group->DefaultDriver || !group->DefaultDriver->IsValid()) return nullptr;
    const int32_t type = group->DefaultDriver->DriverType();
    if (type < 0 || type >= int32_t(group->Drivers.size()) || !group->Drivers[size_t(type)]) return nullptr;
    // The session's presence watch holds the status the server reports.
    if (TCustomPresenceStatus* watched =
            GP_Service<IContactDisplayServices>().WatchedStatus(contact.ContactRef, type))
        return watched;
    // Without a watched status, the contact's own presence object answers for the same type.
    return presence.PresenceStatus(type);
}

} // namespace

namespace {

// The own-status details go in only when the default status is a TKeldryPresenceStatus; the cast
// of a null status is null too, so a contact without presence passes two null pointers.
void HintPresenceOf(TDirectoryHint& hint, TCustomContactRepository& contact) {
    auto* presence = dynamic_cast<TContactPresence*>(contact.Presence());
    TCustomPresenceStatus* status = presence ? HintDefaultStatus(contact, *presence) : nullptr;
    THintOwnStatus own;
    auto* ownStatus = dynamic_cast<TKeldryPresenceStatus*>(status);
    if (ownStatus) {
        own.StatusSet = !ownStatus->IsAvailable();
        own.Until = ownStatus->Until();
        own.AlternateText = ownStatus->GetAlternateText();
    }
    hint.SetPresenceSection(GP_Service<IPresenceStartup>().IsPresenceAvailable(), status,
                            ownStatus ? &own : nullptr);
}

// Reads the calendar source directly, whatever the group's default source is.
void HintCalendarOf(TDirectoryHint& hint, TCustomContactRepository& contact) {
    auto* presence = dynamic_cast<TContactPresence*>(contact.Presence());
    hint.SetCalendarSection(presence ? presence->PresenceStatus(dtCalendar) : nullptr);
}

// A null phone, or one without a lamp, still sets the section with a default record, so the lamp
// of an earlier row does not linger.
void HintPhoneSectionOf(TDirectoryHint& hint, TPhoneDisplayObject* phone) {
    THintPhone lamp;
    if (phone) GP_HintPhoneOf(*phone, lamp);
    hint.SetPhoneSection(lamp);
}

// The hint windows the lists open (the tool tip's label).
QWidget* OpenHintWindow() {
    // Qt offers no public access to its tool tip label, so it is recognised by class name among
    // the top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    return nullptr;
}

} // namespace

QString GP_ReturnHintStr(TDirectoryHint& hint, TCustomContactRepository& contact,
                         TPhoneDisplayObject* phone) {
    // The same hint object serves row after row, so it is cleared before the sections are filled,
    // and the text is read only after the update is closed.
    hint.BeginUpdate();
    hint.Clear();
    HintPresenceOf(hint, contact);
    HintCalendarOf(hint, contact);
    hint.SetContactInfoSection(contact.Notes, contact.AbsentMessage);
    HintPhoneSectionOf(hint, phone);
    hint.EndUpdate();
    return hint.GetHintText();
}

TDirectoryHintText::TDirectoryHintText(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DirectoryHintText"));
    FHint.OnRefresh = [this] { RefreshHintWindow(); };
    GP_RegisterService<IDirectoryListHint>(this);
    GP_RegisterService<IHintInView>(this);
    GP_AddPresenceFormsFollower(this);
}

TDirectoryHintText::~TDirectoryHintText() {
    // Undoes the constructor's registrations in reverse order, while the members they lead to
    // still exist.
    GP_RemovePresenceFormsFollower(this);
    GP_UnregisterService<IHintInView>(this);
    GP_UnregisterService<IDirectoryListHint>(this);
}

QString TDirectoryHintText::HintText(TCustomContactRepository& contact) {
    QString text;
    // The text is assigned only once it is complete, so a failure caught here returns an empty
    // string and clears the visible key below.
    GP_CatchLogContinue("GP_ReturnHintStr", [&] {
        FShownContact = contact.ContactRef;
        TPhoneDisplayObject* phone = contact.Phones().GetPreferredNumber();
        FShownPhoneRef = phone ? phone->NumberRef() : QString();
        text = GP_ReturnHintStr(FHint, contact, phone);
        FShownText = text;
    });
    // The list shows the text once this returns: the window it opens is watched from then on.
    SetVisibleKey(text.isEmpty() ? QString() : FShownContact);
    // The zero delay lets the event loop run first, by when the list has had the chance to open
    // its tip. With this object as context, the call is dropped if the object is destroyed before
    // then.
    if (!text.isEmpty()) QTimer::singleShot(0, this, [this] { WatchHintWindow(); });
    return text;
}

void TDirectoryHintText::WatchHintWindow() {
    QWidget* tip = OpenHintWindow();
    auto* label = qobject_cast<QLabel*>(tip);
    // A tip with other text belongs to something else, so the row does not count as visible.
    if (!label || label->text() != FShownText) {
        SetVisibleKey(QString());
        return;
    }
    // A tip window used again for the next row is already watched. FTip turns null when its window
    // is destroyed, so a new window is hooked up afresh.
    if (FTip != tip) {
        FTip = tip;
        tip->installEventFilter(this);
        connect(tip, &QObject::destroyed, this, [this] { SetVisibleKey(QString()); });
    }
}

bool TDirectoryHintText::eventFilter(QObject* watched, QEvent* event) {
    // Only the current tip's hiding counts, and the event is passed on so that the tip still
    // hides.
    if (watched == FTip && event->type() == QEvent::Hide) SetVisibleKey(QString());
    return QObject::eventFilter(watched, event);
}

void TDirectoryHintText::SetVisibleKey(const QString& key) {
    std::lock_guard guard(FKeyLock);
    FVisibleKey = key;
}

QString TDirectoryHintText::HintContactKey() const {
    // The key is copied under the lock, so a reader on another thread cannot see it half changed.
    std::lock_guard guard(FKeyLock);
    return FVisibleKey;
}

bool TDirectoryHintText::IsHintVisible() const {
    const auto* label = qobject_cast<const QLabel*>(FTip.data());
    // Qt can reuse the label for another widget's tip, so being visible is not enough: its text
    // must be the one made here.
    return label && label->isVisible() && !FShownContact.isEmpty() && label->text() == FShownText;
}

TCustomContactRepository* TDirectoryHintText::ShownRow() const {
    // Looked up by key each time instead of keeping a pointer, because the row may have left the
    // list since the hint was made.
    return G_ContactRepositoryList ? G_ContactRepositoryList->Find(FShownContact) : nullptr;
}

void TDirectoryHintText::RefreshHintWindow() {
    if (!IsHintVisible()) return;
    auto* label = qobject_cast<QLabel*>(FTip.data());
    // The remembered text must change together with the label's: IsHintVisible compares the two,
    // and a stale copy would make later changes be ignored.
    FShownText = FHint.GetHintText();
    // Resized in place: the top-left corner stays where the operator saw it.
    label->setText(FShownText);
    label->adjustSize();
}

void TDirectoryHintText::UpdatePresenceStatus(const QString& contactRef, int32_t driverType) {
    if (contactRef != FShownContact || !IsHintVisible()) return;
    GP_CatchLogContinue("TDirectoryHint.RefreshHintWindow", [&] {
        TCustomContactRepository* contact = ShownRow();
        if (!contact) return;
        // Each branch refills one section and leaves the others as they were; a change of any
        // source but the calendar works out the default status again.
        if (driverType == dtCalendar)
            HintCalendarOf(FHint, *contact);
        else
            HintPresenceOf(FHint, *contact);
    });
}

void TDirectoryHintText::LampsChanged(const QSet<QString>& numberRefs) {
    if (FShownPhoneRef.isEmpty() || !numberRefs.contains(FShownPhoneRef) || !IsHintVisible()) return;
    GP_CatchLogContinue("TDirectoryHint.RefreshHintWindow", [&] {
        TCustomContactRepository* contact = ShownRow();
        if (!contact) return;
        TPhoneDisplayObject* phone = contact->Phones().GetPreferredNumber();
        // The preferred number may have changed since the hint was made; a lamp change of the
        // former number is then ignored.
        if (phone && phone->NumberRef() == FShownPhoneRef) HintPhoneSectionOf(FHint, phone);
    });
}
