#include "console_window/WindowLamps.h"

#include "ct_client/ICDAgent.h"
#include "presence/BLFResource.h"
#include "session/calls/CallsServices.h"
#include "session/contacts/ContactRows.h"

#include <algorithm>

void GP_LampResourceOfRow(const TPhoneDisplayObject& phone, TShownRow& row) {
    const TCustomBLFResource* resource = phone.BLFResource();
    if (!resource) return;
    row.ResourceExists = true;
    row.ResourceState = resource->GetSubscriptionState();
    row.Retries = resource->Retries();
    row.OnDemandUnknown = resource->IsUnknownOnDemand();
    row.AsksAvailabilityCheck = resource->AvailabilityCheck();
}

void GP_LampRetryTaken(TPhoneDisplayObject& phone) {
    if (TCustomBLFResource* resource = phone.BLFResource())
        resource->SetRetries(std::max(0, resource->Retries() - 1));
}

bool GP_LampAgentLoggedIn() {
    const TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    return agent && agent->LoggedIn();
}
