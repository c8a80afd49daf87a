#pragma once
// The rows of the directory-style lists (directory tabs, cross-tab, alternate numbers, alternate picker,
// side bar) as the lists draw them. The lists keep no contact data and no row pointer: they look the row
// up by its key when they paint and ask a display of it, through the operations below, for a column's
// text, an icon column's text and picture, the row's state picture, the notes colour and the presence of
// each source. A column is named by its caption in the current language.

#include "directory/ContactDisplayServices.h"
#include "session/contacts/ContactRows.h"

#include <QString>

#include <array>
#include <cstdint>

// The pictures of the directory rows, by what they show; the window maps each onto its status images.
enum TContactImage : int32_t {
    ciNone = -1,
    // A number without a busy lamp field resource, by number type 2 to 7.
    ciHomeNumber = 2002,
    ciMobileNumber = 2003,
    ciBusiness1Number = 2004,
    ciBusiness2Number = 2005,
    ciFaxNumber = 2006,
    ciPagerNumber = 2007,
    // A number that lost its on-demand lamp.
    ciBLFUnavailable = 2010,
    // The rows of an alternate contact, an assistant and a presence record's forward number.
    ciAlternateRow = 2011,
    ciAssistantRow = 2012,
    ciForwardToRow = 2013,
    // The alternates icon column.
    ciAlternateNumbers = 2020,
    ciAlternateContacts = 2021,
    ciAssistantAvailable = 2022,
    // The notes icon: the plain picture, then one per colour letter in the order B, C, G, L, M, N, O, P,
    // R, T, V (plain + 1 to plain + 11); important notes have a group of their own.
    ciContactNotes = 2100,
    ciContactImportantNotes = 2120,
    // A presence status's picture: its source's base plus the image slot the status selects.
    ciOwnPresence = 2200,
    ciRemotePresence = 2220,
    ciInstantMessagingPresence = 2240,
    ciCalendarPresence = 2260,
};

// The image set the statuses of a presence source (driver type) are made with: every slot that a status
// of that source can select holds the source's presence picture of that slot, every other slot none.
std::array<int32_t, 14> GP_PresenceImageSet(int32_t driverType);

// No notes colour.
constexpr int32_t kNoInformationColour = 0x1FFFFFFF;

// The caption of the number type's column (1 "Main Extension" to 7 "Pager"); empty for another type.
QString GP_NumberTypeColumnCaption(int32_t numberType);

// A row as a list draws it.
class TCustomRowDisplay {
public:
    virtual ~TCustomRowDisplay() = default;
    virtual bool HasImportantNote() const = 0;
    // A colour with red in the low byte; kNoInformationColour for none.
    virtual int32_t GetInformationColour() const = 0;
    // ridSet: the number shown has a device name (RID).
    virtual int32_t GetStateImageIndex(bool ridSet) const = 0;
    virtual TPresenceStatusView GetPresenceStatus(int32_t driverType) const = 0;
    virtual QString GetPresenceURI(int32_t driverType) const = 0;
    virtual QString GetIconColumnText(const QString& caption) const = 0;
    virtual int32_t GetIconColumnImageIndex(const QString& caption) const = 0;
    // Empty for a caption that names no field.
    virtual QString GetColumnText(const QString& caption) const = 0;
};

// A contact's own row.
class TContactRowDisplay : public TCustomRowDisplay {
public:
    explicit TContactRowDisplay(const TCustomContactRepository& contact) : FContact(contact) {}

    bool HasImportantNote() const override;
    int32_t GetInformationColour() const override;
    // The state picture of the preferred number; none without one.
    int32_t GetStateImageIndex(bool ridSet) const override;
    TPresenceStatusView GetPresenceStatus(int32_t driverType) const override;
    // The value of the contact field the source knows the contact by, with "@" and the source's domain
    // added to a value without "@"; empty when the contact's group does not enable the source.
    QString GetPresenceURI(int32_t driverType) const override;
    QString GetIconColumnText(const QString& caption) const override;
    int32_t GetIconColumnImageIndex(const QString& caption) const override;
    QString GetColumnText(const QString& caption) const override;

