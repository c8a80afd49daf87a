/*
 * Keeps what each presence source reports about a contact and turns it into an image and a text.
 * The base class stores code, note and address, enters the contact's phone rows in the index of
 * unavailable contacts or removes them, and asks the contact for a refresh once no update is open.
 * The refreshing sources add a driver, a next lookup time and an activity code, and translate
 * their codes through the tables below. The own source works with a server definition and an
 * alternate number instead. Mutexes guard the texts and times shared between threads; flags and
 * counters are atomic.
 */
#include "presence/PresenceStatus.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "presence/PresenceLog.h"
#include "presence/PresenceServices.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "presence/model/PhoneRow.h"
#include "presence/model/PresenceContact.h"
#include "session/calls/NextRefreshInfo.h"
#include "session/download/QelPresenceStatus.h"

#include <QLocale>

#include <mutex>

namespace {

// Slots of the image set.
enum TSlot : int32_t {
    // The values are positions in the image set handed to the constructor, so they must follow its
    // order.
    psDoNotDisturb = 0,
    psOwnAlternate = 1,
    psOwnDoNotDisturbAlternate = 2,
    psBusy = 3,
    psAvailable = 5,
    psAway = 6,
    psInactive = 7,
    psInactiveAfterBusy = 8,
    psUnknown = 9,
    psOffline = 10,
    psOutOfOffice = 12,
    psTentative = 13,
    // Lies outside the image set, so Image() answers -1, no image.
    psNone = -1,
};

// The code a refreshing status starts with and returns to when its driver changes. It equals the
// -2 entry of kRemoteCodes and has no entry in kSkypeCodes.
constexpr int32_t kNotSubscribed = -2;
// Phone rows are asked for by type from 1 to this number, both included.
constexpr int32_t kPhoneSlots = 7;

struct TCodeEntry {
    int32_t Code;
    const char* LogName;
    const QString* Text; // nullptr: no text
    int32_t Slot;
};

// Matches the code exactly and returns nullptr for one not listed; what is shown then is up to
// each caller.
const TCodeEntry* Find(const TCodeEntry* table, size_t count, int32_t code) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].Code == code) return &table[i];
    return nullptr;
}

// Code 16 shares the image of code 2 but, unlike it, does not count as unavailable in
// TRemotePresenceStatus::IsUnavailableCode. Code -2 has neither text nor image, so readers must
// check Text before they use it.
const TCodeEntry kRemoteCodes[] = {
    {0, "cpOffline", &strOFFLINE_TEXT, psOffline},
    {1, "cpAvailable", &strONLINE_TEXT, psAvailable},
    {2, "cpAway", &strAWAY_TEXT, psAway},
    {4, "cpBusy", &strBUSY_CAPTION, psBusy},
    {8, "cpDnd", &strDO_NOT_DISTURB_CAPTION, psDoNotDisturb},
    {16, "cpOther", &strOTHER_TEXT, psAway},
    {-1, "cpUnknown", &strUNKNOWN_TEXT, psUnknown},
    {-2, "cpNotSubscribed", nullptr, psNone},
};

// This code followed by the next one is shown as busy. Both must stay equal to their entries in
// kSkypeCodes.
constexpr int32_t kSkypeBusy = 10;
constexpr int32_t kSkypeMayBeAvailable = 162;

