#pragma once
// One user-preference record as the CT server stores it: six texts, always handled in this order. The
// console's own records carry the operator's client reference, "Qel" and an empty Data_Unique; Data_Value
// holds an XML document. Its wire form belongs to the CT server client.

#include "core/Object.h"

#include <QString>

class TICDUserPreferencesDetails : public TObject {
public:
    QString PKID;        // the server's key; empty until the server has created the record
    QString User_Unique; // owner reference
    QString User_Type;   // owner kind
    QString Data_Unique;
    QString Data_Type; // "PREFS", "SWLYT", "MWLYT", "HSTRY", "DP", "PDGP"
    QString Data_Value;

    void AssignRecord(const TICDUserPreferencesDetails& source) {
        PKID = source.PKID;
        User_Unique = source.User_Unique;
        User_Type = source.User_Type;
        Data_Unique = source.Data_Unique;
        Data_Type = source.Data_Type;
        Data_Value = source.Data_Value;
    }
    void ClearRecord() { AssignRecord(TICDUserPreferencesDetails()); }
};
