/*
 * Frames the stream with 4-byte prefixes and hands each message to a presence client, whose event
 * callback checks every event as it is raised. Callback and framer share ok and raised, and one
 * violation fails the whole input.
 */
#include "fuzz/PresenceReceiveFuzz.h"

#include "core/IPFraming.h"
#include "presence_client/PresenceClientAPI.h"

bool FuzzPresenceReceiveOne(const uint8_t* data, size_t size) {
    TPresenceClientAPI client(false);
    bool ok = true;
    int32_t raised = 0;
    client.OnClientEvent = [&](TPresenceClientAPI* sender, TPresenceClientEvent event) {
        ++raised;
        if (event < pceConnection || event > pceStatistics) ok = false;
        TObject* object = sender->Notifications().EventObject();
        // Addresses are compared, so an equal copy of the data object would not pass.
        if (event == pcePresenceState && object != &sender->Notifications().PresenceState()) ok = false;
        if ((event == pceConfirmation || event == pceFailure) &&
            object != &sender->Notifications().Response())
            ok = false;
    };
    TFrameReader reader;
    reader.SetFormat(mftDWORD, 4);
    reader.OnMessage = [&](const char* message, uint32_t length) {
        // Counting around the call ties an event to this message, which works for events raised
        // before the call returns.
        const int32_t before = raised;
        client.ClientReceiveEvent(message, length);
        if (length < 8 && raised != before) ok = false;
    };
    reader.Feed(reinterpret_cast<const char*>(data), qsizetype(size));
    return ok;
}
