#pragma once
// The operator's call-control actions as requests to the CT server: accepting a queued call or the next
// one, answering, retrieving, clearing, holding on the phone, toggling and recording a call on the
// operator's phone, holding and parking a call in the operator's service queue with its data, taking a
// held call back from there, and transferring to a park device. None waits for the outcome: each sends
// its request, logs it with its result, and leaves the rest to the events that come back through the
// call event hub. A request of a kind already under way is refused (the request table's slot is set).
// Main thread; every procedure catches and logs its own exceptions.

#include <QString>

#include <cstdint>

class TCustomContactRepository;
class TCustomQueueCall;
class TLocalCall;
class TParkDevice;
class TServiceQCall;

void CC_AnswerQueuedCall(TCustomQueueCall* call);
// Answers the first queued call that may be answered; autoAnswer: asked by the automatic answering.
void CC_AnswerNextCall(bool autoAnswer);
void CC_AnswerCall(TLocalCall* call);
void CC_ClearLocalCall(TLocalCall* call);
void CC_LocalHoldCall(TLocalCall* call, bool localHold);
void CC_ToggleLocalCall(TLocalCall* call);
// automatic: asked by the automatic recording, which the CallRecording preference limits.
void CC_RecordCall(TLocalCall* call, bool automatic);

// Holds the call in the operator's service queue: the call's data first, then the move.
void CC_HoldCall(TLocalCall* call, TCustomContactRepository* contact);
// Parks the call on the park device selected in the window (or one the server picks). A personal park
// is for the contact (its reference becomes the call's park-for reference); reEstablish parks the call
// again for whom it was parked before.
void CC_PerformParkCall(TLocalCall* call, TCustomContactRepository* contact, const QString& contactRef,
                        bool personalPark, bool reEstablish);
// Parks the call for the contact, or parks it again for its earlier contact.
void CC_ParkCall(TLocalCall* call, TCustomContactRepository* contact, const QString& contactRef,
                 bool personalPark);
void CC_ParkCall(TLocalCall* call, bool personalPark);
// Takes a call back from the service queue: a camped-on call the operator chose to see is completed as a
// hold, any other is accepted with its revert status attached. call may be nullptr (known by id only).
void CC_RetrieveServiceQueueCall(int32_t callID, TServiceQCall* call, const QString& revertStatus);
// Transfers the selected current call to the selected park device when it is free.
void CC_TransferToPark(bool consult);
