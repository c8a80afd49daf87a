#pragma once
// A contact's presence for one presence source: the source's status code and note, the presence address,
// and what the code means: its log name, display text, icon slot, whether it makes the contact
// unavailable and when the source must be asked again. Every contact owns six, one per source, and draws
// them through the virtual operations; drivers, the local presence threads and the session write them.
//
// Writers on several threads bracket their changes with BeginUpdate/EndUpdate; the counters, flags and
// codes are atomic and the texts sit under the status's own lock, so a reader on another thread never
// sees a half-written text.

#include "core/Object.h"
#include "settings/QelTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class IPhoneRow;
class IPresenceContact;
class TNextRefreshInfo;
class TQelPresenceStatus;

// The 14 image indexes a contact passes in for a source (from the main window's image list), by slot:
// 0 do not disturb, 1 own alternate number, 2 own do not disturb with alternate number, 3 busy,
// 5 available, 6 away, 7 inactive, 8 inactive after busy, 9 unknown, 10 offline, 12 out of office,
// 13 tentative.
using TPresenceImageSet = std::array<int32_t, 14>;

class TCustomPresenceStatus : public TObject {
public:
    TCustomPresenceStatus(TDriverType type, const TPresenceImageSet& images, IPresenceContact* contact);
    ~TCustomPresenceStatus() override;
    TCustomPresenceStatus(const TCustomPresenceStatus&) = delete;
    TCustomPresenceStatus& operator=(const TCustomPresenceStatus&) = delete;

    // The icon's image index; -1 for none.
    virtual int32_t GetImageIndex() const = 0;
    virtual bool IsAvailable() const = 0;
    // The text is not the "Unknown" of the current language.
    virtual bool HasStatusText() const;
    // Whether the code makes a contact unavailable.
    virtual bool IsUnavailableCode(int32_t code) const = 0;
    virtual bool CanSubscribe() const = 0;
    virtual QString GetStatusText() const;
    virtual bool IsStatusRelevant() const { return true; }
    // The code's name for the trace log.
    virtual QString StatusCodeToText(int32_t code) const;
    // Stores a changed code, keeps the status-number index in step with the contact's availability and
    // announces the change.
    virtual void SetStatusCode(int32_t code);

    // Changes between the two are announced once, at the outermost EndUpdate; an unmatched EndUpdate
    // leaves the count at 0.
    void BeginUpdate();
    void EndUpdate();
    void Changed();
    void NotifyChange();

    void SetNote(const QString& text);
    QString Note() const;
    // Enters the row in the status-number index (once) under its reduced number.
    void RegisterPhoneNumber(IPhoneRow* row);

    TDriverType DriverType() const { return FDriverType; }
    IPresenceContact* Contact() const { return FContact.load(); }
    int32_t StatusCode() const { return FStatusCode.load(); }
    int32_t UpdateCount() const { return FUpdateCount.load(); }
    int32_t Image(int32_t slot) const;

    QString StatusText() const;
    void SetStatusText(const QString& text);
    QString IconText() const;
    // The presence address read from the contact (valid: it passed the e-mail check).
    QString Address() const;
    void SetAddress(const QString& address, bool valid);
    bool AddressPending() const { return FAddressPending.load(); }
    // The address is read from the contact again before the next subscription.
    void MarkAddressPending() { FAddressPending.store(true); }
    bool AddressValid() const { return FAddressValid.load(); }

    // Own source: the status record's do-not-disturb mark; the record's time, stored only.
    std::atomic<bool> DoNotDisturb{false};
    QDateTime StatusRecordTime() const;
    void SetStatusRecordTime(const QDateTime& value);
    // Own source: the status's expiry; calendar: the end of the current free/busy state. Null: none.
    QDateTime Until() const;
    void SetUntil(const QDateTime& value);

protected:
    // The code without the checks and announcements of SetStatusCode (constructors).
    void StoreStatusCode(int32_t code) { FStatusCode.store(code); }
    void SetIconText(const QString& text);
    void ForgetContact() { FContact.store(nullptr); }
    // The process clock's local time.
    static QDateTime Now();
    // The base text "Unknown(<code>)".
    static QString UnknownCodeText(int32_t code);

private:
    const TDriverType FDriverType;
    const TPresenceImageSet FImages;
    std::atomic<IPresenceContact*> FContact;
    std::atomic<int32_t> FStatusCode{0};
    std::atomic<int32_t> FUpdateCount{0};
    std::atomic<bool> FChangedFlag{false};
    std::atomic<bool> FAddressPending{true};
    std::atomic<bool> FAddressValid{false};
    mutable std::mutex FTextLock; // the texts and times below
    QString FStatusText;
    QString FIconText;
    QString FAddress;
    QString FNote;
    QDateTime FStatusRecordTime;
    QDateTime FUntil;
};

