#pragma once
// The simulated server keeps the operator's own presence statuses of contacts: an amendment (321) makes
// or changes the contact status record, a deletion (322) removes it; each is confirmed (a new record's key
// in an online confirmation) and followed by the record change event of contact statuses, so that the
// console asks for the record again and shows the contact's changed presence. A record the server does
// not hold is refused. Only the asking session hears of the change.

namespace ctsim {

class TCtSimServer;

// Sets the handlers of records 321 and 322 (in place of plain confirmations).
void InstallContactStatusRequestHandlers(TCtSimServer& server);

} // namespace ctsim
