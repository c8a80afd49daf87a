#pragma once
// When a busy lamp resource of a number changes its subscription state, the number's row may learn the
// device name (resource id) the CTI server found for it, or lose one the server called invalid, and the
// contact number is amended to match. Headless; main thread.

#include <QString>

class TPhoneDisplayObject;

// What the lamp side knows of the resource behind a row.
struct TLampResourceState {
    bool OnDemandDevice = false; // the resource is an on-demand device resource
    bool OnDemand = false;       // the resource is any on-demand resource
    bool Subscribed = false;     // the resource's subscription is active
    bool InvalidRID = false;     // the server reported the row's resource id invalid
    QString ResourceRID;         // the id the resource knows; empty when none
};

struct TResourceIDState : TLampResourceState {
    bool DefaultBLFToLineState = false; // the operator's preference
    bool SecureDataRight = false;       // the operator may amend contact numbers
    QString RowRID;                     // the row's resource id
};

struct TResourceIDUpdate {
    bool ClearRowRID = false; // the row's invalid id is cleared (and logged)
    bool SendAmend = false;   // the contact number is amended with NewRowRID
    QString NewRowRID;        // the row's id after the update

    friend bool operator==(const TResourceIDUpdate&, const TResourceIDUpdate&) = default;
};

// What is done: decided from the state alone.
TResourceIDUpdate GP_ResourceIDUpdateFor(const TResourceIDState& state);

// Does it for the phone row: the preference DefaultBLFToLineState, the operator's secure-data right and
// the row's id are read here; the row's id is cleared or taken, and the contact number is amended on the
// CT server (ICDAmendContactNumber with the row's number, source type and id and its contact's resource
// group). Logged; never raises.
void GP_AutoUpdateResourceID(TPhoneDisplayObject& phone, const TLampResourceState& resource);
