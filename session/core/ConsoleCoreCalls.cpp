/*
 * Owns the session's queues, service queues, queue locations, colleagues and park devices, and
 * answers questions about the operator's calls from them. The constructor publishes the lists
 * through global pointers and gives an existing environment its extension; the destructor empties
 * the lists and withdraws the pointers. Three sources are consulted: the environment's extension
 * for the operator's own calls, the owned lists for queued and service calls, and the calls
 * feature's lists for the counts. Calls named by ID are looked up afresh on each request, and
 * calls passed by pointer are first matched against the extension, so a call that has ended gives
 * a neutral answer.
 */
#include "session/core/ConsoleCoreCalls.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/connection/LoginHandling.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/links/CallHandlingLink.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <algorithm>

namespace {

// The forced-delivery kind of a queue: its calls are put through by the server, not answered.
constexpr int32_t kForcedDelivery = 11;

} // namespace

// Entries have the form reference=colour, split at the first equals sign: with reference "Q1", the
// entry "Q1=255" gives 255. Entries without the sign are skipped. The first entry with the
// reference decides, so if its value is not a whole number the search ends with false. The colour
// is written only when the result is true.
bool TConsoleCoreCalls::PreferredQueueColour(const QString& reference, int32_t& colour) {
    if (!G_DBUserPreferences) return false;
    for (const QString& item : G_DBUserPreferences->QueueColours.Items()) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0 || item.left(eq) != reference) continue;
        bool ok = false;
        const int32_t value = item.mid(eq + 1).toInt(&ok);
        if (!ok) return false;
        colour = value;
        return true;
    }
    return false;
}

TConsoleCoreCalls::TConsoleCoreCalls(TServerConnections& connections)
    : FConnections(connections), FQueues(std::make_unique<TQueuesList>(nullptr)),
      FServiceQueues(std::make_unique<TServiceQueueList>()),
      FQueueLocations(std::make_unique<TQueueLocationSearchList>()),
      FColleagues(std::make_unique<TColleagueList>()), FParkDevices(std::make_unique<TCallParkDeviceList>()) {
    // The globals only borrow the lists; ownership stays with the members. They are set before the
    // extension is made and the call model attached, so both steps find them in place.
    G_QueuesList = FQueues.get();
    G_ServiceQueueList = FServiceQueues.get();
    G_QueueLocationList = FQueueLocations.get();
    G_ColleagueList = FColleagues.get();
    G_CallParkDeviceList = FParkDevices.get();
    // The environment usually exists before the core: it gets its extension now.
    if (G_LocalEnvironment && !G_LocalEnvironment->Extension)
        G_LocalEnvironment->Extension = MakeExtension(*G_LocalEnvironment);
    // Remembered so that the destructor detaches only what this object attached.
    FAttachedCallModel = GP_AttachCallModelToSessionLists();
}

// The extension is dropped only if the environment that asked for it is still the current one;
// comparing the addresses first avoids touching an environment that has already gone. The core
// therefore destroys this object before its own environment.
TConsoleCoreCalls::~TConsoleCoreCalls() {
    GP_CatchLogContinue("TConsoleCoreCalls.Destroy", [&] {
        if (FSlotFilledIn && FSlotFilledIn == G_LocalEnvironment) FSlotFilledIn->Extension.reset();
        // Calls go before the lists that index them; colleagues leave the queues' ready lists first.
        FColleagues->Clear();
        FQueues->ClearQueues();
        FServiceQueues->ServiceCalls.FreeCalls();
    });
    // Emptying the lists comes first, while the call model is still attached and the globals still
    // point to them. Each global is then cleared only if it still names this object's list, so one
    // set elsewhere in the meantime survives.
    if (FAttachedCallModel) GP_DetachCallModelFromSessionLists();
    if (G_QueuesList == FQueues.get()) G_QueuesList = nullptr;
    if (G_ServiceQueueList == FServiceQueues.get()) G_ServiceQueueList = nullptr;
    if (G_QueueLocationList == FQueueLocations.get()) G_QueueLocationList = nullptr;
    if (G_ColleagueList == FColleagues.get()) G_ColleagueList = nullptr;
    if (G_CallParkDeviceList == FParkDevices.get()) G_CallParkDeviceList = nullptr;
}

TExtensionDetails* TConsoleCoreCalls::Extension() {
    return G_LocalEnvironment ? G_LocalEnvironment->Extension.get() : nullptr;
}

