#pragma once
// The operator's community and permission group as the CT server sends them: one class per record, each
// entry raised with the record class's one reused object. Flags are one UTF-16 character, normally 'Y' or
// 'N'.

#include "core/Object.h"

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

// 214: the Create and Delete rights of a community on one kind of element ("USR", "RES", "DGP", ...).
class TCommunityElement : public TObject {
public:
    QString CommunityRef;
    QString ElementRef;
    QChar Create;
    QChar Delete;
};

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

// 217
class TPermissionGroup : public TObject {
public:
    QString GroupRef;
    QString Name;
    QString Description;
    QChar FullAccess;
};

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

// 219: an instance a permission group item is limited to.
class TPermissionGroupInstance : public TObject {
public:
    QString GroupItemRef;
    QString InstanceRef;
};
