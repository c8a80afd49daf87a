#pragma once
// Records that answer a request: confirmation and failure, and the reply with data.

#include "ct_client/RecordIO.h"

#include <QString>

#include <cstdint>

// Confirmation (1), status 1; bytes 8 to 11 carry nothing the console reads.
struct TConfirmationRecord {
    TRecordHeader Header;
};

template <class TIO> void Layout(TIO& io, TConfirmationRecord& r) {
    io.Fixed(12);
    io.Header(r.Header);
}

// Failure (2), status 1: the ICDEC_ reason.
struct TFailureRecord {
    TRecordHeader Header;
    uint16_t Reason = 0;
};

template <class TIO> void Layout(TIO& io, TFailureRecord& r) {
    io.Fixed(12);
    io.Header(r.Header);
    io.U16(8, r.Reason);
}

// Reply with data (122), any status: result, reason and three texts whose byte counts are at 12, 14 and
// 16. A text is read only when its count is not 0 and it fits what is left; the second and third only
// after the first.
struct TReplyDataRecord {
    TRecordHeader Header;
    uint16_t Result = 0; // 1 confirmation, 2 failure
    uint16_t Reason = 0;
    uint16_t FirstBytes = 0, SecondBytes = 0, ThirdBytes = 0;
    bool FirstRead = false;
    QString First, Second, Third;
};

template <class TIO> void Layout(TIO& io, TReplyDataRecord& r) {
    io.FixedPart(20);
    io.Header(r.Header);
    io.U16(8, r.Result);
    io.U16(10, r.Reason);
    io.U16(12, r.FirstBytes);
    io.U16(14, r.SecondBytes);
    io.U16(16, r.ThirdBytes);
    if constexpr (TIO::Direction == ldRead) {
        r.FirstRead = r.FirstBytes > 0 && r.FirstBytes <= io.Remaining();
        if (!r.FirstRead) return;
        io.SeqWide(r.FirstBytes, r.First);
        if (r.SecondBytes > 0 && r.SecondBytes <= io.Remaining()) io.SeqWide(r.SecondBytes, r.Second);
        if (r.ThirdBytes > 0 && r.ThirdBytes <= io.Remaining()) io.SeqWide(r.ThirdBytes, r.Third);
    } else {
        // The texts as they are, whatever the counts say, so a writer can state counts that do not fit.
        for (QString* text : {&r.First, &r.Second, &r.Third})
            io.SeqWide(uint64_t(text->size()) * 2, *text);
    }
}

// Online confirmation (33), status 1: a text of the byte count at 8; it takes the rest of the message.
struct TOnlineConfirmationRecord {
    TRecordHeader Header;
    uint16_t TextBytes = 0;
    QString Text;
};

template <class TIO> void Layout(TIO& io, TOnlineConfirmationRecord& r) {
    io.FixedPart(10);
    io.Rest();
    io.Header(r.Header);
    io.U16(8, r.TextBytes);
    io.SeqWide(r.TextBytes, r.Text);
}
