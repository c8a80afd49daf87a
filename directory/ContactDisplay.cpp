/*
 * Turns contacts, their phone numbers and their alternates into the texts, colours and picture
 * indexes of directory rows, chosen by column caption. TContactRowDisplay does the work for a
 * contact; the number rows answer for their own number and type and pass the rest to a temporary
 * TContactRowDisplay, or give an empty result when they have no contact. Captions are compared
 * with the current message texts. Names, presence and line states are fetched from services at
 * each call and not kept here.
 */
#include "directory/ContactDisplay.h"

#include "core/StringConstants.h"
#include "directory/PhoneBLF.h"
#include "session/contacts/ContactList.h"
#include "session/environment/RRGDetails.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>
#include <utility>

namespace {

IContactDisplayServices& DisplayServices() {
    return GP_Service<IContactDisplayServices>();
}

// The message-table text of each text field's column; read at each call, as the language may change.
const std::pair<const QString*, TContactField> kFieldCaptions[] = {
    {&strFIRST_NAME_TEXT, cfFirstName},
    {&strLAST_NAME_TEXT, cfLastName},
    {&strINITIALS_TEXT, cfInitials},
    {&strCOMPANY_TEXT, cfCompany},
    {&strDEPARTMENT_TEXT, cfDepartment},
    {&strUSERFIELD1_TEXT, cfUserField1},
    {&strUSERFIELD2_TEXT, cfUserField2},
    {&strUSERFIELD3_TEXT, cfUserField3},
    {&strUSER_PROFILE_TEXT, cfUserProfile},
    {&strMIDDLE_NAME_TEXT, cfMiddleName},
    {&strTITLE_TEXT, cfTitle},
    {&strJOB_TITLE_TEXT, cfFullJobTitle},
    {&strEMAIL_TEXT, cfEmail1},
    {&strEMAIL_2_TEXT, cfEmail2},
    {&strEMAIL_3_TEXT, cfEmail3},
    {&strSECTION_TEXT, cfCompanySection},
    {&strROOM_NAME_TEXT, cfRoom},
    {&strLOCATION_TEXT, cfLocation},
    {&strCOST_CENTER_TEXT, cfCostCentre},
    {&strHOME_ADDRESS_LINE_1_TEXT, cfHomeAddress1},
    {&strHOME_ADDRESS_LINE_2_TEXT, cfHomeAddress2},
    {&strHOME_ADDRESS_LINE_3_TEXT, cfHomeAddress3},
    {&strHOME_ADDRESS_LINE_4_TEXT, cfHomeAddress4},
    {&strHOME_POSTCODE_TEXT, cfPostCode},
};

// The names a presence source may give in its IDField, with the contact field each one reads. A
// name not listed here gives an empty ID.
const std::pair<const char*, TContactField> kPresenceIDFields[] = {
    {"EMAIL", cfEmail1},
    {"EMAIL_2", cfEmail2},
    {"EMAIL_3", cfEmail3},
    {"USER_PROFILE", cfUserProfile},
    {"USER_FIELD_1", cfUserField1},
    {"USER_FIELD_2", cfUserField2},
    {"USER_FIELD_3", cfUserField3},
};

// The notes colours by letter, red in the low byte; the position also picks the notes picture.
const QString kNotesColourLetters = QStringLiteral("BCGLMNOPRTV");
// Runs parallel to the letters above, so a new letter needs its colour at the same position. R is
// at position 8 and gives 0x0000FF, which is red because red is the low byte.
const int32_t kNotesColours[] = {0xFF0000, 0xFFFF00, 0x008000, 0x00FF00, 0x000080, 0x800000,
                                 0x008080, 0xFF00FF, 0x0000FF, 0x808000, 0x800080};

int32_t NotesColourIndex(const QString& letter) {
    // The length test is needed because indexOf finds an empty text at 0 and a longer piece such
    // as "CG" at 1. A letter that is not in the list, or is in lower case, gives -1.
    return letter.size() == 1 ? int32_t(kNotesColourLetters.indexOf(letter)) : -1;
}

bool ValidDriverType(int32_t driverType) {
    return driverType >= 0 && driverType < kDriverTypeCount;
}

// Without a session environment the answer is no, as it is for the right to view contacts below.
bool OperatorHasVIOCRole() {
    const ISessionEnvironment* environment = GP_GetSessionEnvironment();
    return environment && environment->IsVIOCRole();
}

bool OperatorMayViewContacts() {
    const ISessionEnvironment* environment = GP_GetSessionEnvironment();
    return environment && environment->CanViewContacts();
}

// A missing phone counts as having no RID set.
bool IsRIDSet(const TPhoneDisplayObject* phone) {
    return phone && !GP_IsRIDUnset(*phone);
}

// Gives an empty text both when the contact has no details and when the item is not among them.
QString ContactItemValue(const TCustomContactRepository& contact, TCustomContactDetails::TItem item) {
    const TContactItemDetails* details =
        contact.ContactDetails ? contact.ContactDetails->FindItem(item) : nullptr;
    return details ? details->Value : QString();
}

// The default caption and the column caption of each number type 1 to 7.
struct TNumberTypeCaptions {
    const QString* Default;
    const QString* Column;
};
// Indexed by number type minus 1, so the order must follow the types. Types 4 and 5 share a
// default caption and differ only in their column caption.
const TNumberTypeCaptions kNumberTypeCaptions[kNumberTypeCount] = {
    {&strPT_DDI, &strEXT_NO_TEXT},         {&strPT_HOME, &strHOME_TEXT},
    {&strPT_MOBILE, &strMOBILE_TEXT},      {&strPT_BUSINESS, &strBUSINESS1_TEXT},
    {&strPT_BUSINESS, &strBUSINESS2_TEXT}, {&strPT_FAX, &strFAX_TEXT},
    {&strPT_PAGER, &strPAGER_TEXT},
};

} // namespace

