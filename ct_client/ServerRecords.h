#pragma once
// Configuration records about the console's servers and session: publisher and subscribers, the directory
// database, environment properties, resource routing groups and presence drivers, resource groups, roles,
// user preferences, service statuses, single sign-on home realms, and the operator's device and sign-in
// history. Fields the console does not interpret are carried under their number.

#include "ct_client/ConfigurationForms.h"

#include "core/Object.h"
#include "core/SecureString.h"
#include "session/model/ICDUserPreferencesDetails.h"

#include <QString>

#include <array>
#include <cstdint>

// 648, list B.
class TICDServerDetails : public TObject {
public:
    QString PKID;
    QString Field2;
    QString ServerType; // "P" (any case) for the publisher
    QString Field4;
    QString Field5;
    QString Field6;
    QString ServerName; // the host the console connects to
    QString Field8;
    int32_t Field9 = 0;
    int32_t Port = 0;
    int32_t Field11 = 0;
    int32_t Field12 = 0;
    int32_t Field13 = 0;
    int32_t Field14 = 0;
};

template <class TIO> void Entry(TIO& io, TICDServerDetails& r) {
    io.Counted16(r.PKID);
    io.Counted16(r.Field2);
    io.Counted16(r.ServerType);
    io.Counted16(r.Field4);
    io.Counted16(r.Field5);
    io.Counted16(r.Field6);
    io.Counted16(r.ServerName);
    io.Counted16(r.Field8);
    io.SeqI32(r.Field9);
    io.SeqI32(r.Port);
    io.SeqI32(r.Field11);
    io.SeqI32(r.Field12);
    io.SeqI32(r.Field13);
    io.SeqI32(r.Field14);
}

// 212, list B: the directory database. The password and its initialisation vector are held only as
// secure strings.
class TDatabaseDetails : public TObject {
public:
    QString PKID;
    QString Server_ID;
    QString Database_Mode;
    QString Field4;
    QString Database_Type;
    QString Database_Name;
    QString Database_Status;
    QString Database_Server;
    QString Database_Driver;
    QString UserName;              // empty after trimming: operating-system authentication
    ISecureStringPtr PasswordData; // field 11, encrypted with the session key
    QString Database_ODBCDSN;      // no record fills it
    QString VendorLib;
    QString Field14;
    QString DriverFunction;
    QString Field16;
    ISecureStringPtr PasswordIV; // field 17
};

template <class TIO> void Entry(TIO& io, TDatabaseDetails& r) {
    io.Counted16(r.PKID);
    io.Counted16(r.Server_ID);
    io.Counted16(r.Database_Mode);
    io.Counted16(r.Database_Type);
    io.Counted16(r.Database_Name);
    io.Counted16(r.Field4);
    io.Counted16(r.Database_Status);
    io.Counted16(r.Database_Server);
    io.Counted16(r.Database_Driver);
    io.Counted16(r.DriverFunction);
    io.Counted16(r.Field14);
    io.Counted16(r.VendorLib);
    io.Counted16(r.UserName);
    Secure16(io, r.PasswordData);
    Secure16(io, r.PasswordIV);
    io.Counted16(r.Field16);
}

// 154, single E.
class TEnvironmentProperty : public TObject {
public:
    QString Property_Name;
    QString Property_Unique; // the property's group; stands first on the wire
    QString Property_Data;
    int32_t Field4 = 0;
    ISecureStringPtr Field5;
    QString PropertyKind; // names the setting within its group ("CMABL" and "CMAAL": administrator messages)
};

template <class TIO> void Entry(TIO& io, TEnvironmentProperty& r) {
    io.Counted32(r.Property_Unique);
    io.Counted32(r.Property_Name);
    io.Counted32(r.Property_Data);
    io.SeqI32(r.Field4);
    Secure32(io, r.Field5);
    io.Counted32(r.PropertyKind);
}

// 654, list B: thirteen texts; 7, 8 and 13 carry XML.
class TICDRRGDetails : public TObject {
public:
    std::array<QString, 13> Fields; // fields 1 (PKID) to 13
    const QString& PKID() const { return Fields[0]; }
};

