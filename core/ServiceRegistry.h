#pragma once

// Process-wide services by their interface: one slot per interface, filled at start-up by the code that
// implements it and read by every layer below without knowing who that is.
//
// Each interface I names itself and its absent form, defined in the same header with every body inside
// the class, answering what a caller gets while nothing is registered:
//     class IExample {
//     public:
//         static constexpr const char* ServiceName = "IExample";
//         class TAbsent;
//         virtual ~IExample() = default;
//         virtual bool Ready() = 0;
//     };
//     class IExample::TAbsent final : public IExample {
//     public:
//         bool Ready() override { return false; }
//     };
//
// The slot is one atomic pointer, so worker threads read it without a lock and a service swapped while
// they run is seen either whole or not at all. Keeping the registered object alive while others may still
// call it stays its owner's business.

#include <atomic>
#include <cstdint>
#include <span>
#include <typeinfo>

namespace service_registry_detail {

template <class I> struct TSlot { static inline std::atomic<I*> Current{nullptr}; };

// The trace log's opening in which the absent form of I last wrote its line (0: none yet).
template <class I> struct TAbsentTraced { static inline std::atomic<uint32_t> Opening{0}; };

// The interface's ServiceName, or its type's name where it gives none.
template <class I> const char* NameOf() {
    if constexpr (requires { I::ServiceName; })
        return I::ServiceName;
    else
        return typeid(I).name();
}

// Whether the trace log takes a line now, which opening of the trace log that is, and the line of an
// absent service's use.
bool AbsentTraceWanted();
uint32_t TraceLogOpening();
void TraceAbsentService(const char* name);

inline std::atomic<bool>& MissingServiceAssert() {
    static std::atomic<bool> on{true};
    return on;
}

} // namespace service_registry_detail

// The registered service, else the interface's absent form (one shared instance). The absent form's
// first use while the trace log takes lines writes one line naming the service, once in each opening of
// the log (so a log started again, by a later run in the same process say, names it too): a feature left
// out of the composition is found in the log instead of doing nothing unseen.
template <class I> I& GP_Service() {
    if (I* service = service_registry_detail::TSlot<I>::Current.load(std::memory_order_acquire))
        return *service;
    using TTraced = service_registry_detail::TAbsentTraced<I>;
    // Marked before the line is written: a use on the way to the log writes nothing more.
    if (service_registry_detail::AbsentTraceWanted()) {
        const uint32_t opening = service_registry_detail::TraceLogOpening();
        uint32_t traced = TTraced::Opening.load(std::memory_order_relaxed);
        if (traced != opening && TTraced::Opening.compare_exchange_strong(traced, opening))
            service_registry_detail::TraceAbsentService(service_registry_detail::NameOf<I>());
    }
    static typename I::TAbsent absent;
    return absent;
}

// The registered service; nullptr while none is.
template <class I> I* GP_FindService() {
    return service_registry_detail::TSlot<I>::Current.load(std::memory_order_acquire);
}

// Registers service in place of whatever was there; nullptr withdraws it.
template <class I> void GP_RegisterService(I* service) {
    service_registry_detail::TSlot<I>::Current.store(service, std::memory_order_release);
}

// Withdraws service only when it is the registered one, so that an owner going away never withdraws a
// successor's registration. True when it was withdrawn.
template <class I> bool GP_UnregisterService(I* service) {
    if (!service) return false;
    return service_registry_detail::TSlot<I>::Current.compare_exchange_strong(service, nullptr,
                                                                              std::memory_order_acq_rel);
}

// Registers service unless one is there already (a test's fake, say). True when it was registered.
template <class I> bool GP_RegisterServiceIfAbsent(I* service) {
    if (!service) return false;
    I* none = nullptr;
    return service_registry_detail::TSlot<I>::Current.compare_exchange_strong(none, service,
                                                                              std::memory_order_acq_rel);
}

// Registers a service for its own lifetime and puts back what was registered before. Scopes nest in the
// order of their lifetimes.
template <class I> class TScopedService {
public:
    explicit TScopedService(I* service)
        : FPrevious(service_registry_detail::TSlot<I>::Current.exchange(service, std::memory_order_acq_rel)) {
    }
    ~TScopedService() { GP_RegisterService<I>(FPrevious); }
    TScopedService(const TScopedService&) = delete;
    TScopedService& operator=(const TScopedService&) = delete;

private:
    I* FPrevious;
};

// One line of a table of services something cannot start without.
struct TServiceRequirement {
    const char* Name;
    bool (*Registered)();
    void (*Withdraw)();
};

template <class I> constexpr TServiceRequirement RequiredService() {
    return {I::ServiceName, [] { return GP_FindService<I>() != nullptr; },
            [] { GP_RegisterService<I>(nullptr); }};
}

// The first requirement of the table that is not registered; nullptr when all are.
inline const TServiceRequirement* GP_FirstMissingService(std::span<const TServiceRequirement> required) {
    for (const TServiceRequirement& requirement : required)
        if (!requirement.Registered()) return &requirement;
    return nullptr;
}

// Whether a start refused for a missing service also asserts in debug builds; a test of the refusal turns
// it off.
inline void GP_SetMissingServiceAssert(bool on) {
    service_registry_detail::MissingServiceAssert().store(on);
}
inline bool GP_MissingServiceAssert() {
    return service_registry_detail::MissingServiceAssert().load();
}