// A type outside the table gives an empty text instead of reading past its ends.
QString GP_NumberTypeColumnCaption(int32_t numberType) {
    return numberType >= 1 && numberType <= kNumberTypeCount ? *kNumberTypeCaptions[numberType - 1].Column
                                                             : QString();
}

// TContactRowDisplay

QString TContactRowDisplay::GetFieldText(const QString& caption) const {
    // The first match wins, so if two captions have the same text in the current language, the
    // earlier entry decides.
    for (const auto& [text, field] : kFieldCaptions)
        if (*text == caption) return FContact.Field(field);
    // The contact holds only a reference to its region; the name is looked up through the service.
    if (caption == strREGION_TEXT) {
        const QString regionRef = ContactItemValue(FContact, TCustomContactDetails::ciRegionRef);
        return regionRef.isEmpty() ? QString() : DisplayServices().RegionName(regionRef);
    }
    return QString();
}

QString TContactRowDisplay::GetColumnText(const QString& caption) const {
    if (caption == strNUMBER_TEXT || caption == strPHONE_TYPE_TEXT) {
        const TPhoneDisplayObject* preferred = FContact.Phones().GetPreferredNumber();
        if (!preferred) return QString();
        // These two captions are answered from the phone before a number row turns to its contact,
        // so the call does not come back here.
        return TPhoneRowDisplay(*preferred).GetColumnText(caption);
    }
    if (caption == strRRG_TEXT) {
        const QString ref = RRGRef();
        // Only the contact's own group is named. The priority group that GetRRGDetails falls back
        // on is not shown in this column.
        return !ref.isEmpty() && DisplayServices().FindRRG(ref) ? DisplayServices().RRGName(ref) : QString();
    }
    return GetFieldText(caption);
}

QString TContactRowDisplay::GetPresenceIDFieldValue(const QString& idField) const {
    for (const auto& [name, field] : kPresenceIDFields)
        if (idField == QLatin1String(name)) return FContact.Field(field);
    return QString();
}

QString TContactRowDisplay::RRGRef() const {
    const QString bound = FContact.RRGRef();
    // The reference bound to the contact goes before the one stored among its details.
    return bound.isEmpty() ? ContactItemValue(FContact, TCustomContactDetails::ciRRGPkid) : bound;
}

