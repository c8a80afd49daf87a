/*
 * Maps each record between its wire bytes and an object's members, in two styles. A Layout
 * function puts a header and its fields at absolute byte offsets within a fixed record size, so
 * there the numbers carry the format. An Entry function has no offsets: each call continues where
 * the previous one stopped, so its line order is the wire order. Both are templates over the io
 * object, which sets the direction, so one function has to suit reading and writing alike.
 */
#pragma once
// Configuration records of the lists the operator works with while handling calls (completion and reason
// codes, important-note keywords, speed dials), the dial plan and the calendar profiles and meetings. The
// console keeps the keywords and speed dials and raises the others. Fields it does not interpret are carried
// under their number.

#include "ct_client/ConfigurationForms.h"

#include "core/Object.h"

#include <QString>

#include <array>
#include <cstdint>

// 230, fixed 168.
class TICDCompletionCode : public TObject {
public:
    TRecordHeader Header;
    QString CompletionCodeRef;
    QString Field2;
    QString Field3;
    uint8_t Field4 = 0;
    int32_t Field5 = 0;
};

// The text widths are in bytes and each span starts where the one before it ends: 8 + 20 = 28, 28
// + 12 = 40, 40 + 116 = 156. A changed width moves the offsets after it.
template <class TIO> void Layout(TIO& io, TICDCompletionCode& r) {
    io.Fixed(168);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.CompletionCodeRef);
    io.TextBytes(28, 12, r.Field2);
    io.TextBytes(40, 116, r.Field3);
    io.U8(156, r.Field4);
    // Field4 takes only byte 156; the next three bytes are unmapped and the integer starts on a
    // multiple of four. It ends at 164, so bytes 164 to 167 of the record belong to no member.
    io.I32(160, r.Field5);
}

// 231, fixed 196.
class TICDCompletionGroup : public TObject {
public:
    TRecordHeader Header;
    QString CompletionGroupRef;
    QString Field2;
    QString Field3;
    uint8_t Field4 = 0;
};

template <class TIO> void Layout(TIO& io, TICDCompletionGroup& r) {
    io.Fixed(196);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.CompletionGroupRef);
    io.TextBytes(28, 62, r.Field2);
    io.TextBytes(90, 102, r.Field3);
    // One byte at 192, while the fixed size of 196 leaves 193 to 195 unmapped.
    io.U8(192, r.Field4);
}

// 232, fixed 48.
class TICDCompletionGroupCode : public TObject {
public:
    TRecordHeader Header;
    QString CompletionGroupRef;
    QString CompletionCodeRef;
};

// Pairs a group reference with a code reference and has no spare bytes: 8 + 20 + 20 = 48.
template <class TIO> void Layout(TIO& io, TICDCompletionGroupCode& r) {
    io.Fixed(48);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.CompletionGroupRef);
    io.TextBytes(28, 20, r.CompletionCodeRef);
}

// 632, fixed 168.
class TICDReasonCode : public TObject {
public:
    TRecordHeader Header;
    QString ReasonCodeRef;
    QString Field2;
    QString Field3;
    QString Field4;
    uint8_t Field5 = 0;
    int32_t Field6 = 0;
    QString Field7; // one character
};

template <class TIO> void Layout(TIO& io, TICDReasonCode& r) {
    io.Fixed(168);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.ReasonCodeRef);
    io.TextBytes(28, 12, r.Field2);
    io.TextBytes(40, 102, r.Field3);
    io.TextBytes(142, 14, r.Field4);
    io.U8(156, r.Field5);
    io.I32(160, r.Field6);
    // Uses the four bytes that record 230, of the same size, leaves unmapped: 164 + 4 = 168.
    io.TextBytes(164, 4, r.Field7);
}

// 189, fixed 644.
class TICDNotesKeyword : public TObject {
public:
    TRecordHeader Header;
    QString KeywordRef; // the batched download continues from it
    QString Field2;
    QString Keyword;
};

template <class TIO> void Layout(TIO& io, TICDNotesKeyword& r) {
    io.Fixed(644);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.KeywordRef);
    io.TextBytes(28, 102, r.Field2);
    // The keyword runs to the record's last byte: 130 + 514 = 644.
    io.TextBytes(130, 514, r.Keyword);
}

// 192, fixed 356.
class TICDSpeedDials : public TObject {
public:
    TRecordHeader Header;
    QString SpeedDialRef; // the download key
    QString OwnerRef;     // whose speed dial it is
    QString Number;
    QString Name;
    QString Company;
};

template <class TIO> void Layout(TIO& io, TICDSpeedDials& r) {
    io.Fixed(356);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.SpeedDialRef);
    io.TextBytes(28, 20, r.OwnerRef);
    io.TextBytes(48, 102, r.Number);
    io.TextBytes(150, 102, r.Name);
    // Two bytes wider than the number and name spans, which takes it to the end of the record: 252
    // + 104 = 356.
    io.TextBytes(252, 104, r.Company);
}

