#include "call_handling/PresenceForms.h"

#include "core/ServiceRegistry.h"

void GP_RefreshPresenceForms(TCustomPresenceStatus* status) {
    GP_Service<IPresenceForms>().UpdatePresenceStatus(status);
}
