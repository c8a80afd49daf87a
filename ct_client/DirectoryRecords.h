#pragma once
// Configuration records of the directory: contacts with their numbers, notes, items and properties,
// directory groups with their numbers and allocations, page locations and groups, the paging and SMS message
// groups, SMS vendor profiles, presence and contact statuses, contact summaries and the external directory
// sources. Fields the console does not interpret are carried under their number.

#include "ct_client/ConfigurationForms.h"

#include "core/BlockPool.h"
#include "core/Object.h"
#include "core/SecureString.h"
#include "session/model/DisplayColumn.h"

#include <QString>

#include <array>
#include <cstdint>

// ---- contacts, list A ----
// The records a logon download brings by the thousand (contact headers, numbers, notes, statuses, group
// numbers and allocations) take their objects from pools of blocks: each is copied into the download's
// holders and freed once applied, or kept by the directory.

// 76: the contact header.
class TICDContactDetails : public TObject, public TBlockPooled<TICDContactDetails> {
public:
    QString ContactRef;      // the download key
    int32_t ContactType = 0; // 1 for an internal contact; a uint16 on the wire
    QString Field3;
    QString Field4;
    QString Field5;
    QString Field6; // the record is kept only when it is empty
    QString Field7;
};

template <class TIO> void Entry(TIO& io, TICDContactDetails& r) {
    io.Counted16(r.ContactRef);
    Word32(io, r.ContactType);
    io.Counted16(r.Field3);
    io.Counted16(r.Field6);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
    io.Counted16(r.Field7);
}

// 77
class TICDContactNumber : public TObject, public TBlockPooled<TICDContactNumber> {
public:
    QString NumberRef; // the download key
    QString ContactRef;
    uint16_t NumberType = 0; // 1 to 7
    QString Number;
    QString Field5; // the number's source type
    QString RID;
    QString Field7; // the technical number
};

template <class TIO> void Entry(TIO& io, TICDContactNumber& r) {
    io.Counted16(r.NumberRef);
    io.Counted16(r.ContactRef);
    io.SeqU16(r.NumberType);
    io.Counted16(r.Number);
    io.Counted16(r.Field5);
    io.Counted16(r.RID);
    io.Counted16(r.Field7);
}

// 78
class TICDContactInformation : public TObject, public TBlockPooled<TICDContactInformation> {
public:
    QString InfoRef; // the download key
    QString ContactRef;
    QString Notes;
    QString AbsentMessage;
};

template <class TIO> void Entry(TIO& io, TICDContactInformation& r) {
    io.Counted16(r.InfoRef);
    io.Counted16(r.ContactRef);
    io.Counted32(r.Notes);
    io.Counted32(r.AbsentMessage);
}

// ---- contact items and properties, list C ----

// 170
class TContactItem : public TObject {
public:
    QString ItemRef; // the download key
    QString ContactRef;
    QString PropertyRef;
    QString Value;
    int32_t Sequence = 0;
};

template <class TIO> void Entry(TIO& io, TContactItem& r) {
    io.Counted16(r.ItemRef);
    io.Counted16(r.ContactRef);
    io.Counted16(r.PropertyRef);
    io.Counted16(r.Value);
    io.SeqI32(r.Sequence);
}

// What the display columns see of a contact property. The record's field is named FieldName too, which
// hides the columns' accessor in the record class: the accessor is answered here instead.
class TBindableContactProperty : public IContactProperty {
public:
    QString FieldName() const final { return BoundFieldName(); }

protected:
    virtual QString BoundFieldName() const = 0;
};

// 171
class TContactProperty : public TObject, public TBindableContactProperty {
public:
    QString PropertyRef; // the download key
    QString FieldName;
    int32_t Field3 = 0;
    QString Field4;
    QString Field5;

protected:
    QString BoundFieldName() const override { return FieldName; }
};