const TCodeEntry kSkypeCodes[] = {
    {0, "MISTATUS_UNKNOWN", &strUNKNOWN_TEXT, psUnknown},
    {1, "MISTATUS_OFFLINE", &strOFFLINE_TEXT, psOffline},
    {2, "MISTATUS_ONLINE", &strAVAILABLE_TEXT, psAvailable},
    {6, "MISTATUS_INVISIBLE", &strOFFLINE_TEXT, psOffline},
    {10, "MISTATUS_BUSY", &strBUSY_CAPTION, psBusy},
    {14, "MISTATUS_BE_RIGHT_BACK", &strBE_RIGHT_BACK_TEXT, psAway},
    {18, "MISTATUS_IDLE", &strAWAY_TEXT, psAway},
    {34, "MISTATUS_AWAY", &strAWAY_TEXT, psAway},
    {50, "MISTATUS_ON_THE_PHONE", &strIN_A_CALL_TEXT, psBusy},
    {66, "MISTATUS_OUT_TO_LUNCH", &strOUT_TO_LUNCH, psAway},
    {82, "MISTATUS_IN_A_MEETING", &strIN_A_MEETING_TEXT, psBusy},
    {98, "MISTATUS_OUT_OF_OFFICE", &strOUT_OF_OFFICE_TEXT, psOffline},
    {114, "MISTATUS_DO_NOT_DISTURB", &strDO_NOT_DISTURB_CAPTION, psDoNotDisturb},
    {130, "MISTATUS_IN_A_CONFERENCE", &strIN_A_CONFERENCT_TEXT, psBusy},
    {146, "MISTATUS_ALLOW_URGENT_INTERRUPTIONS", &strBUSY_CAPTION, psBusy},
    {162, "MISTATUS_MAY_BE_AVAILABLE", &strINACTIVE_TEXT, psInactive},
    {178, "MISTATUS_CUSTOM", &strUNKNOWN_TEXT, psUnknown},
    {256, "MISTATUS_LOCAL_FINDING_SERVER", &strUNKNOWN_TEXT, psUnknown},
    {512, "MISTATUS_LOCAL_CONNECTING_TO_SERVER", &strUNKNOWN_TEXT, psUnknown},
    {768, "MISTATUS_LOCAL_SYNCHRONIZING_WITH_SERVER", &strUNKNOWN_TEXT, psUnknown},
    {1024, "MISTATUS_LOCAL_DISCONNECTING_FROM_SERVER", &strUNKNOWN_TEXT, psUnknown},
    {0x0FFFFFFF, "MISTATUS_ERROR", &strUNKNOWN_TEXT, psUnknown},
};

struct TCalendarEntry {
    int32_t Code;
    const char* LogName;
    const QString* Text;
    const QString* UntilText;
    int32_t Slot;
};

// Codes 0 to 4 are the digits of the free/busy text and -1 is its unknown state, as GetBusyFree
// returns them. UntilText carries a %s that GetStatusText replaces with the end of the state; 4
// and -1 have the same text with and without an end.
const TCalendarEntry kCalendarCodes[] = {
    {0, "CALENDAR_STATUS_FREE", &strFREE_TEXT, &strFREE_UNTIL_TEXT, psAvailable},
    {1, "CALENDAR_STATUS_TENTATIVE", &strTENTATIVE_TEXT, &strTENTATIVE_UNTIL_TEXT, psTentative},
    {2, "CALENDAR_STATUS_BUSY", &strBUSY_CAPTION, &strBUSY_UNTIL_TEXT, psBusy},
    {3, "CALENDAR_STATUS_OUTOFOFFICE", &strOUT_OF_OFFICE_TEXT, &strOUT_OF_OFFICE_UNTIL_TEXT, psOutOfOffice},
    {4, "CALENDAR_STATUS_WORKINGELSEWHERE", &strUNKNOWN_TEXT, &strUNKNOWN_TEXT, psUnknown},
    {-1, "CALENDAR_STATUS_UNKNOWN", &strUNKNOWN_TEXT, &strUNKNOWN_TEXT, psUnknown},
};

const TCalendarEntry* FindCalendar(int32_t code) {
    for (const TCalendarEntry& entry : kCalendarCodes)
        if (entry.Code == code) return &entry;
    return nullptr;
}

// A text that crosses threads is copied, not shared: the copy's reference count is touched by one
// thread only.
QString Detached(const QString& text) {
    // This constructor allocates a buffer of its own, while a plain copy of a QString would share
    // the old one.
    return QString(text.constData(), text.size());
}

QDateTime StartOfDay(const QDate& date) {
    return QDateTime(date, QTime(0, 0));
}

} // namespace

// ------------------------------------------------------------------------------------- TCustomPresenceStatus

TCustomPresenceStatus::TCustomPresenceStatus(TDriverType type, const TPresenceImageSet& images,
                                             IPresenceContact* contact)
    : FDriverType(type), FImages(images), FContact(contact),
      FIconText(Detached(strICON_DEFAULT_PRESENCE_TEXT)) {}

TCustomPresenceStatus::~TCustomPresenceStatus() = default;

bool TCustomPresenceStatus::HasStatusText() const {
    // An empty text counts as a status text; only the unknown text does not.
    return GetStatusText() != strUNKNOWN_TEXT;
}

QString TCustomPresenceStatus::GetStatusText() const {
    return StatusText();
}

QString TCustomPresenceStatus::UnknownCodeText(int32_t code) {
    return QStringLiteral("Unknown(%1)").arg(code);
}

QString TCustomPresenceStatus::StatusCodeToText(int32_t code) const {
    return UnknownCodeText(code);
}

