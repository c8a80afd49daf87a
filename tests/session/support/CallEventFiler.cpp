/*
 * Turns one call record into changes to the call model, keeping a call in one place at a time.
 * ProcessIPCallEvent drains the record's packets and hands them to File, which picks the place
 * from status and destination: a queue, the service queue, or otherwise the extension. File finds
 * or creates the object there, has RemoveEverywhere drop copies held elsewhere, and lets Fill
 * write the fields before a new object is inserted. The global lists may be null, and then their
 * branches are skipped.
 */
#include "CallEventFiler.h"

#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"

#include <algorithm>

namespace {

bool Ended(int32_t status) {
    return status == ICDAC_STATUS_FINISH || status == ICDAC_STATUS_EXPIRE;
}

// Returns the first packet with this label, or null when there is none, which lets callers tell a
// missing packet from an empty one. The pointer is into packets and lasts only as long as that
// vector is unchanged.
const QString* Packet(const TCallEventFiler::TPackets& packets, const char* label) {
    for (const auto& [name, data] : packets)
        if (name == QLatin1String(label)) return &data;
    return nullptr;
}

TServiceQCall* FindServiceCall(int32_t callID) {
    if (!G_ServiceQueueList) return nullptr;
    return static_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID));
}

} // namespace

TCallEventFiler::TPackets TCallEventFiler::ReadPackets(const TICDAgentCallRecord& call) {
    TPackets packets;
    // A negative count would become a huge size_t and make reserve throw, hence the clamp to 0.
    // The count is only a hint: the loop runs until GetDataPacket returns non-zero.
    packets.reserve(size_t(std::max(call.CallPackets, 0)));
    int32_t type = 0;
    QString label, data;
    while (call.GetDataPacket(type, label, data) == 0)
        packets.emplace_back(std::move(label), std::move(data));
    return packets;
}

void TCallEventFiler::ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t) {
    // With no agent the reference is empty, and File still files the call.
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    File(call, ReadPackets(call), agent ? agent->ClientReference() : QString());
}

// Takes the call out of each place unless the object there is keep. A null keep removes it
// everywhere; a newly created keep matches nothing filed yet, so all older copies go.
void TCallEventFiler::RemoveEverywhere(int32_t callID, const TCustomCallObject* keep) {
    if (G_QueuesList) {
        TCustomQueueCall* queued = G_QueuesList->GetQueuedCall(callID);
        if (queued && queued != keep) G_QueuesList->DeleteCall(queued->DestinationUnique, nullptr, callID);
    }
    TLocalCall* local = FExtension.FindCall(callID);
    if (local && local != keep) FExtension.DeleteCall(callID);
    TServiceQCall* service = FindServiceCall(callID);
    if (service && service != keep) {
        G_ServiceQueueList->ServiceCalls.Remove(service);
        if (G_CallParkDeviceList) {
            // Park devices hold a plain pointer to the call, so they are freed of it before the
            // delete below; otherwise one would point at a destroyed object.
            for (int i = 0; i < G_CallParkDeviceList->GetCount(); ++i) {
                auto* park = static_cast<TParkDevice*>(G_CallParkDeviceList->GetItem(i));
                if (park->ParkedCall() == service) park->SetParkedCall(nullptr, pdsFree);
            }
        }
        delete service;
    }
}

