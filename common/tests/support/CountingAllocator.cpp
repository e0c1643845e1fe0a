/*
 * Routes the global new and delete operators through malloc and free while keeping one shared
 * count of the blocks still held.
 */
#include "support/CountingAllocator.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

volatile long g_live = 0;

void* CountedAllocate(std::size_t size)
{
    // malloc(0) may return null, which would pass for a failure, so at least one byte is
    // requested.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    InterlockedIncrement(&g_live);
    return block;
}

void CountedFree(void* block) noexcept
{
    // Deleting null is legal and must not lower the count.
    if (!block)
        return;
    InterlockedDecrement(&g_live);
    std::free(block);
}

}  // namespace

namespace Common::Testing {

long LiveAllocations()
{
    return g_live;
}

}  // namespace Common::Testing

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedFree(block); }
