#pragma once
// What the presence statuses and the busy lamp field ask of the subsystems above them: the presence
// engine's connections to its sources (IPresenceConnections), the settings of the console's own presence
// source (IOwnPresenceSource), the directory's contact-number index (IContactNumberIndex), the contact
// behind a monitored number (IContactNumberDetails) and the status window (IBLFStatusWindowHost). Each
// is registered by whoever implements it (core/ServiceRegistry.h); tests register fakes. While none is
// registered the absent form answers no, none or 0 and does nothing.

#include "core/ServiceRegistry.h"
#include "settings/QelTypes.h"

#include <QString>

#include <cstdint>

class IBLFStatusWindow;
class IPhoneRow;
class TCustomBLFResource;

// The presence engine: whether the server and the calendar are reachable, and per source how many times
// its driver connected (a status subscribed on an older connection must be asked again).
class IPresenceConnections {
public:
    static constexpr const char* ServiceName = "IPresenceConnections";
    class TAbsent;
    virtual ~IPresenceConnections() = default;

    // The presence server is connected and logged in.
    virtual bool IsServerReady() = 0;
    // The calendar thread reaches the calendar.
    virtual bool IsCalendarConnected() = 0;
    virtual int32_t ConnectionNumber(TDriverType type) = 0;
};

// The presence environment's settings of the console's own presence source.
class IOwnPresenceSource {
public:
    static constexpr const char* ServiceName = "IOwnPresenceSource";
    class TAbsent;
    virtual ~IOwnPresenceSource() = default;

    // The source may be used.
    virtual bool IsAllowed() = 0;
    // ... and is switched on.
    virtual bool IsEnabled() = 0;
};

// The directory's index of contact numbers.
class IContactNumberIndex {
public:
    static constexpr const char* ServiceName = "IContactNumberIndex";
    class TAbsent;
    virtual ~IContactNumberIndex() = default;

    // The phone row of a number (looked up in the index's form of the number); nullptr when none.
    virtual IPhoneRow* FindPhoneByNumber(const QString& number) = 0;
};

// The contact behind a number the lamps show, as the call handling finds and amends it.
class IContactNumberDetails {
public:
    static constexpr const char* ServiceName = "IContactNumberDetails";
    class TAbsent;
    virtual ~IContactNumberDetails() = default;

    // The display name of the contact found for a number; empty when none.
    virtual QString ContactNameOfNumber(const QString& number) = 0;
    // The resource of the row's number became active: writes its learned device name back to the row's
    // contact number, or clears an invalid one.
    virtual void UpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) = 0;
};

// The window that shows one monitored phone in detail.
class IBLFStatusWindowHost {
public:
    static constexpr const char* ServiceName = "IBLFStatusWindowHost";
    class TAbsent;
    virtual ~IBLFStatusWindowHost() = default;

    // The status window while it exists; nullptr otherwise.
    virtual IBLFStatusWindow* StatusWindow() = 0;
};

class IPresenceConnections::TAbsent final : public IPresenceConnections {
public:
    bool IsServerReady() override { return false; }
    bool IsCalendarConnected() override { return false; }
    // No engine, no connection yet: nothing is older than that.
    int32_t ConnectionNumber(TDriverType /*type*/) override { return 0; }
};

class IOwnPresenceSource::TAbsent final : public IOwnPresenceSource {
public:
    bool IsAllowed() override { return false; }
    bool IsEnabled() override { return false; }
};

class IContactNumberIndex::TAbsent final : public IContactNumberIndex {
public:
    IPhoneRow* FindPhoneByNumber(const QString& /*number*/) override { return nullptr; }
};

class IContactNumberDetails::TAbsent final : public IContactNumberDetails {
public:
    QString ContactNameOfNumber(const QString& /*number*/) override { return QString(); }
    void UpdateResourceID(IPhoneRow* /*row*/, TCustomBLFResource* /*resource*/) override {}
};

class IBLFStatusWindowHost::TAbsent final : public IBLFStatusWindowHost {
public:
    IBLFStatusWindow* StatusWindow() override { return nullptr; }
};
