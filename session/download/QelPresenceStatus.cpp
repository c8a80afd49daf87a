/*
 * Empties the list of contact statuses from its end while the presence status is destroyed,
 * handing each one to a replaceable hook that does nothing until it is set.
 */
#include "session/download/QelPresenceStatus.h"

#include "core/ExceptionHandling.h"

std::function<void(TObject*)>& TQelPresenceStatus::ClearUserStatus() {
    static std::function<void(TObject*)> hook;
    return hook;
}

TQelPresenceStatus::~TQelPresenceStatus() {
    for (int i = StatusUsers->GetCount() - 1; i >= 0; --i) {
        TObject* user = StatusUsers->ExtractByIndex(i);
        GP_CatchLogContinue("TQelPresenceStatus.Destroy", [&] {
            if (const auto& clear = ClearUserStatus()) clear(user);
        });
    }
}
