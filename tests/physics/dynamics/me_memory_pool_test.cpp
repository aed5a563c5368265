/*
 * Tests the engine's aligned allocator, its fixed-size record pool and its stack record, checking
 * alignment, the pad word stored before each aligned block, and the pool's handed-out bookkeeping
 * under shuffled, repeated and foreign returns. The allocation-failure cases swap
 * `MeMemoryAPI.create` through `FailingAllocator`, so a chosen allocation returns null. Warning
 * text is routed into `lastWarning` through `MeSetWarningOutput`, and each test restores the
 * previous output.
 */
#include "physics/dynamics/me_memory.h"
#include "physics/dynamics/me_message.h"
#include "physics/dynamics/me_pool.h"
#include "physics/dynamics/me_random.h"
#include "physics/dynamics/me_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds only the most recent warning; the integer argument is ignored.
std::string lastWarning;
void CaptureWarning(int, const char* text) { lastWarning = text; }

// Allocator that fails after a given number of successful calls.
int allocationsLeft = 0;
// Post-decrement means `allowed` calls succeed before failing. With 2, calls one and two allocate
// and the third returns null.
void* FailingMalloc(std::size_t size) { return allocationsLeft-- > 0 ? MeDefaultMalloc(size) : nullptr; }

struct FailingAllocator {
    // Copied at construction before `create` is replaced, so the destructor restores the whole
    // table even when an ASSERT leaves the test early.
    MeMemoryFunctions saved = MeMemoryAPI;
    explicit FailingAllocator(int allowed)
    {
        allocationsLeft = allowed;
        MeMemoryAPI.create = FailingMalloc;
    }
    ~FailingAllocator() { MeMemoryAPI = saved; }
};

}  // namespace

TEST(MeMemory, AlignedBlocksKeepTheirPadAndFree)
{
    for (unsigned alignment : {4u, 8u, 16u, 64u}) {
        for (int i = 0; i < 20; ++i) {
            char* block = static_cast<char*>(MallocCreateAligned(100 + i, alignment));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            std::uint32_t pad;
            // Reads the pad word from the four bytes just before the block; `memcpy` avoids an
            // unaligned load.
            std::memcpy(&pad, block - 4, 4);
            EXPECT_GE(pad, 4u);
            EXPECT_LT(pad, alignment + 4);
            std::memset(block, 0xAB, 100 + i);  // the sanitizers check the whole block is ours
            MeDefaultAlignedFree(block);
        }
    }
}

TEST(MeMemory, OddAlignmentWarnsButStillWorksAndZeroIsRefused)
{
    MeMessageOutput previous = MeSetWarningOutput(CaptureWarning);
    lastWarning.clear();
    for (unsigned alignment : {1u, 2u, 6u}) {
        char* block = static_cast<char*>(MallocCreateAligned(10, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        std::memset(block, 1, 10);
        MeDefaultAlignedFree(block);
    }
    // Only the last message is kept, so this checks the text one of the odd alignments produced.
    EXPECT_EQ(lastWarning, "MeWarning{0}: MallocCreateAligned: Alignment must be a multiple of sizeof(unsigned int).\n");
    EXPECT_EQ(MallocCreateAligned(10, 0), nullptr);
    MeSetWarningOutput(previous);
}

TEST(MeFixedPool, HandsOutUpToCapacityAndTakesBack)
{
    MeFixedPool pool;
    ASSERT_EQ(MeFixedPoolCreate(&pool, 3, 20, 16), 1);
    // Record size 20 rounded up to the 16-byte alignment gives a stride of 32.
    EXPECT_EQ(pool.stride, 32);
    EXPECT_EQ(pool.aligned, 1);
    std::set<void*> seen;
    void* records[3];
    for (void*& r : records) {
        r = MeFixedPoolGet(&pool);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r) % 16, 0u);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 3u);
    // Expected to match the number of records currently handed out.
    EXPECT_EQ(GetThirdWord(&pool), 3);
    EXPECT_EQ(MeFixedPoolGet(&pool), nullptr);

    // Out of order and twice: the first entries stay exactly the records still out.
    MeFixedPoolPut(&pool, records[0]);
    // A repeated return of the same record is ignored, so the count stays at 2, not 1.
    MeFixedPoolPut(&pool, records[0]);
    ASSERT_EQ(GetThirdWord(&pool), 2);
    // The first `used` entries of `freeList` are exactly the records still out, in any order.
    EXPECT_EQ((std::set<void*>{pool.freeList[0], pool.freeList[1]}), (std::set<void*>{records[1], records[2]}));
    // The most recently returned record is the next one handed out.
    EXPECT_EQ(MeFixedPoolGet(&pool), records[0]);
    MeFixedPoolPut(&pool, records[2]);
    MeFixedPoolPut(&pool, records[0]);
    MeFixedPoolPut(&pool, records[1]);
    EXPECT_EQ(GetThirdWord(&pool), 0);
    MeFixedPoolPut(&pool, records[1]);  // nothing handed out: ignored
    EXPECT_EQ(GetThirdWord(&pool), 0);
    std::set<void*> again;
    for (int i = 0; i < 3; ++i)
        again.insert(MeFixedPoolGet(&pool));
    EXPECT_EQ(again, seen);
    MeFixedPoolDestroy(&pool);

    MeFixedPool plain;
    ASSERT_EQ(MeFixedPoolCreate(&plain, 5, 7, 0), 1);
    // Alignment 0 leaves the stride at the raw record size and `aligned` at 0.
    EXPECT_EQ(plain.stride, 7);
    EXPECT_EQ(plain.aligned, 0);
    MeFixedPoolDestroy(&plain);
}