void TConsoleCoreCalls::SetQueueListBox(IQueueListBox* listBox) {
    FQueues->ListBox = listBox;
}

// The environment is noted for the destructor, which has to empty its slot; the extension itself
// passes to the caller.
TOwnedSlot<TExtensionDetails> TConsoleCoreCalls::MakeExtension(TLocalEnvironment& environment) {
    FSlotFilledIn = &environment;
    return MakeOwnedSlot(std::make_unique<TExtensionDetails>());
}

// ---- The operator's calls ---------------------------------------------------------------------------

bool TConsoleCoreCalls::HasCallsInProgress() const {
    bool result = false;
    GP_CatchLogContinue("GP_HasCallsInProgress",
                        [&] { result = FCallLists && !FCallLists->CallProgressRows().empty(); });
    return result;
}

// With any set, one call of whatever kind is enough. Without it, a forced-delivery call that is
// still alerting does not count: a lone call with queue location 11 in that state gives false, but
// true once its status changes. No extension, or an exception before a call has counted, gives
// false.
bool TConsoleCoreCalls::ActiveCalls(bool any) const {
    bool result = false;
    GP_CatchLogContinue("GP_ActiveCalls", [&] {
        TExtensionDetails* extension = Extension();
        if (!extension) return;
        for (int32_t i = 0; i < extension->Calls.Count() && !result; ++i) {
            const TLocalCall* call = extension->Calls.Items(i);
            result =
                any || !(call->QueueLocation == kForcedDelivery && call->Status() == ICDAC_STATUS_ALERTING);
        }
    });
    return result;
}

// Empties the contents but keeps the list objects, so the global pointers stay valid and the lists
// can be filled again. As in the destructor, colleagues go before queues.
void TConsoleCoreCalls::ClearDownCallModel() {
    GP_CatchLogContinue("TConsoleCoreCalls.ClearDownCallModel", [&] {
        if (TExtensionDetails* extension = Extension()) extension->Reset();
        FColleagues->Clear();
        FQueues->ClearQueues();
        FServiceQueues->ServiceCalls.FreeCalls();
        FServiceQueues->Clear();
        FQueueLocations->RRGIndex.Clear();
        FQueueLocations->Clear();
        // The displayed call is let go before the devices are deleted.
        FParkDevices->SetDisplayCall(nullptr);
        // Extraction hands the device over for deletion and shortens the list, so the loop relies
        // on each device being found under its own UniqueRef.
        while (FParkDevices->GetCount() > 0)
            delete FParkDevices->ExtractItem(FParkDevices->GetItem(0)->UniqueRef);
    });
}

// Only compares addresses and never reads through the argument, so a pointer to a call already
// freed can be passed in. The methods below that take a call pointer go through this check before
// using it.
TLocalCall* TConsoleCoreCalls::LiveLocalCall(TLocalCall* call) {
    TExtensionDetails* extension = Extension();
    if (!call || !extension) return nullptr;
    for (int32_t i = 0; i < extension->Calls.Count(); ++i)
        if (extension->Calls.Items(i) == call) return call;
    return nullptr;
}

TCustomCallObject* TConsoleCoreCalls::ServiceCall(int32_t callID) const {
    return FServiceQueues->ServiceCalls.FindCall(callID);
}

// ---- IReplyCallModel --------------------------------------------------------------------------------

int32_t TConsoleCoreCalls::CurrentCallCount() const {
    // Counted from the calls feature's lists, whereas FindCall searches the extension; before the
    // feature is set this is 0 even if the extension holds calls.
    return FCallLists ? FCallLists->ActiveCallCount() : 0;
}

// The two outputs are left as they were when the call is not found.
bool TConsoleCoreCalls::FindCall(int32_t callID, int32_t& status, int32_t& callType) const {
    TExtensionDetails* extension = Extension();
    const TLocalCall* call = extension ? extension->FindCall(callID) : nullptr;
    if (!call) return false;
    status = call->Status();
    callType = call->CallType();
    return true;
}

bool TConsoleCoreCalls::MarkCallRecorded(int32_t callID) {
    TExtensionDetails* extension = Extension();
    TLocalCall* call = extension ? extension->FindCall(callID) : nullptr;
    if (!call) return false;
    // Marked before the refresh, so the list is redrawn with the new state.
    call->Recording = true;
    GP_Service<ICallsUI>().RefreshList(clCurrentCallList);
    return true;
}

