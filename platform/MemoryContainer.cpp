#include "platform/MemoryContainer.h"

#include <cstring>

namespace Base {

MemoryContainer::~MemoryContainer()
{
    Release();
}

ResultWord MemoryContainer::Assign(const void* bytes, std::uint32_t size, std::int32_t newMode)
{
    if (newMode == OwnsZeroed || newMode == OwnsCopy) {
        // AllocateCopy frees the old buffer only after copying, so the bytes
        // may come from this container's own buffer.
        AllocateCopy(size, newMode == OwnsCopy ? bytes : nullptr);
    } else {
        Release();
        // Wrapped bytes are written through by the converters that share them.
        data = static_cast<std::uint8_t*>(const_cast<void*>(bytes));
        cursor = data;
        capacity = size;
        length = size;
    }
    mode = newMode;
    return Result::Success;
}

void MemoryContainer::AllocateCopy(std::uint32_t size, const void* source)
{
    auto* buffer = new std::uint8_t[size]();
    if (source != nullptr && size != 0)
        std::memcpy(buffer, source, size);
    Release();
    data = buffer;
    cursor = buffer;
    capacity = size;
    length = size;
    mode = OwnsCopy;
}

void MemoryContainer::Release() noexcept
{
    if (OwnsBuffer())
        delete[] data;
    data = nullptr;
    cursor = nullptr;
    capacity = 0;
    length = 0;
    mode = WrapsCallerBytes;
}

} // namespace Base
