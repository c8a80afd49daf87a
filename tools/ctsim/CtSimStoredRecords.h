#pragma once
// Requests that change records the server keeps: speed dials (190 amend, 191 delete), directory groups
// (109 amend, 110 delete), directory group allocations (113 amend, 114 delete) and user preference records
// (646 store, 647 delete; a record stored under a reference the server does not hold yet is added under
// it, and a deletion without a reference names the owner's record of the data). The server keeps the
// change in the scenario's configuration list of that kind, confirms it (an online confirmation carrying
// the record's reference, new or kept) and announces it to every logged-in console with the record change
// event, so that each asks for the record again, as a server shared by several operators does. A record
// named by a deletion that the server does not hold is refused (invalid parameter); so is an amendment of
// a reference it does not hold.

#include <QString>
#include <QStringList>

namespace ctsim {

class TCtSimServer;
class TCtSimSession;
struct TCtSimRequest;

void InstallStoredRecordHandlers(TCtSimServer& server);
// The online confirmation of a change request, naming the record's reference.
void ConfirmWithReference(TCtSimSession& session, const TCtSimRequest& request, const QString& reference);
// From now on the confirmations of the stored records of those kinds (speedDial, dirGroupDetails,
// dirGroupAllocation, userPreferences) are held back, the records stored as before: a slow server. An
// empty list ends it and sends the held confirmations, late. False with a message for an unknown kind.
bool SetLateConfirmations(TCtSimServer& server, const QStringList& kinds, QString& error);

} // namespace ctsim