// The order of the tests matters: ended calls leave first, then queues are tried before the
// service queue. A queued record whose destination is in neither list goes to the extension. If
// call 7 sits on the extension and a queued record names a known queue, a new TQueueCall is made,
// the extension's copy is deleted, and the new one is filled and added.
void TCallEventFiler::File(const TICDAgentCallRecord& record, const TPackets& packets,
                           const QString& clientReference) {
    const int32_t callID = record.CallIdentifier;
    const QString& ddid = record.DeviceDDID;
    if (Ended(record.CallStatus)) {
        RemoveEverywhere(callID, nullptr);
        return;
    }
    const QString& destination = record.CallDestinationUnique;
    if (record.CallStatus == ICDAC_STATUS_QUEUED && G_QueuesList && G_QueuesList->FindQueue(destination)) {
        TCustomQueueCall* call = G_QueuesList->GetQueuedCall(callID);
        const bool isNew = call == nullptr;
        if (isNew) call = new TQueueCall;
        RemoveEverywhere(callID, call);
        Fill(call, record, packets, isNew);
        // When AddCall returns false the list has not taken the call, so it is freed here. A call
        // that was already queued is not added again.
        if (isNew && !G_QueuesList->AddCall(destination, call)) delete call;
        return;
    }
    if (record.CallStatus == ICDAC_STATUS_QUEUED && G_ServiceQueueList &&
        G_ServiceQueueList->Find(destination)) {
        TServiceQCall* call = FindServiceCall(callID);
        const bool isNew = call == nullptr;
        if (isNew) call = new TServiceQCall;
        RemoveEverywhere(callID, call);
        Fill(call, record, packets, isNew);
        if (isNew) G_ServiceQueueList->ServiceCalls.Insert(call);
        // A parked call marks the park device it waits on (the event's device).
        if (call->CallReason == "Parked" && G_CallParkDeviceList) {
            if (TParkDevice* park = G_CallParkDeviceList->FindDevice(ddid))
                park->SetParkedCall(call,
                                    call->InstigatorRef == clientReference ? pdsInUseByMe : pdsInUseByOther);
        }
        return;
    }
    TLocalCall* call = FExtension.FindCall(callID);
    const bool isNew = call == nullptr;
    if (isNew) call = new TLocalCall;
    RemoveEverywhere(callID, call);
    Fill(call, record, packets, isNew);
    if (isNew) {
        // An exception from AddCall ends here: the new call is freed and the caller sees a normal
        // return.
        try {
            FExtension.AddCall(call);
        } catch (...) {
            delete call;
        }
    }
}

// Rewrites the object from the record, so a text packet missing this time blanks its field instead
// of leaving the old value. InstigatorRef is the exception among the identity fields: it is set
// only on a new call and later records don't change it.
void TCallEventFiler::Fill(TCustomCallObject* call, const TICDAgentCallRecord& record,
                           const TPackets& packets, bool isNew) {
    call->CallID = record.CallIdentifier;
    call->DeviceDDID = record.DeviceDDID;
    call->DestinationUnique = record.CallDestinationUnique;
    call->SourceUnique = record.CallSourceUnique;
    if (isNew) call->InstigatorRef = record.CallInstigationData;
    call->DataPackets->Clear();
    for (const auto& [label, data] : packets)
        call->DataPackets->Add(label, new TCallDataPacketItem(label, data));
    auto text = [&](const char* label) {
        const QString* value = Packet(packets, label);
        return value ? *value : QString();
    };
    call->CallForName = text("Console_CallForName");
    call->CallForExt = text("Console_CallForExt");
    call->CallForTechNo = text("Console_CallForTechNo");
    call->SetCallForTag(text("Console_CallForRID"));
    call->CallReason = text("Console_CallReason");
    call->TransferToDisplayExt = text("Console_TransferToDisplayExt");
    call->TransferToDialledNumber = text("Console_TransferToDialledNumber");
    call->ParkForHdrRef = text("Console_ParkForHdrRef");
    call->Notes = text("Console_HeldNotes");
    call->DataAddedBy = text("Console_DataAddedBy");
    // Presence alone locks the packets; the packet's value is not read.
    call->DataPacketsLocked = Packet(packets, "Console_DataPacketsLocked") != nullptr;
    call->CommunityRef = text("Console_CommunityRef");
    call->BillingOriginalContactRef = text("ECO_ContactID");
    call->ParkedBy = text("PARKED_BY");
    if (const QString* order = Packet(packets, "DISPLAY_CONTACT_PRIORITY_ORDER"))
        call->PartyDetails->SetPriorityOrder(*order);
    // The cast gives null when there is no serial call or it is of another type, and the serial
    // packets are then skipped. The number list and Completed keep their values when their packets
    // are absent, while CompletionAction falls back to 0, as it does for text that is not a
    // number.
    if (auto* serial = dynamic_cast<TSerialCall*>(call->SerialCall.get())) {
        if (const QString* list = Packet(packets, "Console_SerialCallNumList")) serial->SetFromText(*list);
        const QString* action = Packet(packets, "Console_SerialCallCompAction");
        serial->CompletionAction = action ? uint8_t(action->toInt()) : 0;
        if (Packet(packets, "Console_SerialCallCompleted")) serial->Completed = true;
    }
    // Comes last so that Update sees the identity, texts and packets already in place.
    call->Update(record);
}