template <class TIO> void Entry(TIO& io, TContactProperty& r) {
    io.Counted16(r.PropertyRef);
    io.Counted16(r.FieldName);
    io.SeqI32(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
}

// ---- directory groups and paging, fixed ----

// 116, fixed 280.
class TICDDirectoryGroupDetails : public TObject {
public:
    TRecordHeader Header;
    QString GroupRef; // the download key
    QString Name;
    QString Field3;
    QString GroupType; // "PAGE" for a page group
    QString Field5;
};

template <class TIO> void Layout(TIO& io, TICDDirectoryGroupDetails& r) {
    io.Fixed(280);
    io.Header(r.Header);
    io.TextBytes(8, 74, r.GroupRef);
    io.TextBytes(82, 62, r.Name);
    io.TextBytes(144, 102, r.Field3);
    io.TextBytes(246, 12, r.GroupType);
    io.TextBytes(258, 22, r.Field5);
}

// 117, fixed 232.
class TICDDirectoryGroupNumber : public TObject, public TBlockPooled<TICDDirectoryGroupNumber> {
public:
    TRecordHeader Header;
    QString GroupNumberRef; // the download key
    QString ContactRef;
    QString GroupRef;
    QString BLF; // one character
};

template <class TIO> void Layout(TIO& io, TICDDirectoryGroupNumber& r) {
    io.Fixed(232);
    io.Header(r.Header);
    io.TextBytes(8, 74, r.GroupNumberRef);
    io.TextBytes(82, 74, r.GroupRef);
    CharText(io, 156, r.BLF);
    io.TextBytes(158, 74, r.ContactRef);
}

// 108, fixed 188.
class TICDDirectoryGroupAllocation : public TObject, public TBlockPooled<TICDDirectoryGroupAllocation> {
public:
    TRecordHeader Header;
    QString AllocationRef; // the download key
    QString GroupRef;
    QString AllocationType; // "TRENV" for the console's allocations
    QString AllocatedRef;
};

template <class TIO> void Layout(TIO& io, TICDDirectoryGroupAllocation& r) {
    io.Fixed(188);
    io.Header(r.Header);
    io.TextBytes(8, 74, r.AllocationRef);
    io.TextBytes(82, 74, r.GroupRef);
    io.TextBytes(156, 12, r.AllocationType);
    io.TextBytes(168, 20, r.AllocatedRef);
}

// 175, fixed 212: page locations.
class TDirectoryRegion : public TObject {
public:
    TRecordHeader Header;
    QString RegionRef; // the download key
    QString Field2;
    QString Field3;
    QString Field4;
};

template <class TIO> void Layout(TIO& io, TDirectoryRegion& r) {
    io.Fixed(212);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.RegionRef);
    io.TextBytes(28, 82, r.Field2);
    io.TextBytes(110, 82, r.Field3);
    io.TextBytes(192, 20, r.Field4);
}

// 101, fixed 116: raised, not used.
class TICDPageGroup : public TObject {
public:
    TRecordHeader Header;
    int32_t Field1 = 0;
    QString Field2;
};

template <class TIO> void Layout(TIO& io, TICDPageGroup& r) {
    io.Fixed(116);
    io.Header(r.Header);
    io.I32(8, r.Field1);
    io.TextBytes(12, 102, r.Field2);
}

// ---- message groups, SMS vendors and statuses, single E ----

// 310
class TMessageGroup : public TObject {
public:
    QString MessageGroupRef; // the download key
    QString Field2;
    QString Field3;
    QString Field4;     // the kind
    int32_t Field5 = 0; // a number
    int32_t Field6 = 0; // the display order; stands before field 5 on the wire
    QString Field7;
    QString Field8; // 'Y' or 'N'
};

template <class TIO> void Entry(TIO& io, TMessageGroup& r) {
    io.Counted16(r.MessageGroupRef);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.SeqI32(r.Field6);
    io.SeqI32(r.Field5);
    io.Counted16(r.Field7);
    io.Counted16(r.Field8);
}

