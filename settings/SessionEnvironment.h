#pragma once
// What the settings read of the session environment. The session subsystem registers its environment
// when it creates it and unregisters it before freeing it; until then there is none.

#include <QString>

class ISessionEnvironment {
public:
    virtual ~ISessionEnvironment() = default;
    // "NATIVE" when contacts are downloaded from the CT server, "DIRECT" when searched in the database.
    virtual QString ContactDownloadType() const = 0;
};

void GP_SetSessionEnvironment(ISessionEnvironment* environment);
// nullptr while no session environment exists.
ISessionEnvironment* GP_GetSessionEnvironment();
