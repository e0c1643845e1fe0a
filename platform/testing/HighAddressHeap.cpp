/*
 * In 64-bit builds, serves the program's allocations from one 4 GiB arena reserved at 64 GiB or
 * higher, so that block addresses do not fit in 32 bits; other builds pass straight through to the
 * C runtime. Space is handed out by moving g_used forward under g_lock, and freeing an arena block
 * does nothing, so the space is not reused. If no slot can be reserved, g_failed sends allocations
 * to the C runtime, and InArena tells the two kinds of block apart.
 */
#include "platform/testing/HighAddressHeap.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

// The linker sends every call of these functions in the program here (--wrap);
// __real_* reaches the C runtime's own functions.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace {

#if defined(_WIN64)
// Each module linked with this code has an arena of its own: the first free
// 4 GiB slot from 64 GiB up.
constexpr std::uintptr_t kFirstSlot = std::uintptr_t(0x10) << 32;
constexpr std::size_t kArenaSize = std::size_t(1) << 32;
constexpr int kSlots = 64;
constexpr std::size_t kCommitStep = std::size_t(1) << 20;
constexpr std::size_t kHeader = 16;  // the block's size, keeping 16-byte alignment

SRWLOCK g_lock = SRWLOCK_INIT;
char* g_arena = nullptr;
bool g_failed = false;
std::size_t g_used = 0;
std::size_t g_committed = 0;

bool InArena(const void* block)
{
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto base = reinterpret_cast<std::uintptr_t>(g_arena);
    return g_arena && address >= base && address < base + kArenaSize;
}

void* ArenaAllocate(std::size_t size)
{
    // For example, 20 bytes round up to 32 and take 48 with the header; 0 bytes still take 16, so
    // the pointer is unique.
    const std::size_t need = kHeader + ((size + 15) & ~std::size_t(15));
    // Sizes near SIZE_MAX wrap in the sum above; this test turns them away before need is used.
    if (size > kArenaSize)
        return nullptr;
    AcquireSRWLockExclusive(&g_lock);
    for (int slot = 0; !g_arena && !g_failed && slot < kSlots; ++slot) {
        g_arena = static_cast<char*>(VirtualAlloc(reinterpret_cast<void*>(kFirstSlot + slot * kArenaSize),
                                                  kArenaSize, MEM_RESERVE, PAGE_NOACCESS));
    }
    g_failed = g_arena == nullptr;
    void* result = nullptr;
    if (g_arena && g_used + need <= kArenaSize) {
        while (g_used + need > g_committed) {
            if (!VirtualAlloc(g_arena + g_committed, kCommitStep, MEM_COMMIT, PAGE_READWRITE))
                break;
            g_committed += kCommitStep;
        }
        // A refused commit leaves the steps already gained counted, so a later call can go on from
        // there.
        if (g_used + need <= g_committed) {
            char* block = g_arena + g_used;
            *reinterpret_cast<std::size_t*>(block) = size;
            g_used += need;
            result = block + kHeader;
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    return result;
}

std::size_t ArenaSize(const void* block)
{
    return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(block) - kHeader);
}
#endif

}  // namespace

extern "C" {

#if defined(_WIN64)
void* __wrap_malloc(std::size_t size)
{
    if (void* block = ArenaAllocate(size))
        return block;
    // Once the arena exists, running out of it or a refused commit is reported as out of memory,
    // not served from the C runtime's heap.
    return g_failed ? __real_malloc(size) : nullptr;
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = __wrap_malloc(count * size);
    if (block && InArena(block))
        std::memset(block, 0, count * size);
    return block;
}

void* __wrap_realloc(void* block, std::size_t size)
{
    if (!block)
        return __wrap_malloc(size);
    if (!InArena(block))
        return __real_realloc(block, size);
    // Takes a new block even when shrinking; on failure the old one stays valid and untouched, as
    // realloc requires.
    void* grown = __wrap_malloc(size);
    if (grown) {
        const std::size_t old = ArenaSize(block);
        std::memcpy(grown, block, old < size ? old : size);
    }
    return grown;
}

void __wrap_free(void* block)
{
    if (block && !InArena(block))
        __real_free(block);
}
#else
void* __wrap_malloc(std::size_t size) { return __real_malloc(size); }
void* __wrap_calloc(std::size_t count, std::size_t size) { return __real_calloc(count, size); }
void* __wrap_realloc(void* block, std::size_t size) { return __real_realloc(block, size); }
void __wrap_free(void* block) { __real_free(block); }
#endif

}  // extern "C"

namespace Base::Testing {

// False until the first allocation reserves the arena, and for good if no slot was free.
bool HighAddressHeapActive()
{
#if defined(_WIN64)
    return g_arena != nullptr;
#else
    return false;
#endif
}

std::uintptr_t HighAddressHeapBase()
{
#if defined(_WIN64)
    return reinterpret_cast<std::uintptr_t>(g_arena);
#else
    return 0;
#endif
}

}  // namespace Base::Testing