// Looks in three places: the group bound to the contact, the group its reference finds, then the
// priority group. Callers still test the result for null.
const TRRGDetails* TContactRowDisplay::GetRRGDetails() const {
    if (const TRRGDetails* bound = FContact.RRG()) return bound;
    const QString ref = RRGRef();
    if (!ref.isEmpty())
        if (const TRRGDetails* bound = DisplayServices().FindRRG(ref)) return bound;
    return DisplayServices().PriorityRRG();
}

bool TContactRowDisplay::HasNotes() const {
    // Asked for every row drawn: the two texts are looked through where they lie, not joined and trimmed.
    const auto blank = [](const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    };
    return !blank(FContact.Notes) || !blank(FContact.AbsentMessage);
}

bool TContactRowDisplay::HasImportantNote() const {
    // Notes are checked first, so the keyword search is skipped for contacts without any text.
    return HasNotes() && ContainsImportantNoteKeyword(&FContact, DisplayServices().ImportantNoteKeywords());
}

int32_t TContactRowDisplay::GetInformationColour() const {
    if (!HasNotes()) return kNoInformationColour;
    const int32_t index = NotesColourIndex(FContact.NotesColour);
    // Notes with no known colour letter are treated like no notes here, though they still get a
    // picture below.
    return index >= 0 ? kNotesColours[index] : kNoInformationColour;
}

int32_t TContactRowDisplay::GetInformationImageIndex() const {
    if (!HasNotes()) return ciNone;
    const int32_t group = HasImportantNote() ? ciContactImportantNotes : ciContactNotes;
    // Each group starts with its uncoloured picture, followed by one per colour letter. An unknown
    // letter gives -1 and so the group's first picture; B (0) gives group + 1 and R (8) gives
    // group + 9.
    return group + 1 + NotesColourIndex(FContact.NotesColour);
}

int32_t TContactRowDisplay::GetStateImageIndex(bool ridSet) const {
    const TPhoneDisplayObject* preferred = FContact.Phones().GetPreferredNumber();
    return preferred ? TPhoneRowDisplay(*preferred).GetStateImageIndex(ridSet) : ciNone;
}

TPresenceStatusView TContactRowDisplay::GetPresenceStatus(int32_t driverType) const {
    // Types arrive with a flag in the high bit from some callers: only the source counts.
    driverType %= 128;
    // With the flag removed, 130 becomes 2. A negative type stays negative under % and is turned
    // down by the range check.
    return ValidDriverType(driverType) ? DisplayServices().PresenceStatus(FContact, driverType)
                                       : TPresenceStatusView{};
}

// Builds the address from the field that the group's source names as its ID. It is empty when
// there is no group, the type is out of range or the group has no driver of that type.
QString TContactRowDisplay::GetPresenceURI(int32_t driverType) const {
    const TRRGDetails* group = GetRRGDetails();
    if (!group || !ValidDriverType(driverType) || !group->Drivers[driverType]) return QString();
    const TRRGDetails::TPRSNDomainDetails& source = group->DomainDetails[driverType];
    QString uri = GetPresenceIDFieldValue(source.IDField);
    // The domain is added only to a non-empty ID that has no @ of its own, so a complete address
    // is kept as it is and a missing ID does not turn into a bare domain.
    if (!uri.isEmpty() && !uri.contains(QLatin1Char('@')) && !source.Domain.isEmpty())
        uri += QLatin1Char('@') + source.Domain;
    return uri;
}

TPresenceStatusView TContactRowDisplay::GetDefaultPresenceStatus() const {
    const TRRGDetails* group = GetRRGDetails();
    if (!group || !group->DefaultDriver) return {};
    const int32_t type = group->DefaultDriver->DriverType();
    // The default driver must also be among the group's drivers and be valid; otherwise the status
    // is empty.
    if (!ValidDriverType(type) || !group->Drivers[type] || !group->DefaultDriver->IsValid()) return {};
    return GetPresenceStatus(type);
}

