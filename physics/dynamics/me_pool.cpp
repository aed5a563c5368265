/*
 * Implements the fixed-capacity pools declared in the header. Create allocates one storage block
 * together with the free-list and position arrays, and FillFreeList sets entry i to slot i. Get
 * hands out the entry at index `used` and then advances `used`. Put finds the record's entry
 * through `position` and swaps it with the last handed-out entry. Destroy frees memory only when
 * `count` is positive, so destroying a pool left zeroed by a failed Create frees nothing.
 */
#include "physics/dynamics/me_pool.h"

#include "physics/dynamics/me_memory.h"

#include <cstdint>

int MeFixedPoolCreate(MeFixedPool* pool, int count, int size, int alignment)
{
    *pool = MeFixedPool{};
    if (count <= 0 || size < 0 || alignment < 0)
        return 0;
    int stride = size;
    char* storage;
    if (alignment > 0) {
        // Rounds the record size up to a multiple of the alignment: a size of 20 with alignment 16
        // gives a stride of 32.
        stride = (size + alignment - 1) / alignment * alignment;
        storage = static_cast<char*>(MeMemoryAPI.createAligned(static_cast<std::size_t>(count) * stride,
                                                               static_cast<unsigned>(alignment)));
    } else {
        storage = static_cast<char*>(MeMemoryAPI.create(static_cast<std::size_t>(count) * stride));
    }
    void** freeList = static_cast<void**>(MeMemoryAPI.create(sizeof(void*) * static_cast<std::size_t>(count)));
    int* position = static_cast<int*>(MeMemoryAPI.create(sizeof(int) * static_cast<std::size_t>(count)));
    // On any failed allocation, whatever was allocated is freed and the pool keeps the zeroed
    // state set at the top, so `count` stays 0.
    if (!storage || !freeList || !position) {
        if (storage) {
            if (alignment > 0)
                MeMemoryAPI.destroyAligned(storage);
            else
                MeMemoryAPI.destroy(storage);
        }
        if (freeList)
            MeMemoryAPI.destroy(freeList);
        if (position)
            MeMemoryAPI.destroy(position);
        return 0;
    }
    pool->storage = storage;
    pool->freeList = freeList;
    pool->position = position;
    // Destroy reads this flag to free `storage` with the allocator that created it.
    pool->aligned = alignment > 0 ? 1 : 0;
    pool->stride = stride;
    pool->count = count;
    MeFixedPoolFillFreeList(pool);
    pool->used = 0;
    return 1;
}

void MeFixedPoolDestroy(MeFixedPool* pool)
{
    // A zeroed pool (never created, or a failed Create) holds null pointers and is skipped.
    if (pool->count >= 1) {
        if (pool->aligned)
            MeMemoryAPI.destroyAligned(pool->storage);
        else
            MeMemoryAPI.destroy(pool->storage);
        MeMemoryAPI.destroy(pool->freeList);
        MeMemoryAPI.destroy(pool->position);
    }
    *pool = MeFixedPool{};
}

void MeFixedPoolFillFreeList(MeFixedPool* pool)
{
    for (int i = 0; i < pool->count; ++i) {
        pool->freeList[i] = pool->storage + static_cast<std::size_t>(i) * pool->stride;
        pool->position[i] = i;
    }
}

void* MeFixedPoolGet(MeFixedPool* pool)
{
    if (pool->used >= pool->count)
        return nullptr;
    // After a Put, the returned record sits at entry `used`, so it is the very next one handed
    // out.
    return pool->freeList[pool->used++];
}

void MeFixedPoolPut(MeFixedPool* pool, void* record)
{
    if (pool->used < 1)
        return;
    // Records of size 0 share one address: any of them stands for the others.
    if (pool->stride == 0) {
        if (record == pool->storage)
            --pool->used;
        return;
    }
    const char* p = static_cast<const char*>(record);
    // The subtraction wraps for a pointer below `storage`. The first test on the next line rejects
    // that case before the quotient is used.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(pool->storage);
    const std::uintptr_t stride = static_cast<std::uintptr_t>(pool->stride);
    // Rejects addresses before the block, between slot boundaries, or at or past slot `count`.
    if (p < pool->storage || offset % stride != 0 || offset / stride >= static_cast<std::uintptr_t>(pool->count))
        return;
    const int slot = static_cast<int>(offset / stride);
    const int entry = pool->position[slot];
    // An entry at or beyond `used` is already free, so a second Put of the same record does
    // nothing.
    if (entry >= pool->used)
        return;  // not handed out
    // The record trades entries with the last handed-out one, so entries 0 .. used-1 stay
    // exactly the records in use and the record is the next one out.
    const int last = pool->used - 1;
    // Example: with used = 3, putting the record at entry 0 moves entry 2's record to entry 0 and
    // the returned record to entry 2, and used becomes 2.
    void* moved = pool->freeList[last];
    const int movedSlot = static_cast<int>(
        (reinterpret_cast<std::uintptr_t>(moved) - reinterpret_cast<std::uintptr_t>(pool->storage)) / stride);
    pool->freeList[entry] = moved;
    pool->position[movedSlot] = entry;
    pool->freeList[last] = record;
    pool->position[slot] = last;
    pool->used = last;
}

// The number of records currently handed out.
int GetThirdWord(const MeFixedPool* pool) { return pool->used; }