template <class TIO> void Entry(TIO& io, TICDRRGDetails& r) {
    for (QString& field : r.Fields)
        io.Counted16(field);
}

// 659, list B.
class TICDDriverDetails : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    int32_t Field4 = 0;
    QString Field5;
    ISecureStringPtr Field6;
};

template <class TIO> void Entry(TIO& io, TICDDriverDetails& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.SeqI32(r.Field4);
    io.Counted16(r.Field5);
    Secure16(io, r.Field6);
}

// 150, fixed 224.
class TResourceGroup : public TObject {
public:
    TRecordHeader Header;
    QString ResourceGroupRef; // the download key
    QString Field2;
    QString Field3;
    QString Field4;
};

template <class TIO> void Layout(TIO& io, TResourceGroup& r) {
    io.Fixed(224);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.ResourceGroupRef);
    io.TextBytes(28, 102, r.Field2);
    io.TextBytes(130, 20, r.Field3);
    io.TextBytes(150, 74, r.Field4);
}

// 151, fixed 48.
class TResourceGroupAllocation : public TObject {
public:
    TRecordHeader Header;
    QString Field1;
    QString Field2; // stands first on the wire
};

template <class TIO> void Layout(TIO& io, TResourceGroupAllocation& r) {
    io.Fixed(48);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.Field2);
    io.TextBytes(28, 20, r.Field1);
}

// 152, fixed 136.
class TResourceAccessGroup : public TObject {
public:
    TRecordHeader Header;
    QString Field1;
    QString Field2;
    QString Field3;
};

template <class TIO> void Layout(TIO& io, TResourceAccessGroup& r) {
    io.Fixed(136);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.Field1);
    io.TextBytes(28, 102, r.Field2);
    io.TextBytes(130, 6, r.Field3);
}

// 153, fixed 56.
class TResourceAccessInternal : public TObject {
public:
    TRecordHeader Header;
    QString Field1;
    QString Field2;
    QString Field3; // stands before field 2 on the wire
};

template <class TIO> void Layout(TIO& io, TResourceAccessInternal& r) {
    io.Fixed(56);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.Field1);
    io.TextBytes(28, 20, r.Field3);
    io.TextBytes(48, 8, r.Field2);
}

// 675, list B.
class TICDRole : public TObject {
public:
    QString RoleID;
    QString RoleName;
    QString RoleDetails; // the role's XML definition
    int32_t RoleType = 0;
};

template <class TIO> void Entry(TIO& io, TICDRole& r) {
    io.Counted32(r.RoleID);
    io.Counted32(r.RoleName);
    io.Counted32(r.RoleDetails);
    io.SeqI32(r.RoleType);
}

// 676, list B.
class TICDRoleProperty : public TObject {
public:
    QString Field1;
    int32_t Field2 = 0;
    QString Field3;
};

template <class TIO> void Entry(TIO& io, TICDRoleProperty& r) {
    io.Counted32(r.Field1);
    io.SeqI32(r.Field2);
    io.Counted32(r.Field3);
}

// 644, 645, list B: five texts and the stored document.
template <class TIO> void Entry(TIO& io, TICDUserPreferencesDetails& r) {
    io.Counted16(r.PKID);
    io.Counted16(r.User_Unique);
    io.Counted16(r.User_Type);
    io.Counted16(r.Data_Unique);
    io.Counted16(r.Data_Type);
    io.Counted32(r.Data_Value);
}

// 323, single E.
class TServiceStatus : public TObject {
public:
    QString Service; // "PRESENCE", "STATICDB", "PUBLISHERSTATICDB", "RECORD", "CTI", ...
    uint8_t Status = 0;
    int32_t Reason = 0;
    QString Instance;
};

template <class TIO> void Entry(TIO& io, TServiceStatus& r) {
    io.Counted16(r.Service);
    io.SeqU8(r.Status);
    io.SeqI32(r.Reason);
    io.Counted16(r.Instance);
}

