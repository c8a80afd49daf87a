#pragma once
// The simulated server's answer to configuration requests (record 60): a start marker, up to the asked
// number of the scenario's records of the kind in key order from the request's first key on (after it, for
// kinds keyed by GUIDs), and an end marker, all with the request's invoke id. Before login it answers only
// what a console may ask before login, and refuses the rest with a failure record.
//
// The scenario lists the records under "configuration", by record kind:
//
//     "configuration": { "huntDevice": [ { "deviceRef": "DEV000001", "deviceType": 5 }, ... ] }
//
// A scripted record of kind "configurationChange" changes those records while the console runs and sends
// the record change event (233) that announces it; the console's request for that one record again then
// gets it (see EncodeConfigurationChange for its fields).
//
// The fault "ignoreKey" on record 60 answers every batch from the first record, as a server that does not
// honour the key would.

namespace ctsim {

class TCtSimServer;

// Sets the handler of record 60 and registers the configuration record kinds, so that scenarios can also
// send them as scripted records.
void InstallConfigurationHandlers(TCtSimServer& server);
// Puts the scenario's configuration lists in key order ahead of the first request and encodes the records
// that answers are put together from, as a server has its records indexed before clients ask.
void SortConfiguration(TCtSimServer& server);

} // namespace ctsim
