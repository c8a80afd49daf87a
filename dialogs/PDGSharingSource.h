#pragma once
// What the Personal Directory Groups page of the settings dialog reads of the session: the operators a
// group may be shared with, the operator's own personal groups, who holds each group now, and the server
// that shares and unshares.

#include "dialogs/PDGSharing.h"

#include <QString>

#include <vector>

struct TPDGSharingUser {
    QString Ref;
    QString Name;
};

struct TPDGSharingGroup {
    QString GroupRef;
    QString Caption;
};

class IPDGSharingSource {
public:
    virtual ~IPDGSharingSource() = default;
    // The page is offered: there are other operators, personal group tabs and the rights to share.
    virtual bool Offered() = 0;
    // Every operator but the one logged in.
    virtual std::vector<TPDGSharingUser> Users() = 0;
    // The personal groups the operator owns, in tab order.
    virtual std::vector<TPDGSharingGroup> OwnGroups() = 0;
    // The group of the window's current tab; empty for the full directory.
    virtual QString CurrentGroup() = 0;
    // The server allocates the group to the user.
    virtual bool SharedWith(const QString& userRef, const QString& groupRef) = 0;
    virtual IPDGSharingServer& Server() = 0;
};
