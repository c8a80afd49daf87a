/*
 * Finds a number's contact in the directory database when the download type is cdtDirect, else
 * among the downloaded contacts, and converts a database hit into the same summary form.
 */
#include "console_session/ContactNumberLookup.h"

#include "console_session/ConsoleDirectoryDB.h"
#include "session/environment/LocalEnvironment.h"

TContactSummary GP_ContactSummaryOf(const TDBSummaryContact& found) {
    TContactSummary summary;
    // Trimming drops the joining space when a name is missing, so two empty names leave nothing
    // and the company is shown.
    const QString fullName = (found.FirstName + QLatin1Char(' ') + found.LastName).trimmed();
    summary.DisplayName = fullName.isEmpty() ? found.CompanyName : fullName;
    summary.EMail = found.Email;
    summary.ContactRef = found.ContactRef;
    summary.NoUR = found.ExtensionRef;
    summary.RID = found.RID;
    summary.RRG = found.RRGRef;
    summary.TechNo = found.TechnicalNumber;
    summary.Contact = found.Contact;
    return summary;
}

std::optional<TContactSummary> TContactNumberLookup::FindNumber(const QString& digits) {
    // No local environment yet also means the downloaded contacts.
    if (!G_LocalEnvironment || G_LocalEnvironment->DownloadType() != cdtDirect)
        return FDownloaded.FindNumber(digits);
    // Without the database's search thread nothing is found.
    const std::optional<TDBSummaryContact> found = FDatabase.ContactLookup(digits);
    if (!found) return std::nullopt;
    return GP_ContactSummaryOf(*found);
}