// ---- dial plan, list D: raised, not used ----

// 633
class TICDDialPlanGroupDetails : public TObject {
public:
    QString Field1;
    QString Field2;
    int32_t Field3 = 0;
    int32_t Field4 = 0;
    // The index is the field number less 5: element 0 is field 5, element 8 is field 13.
    std::array<QString, 9> Fields5To13;
};

template <class TIO> void Entry(TIO& io, TICDDialPlanGroupDetails& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.SeqI32(r.Field3);
    io.SeqI32(r.Field4);
    // The loop variable must stay a reference, because reading fills the array elements through
    // it.
    for (QString& field : r.Fields5To13)
        io.Counted16(field);
}

// 636
class TICDDialPlanInbound : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    int32_t Field4 = 0;
    QString Field5;
    QString Field6;
};

template <class TIO> void Entry(TIO& io, TICDDialPlanInbound& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.SeqI32(r.Field4);
    io.Counted16(r.Field5);
    // This text has a 32-bit length in front, the other four have a 16-bit one. The widths belong
    // to the wire format and cannot be evened out.
    io.Counted32(r.Field6);
}

// 639
class TICDDialPlanOutbound : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    int32_t Field4 = 0;
    QString Field5;
    std::array<QString, 8> Fields6To13;
};

template <class TIO> void Entry(TIO& io, TICDDialPlanOutbound& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.SeqI32(r.Field4);
    // A 32-bit length between texts with 16-bit ones. Taken as Counted16, it would leave two bytes
    // of the length to be read as the start of field 6.
    io.Counted32(r.Field5);
    for (QString& field : r.Fields6To13)
        io.Counted16(field);
}

// 682
class TICDDialPlanDirectory : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    int32_t Field4 = 0;
    QString Field5;
    QString Field6;
    QString Field7;
    QString Field8;
};

template <class TIO> void Entry(TIO& io, TICDDialPlanDirectory& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.SeqI32(r.Field4);
    // Field 5 has the 32-bit length here too; the three texts after it return to 16 bits.
    io.Counted32(r.Field5);
    io.Counted16(r.Field6);
    io.Counted16(r.Field7);
    io.Counted16(r.Field8);
}

// ---- calendar: raised, not used ----

// 199 and 202, list B'.
class TEXCHProfileDetails : public TObject {
public:
    std::array<QString, 6> Fields; // fields 1 to 6
    uint8_t Field7 = 0;
};

// Even with six empty texts an entry takes 25 bytes: six 4-byte lengths and the closing byte.
template <class TIO> void Entry(TIO& io, TEXCHProfileDetails& r) {
    for (QString& field : r.Fields)
        io.Counted32(field);
    io.SeqU8(r.Field7);
}

// 200, list C.
class TEXCHMeetingDetails : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    QString Field4; // last on the wire
    uint16_t Field5 = 0;
    int32_t Field6 = 0;
    int32_t Field7 = 0;
    int32_t Field8 = 0;
    int32_t Field9 = 0;
    uint8_t Field10 = 0;
    uint8_t Field11 = 0;
    int32_t Field12 = 0;
};

template <class TIO> void Entry(TIO& io, TEXCHMeetingDetails& r) {
    io.Counted32(r.Field1);
    io.Counted32(r.Field2);
    io.Counted32(r.Field3);
    // Field5 follows Field3 directly. Moving the Field4 line up to match the member order would
    // make reading take a text length from the bytes of Field5 and Field6.
    io.SeqU16(r.Field5);
    io.SeqI32(r.Field6);
    io.SeqI32(r.Field7);
    io.SeqI32(r.Field8);
    io.SeqI32(r.Field9);
    io.SeqU8(r.Field10);
    io.SeqU8(r.Field11);
    io.SeqI32(r.Field12);
    io.Counted32(r.Field4);
}

// 201, list C.
class TEXCHProfileMeetingDetails : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    uint16_t Field4 = 0;
    uint16_t Field5 = 0;
    uint8_t Field6 = 0;
};

template <class TIO> void Entry(TIO& io, TEXCHProfileMeetingDetails& r) {
    io.Counted32(r.Field1);
    io.Counted32(r.Field2);
    io.SeqU16(r.Field4);
    // Steps over a 16-bit value that has no member. Without it Field5 would take that value, and
    // everything after it would be read two bytes early.
    Unread16(io);
    io.SeqU16(r.Field5);
    // Field3 comes after both 16-bit numbers on the wire, not in its member position.
    io.Counted32(r.Field3);
    io.SeqU8(r.Field6);
}
