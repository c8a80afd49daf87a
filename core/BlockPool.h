#pragma once
// Blocks of one size for the small objects a large directory makes by the ten thousand at once (its
// contacts, their rows and numbers, the download's records): carved in turn from chunks of many blocks, so
// that objects made one after the other lie one after the other, and a freed block is handed to the next
// object made. The chunks but one go back to the system when the last block in use is freed (a download's
// records once applied, a directory at logout).
//
// Built with AddressSanitizer or ThreadSanitizer, the classes that take their objects from a pool
// (TBlockPooled) take each from a plain new and delete of its own instead, so that those keep finding use
// after free, overruns and races on the objects.

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESMARA_BLOCK_POOL_PASS_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESMARA_BLOCK_POOL_PASS_THROUGH 1
#endif
#endif

class TBlockPool {
public:
    // Blocks of at least size bytes, aligned for any object of that size up to the default new alignment.
    explicit TBlockPool(size_t size, size_t blocksPerChunk = 256)
        : FBlockSize(RoundUp(size < sizeof(TFree) ? sizeof(TFree) : size)),
          FBlocksPerChunk(blocksPerChunk > 0 ? blocksPerChunk : 1) {}
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;
    // Frees its chunks: every block must be freed by then. The pools of TBlockPooled are never freed.
    ~TBlockPool() {
        for (std::byte* chunk : FChunks)
            ::operator delete(chunk);
    }

    size_t BlockSize() const { return FBlockSize; }
    // How many chunks the pool holds now.
    size_t ChunkCount() {
        std::lock_guard lock(FLock);
        return FChunks.size();
    }

    // Any thread.
    void* Allocate() {
        std::lock_guard lock(FLock);
        ++FInUse;
        if (FFree) {
            TFree* block = FFree;
            FFree = block->Next;
            return block;
        }
        if (FLeft == 0) {
            const size_t bytes = FBlocksPerChunk * FBlockSize;
            FChunks.reserve(FChunks.size() + 1);
            FNext = static_cast<std::byte*>(::operator new(bytes));
            FChunks.push_back(FNext);
            FLeft = FBlocksPerChunk;
        }
        void* block = FNext;
        FNext += FBlockSize;
        --FLeft;
        return block;
    }
    // A block of this pool; any thread.
    void Free(void* block) noexcept {
        if (!block) return;
        std::lock_guard lock(FLock);
        FreeLocked(block);
    }
    // Blocks of this pool (null ones skipped), as Free would free them one after another, in one hold of
    // the lock: a thread freeing a list of objects does not take the lock from a thread making new ones
    // for each of them. Any thread.
    void FreeMany(void* const* blocks, size_t count) noexcept {
        if (count == 0) return;
        std::lock_guard lock(FLock);
        for (size_t i = 0; i < count; ++i)
            if (blocks[i]) FreeLocked(blocks[i]);
    }

private:
    struct TFree {
        TFree* Next;
    };
    void FreeLocked(void* block) noexcept {
        if (--FInUse > 0) {
            FFree = ::new (block) TFree{FFree};
            return;
        }
        // All free: every chunk but the first goes, which serves on from its start (an object made and
        // freed on its own, again and again, does not take and give back a chunk each time).
        for (size_t i = 1; i < FChunks.size(); ++i)
            ::operator delete(FChunks[i]);
        FChunks.resize(1);
        FFree = nullptr;
        FNext = FChunks.front();
        FLeft = FBlocksPerChunk;
    }
    static size_t RoundUp(size_t size) {
        constexpr size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
        return (size + align - 1) / align * align;
    }

    const size_t FBlockSize;
    const size_t FBlocksPerChunk;
    std::mutex FLock;
    std::vector<std::byte*> FChunks;
    size_t FInUse = 0; // blocks handed out and not freed
    TFree* FFree = nullptr;
    std::byte* FNext = nullptr;
    size_t FLeft = 0;
};

// Gives class T (and only T itself: a class derived from it is larger and takes plain new) its objects from
// one pool of blocks of its size. T derives from it and has a virtual destructor if it is freed through a
// base pointer, so that its own delete is the one called.
template <class T> class TBlockPooled {
public:
#ifdef TESMARA_BLOCK_POOL_PASS_THROUGH
    static constexpr bool Pooled = false;
#else
    static constexpr bool Pooled = true;
#endif

    static void* operator new(size_t size) {
        return Pooled && size == sizeof(T) ? Pool().Allocate() : ::operator new(size);
    }
    static void operator delete(void* block, size_t size) noexcept {
        if (Pooled && size == sizeof(T))
            Pool().Free(block);
        else
            ::operator delete(block);
    }

    // Deletes the objects of a list and empties it, as resetting each in turn would: objects of T itself
    // go back to the pool a run at a time (FreeMany), those of a class derived from it through their own
    // delete.
    static void DeleteAll(std::vector<std::unique_ptr<T>>& objects) noexcept {
        if constexpr (Pooled) {
            constexpr size_t kRun = 64;
            void* blocks[kRun];
            size_t count = 0;
            for (std::unique_ptr<T>& object : objects) {
                if (!object) continue;
                if (typeid(*object) != typeid(T)) {
                    object.reset();
                    continue;
                }
                T* const own = object.release();
                own->~T();
                blocks[count++] = own;
                if (count == kRun) {
                    Pool().FreeMany(blocks, count);
                    count = 0;
                }
            }
            Pool().FreeMany(blocks, count);
        }
        objects.clear();
    }

private:
    static TBlockPool& Pool() {
        // Never freed: an object may be freed after the pool's static would have gone.
        static TBlockPool* const pool = new TBlockPool(sizeof(T));
        return *pool;
    }
};