// 677 (list B, six texts) and 679 (seven texts after the header, to the message's end).
class TICDSSOHomeRealmDetails : public TObject {
public:
    QString PKID;
    QString Realm_Name;
    QString Server_PKID;
    QString Community_Unique_Ref;
    QString Field5;
    QString Profile_Data; // the realm's profile document
    QString Field7;       // 679 only
};

template <class TIO> void Entry(TIO& io, TICDSSOHomeRealmDetails& r) {
    io.Counted16(r.PKID);
    io.Counted16(r.Server_PKID);
    io.Counted16(r.Realm_Name);
    io.Counted16(r.Field5);
    io.Counted16(r.Community_Unique_Ref);
    io.Counted16(r.Profile_Data);
}

// 679: the home realm discovery reply. No words: its texts follow the header and it takes the rest of its
// message.
struct TICDSSOHomeRealmReply {
    TRecordHeader Header;
    TICDSSOHomeRealmDetails Details;
};

template <class TIO> void Layout(TIO& io, TICDSSOHomeRealmReply& r) {
    io.FixedPart(ICD_HEADER_SIZE);
    io.Rest();
    io.Header(r.Header);
    Entry(io, r.Details);
    io.Counted16(r.Details.Field7);
}

// 628, fixed 752: one of several devices configured with the operator's login extension.
class TMacAddressInfo : public TObject {
public:
    TRecordHeader Header;
    QString MACAddress;
    QString DirectoryNumber;
    QString DeviceDesc;
    QString PartitionIdentifier;
    QString PartitionDesc;
    QString CSSIdentifier;
    QString CSSDesc;
    int32_t Line_Index = 0;
};

template <class TIO> void Layout(TIO& io, TMacAddressInfo& r) {
    io.Fixed(752);
    io.Header(r.Header);
    io.TextBytes(8, 32, r.MACAddress);
    io.TextBytes(40, 82, r.DirectoryNumber);
    io.TextBytes(122, 258, r.DeviceDesc);
    io.TextBytes(380, 82, r.PartitionIdentifier);
    io.TextBytes(462, 102, r.PartitionDesc);
    io.TextBytes(564, 82, r.CSSIdentifier);
    io.TextBytes(646, 102, r.CSSDesc);
    io.I32(748, r.Line_Index);
}

// 686, list C.
class TICDCredentialOption : public TObject {
public:
    QString Field1;
    QString Field2;
    int32_t Field3 = 0;
    int32_t Field4 = 0;
    int32_t Field5 = 0;
    uint8_t Field6 = 0;
    int32_t Field7 = 0;
    int32_t Field8 = 0;
    int32_t Field9 = 0;
    int32_t Field10 = 0;
    std::array<int32_t, 8> Fields11To18{};
    int32_t Field19 = 0;
    uint8_t Field20 = 0;
    int32_t Field21 = 0;
    int32_t Field22 = 0;
};

template <class TIO> void Entry(TIO& io, TICDCredentialOption& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.SeqI32(r.Field3);
    io.SeqI32(r.Field4);
    io.SeqI32(r.Field5);
    io.SeqU8(r.Field6);
    io.SeqI32(r.Field7);
    io.SeqI32(r.Field8);
    io.SeqI32(r.Field9);
    io.SeqI32(r.Field10);
    for (int32_t& field : r.Fields11To18)
        io.SeqI32(field);
    io.SeqI32(r.Field19);
    io.SeqU8(r.Field20);
    io.SeqI32(r.Field21);
    io.SeqI32(r.Field22);
}

// 687, list C.
class TICDLoginAttempt : public TObject {
public:
    QString Field1;
    QString Field2;
    QString AttemptType;    // "LOGON" last successful login, "LOGFA" last failed one
    double AttemptTime = 0; // day count with the time as its fraction
    QString Field5;
    QString AttemptFrom;
    int32_t AttemptCount = 0;
};

template <class TIO> void Entry(TIO& io, TICDLoginAttempt& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.AttemptType);
    DateTime64(io, r.AttemptTime);
    io.Counted16(r.Field5);
    io.Counted16(r.AttemptFrom);
    io.SeqI32(r.AttemptCount);
}
