#pragma once
// The directory's look-up of a number (a caller's, a dialled one) as the contact source says: with the
// contacts downloaded into memory, the contact owning the number; with the directory database ("DIRECT"),
// the database's contact of the number, the number reaching the database only as a bound parameter.

#include "call_handling/DialKeyDestination.h"
#include "directory/db/DBLookups.h"

class TConsoleDirectoryDB;

// The summary of the database's contact: the full name is the first and last names joined; the name shown
// is the full name, else the company.
TContactSummary GP_ContactSummaryOf(const TDBSummaryContact& found);

class TContactNumberLookup final : public IContactSummaryLookup {
public:
    TContactNumberLookup(IContactSummaryLookup& downloaded, TConsoleDirectoryDB& database)
        : FDownloaded(downloaded), FDatabase(database) {}
    // Main thread.
    std::optional<TContactSummary> FindNumber(const QString& digits) override;

private:
    IContactSummaryLookup& FDownloaded;
    TConsoleDirectoryDB& FDatabase;
};
