#pragma once
// When a busy lamp resource of a number changes its subscription state, the number's row may learn the
// device name (resource id) the CTI server found for it, or lose one the server called invalid, and the
// contact number is amended to match. This decides what is done; the caller does it. Headless.

#include <QString>

struct TResourceIDState {
    bool OnDemandDevice = false;        // the resource is an on-demand device resource
    bool OnDemand = false;              // the resource is any on-demand resource
    bool DefaultBLFToLineState = false; // the operator's preference
    bool Subscribed = false;            // the resource's subscription is active
    bool InvalidRID = false;            // the server reported the row's resource id invalid
    bool SecureDataRight = false;       // the operator may amend contact numbers
    QString RowRID;                     // the row's resource id
    QString ResourceRID;                // the id the resource knows; empty when none
};

struct TResourceIDUpdate {
    bool ClearRowRID = false; // the row's invalid id is cleared (and logged)
    bool SendAmend = false;   // the contact number is amended with NewRowRID
    QString NewRowRID;        // the row's id after the update

    friend bool operator==(const TResourceIDUpdate&, const TResourceIDUpdate&) = default;
};

TResourceIDUpdate GP_ResourceIDUpdateFor(const TResourceIDState& state);
