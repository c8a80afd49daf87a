#pragma once
// Finding a call id in the id arrays the call lists keep beside their calls. The lists hold hundreds of
// live calls and are searched on every call event, so the search compares eight ids at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index of the first id equal to `id` at or after `from`, or -1.
inline std::ptrdiff_t GP_FindCallId(const std::vector<int32_t>& ids, int32_t id, std::ptrdiff_t from = 0) {
    const int32_t* data = ids.data();
    const auto count = std::ptrdiff_t(ids.size());
    std::ptrdiff_t i = from;
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi32(id);
    for (; i + 8 <= count; i += 8) {
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), key);
        const __m128i high =
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 4)), key);
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) break; // the id is among these eight
    }
#endif
    for (; i < count; ++i)
        if (data[i] == id) return i;
    return -1;
}
