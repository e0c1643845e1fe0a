#pragma once

// The four operations every plug-in module offers, whether it is a library
// bound by name or a coder built into the program. A module object pairs one
// linker with one instance handle of that module.

#include "platform/ResultWords.h"

#include <atomic>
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

    // Holds on the linker: every module object bound to it has one, and a
    // collection that adopted it has one. An adopted linker is deleted with
    // its last hold, so its library stays loaded while any object made
    // through it still lives, even after the collection let go. A linker
    // that was never adopted belongs to whoever made it.
    void Hold() noexcept { holds_.fetch_add(1, std::memory_order_relaxed); }
    void Unhold() noexcept
    {
        if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1 && adopted_)
            delete this;
    }
    // Takes the owner's hold; the owner lets go with Unhold, never delete.
    void Adopt() noexcept
    {
        adopted_ = true;
        Hold();
    }

    // The argument is the format index for formats and the address of the
    // two-word create request for coders. The new instance carries no reference
    // of the caller's yet.
    virtual Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t argument) = 0;
    // Both answer the module's new count, or 0 when the module cannot count.
    virtual std::uint32_t AddRef(InstanceHandle instance) = 0;
    virtual std::uint32_t Release(InstanceHandle instance) = 0;
    virtual Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) = 0;
    // Called by a collection that keeps the linker: records the module
    // builds carry destroy entries in its code and may outlive every instance
    // and the linker itself (a description or an entry list the program
    // still holds), so a library a collection took stays for the process.
    virtual void KeepLibraryLoaded() {}

private:
    std::atomic<long> holds_{0};
    bool adopted_ = false;
};

}  // namespace Common
