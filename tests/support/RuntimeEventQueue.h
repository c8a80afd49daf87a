#pragma once
// Reading a runtime event queue from a test while the queue's thread may still run: the items are read
// under the queue's own lock, since the thread takes and frees an item as soon as the lock is let go.
// Header only: the test programs that use it link the queue's library.

#include "session/threads/RuntimeEventList.h"

#include <type_traits>
#include <vector>

namespace testsupport {

// What read makes of each queued item, in run order.
template <class TRead> auto QueuedEvents(TRuntimeEventList& events, TRead read) {
    std::vector<std::decay_t<std::invoke_result_t<TRead&, const TRuntimeEventItem&>>> result;
    const auto guard = events.Guard();
    for (const TRuntimeEventItem* item : events.ItemsInOrder())
        result.push_back(read(*item));
    return result;
}

} // namespace testsupport
