#pragma once

// The four operations every plug-in module offers, whether it is a library
// bound by name or a coder built into the program. A module object pairs one
// linker with one instance handle of that module.

#include "platform/ResultWords.h"

#include <cstdint>

namespace Common {

// An object made by a module: an opaque word as wide as an address (modules
// may hand out object addresses), 0 for none. The module counts its
// references; the host never looks inside.
using InstanceHandle = std::uintptr_t;

class ModuleLinker {
public:
    ModuleLinker() = default;
    ModuleLinker(const ModuleLinker&) = delete;
    ModuleLinker& operator=(const ModuleLinker&) = delete;
    virtual ~ModuleLinker() = default;

    // The argument is the format index for formats and the address of the
    // two-word create request for coders. The new instance carries no reference
    // of the caller's yet.
    virtual Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t argument) = 0;
    // Both answer the module's new count, or 0 when the module cannot count.
    virtual std::uint32_t AddRef(InstanceHandle instance) = 0;
    virtual std::uint32_t Release(InstanceHandle instance) = 0;
    virtual Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) = 0;
};

}  // namespace Common
