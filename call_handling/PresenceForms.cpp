#include "call_handling/PresenceForms.h"

#include "core/ServiceRegistry.h"

void GP_RefreshPresenceForms(const QString& contactRef, int32_t driverType) {
    GP_Service<IPresenceForms>().UpdatePresenceStatus(contactRef, driverType);
}
