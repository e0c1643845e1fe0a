#pragma once
// Makes large allocations fail on purpose, so that tests can reach the
// out-of-memory paths the same way in the 32-bit and the 64-bit build (a
// 64-bit process cannot simply have its address space filled). Only programs
// linked with the mekto_allocation_failure library have it: that library
// routes malloc, calloc and realloc of the whole program through a check.

#include <cstddef>

namespace Base::Testing {

// While an instance lives, every allocation of at least `bytes` in the process
// fails as if the address space were full; smaller ones go on as usual.
class FailLargeAllocations {
public:
    explicit FailLargeAllocations(std::size_t bytes);
    ~FailLargeAllocations();
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;

    // How many allocations were refused while this instance lived.
    std::size_t Refused() const;

private:
    std::size_t previousLimit_;
    std::size_t refusedAtStart_;
};

}  // namespace Base::Testing