// What a refresh status needs of its presence driver.
class IPresenceStatusDriver {
public:
    virtual ~IPresenceStatusDriver() = default;
    virtual bool IsActive() const = 0;
};

// A status the console asks its source for again from time to time: its schedule and its driver.
class TCustomRefreshPresenceStatus : public TCustomPresenceStatus {
public:
    // Starts not subscribed (-2).
    TCustomRefreshPresenceStatus(TDriverType type, const TPresenceImageSet& images,
                                 IPresenceContact* contact);
    ~TCustomRefreshPresenceStatus() override;

    bool CanSubscribe() const override;
    // When the source must be asked: at once (yesterday) while the address is unread or the status
    // subscribed on an older connection of the driver, else the stored time for a valid address, else
    // not before tomorrow.
    virtual QDateTime GetNextRefreshTime() const;
    void SetNextRefreshTime(const QDateTime& time);

    IPresenceStatusDriver* Driver() const { return FDriver.load(); }
    // A new driver starts the status over: not subscribed, nothing asked, nothing received.
    void SetDriver(IPresenceStatusDriver* driver);
    int32_t ActivityStatusCode() const { return FActivityCode.load(); }
    void SetActivityStatusCode(int32_t code);
    // The activity texts of a presence state become the note ("Idle", "On the phone"/"On a call",
    // "In a meeting" and "Presenting" in the current language, others as they stand, one per line) and
    // give the activity code: 8 presenting, else 1 on the phone, else 2 in a meeting, else 4 idle, else 0.
    void ApplyActivityTexts(const QStringList& texts);

    std::atomic<bool> Subscribing{false};
    std::atomic<bool> StateReceived{false};
    std::atomic<int32_t> ConnectionNumber{0};

private:
    std::atomic<int32_t> FActivityCode{0};
    std::atomic<IPresenceStatusDriver*> FDriver{nullptr};
    mutable std::mutex FRefreshLock;
    std::unique_ptr<TNextRefreshInfo> FNextRefresh;
};

// A status from the presence server. Text and icon exist only while the server is ready.
class TRemotePresenceStatus : public TCustomRefreshPresenceStatus {
public:
    using TCustomRefreshPresenceStatus::TCustomRefreshPresenceStatus;
    int32_t GetImageIndex() const override;
    bool IsAvailable() const override { return StatusCode() == 1; }
    bool IsUnavailableCode(int32_t code) const override;
    QString GetStatusText() const override;
    QString StatusCodeToText(int32_t code) const override;
    // Once subscribed or answered, the server pushes changes: not before tomorrow 00:00.
    QDateTime GetNextRefreshTime() const override;
};

class TXMPPPresenceStatus : public TRemotePresenceStatus {
public:
    TXMPPPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
        : TRemotePresenceStatus(dtXMPPonSite, images, contact) {}
};
class THalcotPresenceStatus : public TRemotePresenceStatus {
public:
    THalcotPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
        : TRemotePresenceStatus(dtHalcot, images, contact) {}
};
class TUCMAPresenceStatus : public TRemotePresenceStatus {
public:
    TUCMAPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
        : TRemotePresenceStatus(dtUCMA, images, contact) {}
};

// The local instant-messaging client's status; the codes are its automation interface's. The activity
// code holds the previous code, so that "may be available" after "busy" still shows busy.
class TSkypePresenceStatus : public TCustomRefreshPresenceStatus {
public:
    TSkypePresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact)
        : TCustomRefreshPresenceStatus(dtSkype, images, contact) {}
    int32_t GetImageIndex() const override;
    bool IsAvailable() const override { return StatusCode() == 2; }
    // False while the stored code is below 1, and for "online"; true otherwise.
    bool IsUnavailableCode(int32_t code) const override;
    QString GetStatusText() const override;
    QString StatusCodeToText(int32_t code) const override;
    void SetStatusCode(int32_t code) override;
};