    // The text field of the caption (names, company, address, e-mails, user fields, region); empty for
    // another caption.
    QString GetFieldText(const QString& caption) const;
    // The field named by a presence source's IDField ("EMAIL", "USER_FIELD_1", ...); empty for another.
    QString GetPresenceIDFieldValue(const QString& idField) const;
    // -1 without notes; else the notes picture of the colour, of the important group when a keyword
    // marks the notes.
    int32_t GetInformationImageIndex() const;
    // 0 while the operator may not view contacts, else 3 with an assistant, 2 with alternates, 1 with
    // more than one number, else 0.
    int32_t GetAlternatesIndicator() const;
    // The contact's group when its reference names a known one, else the operator's group by priority.
    const TRRGDetails* GetRRGDetails() const;
    // The status of the group's default presence source when the group enables it and its driver is
    // usable; not present otherwise.
    TPresenceStatusView GetDefaultPresenceStatus() const;
    // The number of a number column caption ("Business 1", ..., "Main Extension"); nullptr otherwise.
    TPhoneDisplayObject* GetPhoneByTypeText(const QString& caption) const;
    QString RRGRef() const;

private:
    bool HasNotes() const;
    const TCustomContactRepository& FContact;
};

// A row that stands for one number: the number's own columns, everything else from the contact it
// shows.
class TNumberRowDisplay : public TCustomRowDisplay {
public:
    explicit TNumberRowDisplay(const TCustomContactRepository* contact) : FContact(contact) {}

    virtual QString GetNumber() const = 0;
    virtual QString GetNumberTypeText() const = 0;

    bool HasImportantNote() const override;
    int32_t GetInformationColour() const override;
    TPresenceStatusView GetPresenceStatus(int32_t driverType) const override;
    QString GetPresenceURI(int32_t driverType) const override;
    QString GetIconColumnText(const QString& caption) const override;
    int32_t GetIconColumnImageIndex(const QString& caption) const override;
    QString GetColumnText(const QString& caption) const override;

protected:
    // The display text of the number column of that caption, else the default caption.
    static QString NumberTypeText(const QString& defaultCaption, const QString& columnCaption);
    const TCustomContactRepository* const FContact;
};

// One number of a contact.
class TPhoneRowDisplay : public TNumberRowDisplay {
public:
    explicit TPhoneRowDisplay(const TPhoneDisplayObject& phone)
        : TNumberRowDisplay(phone.Row()), FPhone(phone) {}

    QString GetNumber() const override { return FPhone.Number(); }
    QString GetNumberTypeText() const override;
    // The lamp's picture while a resource is attached, else the unavailable picture, else the number
    // type's (none for an extension).
    int32_t GetStateImageIndex(bool ridSet) const override;
    // The phone-status column shows the number's own state, with ridSet from the contact's preferred
    // number; any other icon column the contact's.
    int32_t GetIconColumnImageIndex(const QString& caption) const override;
    int32_t GetNumberType() const { return FPhone.GetNumberType(); }
    bool IsReadOnly() const;

private:
    const TPhoneDisplayObject& FPhone;
};

// The row of a contact's assistant or alternate: it shows the assistant or alternate contact.
class TAlternateRowDisplay : public TNumberRowDisplay {
public:
    explicit TAlternateRowDisplay(const TCustomAlternateDisplayObject& row)
        : TNumberRowDisplay(row.Target), FRow(row) {}

    // The preferred number of the alternate contact.
    QString GetNumber() const override;
    QString GetNumberTypeText() const override;
    int32_t GetStateImageIndex(bool ridSet) const override;

private:
    bool IsAssistant() const;
    const TCustomAlternateDisplayObject& FRow;
};

// The row of the alternate number an own presence status names: the contact the number belongs to (or the
// status's own contact when it belongs to none), with the number itself.
class TPresenceAlternateRowDisplay : public TNumberRowDisplay {
public:
    TPresenceAlternateRowDisplay(const TCustomContactRepository* contact, QString alternateNumber)
        : TNumberRowDisplay(contact), FAlternateNumber(std::move(alternateNumber)) {}

    QString GetNumber() const override { return FAlternateNumber; }
    QString GetNumberTypeText() const override;
    int32_t GetStateImageIndex(bool /*ridSet*/) const override { return ciForwardToRow; }

private:
    const QString FAlternateNumber;
};
