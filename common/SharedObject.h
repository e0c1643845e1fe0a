#pragma once

// The header every shared object of the framework begins with. Objects cross
// the plug-in boundary as raw handles (the address 8 bytes into the object), and
// whichever module drops the last reference destroys the object through the
// table the object carries, so it is always freed by the module that built it.

#include <cstddef>
#include <cstdint>

namespace Common {

// What crosses the plug-in interface: the address of an object's handle part.
using RawHandle = void*;

// The object arrives in ECX like a scalar deleting destructor in the 32-bit
// build; x64 has one calling convention, where the object is the first argument.
#if defined(_WIN64)
#define MEKTO_THISCALL
#else
#define MEKTO_THISCALL __thiscall
#endif

// Entry 0 is destroy-and-free; bit 0 of the flag word also frees the memory.
// The table is callable from any module built for this interface.
using DestroyFunction = void(MEKTO_THISCALL*)(void* object, uint32_t flags);

struct ObjectTable {
    DestroyFunction destroy;
};

struct SharedObjectHeader {
    const ObjectTable* counterTable;  // destroy entered at the object's start
    volatile long referenceCount;     // interlocked only
    const ObjectTable* handleTable;   // destroy entered through the handle part
    void* handlePart;                 // always equal to the raw handle
};

#if defined(_WIN64)
// The 64-bit build keeps the field order with pointer-sized fields; its
// plug-ins are built by the same build, so both sides agree.
static_assert(sizeof(SharedObjectHeader) == 4 * sizeof(void*));
static_assert(offsetof(SharedObjectHeader, handleTable) == 2 * sizeof(void*));
#else
static_assert(sizeof(void*) == 4);
static_assert(sizeof(SharedObjectHeader) == 16);
static_assert(offsetof(SharedObjectHeader, referenceCount) == 4);
static_assert(offsetof(SharedObjectHeader, handleTable) == 8);
static_assert(offsetof(SharedObjectHeader, handlePart) == 12);
#endif

// The raw handle is the address of the handle table word.
constexpr std::size_t kHandlePartOffset = offsetof(SharedObjectHeader, handleTable);

inline SharedObjectHeader* HeaderOf(RawHandle handle)
{
    return reinterpret_cast<SharedObjectHeader*>(static_cast<char*>(handle) - kHandlePartOffset);
}

inline RawHandle HandleOf(SharedObjectHeader* header)
{
    return reinterpret_cast<char*>(header) + kHandlePartOffset;
}

// Fills the header of a freshly built object: count 0, handle part pointing at itself.
void InitSharedHeader(SharedObjectHeader* header, const ObjectTable* counterTable,
                      const ObjectTable* handleTable);

// Interlocked increment; nothing for a null handle.
void AddRefShared(RawHandle handle);

// Interlocked decrement; at 0 the object's own table destroys and frees it.
void ReleaseShared(RawHandle handle);

// The current count, for diagnostics and tests; 0 for a null handle.
long SharedReferenceCount(RawHandle handle);

}  // namespace Common
