#pragma once
// Records of the directory, preference and other requests: contacts with their numbers, notes and items,
// directory groups, speed dials, contact status, community items, page messages, the dial plan both ways,
// user preference documents, the module version and the single sign-on realm discovery.

#include "core/Object.h"
#include "ct_client/RecordIO.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Deletion of an item by its 36-character reference (55, 57, 59, 110, 112, 114), 84 bytes.
struct TDeleteByReferenceRecord {
    TRecordHeader Header;
    QString Reference;
};

template <class TIO> void Layout(TIO& io, TDeleteByReferenceRecord& r) {
    io.Fixed(84);
    io.Header(r.Header);
    io.Chars(8, 36, r.Reference);
}

// Deletion by a 9-character reference (191, 265, 322), 48 bytes.
struct TDeleteByKeyRecord {
    TRecordHeader Header;
    QString Reference;
};

template <class TIO> void Layout(TIO& io, TDeleteByKeyRecord& r) {
    io.Fixed(48);
    io.Header(r.Header);
    io.Chars(8, 9, r.Reference);
}

// Recall of a page message (304), 520 bytes.
struct TRecallMessageRecord {
    TRecordHeader Header;
    QString MessageReference;
};

template <class TIO> void Layout(TIO& io, TRecallMessageRecord& r) {
    io.Fixed(520);
    io.Header(r.Header);
    io.Chars(8, 9, r.MessageReference);
}

// Contact details (54), 672 bytes.
struct TContactDetailsRecord {
    TRecordHeader Header;
    QString ContactReference;
    int32_t ContactType = 0; // 1 marks an internal contact
    QString Text1, Text2, Text3, Text4, Text5;
};

template <class TIO> void Layout(TIO& io, TContactDetailsRecord& r) {
    io.Fixed(672);
    io.Header(r.Header);
    io.Chars(8, 36, r.ContactReference);
    io.I32(84, r.ContactType);
    io.Chars(88, 9, r.Text1);
    io.Chars(108, 9, r.Text2);
    io.Chars(128, 255, r.Text3);
    io.Chars(640, 5, r.Text4);
    io.Chars(652, 9, r.Text5);
}

// Contact number (56), 924 bytes, zero-filled.
struct TContactNumberRecord {
    TRecordHeader Header;
    QString NumberReference;
    QString ContactReference;
    int32_t NumberType = 0;
    QString Number;
    QString SourceType;
    QString RID;
    QString ResourceGroupReference;
};

template <class TIO> void Layout(TIO& io, TContactNumberRecord& r) {
    io.Fixed(924);
    io.Header(r.Header);
    io.Chars(8, 36, r.NumberReference);
    io.Chars(82, 36, r.ContactReference);
    io.I32(156, r.NumberType);
    io.Chars(160, 40, r.Number);
    io.Chars(242, 5, r.SourceType);
    io.Chars(254, 255, r.RID);
    io.Chars(848, 36, r.ResourceGroupReference);
}

// Contact information (58), 16160 bytes: the notes and the absent message.
struct TContactInformationRecord {
    TRecordHeader Header;
    QString InformationReference;
    QString ContactReference;
    QString Notes;
    QString AbsentMessage;
};

template <class TIO> void Layout(TIO& io, TContactInformationRecord& r) {
    io.Fixed(16160);
    io.Header(r.Header);
    io.Chars(8, 36, r.InformationReference);
    io.Chars(82, 36, r.ContactReference);
    io.Chars(156, 4000, r.Notes);
    io.Chars(8158, 4000, r.AbsentMessage);
}

// Contact item (172), 692 bytes.
struct TContactItemRecord {
    TRecordHeader Header;
    QString ItemRef;
    QString ContactRef;
    QString PropertyRef;
    QString Value;
    int32_t Sequence = 0;
};

template <class TIO> void Layout(TIO& io, TContactItemRecord& r) {
    io.Fixed(692);
    io.Header(r.Header);
    io.Chars(8, 36, r.ItemRef);
    io.Chars(82, 36, r.ContactRef);
    io.Chars(156, 9, r.PropertyRef);
    io.Chars(176, 255, r.Value);
    io.I32(688, r.Sequence);
}

// Contact item deletion (173): the header and a counted text.
struct TDeleteContactItemRecord {
    TRecordHeader Header;
    QString ItemRef;
};

