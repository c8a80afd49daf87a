#pragma once
// What the session asks of the voice processing: the voice server's service status. Optional: until the
// voice processing registers itself, the absent form below drops the status.

#include "core/ServiceRegistry.h"

class TServiceStatus;

class IVoiceLink {
public:
    static constexpr const char* ServiceName = "IVoiceLink";
    class TAbsent;
    virtual ~IVoiceLink() = default;

    // A service status of a service the session does not handle itself.
    virtual void ProcessVoiceServerStatus(const TServiceStatus& record) = 0;
};

class IVoiceLink::TAbsent final : public IVoiceLink {
public:
    void ProcessVoiceServerStatus(const TServiceStatus& /*record*/) override {}
};
