// The pool of blocks that a class's many small objects come from: a freed block handed out again first,
// blocks made in a row lying one after the other, further chunks taken as one fills and all but one given
// back with the last block in use, and a class's own new and delete, which only the class itself takes from
// its pool.

#include "core/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

uintptr_t Address(const void* block) {
    return reinterpret_cast<uintptr_t>(block);
}

TEST(BlockPool, FreedBlocksAreHandedOutAgainLastFreedFirst) {
    TBlockPool pool(40, 8);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.Allocate(), a);
    // With none freed, the next block is a new one.
    void* d = pool.Allocate();
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_NE(d, c);
    for (void* block : {a, b, c, d})
        pool.Free(block);
}

TEST(BlockPool, BlocksOfAChunkFollowEachOtherAndFurtherChunksDoNotOverlap) {
    // Sizes are rounded up to the default new alignment, and no block is smaller than a pointer.
    struct TCase {
        size_t Size;
        size_t BlockSize;
    };
    const size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    for (const TCase& c : {TCase{1, align}, TCase{align, align}, TCase{align + 1, 2 * align},
                           TCase{1000, (1000 + align - 1) / align * align}}) {
        SCOPED_TRACE(c.Size);
        constexpr size_t perChunk = 4;
        TBlockPool pool(c.Size, perChunk);
        ASSERT_EQ(pool.BlockSize(), c.BlockSize);
        std::vector<void*> blocks;
        for (size_t i = 0; i < 3 * perChunk + 1; ++i)
            blocks.push_back(pool.Allocate());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(Address(blocks[i]) % align, 0u);
            if (i % perChunk != 0) {
                EXPECT_EQ(Address(blocks[i]), Address(blocks[i - 1]) + c.BlockSize);
            }
        }
        // Every block is written whole, and none overlaps another.
        std::vector<uintptr_t> starts;
        for (void* block : blocks) {
            std::fill_n(static_cast<unsigned char*>(block), c.Size, 0xA5);
            starts.push_back(Address(block));
        }
        std::sort(starts.begin(), starts.end());
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i], starts[i - 1] + c.BlockSize);
        for (void* block : blocks)
            pool.Free(block);
    }
}

