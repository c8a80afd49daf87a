#pragma once
// The simulated server keeps the directory the console edits: a contact, number, item, information or
// directory-group number request changes the scenario's configuration records of that kind, is confirmed
// (a new record's reference in an online confirmation), and the record change event (233) that a server
// sends for the change follows, so that the console asks for the record again as it does for any change.
// Only the asking session hears of the change.

#include <QString>
#include <QStringList>

namespace ctsim {

class TCtSimServer;

// Sets the handlers of records 54 to 59, 111, 112, 172 and 173 (in place of plain confirmations).
void InstallContactRequestHandlers(TCtSimServer& server);

// The record kinds ("contactDetails", "contactNumber", "contactItem", "contactInfo", "dirGroupNumber")
// whose add, amend and delete requests the server refuses from now on, with the reason "database update
// error" (empty: none). False, with the reason, for a kind it does not know.
bool SetRefusedContactRequests(TCtSimServer& server, const QStringList& kinds, QString& error);

} // namespace ctsim
