#pragma once
// The configuration request (record 60): a configuration kind, the largest number of records wanted and up
// to three key texts. The server answers with a start marker (61), the records and an end marker (62), all
// with the request's invoke id.

#include "ct_client/RecordIO.h"

#include <QString>

#include <cstdint>

struct TConfigurationRequest {
    TRecordHeader Header;
    int32_t Kind = 0;  // an ICDCTR_ value
    int32_t Count = 0; // the largest number of records wanted
    QString S1;
    QString S2;
    QString S3;
};

template <class TIO> void Layout(TIO& io, TConfigurationRequest& r) {
    io.FixedPart(16);
    io.Header(r.Header);
    io.I32(8, r.Kind);
    io.I32(12, r.Count);
    io.Counted16(r.S1);
    io.Counted16(r.S2);
    io.Counted16(r.S3);
}

// Whether a console may send the request before the operator has logged in: the server and database
// details, and the administrator message text (environment properties whose key starts with "CMA", in any
// case).
bool ConfigurationRequestAllowedBeforeLogin(int32_t kind, const QString& s1);