QDateTime TCustomPresenceStatus::Now() {
    return platform::Clock().LocalNow();
}

// Keeps the index in step with the code. With the remote source, going from 1 to 4 enters the
// contact's rows 1 to 7; going back from 4 to 1 removes them, but only if no other status still
// makes the contact unavailable. Without a contact, or with an unchanged code, nothing happens,
// not even a refresh.
void TCustomPresenceStatus::SetStatusCode(int32_t code) {
    IPresenceContact* contact = Contact();
    const int32_t old = StatusCode();
    if (!contact || code == old) return;
    GP_PresenceDetail({QStringLiteral("TCustomPresenceStatus.SetStatusCode"), "Contact:" + contact->Key(),
                       "OldStatus:" + StatusCodeToText(old), "NewStatus:" + StatusCodeToText(code)});
    // Both answers are taken before the new code is stored, because the contact's answer may
    // depend on this status. It is asked again after the store to decide on the removal.
    const bool newBad = IsUnavailableCode(code);
    const bool contactBad = contact->HasUnavailablePresence();
    // A contact that counted as unavailable only through a code that makes nobody unavailable (not
    // subscribed, unknown) has no rows listed yet: entering them again lists the missing ones only.
    if (newBad && (contactBad || !IsUnavailableCode(old))) {
        for (int32_t type = 1; type <= kPhoneSlots; ++type)
            if (IPhoneRow* row = contact->Phone(type)) RegisterPhoneNumber(row);
    } else if (!contactBad && !newBad) {
        contact->RemoveStatusNumbers();
    }
    StoreStatusCode(code);
    // A contact that counted as unavailable only through this status is available now: its rows leave
    // the index, which lists unavailable contacts only.
    if (contactBad && !newBad && !contact->HasUnavailablePresence()) contact->RemoveStatusNumbers();
    Changed();
}

// Calls may nest. Until the matching EndUpdate, changes only set the flag, so a series of setters
// ends in one refresh.
void TCustomPresenceStatus::BeginUpdate() {
    ++FUpdateCount;
}

void TCustomPresenceStatus::EndUpdate() {
    // The count is lowered only while above 0, so an EndUpdate without a BeginUpdate cannot make
    // it negative and block refreshes for good. From 2 it goes to 1 and NotifyChange returns; from
    // 1 it goes to 0 and a pending change is shown.
    int32_t count = FUpdateCount.load();
    while (count > 0 && !FUpdateCount.compare_exchange_weak(count, count - 1)) {
    }
    NotifyChange();
}

void TCustomPresenceStatus::Changed() {
    // The flag is set before the count is read. If another thread ends its update at the same
    // moment, either that thread sees the flag or this one sees the count at 0, so the change is
    // not lost.
    FChangedFlag.store(true);
    if (FUpdateCount.load() == 0) NotifyChange();
}

void TCustomPresenceStatus::NotifyChange() {
    if (FUpdateCount.load() != 0) return;
    IPresenceContact* contact = Contact();
    // Without a contact the flag stays set and no refresh is asked for.
    if (!contact) return;
    // Taken before the refresh, so that two threads ending their updates at once refresh once.
    if (FChangedFlag.exchange(false)) contact->RefreshScreenFromPresence(this);
}

void TCustomPresenceStatus::SetNote(const QString& text) {
    {
        std::lock_guard guard(FTextLock);
        if (FNote == text) return;
        FNote = Detached(text);
    }
    // Called after the text lock is let go, so that the contact's refresh does not run under it.
    Changed();
}

QString TCustomPresenceStatus::Note() const {
    std::lock_guard guard(FTextLock);
    return Detached(FNote);
}

void TCustomPresenceStatus::RegisterPhoneNumber(IPhoneRow* row) {
    if (!Contact() || !row) return;
    // The global is read once into a local, so the pointer that is tested is the one that is used.
    // Without an index the row is skipped.
    if (TContactStatusNumberSearchList* index = G_ContactStatusNumberSearchList) index->AddPhone(row);
}

// Any slot outside the set, psNone included, gives -1 instead of a read past the array.
int32_t TCustomPresenceStatus::Image(int32_t slot) const {
    if (slot < 0 || slot >= int32_t(FImages.size())) return -1;
    return FImages[size_t(slot)];
}

QString TCustomPresenceStatus::StatusText() const {
    std::lock_guard guard(FTextLock);
    return Detached(FStatusText);
}