// 311
class TMessageGroupItem : public TObject {
public:
    QString MessageGroupRef;
    QString ItemRef;
    int32_t Field3 = 0; // the display order
    int32_t Field4 = 0;
    QString Field5;
    QString Field6;
    QString Field7; // 'Y' or 'N'
};

template <class TIO> void Entry(TIO& io, TMessageGroupItem& r) {
    io.Counted16(r.MessageGroupRef);
    io.Counted16(r.ItemRef);
    io.SeqI32(r.Field3);
    io.SeqI32(r.Field4);
    io.Counted16(r.Field5);
    io.Counted16(r.Field6);
    io.Counted16(r.Field7);
}

// 629: an SMS vendor profile. The password and its initialisation vector are held only as secure strings.
class TSMSVendor : public TObject {
public:
    QString VendorRef;             // the download key
    QString Field2;                // the vendor's name
    QString Field3;                // the sending method
    QString Field4;                // the vendor's URL
    QChar Field5;                  // 'Y' for true
    QString Field6;                // the user name
    ISecureStringPtr PasswordData; // field 7, encrypted with the session key
    QString Field8;                // the vendor profile as XML
    QString Field9;                // the result marker
    int32_t Field10 = 0;           // the maximum number of characters
    ISecureStringPtr PasswordIV;   // field 11
};

template <class TIO> void Entry(TIO& io, TSMSVendor& r) {
    io.Counted16(r.VendorRef);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    WideChar(io, r.Field5);
    io.Counted16(r.Field6);
    Secure16(io, r.PasswordData);
    Secure16(io, r.PasswordIV);
    io.Counted32(r.Field8);
    io.Counted16(r.Field9);
    io.SeqI32(r.Field10);
}

// A text that reads as "N" when it is empty.
template <class TIO> void TextOrN(TIO& io, QString& v) {
    io.Counted16(v);
    if constexpr (TIO::Direction == ldRead)
        if (v.isEmpty()) v = QStringLiteral("N");
}

// 316
class TPresenceStatus : public TObject {
public:
    QString StatusRef;
    QString OwnerType;  // kept for "USER"
    int32_t Field3 = 0; // the display order
    int32_t Field4 = 0;
    QString Field5;
    QString Field6;
    QString Field7;
    QString Field8;
    QString Field9;
    QString Field10;
    QString Field11;
};

template <class TIO> void Entry(TIO& io, TPresenceStatus& r) {
    io.Counted16(r.StatusRef);
    io.Counted16(r.OwnerType);
    io.SeqI32(r.Field3);
    io.SeqI32(r.Field4);
    io.Counted16(r.Field5);
    TextOrN(io, r.Field6);
    TextOrN(io, r.Field7);
    TextOrN(io, r.Field8);
    TextOrN(io, r.Field9);
    TextOrN(io, r.Field10);
    TextOrN(io, r.Field11);
}

// 320
class TContactStatus : public TObject, public TBlockPooled<TContactStatus> {
public:
    QString StatusKey;
    QString ContactRef;
    QString StatusRef;
    int32_t Field4 = 0;
    int32_t Field5 = 0;
    QString OwnerType; // kept for "USER"
    QString Field7;
    QString Field8;
    QString Field9; // no record fills it
    int32_t Field10 = 0;
    int32_t Field11 = 0;
    QString Field12;
};

template <class TIO> void Entry(TIO& io, TContactStatus& r) {
    io.Counted16(r.StatusKey);
    io.Counted16(r.ContactRef);
    io.Counted16(r.StatusRef);
    io.SeqI32(r.Field4);
    io.SeqI32(r.Field5);
    io.Counted16(r.OwnerType);
    io.Counted16(r.Field7);
    TextOrN(io, r.Field8);
    io.SeqI32(r.Field10);
    io.SeqI32(r.Field11);
    io.Counted16(r.Field12);
}

// ---- contact summaries: raised, not used ----