int32_t TContactRowDisplay::GetAlternatesIndicator() const {
    // An operator without the right to view contacts gets 0, which both icon methods below turn
    // into an empty cell.
    return OperatorMayViewContacts() ? FContact.GetAlternatesIndicator() : 0;
}

TPhoneDisplayObject* TContactRowDisplay::GetPhoneByTypeText(const QString& caption) const {
    // Matches the column caption, not the caption the operator sees after a rename. If two types
    // had the same caption, the lower type would win.
    for (int32_t type = 1; type <= kNumberTypeCount; ++type)
        if (caption == GP_NumberTypeColumnCaption(type)) return FContact.Phones().Phone(type);
    return nullptr;
}

// Gives the words for what GetIconColumnImageIndex draws, so a new icon column needs a branch in
// both methods.
QString TContactRowDisplay::GetIconColumnText(const QString& caption) const {
    if (caption == strICON_DEFAULT_PRESENCE_TEXT) return GetDefaultPresenceStatus().Text;
    if (caption == strICON_PHONE_STATUS_TEXT) {
        const TPhoneDisplayObject* preferred = FContact.Phones().GetPreferredNumber();
        if (!preferred) return QString();
        // A line state, where there is one, goes before the number type. Without it an internal
        // number (ntINTNL) has no text, and the other types show their name.
        if (TCustomBLFResource* resource = preferred->BLFResource())
            return GP_Service<IDirectoryBLF>().StateText(resource, IsRIDSet(preferred));
        return preferred->GetNumberType() == ntINTNL ? QString()
                                                     : TPhoneRowDisplay(*preferred).GetNumberTypeText();
    }
    if (caption == strICON_WHISPER_PAGE_TEXT) {
        // Looks at the internal number, not the preferred one.
        const TPhoneDisplayObject* extension = FContact.Phones().Phone(ntINTNL);
        TCustomBLFResource* resource = extension ? extension->BLFResource() : nullptr;
        return resource ? GP_Service<IDirectoryBLF>().MessageText(resource) : QString();
    }
    if (caption == strICON_CALENDAR_TEXT) return GetPresenceStatus(dtCalendar).Text;
    if (caption == strICON_INFORMATION_TEXT) {
        if (!HasNotes()) return QString();
        // Only the VIOC role sees the absent message as well. The comma is put in even when one of
        // the two texts is blank.
        return OperatorHasVIOCRole() ? FContact.Notes + QLatin1Char(',') + FContact.AbsentMessage
                                     : FContact.Notes;
    }
    if (caption == strICON_ALTERNATES_TEXT) {
        switch (GetAlternatesIndicator()) {
        case 1:
            return strGRAPHIC_DESC_ALT_NO;
        case 2:
            return strGRAPHIC_DESC_ALT_CONTACTS_AVAILABLE;
        case 3:
            return strGRAPHIC_DESC_ASSISTANT_AVAILABLE;
        default:
            return QString();
        }
    }
    return QString();
}

int32_t TContactRowDisplay::GetIconColumnImageIndex(const QString& caption) const {
    if (caption == strICON_DEFAULT_PRESENCE_TEXT) return GetDefaultPresenceStatus().ImageIndex;
    if (caption == strICON_PHONE_STATUS_TEXT) {
        const TPhoneDisplayObject* preferred = FContact.Phones().GetPreferredNumber();
        return preferred ? GetStateImageIndex(IsRIDSet(preferred)) : ciNone;
    }
    if (caption == strICON_WHISPER_PAGE_TEXT) {
        const TPhoneDisplayObject* extension = FContact.Phones().Phone(ntINTNL);
        TCustomBLFResource* resource = extension ? extension->BLFResource() : nullptr;
        return resource ? GP_Service<IDirectoryBLF>().MessageImageIndex(resource) : ciNone;
    }
    if (caption == strICON_CALENDAR_TEXT) return GetPresenceStatus(dtCalendar).ImageIndex;
    if (caption == strICON_INFORMATION_TEXT) return GetInformationImageIndex();
    if (caption == strICON_ALTERNATES_TEXT) {
        static const int32_t images[] = {ciNone, ciAlternateNumbers, ciAlternateContacts,
                                         ciAssistantAvailable};
        const int32_t indicator = GetAlternatesIndicator();
        // The indicator is used as an index into the pictures, so values outside 0 to 3 are caught
        // first.
        return indicator >= 0 && indicator <= 3 ? images[indicator] : ciNone;
    }
    return ciNone;
}