void TCustomPresenceStatus::SetStatusText(const QString& text) {
    std::lock_guard guard(FTextLock);
    FStatusText = Detached(text);
}

QString TCustomPresenceStatus::IconText() const {
    std::lock_guard guard(FTextLock);
    return Detached(FIconText);
}

void TCustomPresenceStatus::SetIconText(const QString& text) {
    std::lock_guard guard(FTextLock);
    FIconText = Detached(text);
}

QString TCustomPresenceStatus::Address() const {
    std::lock_guard guard(FTextLock);
    return Detached(FAddress);
}

void TCustomPresenceStatus::SetAddress(const QString& address, bool valid) {
    {
        std::lock_guard guard(FTextLock);
        FAddress = Detached(address);
    }
    // Validity is written before the pending mark is taken away. GetNextRefreshTime asks in the
    // opposite order, so once it sees the address as no longer pending, it reads the validity that
    // belongs to it.
    FAddressValid.store(valid);
    FAddressPending.store(false);
}

QDateTime TCustomPresenceStatus::StatusRecordTime() const {
    std::lock_guard guard(FTextLock);
    return FStatusRecordTime;
}

void TCustomPresenceStatus::SetStatusRecordTime(const QDateTime& value) {
    std::lock_guard guard(FTextLock);
    FStatusRecordTime = value;
}

QDateTime TCustomPresenceStatus::Until() const {
    std::lock_guard guard(FTextLock);
    return FUntil;
}

void TCustomPresenceStatus::SetUntil(const QDateTime& value) {
    std::lock_guard guard(FTextLock);
    FUntil = value;
}

// ------------------------------------------------------------------------------ TCustomRefreshPresenceStatus

TCustomRefreshPresenceStatus::TCustomRefreshPresenceStatus(TDriverType type, const TPresenceImageSet& images,
                                                           IPresenceContact* contact)
    : TCustomPresenceStatus(type, images, contact), FNextRefresh(std::make_unique<TNextRefreshInfo>()) {
    // Stored directly: SetStatusCode would touch the contact's index rows and ask for a refresh of
    // an object still under construction.
    StoreStatusCode(kNotSubscribed);
}

TCustomRefreshPresenceStatus::~TCustomRefreshPresenceStatus() = default;

bool TCustomRefreshPresenceStatus::CanSubscribe() const {
    IPresenceContact* contact = Contact();
    IPresenceStatusDriver* driver = Driver();
    return contact && contact->IsPresenceSourceConfigured(DriverType()) && driver && driver->IsActive() &&
           AddressValid();
}

// A time one day back makes the lookup overdue. That holds for an address still to be checked and
// for a status of an older connection, such as one with number 1 while the engine is at 2. An
// address found invalid is put off by a day, counted anew at each call.
QDateTime TCustomRefreshPresenceStatus::GetNextRefreshTime() const {
    const QDateTime now = Now();
    if (AddressPending() ||
        ConnectionNumber.load() < GP_Service<IPresenceConnections>().ConnectionNumber(DriverType()))
        return now.addDays(-1);
    if (AddressValid()) {
        std::lock_guard guard(FRefreshLock);
        return FNextRefresh->GetNextRefreshTime();
    }
    return now.addDays(1);
}

void TCustomRefreshPresenceStatus::SetNextRefreshTime(const QDateTime& time) {
    std::lock_guard guard(FRefreshLock);
    FNextRefresh->SetNextRefresh(time);
}

void TCustomRefreshPresenceStatus::SetDriver(IPresenceStatusDriver* driver) {
    // The same driver again changes nothing. For another one, or nullptr, the subscription flags
    // are reset first, because they belong to the old driver and would hold back the next lookup.
    if (FDriver.exchange(driver) == driver) return;
    Subscribing.store(false);
    StateReceived.store(false);
    SetStatusCode(kNotSubscribed);
}

void TCustomRefreshPresenceStatus::SetActivityStatusCode(int32_t code) {
    if (FActivityCode.exchange(code) != code) Changed();
}

