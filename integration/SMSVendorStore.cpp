#include "integration/SMSVendorStore.h"

#include "core/ExceptionHandling.h"

void TSMSVendorStore::AddVendorDetails(const TSMSVendorSettings& vendor) {
    GP_CatchLogContinue("TSMSComponent.AddVendorDetails", [&] {
        // The component keeps the password as a secure string of its own: the plain copy lives only for
        // the hand-over.
        QString password;
        if (vendor.Password) {
            IPlainStringPtr plain = vendor.Password->Retrieve();
            password = plain ? plain->ToString() : QString();
            vendor.Password->Release(plain);
        }
        FComponent.AddVendorDetails(vendor.Reference, vendor.Name, vendor.Method, vendor.URL, vendor.Flag,
                                    vendor.UserName, password, vendor.ResultMarker, vendor.MaxCharacters,
                                    vendor.ProfileXML);
        WipeString(password);
    });
}

void TSMSVendorStore::DeleteVendor(const QString& reference) {
    GP_CatchLogContinue("TSMSComponent.DeleteVendor", [&] { FComponent.DeleteVendor(reference); });
}