// Returns one entry per slot, with ciNone where the source has no such status. For dtCalendar,
// slot 3 holds ciCalendarPresence + 3 while slots 0 to 2 stay ciNone.
std::array<int32_t, 14> GP_PresenceImageSet(int32_t driverType) {
    // The slots each source's statuses select: do not disturb 0, busy 3, available 5, away 6, unknown 9,
    // offline 10; the own source's alternate number 1 and 2; the instant-messaging client's inactive 7 and
    // 8; the calendar's out of office 12 and tentative 13.
    struct TSourcePictures {
        int32_t Base;
        std::array<int32_t, 8> Slots; // ends at the first -1
    };
    // Indexed by driver type, so the rows must keep the order of the type constants. A list
    // shorter than 8 needs its -1: the language fills the remaining entries with 0, which would be
    // read as the do not disturb slot.
    static constexpr TSourcePictures kSources[kDriverTypeCount] = {
        {ciCalendarPresence, {3, 5, 9, 12, 13, -1}},             // dtCalendar
        {ciInstantMessagingPresence, {0, 3, 5, 6, 7, 8, 9, 10}}, // dtSkype
        {ciRemotePresence, {0, 3, 5, 6, 9, 10, -1}},             // dtXMPPonSite
        {ciRemotePresence, {0, 3, 5, 6, 9, 10, -1}},             // dtHalcot
        {ciInstantMessagingPresence, {0, 3, 5, 6, 7, 8, 9, 10}}, // dtUCMA
        {ciOwnPresence, {0, 1, 2, 3, 5, 9, -1}},                 // dtKeldry
    };
    std::array<int32_t, 14> images;
    images.fill(ciNone);
    if (!ValidDriverType(driverType)) return images;
    const TSourcePictures& source = kSources[driverType];
    for (int32_t slot : source.Slots) {
        if (slot < 0) break;
        images[size_t(slot)] = source.Base + slot;
    }
    return images;
}

// TNumberRowDisplay

bool TNumberRowDisplay::HasImportantNote() const {
    // Wrapping the contact in a temporary row keeps the rules in TContactRowDisplay; the methods
    // below do the same.
    return FContact && TContactRowDisplay(*FContact).HasImportantNote();
}

int32_t TNumberRowDisplay::GetInformationColour() const {
    return FContact ? TContactRowDisplay(*FContact).GetInformationColour() : kNoInformationColour;
}

TPresenceStatusView TNumberRowDisplay::GetPresenceStatus(int32_t driverType) const {
    return FContact ? TContactRowDisplay(*FContact).GetPresenceStatus(driverType) : TPresenceStatusView{};
}

QString TNumberRowDisplay::GetPresenceURI(int32_t driverType) const {
    return FContact ? TContactRowDisplay(*FContact).GetPresenceURI(driverType) : QString();
}

QString TNumberRowDisplay::GetIconColumnText(const QString& caption) const {
    return FContact ? TContactRowDisplay(*FContact).GetIconColumnText(caption) : QString();
}

int32_t TNumberRowDisplay::GetIconColumnImageIndex(const QString& caption) const {
    return FContact ? TContactRowDisplay(*FContact).GetIconColumnImageIndex(caption) : ciNone;
}

QString TNumberRowDisplay::GetColumnText(const QString& caption) const {
    // Number and type are taken from the row itself, before the contact is asked, because the
    // contact would answer with its preferred number.
    if (caption == strNUMBER_TEXT) return GetNumber();
    if (caption == strPHONE_TYPE_TEXT) return GetNumberTypeText();
    return FContact ? TContactRowDisplay(*FContact).GetColumnText(caption) : QString();
}

