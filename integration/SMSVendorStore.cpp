#include "integration/SMSVendorStore.h"

#include "core/ExceptionHandling.h"

#include <QScopeGuard>

void TSMSVendorStore::AddVendorDetails(const TSMSVendorSettings& vendor) {
    GP_CatchLogContinue("TSMSComponent.AddVendorDetails", [&] {
        // The component keeps the password as a secure string of its own, made while the download's is
        // retrieved: releasing wipes the plain text, and every copy of it shares that text.
        IPlainStringPtr plain = vendor.Password ? vendor.Password->Retrieve() : nullptr;
        const auto release = qScopeGuard([&] {
            if (plain) vendor.Password->Release(plain);
        });
        FComponent.AddVendorDetails(vendor.Reference, vendor.Name, vendor.Method, vendor.URL, vendor.Flag,
                                    vendor.UserName, plain ? plain->ToString() : QString(),
                                    vendor.ResultMarker, vendor.MaxCharacters, vendor.ProfileXML);
    });
}

void TSMSVendorStore::DeleteVendor(const QString& reference) {
    GP_CatchLogContinue("TSMSComponent.DeleteVendor", [&] { FComponent.DeleteVendor(reference); });
}
