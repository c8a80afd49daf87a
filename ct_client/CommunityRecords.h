#pragma once
// The operator's community and permission group as the CT server sends them: one class per record, each
// entry raised with the record class's one reused object. Flags are one UTF-16 character, normally 'Y' or
// 'N'. The community and permission records are list D records.

#include "core/Object.h"
#include "ct_client/ConfigurationForms.h"

#include <QChar>
#include <QString>

// 213: the detail of a community.
class TCommunityDetail : public TObject {
public:
    QString CommunityRef;
    QString Name;
    QChar FullAccess;
    QString ResourceGroupRef; // finds the operator's resource group in directory searches
    QString SMSVendorRef;     // the community's SMS vendor profile, used before the default
    QString DetailFlag;       // one character
    QString DetailText;
};

template <class TIO> void Entry(TIO& io, TCommunityDetail& r) {
    io.Counted16(r.CommunityRef);
    io.Counted16(r.Name);
    Flag(io, r.FullAccess);
    io.Counted16(r.ResourceGroupRef);
    io.Counted16(r.SMSVendorRef);
    FlagText(io, r.DetailFlag);
    io.Counted16(r.DetailText);
}

// 214: the Create and Delete rights of a community on one kind of element ("USR", "RES", "DGP", ...).
class TCommunityElement : public TObject {
public:
    QString CommunityRef;
    QString ElementRef;
    QChar Create;
    QChar Delete;
};

template <class TIO> void Entry(TIO& io, TCommunityElement& r) {
    io.Counted16(r.CommunityRef);
    io.Counted16(r.ElementRef);
    Flag(io, r.Create);
    Flag(io, r.Delete);
}

// 215: the Read and Write rights of a community on one instance of an element.
class TCommunityItem : public TObject {
public:
    QString ItemRef;
    QString CommunityRef;
    QString ElementRef;
    QChar Read;
    QChar Write;
    QString InstanceRef;
};

template <class TIO> void Entry(TIO& io, TCommunityItem& r) {
    io.Counted16(r.ItemRef);
    io.Counted16(r.CommunityRef);
    io.Counted16(r.ElementRef);
    Flag(io, r.Read);
    Flag(io, r.Write);
    io.Counted16(r.InstanceRef);
}

// 216: raised only.
class TPermissionProperty : public TObject {
public:
    QString Field1;
    QString Field2;
    QString Field3;
    QChar Field4;
    QChar Field5;
    QChar Field6;
};

template <class TIO> void Entry(TIO& io, TPermissionProperty& r) {
    io.Counted16(r.Field1);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    Flag(io, r.Field4);
    Flag(io, r.Field5);
    Flag(io, r.Field6);
}

// 217
class TPermissionGroup : public TObject {
public:
    QString GroupRef;
    QString Name;
    QString Description;
    QChar FullAccess;
};

template <class TIO> void Entry(TIO& io, TPermissionGroup& r) {
    io.Counted16(r.GroupRef);
    io.Counted16(r.Name);
    io.Counted16(r.Description);
    Flag(io, r.FullAccess);
}

// 218: the four rights of a permission group on one feature, in the wire order Create, Delete, Read, Write.
class TPermissionGroupItem : public TObject {
public:
    QString ItemRef;
    QString GroupRef;
    QString Code; // the feature's name
    QChar Create;
    QChar Delete;
    QChar Read;
    QChar Write;
};

template <class TIO> void Entry(TIO& io, TPermissionGroupItem& r) {
    io.Counted16(r.ItemRef);
    io.Counted16(r.GroupRef);
    io.Counted16(r.Code);
    Flag(io, r.Create);
    Flag(io, r.Delete);
    Flag(io, r.Read);
    Flag(io, r.Write);
}

// 219: an instance a permission group item is limited to.
class TPermissionGroupInstance : public TObject {
public:
    QString GroupItemRef;
    QString InstanceRef;
};

template <class TIO> void Entry(TIO& io, TPermissionGroupInstance& r) {
    io.Counted16(r.GroupItemRef);
    io.Counted16(r.InstanceRef);
}

// 250, fixed 72: the operator's community and permission group.
struct TPermissionInfoRecord {
    TRecordHeader Header;
    QString CommunityRef;
    QString PermissionGroupRef;
    uint8_t Valid = 0; // nonzero when the operator has a permission model
};

template <class TIO> void Layout(TIO& io, TPermissionInfoRecord& r) {
    io.Fixed(72);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.CommunityRef);
    io.TextBytes(28, 40, r.PermissionGroupRef);
    io.U8(68, r.Valid);
}