// The calendar's free/busy state; the codes are the digits of the free/busy string. Text and icon exist
// only while the calendar is connected.
class TCalendarPresenceStatus : public TCustomRefreshPresenceStatus {
public:
    TCalendarPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact);
    int32_t GetImageIndex() const override;
    bool IsAvailable() const override { return StatusCode() <= 0; }
    bool IsUnavailableCode(int32_t code) const override { return code >= 1; }
    // With Until set: "<state> until <time>", the time alone on today's date, else with day and date.
    QString GetStatusText() const override;
    QString StatusCodeToText(int32_t code) const override;

    QString FreeBusy() const;
    int32_t FreeBusyInterval() const { return FFreeBusyInterval.load(); }
    QDateTime FreeBusyStart() const;
    // Stores a changed string or start (the interval is 30 minutes) and announces it.
    void SetFreeBusy(const QString& text, const QDateTime& start);

private:
    std::atomic<int32_t> FFreeBusyInterval{30};
    QString FFreeBusy;        // under FFreeBusyLock
    QDateTime FFreeBusyStart; // under FFreeBusyLock
    mutable std::mutex FFreeBusyLock;
};

// The alternate number of an own status, shown as a row of the contact it belongs to (or of the status's
// own contact when the number belongs to none).
class TPresenceAlternateDisplayObject : public TObject {
public:
    TPresenceAlternateDisplayObject(IPresenceContact* contact, QString number)
        : Contact(contact), Number(std::move(number)) {}
    IPresenceContact* const Contact;
    const QString Number;
};

// The console's own presence status, set by the CT server's contact status records: a status definition
// of the server (not owned), the do-not-disturb mark and an alternate number. It has no code of its own.
class TKeldryPresenceStatus : public TCustomPresenceStatus {
public:
    TKeldryPresenceStatus(const TPresenceImageSet& images, IPresenceContact* contact);
    ~TKeldryPresenceStatus() override;

    int32_t GetImageIndex() const override;
    bool IsAvailable() const override { return PresenceStatus() == nullptr; }
    bool IsUnavailableCode(int32_t) const override { return true; }
    bool CanSubscribe() const override;
    QString GetStatusText() const override;
    bool IsStatusRelevant() const override;

    // Shows the alternate number as a row of the contact it belongs to; empty removes it.
    virtual void AssignAlternate(const QString& number);
    // Keeps the status-number index in step when the contact goes from no definition to one or back.
    virtual void SetPresenceStatus(TQelPresenceStatus* definition);

    TQelPresenceStatus* PresenceStatus() const { return FPresenceStatus.load(); }
    QString AlternateNumber() const;
    void SetAlternateNumber(const QString& text);
    // "<name> (<number>)" of the alternate's contact, or the number alone without a name.
    QString GetAlternateText();
    TPresenceAlternateDisplayObject* AlternateDisplay() const { return FAlternateDisplay.get(); }
    // The contact is going: a forward number row that shows it is freed (the number stays).
    void DropAlternateOf(const IPresenceContact* contact);
    // Back to no status record: no definition, no alternate, no note.
    void Clear();

    QString StatusRecordKey;
    QString StatusRecordText;

    // The definition is being freed: forget it, whatever the own source's settings say.
    void PresenceStatusFreed(TQelPresenceStatus* definition);

protected:
    bool OwnSourceAllowed() const;
    // The contact whose number the alternate number is, for AssignAlternate, which asks without holding
    // the alternate's lock: target is nullptr when no contact has it, and the row then shows the status's
    // own contact. False: no row is shown.
    virtual bool FindAlternateContact(const QString& number, IPresenceContact*& target);

private:
    bool OwnSourceEnabled() const;
    // Removes this status's record key from the definition's list of users.
    void LeaveDefinition(TQelPresenceStatus* definition);
    // Frees the alternate display and leaves its contact's list of referrers.
    void FreeAlternateDisplay();

    std::atomic<TQelPresenceStatus*> FPresenceStatus{nullptr};
    QString FAlternateNumber; // under the text lock below
    mutable std::mutex FAlternateLock;
    std::unique_ptr<TPresenceAlternateDisplayObject> FAlternateDisplay;
};
