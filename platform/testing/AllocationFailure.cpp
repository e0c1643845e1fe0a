#include "platform/testing/AllocationFailure.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The linker sends every call of malloc, calloc and realloc in the program
// here (--wrap), and __real_* reaches the C runtime's own functions.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<std::size_t> g_failFrom{SIZE_MAX};
std::atomic<std::size_t> g_refused{0};

bool Refuse(std::size_t size)
{
    if (size < g_failFrom.load(std::memory_order_relaxed))
        return false;
    g_refused.fetch_add(1, std::memory_order_relaxed);
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" {

void* __wrap_malloc(std::size_t size)
{
    return Refuse(size) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    // A product that overflows is the C runtime's to refuse.
    if (size != 0 && count <= SIZE_MAX / size && Refuse(count * size))
        return nullptr;
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size)
{
    return Refuse(size) ? nullptr : __real_realloc(block, size);
}

}  // extern "C"

namespace Base::Testing {

FailLargeAllocations::FailLargeAllocations(std::size_t bytes)
    : previousLimit_(g_failFrom.exchange(bytes)), refusedAtStart_(g_refused.load())
{
}

FailLargeAllocations::~FailLargeAllocations()
{
    g_failFrom.store(previousLimit_);
}

std::size_t FailLargeAllocations::Refused() const
{
    return g_refused.load() - refusedAtStart_;
}

}  // namespace Base::Testing
