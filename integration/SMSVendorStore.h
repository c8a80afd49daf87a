#pragma once
// The SMS component as the download's vendor store: each vendor the server sends becomes, or replaces, the
// component's profile of that reference.

#include "integration/SMSComponent.h"
#include "session/processing/ProcessingServices.h"

class TSMSVendorStore final : public ISMSVendorStore {
public:
    explicit TSMSVendorStore(TSMSComponent& component) : FComponent(component) {}

    void AddVendorDetails(const TSMSVendorSettings& vendor) override;
    void DeleteVendor(const QString& reference) override;

private:
    TSMSComponent& FComponent;
};