// Builds the note, one line per text, and a single activity code. Four activities are recognised
// by their English wording, in any case, and written in the console's language; other texts go
// into the note as they came. An empty list clears the note and sets code 0.
void TCustomRefreshPresenceStatus::ApplyActivityTexts(const QStringList& texts) {
    static const QString kEnd = QStringLiteral("\r\n");
    auto same = [](const QString& text, const char* word) {
        return QString::compare(text, QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    QString note;
    bool presenting = false, onThePhone = false, inAMeeting = false, idle = false;
    for (const QString& text : texts) {
        if (same(text, "Idle")) {
            note += strIDLE_TEXT + kEnd;
            idle = true;
        } else if (same(text, "On the phone") || same(text, "On a call")) {
            note += strON_THE_PHONE_TEXT + kEnd;
            onThePhone = true;
        } else if (same(text, "In a meeting")) {
            note += strIN_A_MEETING_TEXT + kEnd;
            inAMeeting = true;
        } else if (same(text, "Presenting")) {
            note += strPRESENTING_TEXT + kEnd;
            presenting = true;
        } else {
            note += text + kEnd;
        }
    }
    SetNote(note);
    // Several activities can be reported together but one code is kept, in this order of
    // precedence. "Idle" with "In a meeting" writes two note lines and gives code 2, not 4.
    SetActivityStatusCode(presenting ? 8 : onThePhone ? 1 : inAMeeting ? 2 : idle ? 4 : 0);
}

// ------------------------------------------------------------------------------------- TRemotePresenceStatus

int32_t TRemotePresenceStatus::GetImageIndex() const {
    // The stored code may be out of date while the server is not ready, so no image is shown for
    // it.
    if (!GP_Service<IPresenceConnections>().IsServerReady()) return -1;
    const TCodeEntry* entry = Find(kRemoteCodes, std::size(kRemoteCodes), StatusCode());
    return entry ? Image(entry->Slot) : -1;
}

bool TRemotePresenceStatus::IsUnavailableCode(int32_t code) const {
    // Codes 16, -1 and -2 are left out: other, unknown and not subscribed do not put the contact
    // into the index.
    return code == 0 || code == 2 || code == 4 || code == 8;
}

QString TRemotePresenceStatus::GetStatusText() const {
    if (!GP_Service<IPresenceConnections>().IsServerReady()) return strUNABLE_TO_CONNECT_TO_SERVER;
    const TCodeEntry* entry = Find(kRemoteCodes, std::size(kRemoteCodes), StatusCode());
    return entry && entry->Text ? *entry->Text : QString();
}

QString TRemotePresenceStatus::StatusCodeToText(int32_t code) const {
    const TCodeEntry* entry = Find(kRemoteCodes, std::size(kRemoteCodes), code);
    return entry ? QLatin1String(entry->LogName) : UnknownCodeText(code);
}

QDateTime TRemotePresenceStatus::GetNextRefreshTime() const {
    // While a subscription runs or has delivered a state, no lookup is due before the next
    // midnight: at 14:00 on the 5th the answer is 00:00 on the 6th. These flags come before the
    // address and connection checks of the base class, so they must be cleared to get an earlier
    // lookup.
    if (Subscribing.load() || StateReceived.load()) return StartOfDay(Now().date().addDays(1));
    return TCustomRefreshPresenceStatus::GetNextRefreshTime();
}

// -------------------------------------------------------------------------------------- TSkypePresenceStatus

int32_t TSkypePresenceStatus::GetImageIndex() const {
    const int32_t code = StatusCode();
    if (code == kNotSubscribed) return -1;
    // The activity code holds the status before this one (see SetStatusCode), so 10 followed by
    // 162 gets an image of its own, while GetStatusText keeps saying busy.
    if (code == kSkypeMayBeAvailable && ActivityStatusCode() == kSkypeBusy) return Image(psInactiveAfterBusy);
    const TCodeEntry* entry = Find(kSkypeCodes, std::size(kSkypeCodes), code);
    // An unlisted code gets the unknown image here, where the remote and calendar statuses show
    // none.
    return Image(entry ? entry->Slot : psUnknown);
}

bool TSkypePresenceStatus::IsUnavailableCode(int32_t code) const {
    // The stored code, not the argument: a client that never reported makes nobody unavailable.
    if (StatusCode() < 1 || code == 2) return false;
    // Once a code of 1 or more is stored, every argument but 2 counts as unavailable, also 1
    // (offline) and 162 (inactive).
    return true;
}

QString TSkypePresenceStatus::GetStatusText() const {
    const int32_t code = StatusCode();
    if (code == kSkypeMayBeAvailable && ActivityStatusCode() == kSkypeBusy) return strBUSY_CAPTION;
    const TCodeEntry* entry = Find(kSkypeCodes, std::size(kSkypeCodes), code);
    return entry ? *entry->Text : strUNKNOWN_TEXT;
}

QString TSkypePresenceStatus::StatusCodeToText(int32_t code) const {
    const TCodeEntry* entry = Find(kSkypeCodes, std::size(kSkypeCodes), code);
    return entry ? QLatin1String(entry->LogName) : UnknownCodeText(code);
}

void TSkypePresenceStatus::SetStatusCode(int32_t code) {
    // Keeps the outgoing code as the activity code, which must happen before the base class
    // overwrites it. After 10 and then 162, the activity is 10 and the status is 162.
    SetActivityStatusCode(StatusCode());
    TCustomRefreshPresenceStatus::SetStatusCode(code);
}

// ----------------------------------------------------------------------------------- TCalendarPresenceStatus

TCalendarPresenceStatus::TCalendarPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
    : TCustomRefreshPresenceStatus(dtCalendar, images, contact) {
    SetIconText(strICON_CALENDAR_TEXT);
    const QDate today = Now().date();
    // Goes back to Monday 00:00 of the current week: dayOfWeek() is 1 on Monday, so on a Wednesday
    // (3) it adds 1 - 3 = -2 days.
    FFreeBusyStart = StartOfDay(today.addDays(1 - today.dayOfWeek()));
}

int32_t TCalendarPresenceStatus::GetImageIndex() const {
    if (!GP_Service<IPresenceConnections>().IsCalendarConnected()) return -1;
    const TCalendarEntry* entry = FindCalendar(StatusCode());
    return entry ? Image(entry->Slot) : -1;
}

QString TCalendarPresenceStatus::GetStatusText() const {
    if (!GP_Service<IPresenceConnections>().IsCalendarConnected()) return QString();
    const TCalendarEntry* entry = FindCalendar(StatusCode());
    if (!entry) return QString();
    const QDateTime until = Until();
    // Without a known end the plain text is used, as the other one has a place for the time.
    if (!until.isValid()) return *entry->Text;
    const QLocale locale;
    const QString time = locale.toString(until.time(), QLocale::ShortFormat);
    // An end today is given as the time alone; for another day the short weekday and the long date
    // go in front of it.
    const QString when = until.date() == Now().date()
                             ? time
                             : locale.toString(until.date(), QStringLiteral("ddd")) + QLatin1Char(' ') +
                                   locale.toString(until.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                                   time;
    // The replacement works on a copy, so the shared text constant keeps its %s for the next call.
    return QString(*entry->UntilText).replace(QLatin1String("%s"), when);
}

QString TCalendarPresenceStatus::StatusCodeToText(int32_t code) const {
    const TCalendarEntry* entry = FindCalendar(code);
    return entry ? QLatin1String(entry->LogName) : UnknownCodeText(code);
}

QString TCalendarPresenceStatus::FreeBusy() const {
    std::lock_guard guard(FFreeBusyLock);
    return Detached(FFreeBusy);
}

QDateTime TCalendarPresenceStatus::FreeBusyStart() const {
    std::lock_guard guard(FFreeBusyLock);
    return FFreeBusyStart;
}

void TCalendarPresenceStatus::SetFreeBusy(const QString& text, const QDateTime& start) {
    {
        std::lock_guard guard(FFreeBusyLock);
        // The start is compared too: the same text for another week describes other times and must
        // be shown anew.
        if (FFreeBusy == text && FFreeBusyStart == start) return;
        FFreeBusy = Detached(text);
        FFreeBusyStart = start;
    }
    FFreeBusyInterval.store(30);
    Changed();
}

// ------------------------------------------------------------------------------------- TKeldryPresenceStatus

TKeldryPresenceStatus::TKeldryPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
    : TCustomPresenceStatus(dtKeldry, images, contact) {
    // A freed server definition makes every status that shows it forget it.
    static std::once_flag hooked;
    // The hook is one for all definitions, so the first status constructed installs it and the
    // others skip it. It is handed plain objects; the cast passes over users that are not of this
    // class.
    std::call_once(hooked, [] {
        TQelPresenceStatus::ClearUserStatus() = [](TObject* user) {
            if (auto* status = dynamic_cast<TKeldryPresenceStatus*>(user))
                status->PresenceStatusFreed(nullptr);
        };
    });
    Clear();
}

// Virtual calls made from here, such as SetPresenceStatus inside Clear, reach this class's version
// and not a derived one, because the derived part is already gone.
TKeldryPresenceStatus::~TKeldryPresenceStatus() {
    GP_CatchLogContinue("TKeldryPresenceStatus.Destroy", [&] {
        // No refresh of a status that is going.
        BeginUpdate();
        // Clear comes before ForgetContact, since it needs the contact to take rows out of the
        // index and to remove the referrer from the alternate's contact.
        if (Contact()) Clear();
        ForgetContact();
        // Reached with a definition when there was no contact and Clear was skipped. The
        // definition must still drop its entry for this object.
        if (TQelPresenceStatus* definition = PresenceStatus()) {
            LeaveDefinition(definition);
            FPresenceStatus.store(nullptr);
        }
        std::lock_guard guard(FAlternateLock);
        FAlternateDisplay.reset();
    });
}

bool TKeldryPresenceStatus::OwnSourceAllowed() const {
    return GP_Service<IOwnPresenceSource>().IsAllowed();
}

bool TKeldryPresenceStatus::OwnSourceEnabled() const {
    return GP_Service<IOwnPresenceSource>().IsEnabled();
}

// The first condition that holds decides. Do not disturb with an alternate number gives slot 2 and
// without one slot 0; an alternate alone gives slot 1, a definition alone slot 3, and none of them
// slot 5.
int32_t TKeldryPresenceStatus::GetImageIndex() const {
    if (!OwnSourceAllowed()) return -1;
    if (!OwnSourceEnabled()) return Image(psUnknown);
    const bool alternate = !AlternateNumber().isEmpty();
    if (DoNotDisturb.load()) return Image(alternate ? psOwnDoNotDisturbAlternate : psDoNotDisturb);
    if (alternate) return Image(psOwnAlternate);
    return Image(PresenceStatus() ? psBusy : psAvailable);
}

bool TKeldryPresenceStatus::CanSubscribe() const {
    return OwnSourceAllowed();
}

QString TKeldryPresenceStatus::GetStatusText() const {
    if (!OwnSourceEnabled()) return strUNKNOWN_TEXT;
    // The definition's description.
    if (TQelPresenceStatus* definition = PresenceStatus()) return definition->Field5;
    return strAVAILABLE_TEXT;
}

bool TKeldryPresenceStatus::IsStatusRelevant() const {
    return PresenceStatus() && OwnSourceEnabled();
}

// Changes the pointer and the contact's index rows only. The definition's list of users is not
// touched, so whoever drops a definition that lives on must call LeaveDefinition as well, as Clear
// does.
void TKeldryPresenceStatus::SetPresenceStatus(TQelPresenceStatus* definition) {
    IPresenceContact* contact = Contact();
    if (!OwnSourceAllowed() || !contact || definition == PresenceStatus()) return;
    if (!definition) {
        // Cleared before the contact is asked, so that its answer is about the state without this
        // definition.
        FPresenceStatus.store(nullptr);
        // Only a contact that no longer counts as unavailable leaves the index.
        if (!contact->HasUnavailablePresence()) contact->RemoveStatusNumbers();
        return;
    }
    // Rows are entered only when the contact turns from available to unavailable; replacing one
    // definition by another leaves the index as it is.
    if (!contact->HasUnavailablePresence() && !PresenceStatus())
        for (int32_t type = 1; type <= kPhoneSlots; ++type)
            if (IPhoneRow* row = contact->Phone(type)) RegisterPhoneNumber(row);
    FPresenceStatus.store(definition);
}

void TKeldryPresenceStatus::PresenceStatusFreed(TQelPresenceStatus* definition) {
    TQelPresenceStatus* current = PresenceStatus();
    // A nullptr argument stands for whatever definition is held; another definition than the
    // current one is ignored.
    if (!current || (definition && definition != current)) return;
    SetPresenceStatus(nullptr);
    // SetPresenceStatus returns early without a contact or while the own source is not allowed.
    // The pointer must go in these cases too, as the definition is being freed.
    FPresenceStatus.store(nullptr);
}

void TKeldryPresenceStatus::LeaveDefinition(TQelPresenceStatus* definition) {
    TCustomSearchList& users = *definition->StatusUsers;
    // Repeats until no entry is found, because the object may be listed more than once and a
    // remaining entry would point to a status that has left or been destroyed.
    for (int index = users.IndexOfObject(this); index >= 0; index = users.IndexOfObject(this))
        users.Delete(index);
}

QString TKeldryPresenceStatus::AlternateNumber() const {
    std::lock_guard guard(FAlternateLock);
    return Detached(FAlternateNumber);
}

// The caller holds FAlternateLock. The referrer entry is removed while the display object still
// names the contact that has it.
void TKeldryPresenceStatus::FreeAlternateDisplay() {
    if (!FAlternateDisplay) return;
    IPresenceContact* contact = Contact();
    if (contact && FAlternateDisplay->Contact)
        FAlternateDisplay->Contact->RemoveAlternateReferrer(contact->Key());
    FAlternateDisplay.reset();
}

bool TKeldryPresenceStatus::FindAlternateContact(const QString& number, IPresenceContact*& target) {
    IPhoneRow* row = GP_Service<IContactNumberIndex>().FindPhoneByNumber(number);
    target = row ? row->Contact() : nullptr;
    // True also when no contact was found: the number is then shown with this status's own
    // contact. An override that returns false leaves no display at all.
    return true;
}

void TKeldryPresenceStatus::AssignAlternate(const QString& number) {
    if (!OwnSourceAllowed()) return;
    const QString trimmed = number.trimmed();
    {
        std::lock_guard guard(FAlternateLock);
        if (FAlternateDisplay && FAlternateDisplay->Number == trimmed) return;
    }
    // Outside the lock: the contact may be read from a database, while painting asks for the number.
    IPresenceContact* target = nullptr;
    // An empty number skips the lookup and leaves this false, so the old display is freed below
    // and none takes its place.
    const bool shown = !trimmed.isEmpty() && FindAlternateContact(trimmed, target);
    std::lock_guard guard(FAlternateLock);
    // Asked again because another thread may have assigned the same number while the lock was free
    // during the lookup.
    if (FAlternateDisplay && FAlternateDisplay->Number == trimmed) return;
    FreeAlternateDisplay();
    if (!shown) return;
    IPresenceContact* own = Contact();
    if (target) {
        FAlternateDisplay = std::make_unique<TPresenceAlternateDisplayObject>(target, trimmed);
        // The other contact is told who refers to it; FreeAlternateDisplay takes this entry back
        // under the same key.
        if (own) target->AddAlternateReferrer(own->Key(), own);
    } else {
        FAlternateDisplay = std::make_unique<TPresenceAlternateDisplayObject>(own, trimmed);
    }
}

// Only the display goes and the number stays, so the next GetAlternateText looks up its contact
// again.
void TKeldryPresenceStatus::DropAlternateOf(const IPresenceContact* contact) {
    std::lock_guard guard(FAlternateLock);
    if (FAlternateDisplay && FAlternateDisplay->Contact == contact) FreeAlternateDisplay();
}

void TKeldryPresenceStatus::SetAlternateNumber(const QString& text) {
    if (text == AlternateNumber()) return;
    AssignAlternate(text);
    std::lock_guard guard(FAlternateLock);
    // The number is kept even when AssignAlternate did nothing because the own source is not
    // allowed; GetAlternateText tries the assignment again later.
    FAlternateNumber = text.trimmed();
}

// Reading the text may look up the contact and replace the display, so this is more than a getter.
// A contact named Reception with number 4711 gives "Reception (4711)"; without a name the number
// stands alone.
QString TKeldryPresenceStatus::GetAlternateText() {
    const QString number = AlternateNumber().trimmed();
    AssignAlternate(number);
    QString name;
    {
        std::lock_guard guard(FAlternateLock);
        if (FAlternateDisplay && FAlternateDisplay->Contact) name = FAlternateDisplay->Contact->FullName();
    }
    if (name.isEmpty()) return number;
    // A display can outlive its number while the own source is not allowed, as AssignAlternate
    // then returns before freeing it; its name is not shown.
    if (number.isEmpty()) return QString();
    return name + QStringLiteral(" (") + number + QLatin1Char(')');
}

void TKeldryPresenceStatus::Clear() {
    SetStatusRecordTime(QDateTime());
    StatusRecordText.clear();
    SetNote(QString());
    DoNotDisturb.store(false);
    SetUntil(QDateTime());
    if (TQelPresenceStatus* definition = PresenceStatus()) {
        // The list entry is removed while the definition is still known; SetPresenceStatus then
        // drops the pointer and updates the index.
        LeaveDefinition(definition);
        SetPresenceStatus(nullptr);
        // Also when the own source is not allowed: the status must not keep a definition it left.
        FPresenceStatus.store(nullptr);
    }
    StatusRecordKey.clear();
    std::lock_guard guard(FAlternateLock);
    // Display and number go under one lock, so that no other thread sees one without the other.
    FreeAlternateDisplay();
    FAlternateNumber.clear();
}