template <class TIO> void Layout(TIO& io, TDeleteContactItemRecord& r) {
    io.FixedPart(8);
    io.Header(r.Header);
    io.Counted16(r.ItemRef);
}

// Directory group (109), 280 bytes.
struct TDirectoryGroupRecord {
    TRecordHeader Header;
    QString GroupRef;
    QString Name;
    QString Third;
    QString GroupType;
    QString Fifth;
};

template <class TIO> void Layout(TIO& io, TDirectoryGroupRecord& r) {
    io.Fixed(280);
    io.Header(r.Header);
    io.Chars(8, 36, r.GroupRef);
    io.Chars(82, 30, r.Name);
    io.Chars(144, 50, r.Third);
    io.Chars(246, 5, r.GroupType);
    io.Chars(258, 10, r.Fifth);
}

// Directory group number (111), 232 bytes.
struct TDirectoryGroupNumberRecord {
    TRecordHeader Header;
    QString GroupNumberRef;
    QString GroupRef;
    QString BLF; // one character, no terminator
    QString ContactRef;
};

template <class TIO> void Layout(TIO& io, TDirectoryGroupNumberRecord& r) {
    io.Fixed(232);
    io.Header(r.Header);
    io.Chars(8, 36, r.GroupNumberRef);
    io.Chars(82, 36, r.GroupRef);
    io.CharsNoNul(156, 1, r.BLF);
    io.Chars(158, 36, r.ContactRef);
}

// Directory group allocation (113), 188 bytes.
struct TDirectoryGroupAllocationRecord {
    TRecordHeader Header;
    QString AllocationRef;
    QString GroupRef;
    QString AllocationType;
    QString AllocatedRef;
};

template <class TIO> void Layout(TIO& io, TDirectoryGroupAllocationRecord& r) {
    io.Fixed(188);
    io.Header(r.Header);
    io.Chars(8, 36, r.AllocationRef);
    io.Chars(82, 36, r.GroupRef);
    io.Chars(156, 5, r.AllocationType);
    io.Chars(168, 9, r.AllocatedRef);
}

// Speed dial (190), 356 bytes.
struct TSpeedDialRecord {
    TRecordHeader Header;
    QString SpeedDialRef;
    QString OwnerRef;
    QString Number;
    QString Name;
    QString Company;
};

template <class TIO> void Layout(TIO& io, TSpeedDialRecord& r) {
    io.Fixed(356);
    io.Header(r.Header);
    io.Chars(8, 9, r.SpeedDialRef);
    io.Chars(28, 9, r.OwnerRef);
    io.Chars(48, 50, r.Number);
    io.Chars(150, 50, r.Name);
    io.Chars(252, 50, r.Company);
}

// Contact status (321), 744 bytes.
struct TContactStatusRecord {
    TRecordHeader Header;
    QString StatusKey;
    QString ContactReference;
    QString StatusRef;
    QString Notes;
    double Expiry = 0; // OLE date (core/OleDate.h); 0 for none
    QString AlternateNumber;
};

template <class TIO> void Layout(TIO& io, TContactStatusRecord& r) {
    io.Fixed(744);
    io.Header(r.Header);
    io.Chars(8, 9, r.StatusKey);
    io.Chars(28, 36, r.ContactReference);
    io.Chars(102, 9, r.StatusRef);
    io.Chars(134, 255, r.Notes);
    io.F64(648, r.Expiry);
    io.Chars(656, 43, r.AlternateNumber);
}

// Community item (264), 144 bytes; each flag is one character ("Y" granted) and its terminator.
struct TCommunityItemRecord {
    TRecordHeader Header;
    QString ItemRef;
    QString CommunityRef;
    QString ElementRef;
    QString ReadFlag;
    QString WriteFlag;
    QString InstanceRef;
};

template <class TIO> void Layout(TIO& io, TCommunityItemRecord& r) {
    io.Fixed(144);
    io.Header(r.Header);
    io.Chars(8, 9, r.ItemRef);
    io.Chars(28, 9, r.CommunityRef);
    io.Chars(48, 5, r.ElementRef);
    io.Chars(60, 1, r.ReadFlag);
    io.Chars(64, 1, r.WriteFlag);
    io.Chars(68, 36, r.InstanceRef);
}

// Page message (301), 2808 bytes.
struct TPageMessageRecord {
    TRecordHeader Header;
    QString MessageReference;
    QString ServiceQueueReference;
    int32_t CallIdentifier = 0;
    QString Line1, Line2, Line3, Line4;
    QString CallText1;
    QString CallText2;
    bool Urgent = false;
    int32_t Number1 = -1;
    int32_t Number2 = -1;
    QString ClientData;
};

