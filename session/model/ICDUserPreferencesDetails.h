#pragma once
// One user-preference record as the CT server stores it: six texts, always handled in this order. The
// console's own records carry the operator's client reference, "Qel" and an empty Data_Unique; Data_Value
// holds an XML document. Its wire form belongs to the CT server client.

#include "core/Object.h"

#include <QString>

#include <cstdint>

class TICDUserPreferencesDetails : public TObject {
public:
    QString PKID;        // the server's key; empty until the server has created the record
    QString User_Unique; // owner reference
    QString User_Type;   // owner kind
    QString Data_Unique;
    QString Data_Type; // "PREFS", "SWLYT", "MWLYT", "HSTRY", "DP", "PDGP"
    QString Data_Value;
    // The invoke id of this record's add while its confirmation has not come (0: none): the record is not
    // added again meanwhile, and takes the confirmation's reference when it comes late.
    int32_t UnconfirmedAdd = 0;

    void AssignRecord(const TICDUserPreferencesDetails& source) {
        PKID = source.PKID;
        UnconfirmedAdd = source.UnconfirmedAdd;
        User_Unique = source.User_Unique;
        User_Type = source.User_Type;
        Data_Unique = source.Data_Unique;
        Data_Type = source.Data_Type;
        Data_Value = source.Data_Value;
    }
    void ClearRecord() { AssignRecord(TICDUserPreferencesDetails()); }
};
