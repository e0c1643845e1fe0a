#pragma once
// The byte buffer that the data converters hand between stages. It either
// wraps memory it does not own or owns one buffer it allocated; it never grows:
// a new size is a new assignment.

#include "platform/ResultWords.h"

#include <cstdint>

namespace Base {

class MemoryContainer {
public:
    // Who owns the buffer.
    static constexpr std::int32_t WrapsCallerBytes = 0;
    static constexpr std::int32_t OwnsZeroed = 1;
    static constexpr std::int32_t OwnsCopy = 2;
    static constexpr std::int32_t WrapsSharedBytes = 3;  // an out-buffer that shares its in-buffer

    MemoryContainer() = default;
    MemoryContainer(const MemoryContainer&) = delete;
    MemoryContainer& operator=(const MemoryContainer&) = delete;
    virtual ~MemoryContainer();

    // Replaces the old buffer. Modes 1 and 2 allocate (mode 2 copies the
    // bytes, which may lie in the old buffer, or zeroes when there are none);
    // other modes use the pointer as is.
    ResultWord Assign(const void* bytes, std::uint32_t size, std::int32_t mode);
    // Allocates a buffer of size bytes holding a copy of source (zeroed when
    // source is null) and takes ownership of it as mode 2; the old buffer is
    // freed afterwards, so source may point into it.
    void AllocateCopy(std::uint32_t size, const void* source);
    void Release() noexcept;

    bool OwnsBuffer() const noexcept { return mode == OwnsZeroed || mode == OwnsCopy; }

    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    std::uint8_t* cursor = nullptr;  // moved by the owner
    std::uint32_t length = 0;        // bytes in use
    std::int32_t mode = WrapsCallerBytes;
};

} // namespace Base