// 324, list C: 35 texts.
class TContactSummaryDetail : public TObject {
public:
    std::array<QString, 35> Fields; // fields 1 to 35
};

template <class TIO> void Entry(TIO& io, TContactSummaryDetail& r) {
    for (QString& field : r.Fields)
        io.Counted16(field);
}

// 325, list C.
class TContactSummaryAlternate : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    QString Field4;
    int32_t Field5 = 0;
};

template <class TIO> void Entry(TIO& io, TContactSummaryAlternate& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.SeqI32(r.Field5);
}

// 326, fixed 232.
class TContactSummaryDirectoryGroupContacts : public TObject {
public:
    TRecordHeader Header;
    QString Field1;
    QString Field2;
    QString Field3;
    QString Field4; // one character
};

template <class TIO> void Layout(TIO& io, TContactSummaryDirectoryGroupContacts& r) {
    io.Fixed(232);
    io.Header(r.Header);
    io.TextBytes(8, 74, r.Field1);
    io.TextBytes(82, 74, r.Field2);
    CharText(io, 156, r.Field4);
    io.TextBytes(158, 74, r.Field3);
}

// 327, list C.
class TContactSummaryPhonetic : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    QString Field4;
    QString Field5;
    int32_t Field6 = 0;
    uint16_t Field7 = 0;
    uint16_t Field8 = 0;
};

template <class TIO> void Entry(TIO& io, TContactSummaryPhonetic& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
    io.SeqI32(r.Field6);
    io.SeqU16(r.Field7);
    io.SeqU16(r.Field8);
}

// ---- external sources, single F ----

// 606
class TExtSourceDetails : public TObject {
public:
    QString SourceRef; // the download key
    QString Field2;
    QString Field3;
    QString Field4;
    QString Field5;
};

template <class TIO> void Entry(TIO& io, TExtSourceDetails& r) {
    io.Counted16(r.SourceRef);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
}

// 607
class TExtSourceMapping : public TObject {
public:
    QString SourceRef;
    QString MappingRef; // the download key
    QString Field3;
    QString Field4;
    QString Field5;
    QString Field6;
    QString Field7;
    QString Field8;
    QString Field9;
};

template <class TIO> void Entry(TIO& io, TExtSourceMapping& r) {
    io.Counted16(r.SourceRef);
    io.Counted16(r.MappingRef);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
    io.Counted16(r.Field6);
    io.Counted16(r.Field7);
    io.Counted16(r.Field8);
    io.Counted16(r.Field9);
}

// 623: the value of a property named "PASSWORD" is held only as a secure string.
class TExtSourceProperty : public TObject {
public:
    QString Field1;
    QString Field2; // the property's name
    QString Field3;
    ISecureStringPtr Field4;
};

template <class TIO> void Entry(TIO& io, TExtSourceProperty& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    if (r.Field2.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0) {
        Secure16(io, r.Field4);
    } else if constexpr (TIO::Direction == ldRead) {
        // The rest of the entry is not read.
        QString none;
        r.Field4 = CreateSecureString(none);
    }
}

// 624
class TextSourceRuleHeader : public TObject {
public:
    std::array<QString, 6> Fields; // fields 1 to 6
};

template <class TIO> void Entry(TIO& io, TextSourceRuleHeader& r) {
    for (QString& field : r.Fields)
        io.Counted16(field);
}

// 625
class TExtSourceRuleGroup : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    int32_t Field4 = 0;
};

template <class TIO> void Entry(TIO& io, TExtSourceRuleGroup& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.SeqI32(r.Field4);
}

// 626
class TExtSourceRuleItem : public TObject {
public:
    QString Field1;
    QString Field2;
    int32_t Field3 = 0;
    QString Field4;
    QString Field5;
    QString Field6;
};

template <class TIO> void Entry(TIO& io, TExtSourceRuleItem& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.SeqI32(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
    io.Counted16(r.Field6);
}