// Records returned in a shuffled order, some twice and some not the pool's at all: after
// every return the handed-out entries are exactly the records still out, and every record
// can be taken again.
TEST(MeFixedPool, RecordsComeBackInAnyOrderAndTheInUseEntriesStayExact)
{
    // A fixed seed makes the shuffles and the random double returns repeatable.
    MeRandomSeed(7);
    constexpr int count = 500;
    MeFixedPool pool;
    ASSERT_EQ(MeFixedPoolCreate(&pool, count, 24, 8), 1);
    std::vector<void*> out;
    for (int i = 0; i < count; ++i)
        out.push_back(MeFixedPoolGet(&pool));
    std::set<void*> live(out.begin(), out.end());
    ASSERT_EQ(live.size(), static_cast<size_t>(count));
    ASSERT_EQ(live.count(nullptr), 0u);
    auto handedOut = [&pool]() { return std::set<void*>(pool.freeList, pool.freeList + pool.used); };
    char outside[24];
    for (int round = 0; round < 3; ++round) {
        // Shuffle, return two thirds, then take some back.
        for (int i = count - 1; i > 0; --i)
            std::swap(out[i], out[MeRandom() % (i + 1)]);
        // The first round keeps 500 / 3 = 166 records and returns 334.
        const size_t keep = out.size() / 3;
        while (out.size() > keep) {
            void* r = out.back();
            out.pop_back();
            MeFixedPoolPut(&pool, r);
            live.erase(r);
            if (MeRandom() % 4 == 0)
                MeFixedPoolPut(&pool, r);  // a second return changes nothing
            MeFixedPoolPut(&pool, outside);
            // When `out` is empty this uses `r`, already returned, plus 4; either way the pointer
            // is inside a record and must be ignored.
            MeFixedPoolPut(&pool, static_cast<char*>(out.empty() ? r : out.front()) + 4);  // inside a record
            ASSERT_EQ(pool.used, static_cast<int>(live.size()));
            // `pool.used` is checked after every return; the full set comparison runs only when
            // `out.size()` is a multiple of 37.
            if (out.size() % 37 == 0) {
                ASSERT_EQ(handedOut(), live);
            }
            EXPECT_EQ(GetThirdWord(&pool), static_cast<int>(live.size()));
        }
        ASSERT_EQ(handedOut(), live);
        // The last record returned is the next one out.
        void* last = MeFixedPoolGet(&pool);
        EXPECT_EQ(live.count(last), 0u);
        out.push_back(last);
        live.insert(last);
        // Refills to 500, then 400, then 300 records over the three rounds.
        while (static_cast<int>(out.size()) < count - round * 100) {
            void* r = MeFixedPoolGet(&pool);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(live.insert(r).second);
            out.push_back(r);
        }
        ASSERT_EQ(handedOut(), live);
    }
    // Drains the pool until it reports empty, so `used` ends at full capacity.
    while (MeFixedPoolGet(&pool))
        ;
    EXPECT_EQ(pool.used, count);
    MeFixedPoolDestroy(&pool);
}

TEST(MeFixedPool, EmptyPoolsWhenCountIsZeroOrAllocationFails)
{
    MeFixedPool pool;
    EXPECT_EQ(MeFixedPoolCreate(&pool, 0, 8, 0), 0);
    EXPECT_EQ(MeFixedPoolGet(&pool), nullptr);
    MeFixedPoolDestroy(&pool);
    // Allowing 0, 1 and then 2 allocations makes each early allocation fail in turn; every failure
    // must leave a zero-count pool that `Get` and `Destroy` still accept.
    for (int allowed = 0; allowed < 3; ++allowed) {
        FailingAllocator failing(allowed);
        EXPECT_EQ(MeFixedPoolCreate(&pool, 4, 8, 16), 0);
        EXPECT_EQ(pool.count, 0);
        EXPECT_EQ(MeFixedPoolGet(&pool), nullptr);
        MeFixedPoolDestroy(&pool);
    }
}

TEST(MeStack, CreateInitialisesMarksAndFailsCleanly)
{
    MeStack* stack = MeStackCreate(50);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->capacity, 50);
    EXPECT_EQ(stack->count0, 0);
    // A new stack sets `mark[2]` to its capacity.
    EXPECT_EQ(stack->mark[2], 50);
    stack->count1 = 7;
    stack->mark[0] = 3;
    // Expected to clear `count1` and set `mark[0]` back to the capacity.
    MeFixedPoolResetCursor(stack);
    EXPECT_EQ(stack->count1, 0);
    EXPECT_EQ(stack->mark[0], 50);
    MeFreeRecordAndBuffer(stack);
    // Creation must return null whether the first or the second allocation fails.
    for (int allowed = 0; allowed < 2; ++allowed) {
        FailingAllocator failing(allowed);
        EXPECT_EQ(MeStackCreate(10), nullptr);
    }
}