template <class TIO> void Layout(TIO& io, TPageMessageRecord& r) {
    io.Fixed(2808);
    io.Header(r.Header);
    io.Chars(8, 9, r.MessageReference);
    io.Chars(28, 9, r.ServiceQueueReference);
    io.I32(48, r.CallIdentifier);
    io.Chars(52, 255, r.Line1);
    io.Chars(564, 255, r.Line2);
    io.Chars(1076, 255, r.Line3);
    io.Chars(1588, 255, r.Line4);
    io.Chars(2100, 40, r.CallText1);
    io.Chars(2182, 50, r.CallText2);
    io.Bool8(2284, r.Urgent);
    io.I32(2288, r.Number1);
    io.I32(2292, r.Number2);
    io.Chars(2296, 255, r.ClientData);
}

// Dial plan request and answer (642 inbound, 643 outbound), 416 bytes both ways.
struct TDialPlanRecord {
    TRecordHeader Header;
    QString OriginalNumber;
    QString ModifiedNumber;
    QString DialPlanReference;
    QString AuthorisationCode;
    QString AccountCode;
    QString InternalFlag;
};

template <class TIO> void Layout(TIO& io, TDialPlanRecord& r) {
    io.Fixed(416);
    io.Header(r.Header);
    io.Chars(8, 40, r.OriginalNumber);
    io.Chars(90, 40, r.ModifiedNumber);
    io.Chars(172, 36, r.DialPlanReference);
    io.Chars(246, 40, r.AuthorisationCode);
    io.Chars(328, 40, r.AccountCode);
    io.Chars(410, 1, r.InternalFlag);
}

// The object of event 37: the dial plan's answer.
class TICDProcessDialPlan : public TObject {
public:
    QString DialPlanReference;
    QString OriginalNumber;
    QString ModifiedNumber;
    QString InternalFlag;
    QString AuthorisationCode;
    QString AccountCode;
};

// User preferences stored (646): a 16-byte head with the body length at 12, five u16-counted texts and the
// document with an i32 count.
struct TUserPreferencesRecord {
    TRecordHeader Header;
    uint32_t Reserved = 0;
    QString PKID;
    QString OwnerReference;
    QString OwnerKind;
    QString DataReference;
    QString DataType;
    QString DataValue;
};

template <class TIO> void Layout(TIO& io, TUserPreferencesRecord& r) {
    io.FixedPart(16);
    io.template SizeField<uint32_t>(12, 16);
    io.Header(r.Header);
    io.U32(8, r.Reserved);
    io.Counted16(r.PKID);
    io.Counted16(r.OwnerReference);
    io.Counted16(r.OwnerKind);
    io.Counted16(r.DataReference);
    io.Counted16(r.DataType);
    io.Counted32(r.DataValue);
}

// User preferences deleted (647): the same head and three u16-counted texts.
struct TDeleteUserPreferencesRecord {
    TRecordHeader Header;
    uint32_t Reserved = 0;
    QString PKID;
    QString OwnerReference;
    QString DataReference;
};

template <class TIO> void Layout(TIO& io, TDeleteUserPreferencesRecord& r) {
    io.FixedPart(16);
    io.template SizeField<uint32_t>(12, 16);
    io.Header(r.Header);
    io.U32(8, r.Reserved);
    io.Counted16(r.PKID);
    io.Counted16(r.OwnerReference);
    io.Counted16(r.DataReference);
}

// Module version (241): the body length at 8, then the module name and the version.
struct TModuleVersionRecord {
    TRecordHeader Header;
    QString ModuleName;
    QString Version;
};

template <class TIO> void Layout(TIO& io, TModuleVersionRecord& r) {
    io.FixedPart(12);
    io.template SizeField<uint16_t>(8, 12);
    io.Header(r.Header);
    io.Counted16(r.ModuleName);
    io.Counted16(r.Version);
}

// Single sign-on realm discovery (679), sent: 520 bytes, zero-filled.
struct TSSORealmDiscoveryRecord {
    TRecordHeader Header;
    QString UserName;
};

template <class TIO> void Layout(TIO& io, TSSORealmDiscoveryRecord& r) {
    io.Fixed(520);
    io.Header(r.Header);
    io.Chars(8, 255, r.UserName);
}
