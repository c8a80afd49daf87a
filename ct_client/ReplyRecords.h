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
