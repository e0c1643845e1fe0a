#pragma once
// For tests of the 64-bit build: every malloc, calloc and realloc of a program
// linked with the mekto_high_address_heap library is served from an arena that
// lies above 4 GiB, so anything the program builds (records, objects,
// instance handles, device tables) has an address that does not fit 32 bits.
// Blocks of the arena are never given back; such a program is short-lived.

#include <cstdint>

namespace Base::Testing {

// True when the arena is in use and every allocation since start-up came from it.
bool HighAddressHeapActive();

// The lowest address the arena hands out (0 in the 32-bit build).
std::uintptr_t HighAddressHeapBase();

}  // namespace Base::Testing