TEST(BlockPool, TheChunksButOneGoWhenTheLastBlockInUseIsFreed) {
    TBlockPool pool(32, 4);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.ChunkCount(), 2u);
    for (int i = 0; i < 4; ++i)
        pool.Free(blocks[size_t(i)]);
    EXPECT_EQ(pool.ChunkCount(), 2u) << "a block is still in use";
    // The blocks freed serve again before a new chunk is taken.
    for (int i = 0; i < 4; ++i)
        blocks[size_t(i)] = pool.Allocate();
    EXPECT_EQ(pool.ChunkCount(), 2u);
    for (void* block : blocks)
        pool.Free(block);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    // The chunk kept serves from its start, one block after another, and no other is taken for it.
    void* first = pool.Allocate();
    void* second = pool.Allocate();
    EXPECT_EQ(Address(second), Address(first) + pool.BlockSize());
    EXPECT_EQ(pool.ChunkCount(), 1u);
    pool.Free(first);
    pool.Free(second);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST(BlockPool, FreeingManyAtOnceIsFreeingEachInTurn) {
    // A run with a null in it: the freed blocks come back last freed first, as after Free of each.
    TBlockPool pool(24, 4);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(pool.Allocate());
    const std::array<void*, 4> run{blocks[1], nullptr, blocks[4], blocks[2]};
    pool.FreeMany(run.data(), run.size());
    EXPECT_EQ(pool.Allocate(), blocks[2]);
    EXPECT_EQ(pool.Allocate(), blocks[4]);
    EXPECT_EQ(pool.Allocate(), blocks[1]);
    EXPECT_EQ(pool.ChunkCount(), 2u);
    // A run that frees the last block in use gives back the chunks but one, and the one kept serves from
    // its start again.
    pool.FreeMany(blocks.data(), blocks.size());
    EXPECT_EQ(pool.ChunkCount(), 1u);
    void* first = pool.Allocate();
    void* second = pool.Allocate();
    EXPECT_EQ(Address(second), Address(first) + pool.BlockSize());
    pool.FreeMany(nullptr, 0);
    void* const both[] = {first, second};
    pool.FreeMany(both, 2);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

class TPooledBase : public TBlockPooled<TPooledBase> {
public:
    explicit TPooledBase(int value, int* destroyed = nullptr) : Value(value), Destroyed(destroyed) {}
    virtual ~TPooledBase() {
        if (Destroyed) ++*Destroyed;
    }
    int Value;
    int* Destroyed;
};

// Larger than its base: its objects do not fit the base's blocks and come from plain new.
class TLargerDerived : public TPooledBase {
public:
    explicit TLargerDerived(int value, int* destroyed = nullptr) : TPooledBase(value, destroyed) {
        Extra.fill(value);
    }
    std::array<int64_t, 16> Extra{};
};

TEST(BlockPooled, ObjectsOfTheClassAndOfALargerDerivedOneLiveAndGoThroughBasePointers) {
    std::vector<std::unique_ptr<TPooledBase>> objects;
    for (int i = 0; i < 600; ++i) // more than a chunk holds
        objects.push_back(i % 3 == 0 ? std::make_unique<TLargerDerived>(i)
                                     : std::make_unique<TPooledBase>(i));
    std::set<const TPooledBase*> distinct;
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->Value, int(i));
        if (i % 3 == 0) {
            EXPECT_EQ(static_cast<TLargerDerived&>(*objects[i]).Extra.back(), int64_t(i));
        }
        distinct.insert(objects[i].get());
    }
    EXPECT_EQ(distinct.size(), objects.size());
    // Freed in another order than made, then made again: the freed blocks serve the new objects.
    for (size_t i = 0; i < objects.size(); i += 2)
        objects[i].reset();
    for (size_t i = 0; i < objects.size(); i += 2)
        objects[i] = std::make_unique<TPooledBase>(-int(i));
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]->Value, i % 2 == 0 ? -int(i) : int(i));
    if (TBlockPooled<TPooledBase>::Pooled) {
        // A block freed is the next one handed out.
        const TPooledBase* freed = objects[1].get();
        objects[1].reset();
        objects[1] = std::make_unique<TPooledBase>(7);
        EXPECT_EQ(objects[1].get(), freed);
    }
}

TEST(BlockPooled, DeletingAListDestroysEachObjectOnceAndGivesTheirBlocksBack) {
    // More objects than a run of blocks given back at once, the class's own and larger derived ones mixed,
    // and empty entries.
    // One object outlives the list, so that the pool does not start afresh once the list is gone.
    const auto survivor = std::make_unique<TPooledBase>(-1);
    int destroyed = 0;
    int made = 0;
    const TPooledBase* lastOwn = nullptr;
    std::vector<std::unique_ptr<TPooledBase>> objects;
    for (int i = 0; i < 300; ++i) {
        if (i % 7 == 3) {
            objects.push_back(nullptr);
            continue;
        }
        if (i % 5 == 0) {
            objects.push_back(std::make_unique<TLargerDerived>(i, &destroyed));
        } else {
            objects.push_back(std::make_unique<TPooledBase>(i, &destroyed));
            lastOwn = objects.back().get();
        }
        ++made;
    }
    TBlockPooled<TPooledBase>::DeleteAll(objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(destroyed, made);
    if (TBlockPooled<TPooledBase>::Pooled) {
        // The last object of the class freed gave its block back last: it is the next one handed out.
        const auto next = std::make_unique<TPooledBase>(1);
        EXPECT_EQ(next.get(), lastOwn);
    }
    EXPECT_EQ(survivor->Value, -1);
}

} // namespace
