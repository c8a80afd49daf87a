#pragma once
// What a number the operator dials reaches, as far as the console knows it: the directory contact of the
// number (name, address, references), and whether it is a park device, a queue location, a pre-queue
// device or a monitored extension, watched and busy. The dial key sends a transfer or a call with these
// details, and routes it by the kind of destination.

#include "core/ServiceRegistry.h"

#include <QString>

#include <optional>

class IBLFDevice;
class TContactNoSearchList;
class TCustomContactRepository;
class TICDQueue;
class TParkDevice;
class TPhoneDisplayObject;
class TPreQDevice;

// The directory's contact of a number.
struct TContactSummary {
    // The contact's names, address and reference, as the directory shows them.
    static TContactSummary Of(TCustomContactRepository& contact);

    QString DisplayName;
    QString EMail;
    QString ContactRef;
    QString NoUR;
    QString RID;
    QString RRG;
    QString TechNo;
    TCustomContactRepository* Contact = nullptr; // not owned; nullptr when the directory keeps no row
};

// Looks a number up in the directory the operator searches (in memory or in the database). The
// directory registers it; until then no number is found.
class IContactSummaryLookup {
public:
    static constexpr const char* ServiceName = "IContactSummaryLookup";
    class TAbsent;
    virtual ~IContactSummaryLookup() = default;
    // The contact of exactly this number (dialling characters only); none when not found.
    virtual std::optional<TContactSummary> FindNumber(const QString& digits) = 0;
};

class IContactSummaryLookup::TAbsent final : public IContactSummaryLookup {
public:
    std::optional<TContactSummary> FindNumber(const QString& /*digits*/) override { return std::nullopt; }
};

// The look-up in the contacts downloaded into memory: the contact that owns the number.
class TDownloadedContactLookup final : public IContactSummaryLookup {
public:
    explicit TDownloadedContactLookup(const TContactNoSearchList& numbers) : FNumbers(numbers) {}
    std::optional<TContactSummary> FindNumber(const QString& digits) override;

private:
    const TContactNoSearchList& FNumbers;
};

// The contact's details, empty when not known, and what the number is.
struct TDialDestination : TContactSummary {
    QString DDID;
    // What the number is; at most one of the three.
    TParkDevice* ParkDevice = nullptr;
    TICDQueue* Queue = nullptr;
    TPreQDevice* PreQueue = nullptr;
    // The monitored extension dialled (not a system device); nullptr for none.
    IBLFDevice* Device = nullptr;
    // Its lamp is watched (a monitored extension with an active subscription, a busy park device, a
    // queue or pre-queue location); busy: the extension has a call.
    bool Monitored = false;
    bool Busy = false;

    void ClearDetails();
};

// The contact and number dialled, completed: a contact without a number takes its preferred number, a
// number without a contact its contact.
void GP_CompleteDialledContact(TCustomContactRepository*& contact, TPhoneDisplayObject*& number);

// The details of the destination: from the contact and its number when one was dialled, else from the
// directory's contact of the digits (which becomes the contact dialled, when the directory keeps its
// row); without either, the routing group of the operator's priority. A contact dialled without a number
// row takes its row of these digits.
TDialDestination GP_DialDestinationDetails(TCustomContactRepository*& contact, TPhoneDisplayObject*& number,
                                           const QString& digits);

// What the digits reach among the monitored devices and queue locations. dialBoxText: what the dial box
// shows; a number behind the voice-mail prefix does not find the extension busy. Logs what it found.
void GP_ClassifyDialDestination(const QString& digits, const QString& dialBoxText,
                                TDialDestination& destination);
