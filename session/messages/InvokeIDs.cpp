/*
 * Resets the request table by expanding the slot list again, so a slot added there is cleared
 * without a change here.
 */
#include "session/messages/InvokeIDs.h"

#include <type_traits>

std::unique_ptr<TInvokeIDs> G_InvokeIDs;

namespace {

template <class T> struct TIsAtomic : std::false_type {};
template <class T> struct TIsAtomic<std::atomic<T>> : std::true_type {};

template <class Kind> void ClearSlot(typename Kind::Type& slot) {
    // Atomics cannot be copy-assigned, so the fresh value is loaded from a temporary and stored.
    if constexpr (TIsAtomic<typename Kind::Type>::value)
        slot.store(Kind::Make().load());
    else
        slot = Kind::Make();
}

} // namespace

void TInvokeIDs::Clear() {
#define TESMARA_CLEAR_INVOKE_SLOT(kind, name) ClearSlot<TInvokeSlot##kind>(name);
    TESMARA_INVOKE_ID_SLOTS(TESMARA_CLEAR_INVOKE_SLOT)
#undef TESMARA_CLEAR_INVOKE_SLOT
}