// Returns the count including this failure; -1 tells the caller that the call is no longer queued,
// which no real count can be mistaken for.
int32_t TConsoleCoreCalls::IncFailedAnswerCount(int32_t callID) {
    TCustomQueueCall* call = FQueues->GetQueuedCall(callID);
    return call ? ++call->FailedAnswers : -1;
}

void TConsoleCoreCalls::ClearAnsweringMark(int32_t callID) {
    if (TCustomQueueCall* call = FQueues->GetQueuedCall(callID)) call->Answering = false;
}

bool TConsoleCoreCalls::FindServiceQCall(int32_t callID, TServiceQCallFacts& facts) const {
    const TCustomCallObject* call = ServiceCall(callID);
    if (!call) return false;
    // Reset first so that nothing from an earlier lookup remains; when the call is not found, the
    // caller's facts stay untouched.
    facts = TServiceQCallFacts();
    facts.CallID = call->CallID;
    facts.CallReason = call->CallReason;
    facts.ParkForHdrRef = call->ParkForHdrRef;
    facts.CallForExt = call->CallForExt;
    facts.RemoveOnCompletion = call->Marks.RemoveOnCompletion;
    facts.PageToSend = call->Marks.Paged;
    facts.UserRecalled = call->Marks.UserRecalled;
    facts.UserDisplayCampon = call->Marks.UserDisplayCampon;
    facts.UserDisplaySerialCall = call->Marks.UserDisplaySerialCall;
    return true;
}

void TConsoleCoreCalls::ClearPageToSend(int32_t callID) {
    if (TCustomCallObject* call = ServiceCall(callID)) call->Marks.Paged = false;
}

void TConsoleCoreCalls::SetCallCause(int32_t callID, int32_t cause) {
    if (TCustomCallObject* call = ServiceCall(callID)) call->SetCallCause(cause);
}

// Mode 0 marks the call as displayed and mode 1 as not displayed; other values leave the mark
// alone. The link is told in every case, after the mark has changed.
void TConsoleCoreCalls::UpdateHeldCallDisplay(int32_t callID, int32_t mode) {
    TCustomCallObject* call = ServiceCall(callID);
    if (!call) return;
    if (mode == 0) call->Marks.Displayed = true;
    if (mode == 1) call->Marks.Displayed = false;
    GP_Service<ICallHandlingLink>().UpdateHeldCallDisplay(call, mode);
}

int32_t TConsoleCoreCalls::ServiceQueueCount() const {
    return FServiceQueues->GetCount();
}

QString TConsoleCoreCalls::FirstServiceQueueRef() const {
    return FServiceQueues->GetCount() > 0 ? FServiceQueues->GetItem(0)->Reference : QString();
}

void TConsoleCoreCalls::SendPageMessage(int32_t callID, const QString& serviceQueueRef) {
    if (TCustomCallObject* call = ServiceCall(callID))
        GP_Service<ICallHandlingLink>().SendPageMessage(call, serviceQueueRef);
}

// For a call that has gone, the facts keep their defaults. HasLine tells a call without a line
// from one whose LineDDID merely holds the default.
TMoveCallFacts TConsoleCoreCalls::MoveCallFacts(TLocalCall* call) const {
    TMoveCallFacts facts;
    call = LiveLocalCall(call);
    if (!call) return facts;
    facts.Found = true;
    facts.CallID = call->CallID;
    facts.HasLine = call->Line != nullptr;
    if (call->Line) facts.LineDDID = call->Line->DDID;
    facts.ParkForHdrRef = call->ParkForHdrRef;
    call->GetCallForText(facts.CallForText);
    return facts;
}

// The argument is replaced by the checked pointer, so setting a mark on a call that has gone does
// nothing.
void TConsoleCoreCalls::SetPendingMove(TLocalCall* call, bool value) {
    if ((call = LiveLocalCall(call))) call->Marks.CompletionRequested = value;
}

// False means either that the mark is not set or that the call has gone.
bool TConsoleCoreCalls::BlindTransferMark(TLocalCall* call) const {
    call = LiveLocalCall(call);
    return call && call->Marks.PerformBlindXFer;
}

void TConsoleCoreCalls::SetBlindTransferMark(TLocalCall* call, bool value) {
    if ((call = LiveLocalCall(call))) call->Marks.PerformBlindXFer = value;
}

void TConsoleCoreCalls::SetCampOnOfferMark(TLocalCall* call, bool value) {
    if ((call = LiveLocalCall(call))) call->Marks.AllowCampon = value;
}
