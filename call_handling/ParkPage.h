#pragma once
// Park and page: moving a call into the operator's service queue for a page or an automatic park, the
// page messages sent to a person or a page group and their retraction, picking up a call ringing
// elsewhere (through the CT server, or through the CTI server link for a device it watches), and keeping
// the park devices list in step with the calls parked on its devices. Main thread; every procedure
// catches and logs its own exceptions.

#include <QString>

#include <cstdint>

class TCallDeviceSnapShot;
class TCustomCallObject;
class TLocalCall;
class TXMLMsgPage;

// Whom and what the call is parked for.
struct TParkForPage {
    const TXMLMsgPage* Page = nullptr; // may be none
    QString PageForExt;
    QString PageForGroup;
    QString CallForName;
    QString CallForNoUR;
    QString CallForRID;
    QString CallForDDID;
    QString CallForRRG;
};

// Moves the call into the service queue with the page data; true when the move request was sent.
// autoPark: the call is parked for its destination instead of for a page.
bool GP_ParkForPage(const TParkForPage& what, TLocalCall* call, bool autoPark);
// Sends the page to the extension or to the group; a page about a call names the service queue and the
// call (callID 0 for a free page). True when sent.
bool GP_SendXMLMessage(const TXMLMsgPage* page, const QString& serviceQueueRef, const QString& receiverExt,
                       int32_t callID, const QString& receiverGroup);
void GP_RetractPageMessage(const QString& transactionNumber);
void GP_GroupPickUpCall(const TCallDeviceSnapShot* snapshot);

// The park device with that number now holds the call (state 1 parked by this operator, 2 by another,
// whose name parkedBy gives), or is free again (state 0, no call).
void GP_AddorUpdateParkDevice(int32_t state, const QString& number, const QString& parkedBy,
                              TCustomCallObject* call);
// Shows the park devices of the call's resource group, and the system list again afterwards.
void GP_ProcessCallParkDisplay(TCustomCallObject* call);
void GP_ResetCallParkDisplay(TCustomCallObject* call);
// Holds the first connected call on the phone that is not a conference party.
void GP_MuteConnectedCalls();