QString TNumberRowDisplay::NumberTypeText(const QString& defaultCaption, const QString& columnCaption) {
    // A renamed number column is looked up by its column caption; with no new name the default
    // caption is used.
    const QString renamed = DisplayServices().NumberColumnText(columnCaption);
    return renamed.isEmpty() ? defaultCaption : renamed;
}

// TPhoneRowDisplay

QString TPhoneRowDisplay::GetNumberTypeText() const {
    const int32_t type = FPhone.GetNumberType();
    // The type is checked before it becomes an index, since the table covers only types 1 to
    // kNumberTypeCount.
    if (type < 1 || type > kNumberTypeCount) return QString();
    return NumberTypeText(*kNumberTypeCaptions[type - 1].Default, *kNumberTypeCaptions[type - 1].Column);
}

// Tries a line state first, then the unavailable mark, and last the picture of the number type.
// The first type has no picture of its own, so without a line state it shows ciNone.
int32_t TPhoneRowDisplay::GetStateImageIndex(bool ridSet) const {
    if (TCustomBLFResource* resource = FPhone.BLFResource())
        return GP_Service<IDirectoryBLF>().StateImageIndex(resource, ridSet);
    if (FPhone.BLFUnavailable) return ciBLFUnavailable;
    static const int32_t images[kNumberTypeCount] = {
        ciNone,      ciHomeNumber, ciMobileNumber, ciBusiness1Number, ciBusiness2Number,
        ciFaxNumber, ciPagerNumber};
    const int32_t type = FPhone.GetNumberType();
    return type >= 1 && type <= kNumberTypeCount ? images[type - 1] : ciNone;
}

int32_t TPhoneRowDisplay::GetIconColumnImageIndex(const QString& caption) const {
    // The other icon columns describe the contact and go to the base class.
    if (caption != strICON_PHONE_STATUS_TEXT) return TNumberRowDisplay::GetIconColumnImageIndex(caption);
    const TPhoneDisplayObject* preferred = FContact ? FContact->Phones().GetPreferredNumber() : nullptr;
    return preferred ? GetStateImageIndex(IsRIDSet(preferred)) : ciNone;
}

bool TPhoneRowDisplay::IsReadOnly() const {
    // Without a database row or a property list there is nothing to check against, so the number
    // counts as editable.
    if (!FPhone.Row() || !G_ContactPropertiesList) return false;
    TContactItemDetails details(FPhone.Row());
    // The property is found by the field name of this number type. If the list does not have it,
    // the answer is false as well.
    details.Property = G_ContactPropertiesList->FindByName(NumberTypeFieldName(FPhone.GetNumberType()));
    return details.Property && details.IsReadOnly();
}

// TAlternateRowDisplay

bool TAlternateRowDisplay::IsAssistant() const {
    // Decided by the row object's real type; a row that is not an assistant is treated as an
    // alternate.
    return dynamic_cast<const TAssistantDisplayObject*>(&FRow) != nullptr;
}

QString TAlternateRowDisplay::GetNumber() const {
    // Shows the preferred number of the contact behind the row, or an empty text if either is
    // missing.
    const TPhoneDisplayObject* preferred = FContact ? FContact->Phones().GetPreferredNumber() : nullptr;
    return preferred ? preferred->Number() : QString();
}

QString TAlternateRowDisplay::GetNumberTypeText() const {
    const QString& caption = IsAssistant() ? strASSISTANT_TEXT : strALTERNATE_TEXT;
    // The same caption serves as the default and as the key under which a new name is looked up.
    return NumberTypeText(caption, caption);
}

int32_t TAlternateRowDisplay::GetStateImageIndex(bool /*ridSet*/) const {
    // The picture tells the kind of row and not a line state, so the RID flag has no effect.
    return IsAssistant() ? ciAssistantRow : ciAlternateRow;
}

QString TPresenceAlternateRowDisplay::GetNumberTypeText() const {
    // Such rows carry the forward caption whether or not they are assistants, and it can be
    // renamed in the same way.
    return NumberTypeText(strFORWARD_TO_TEXT, strFORWARD_TO_TEXT);
}
