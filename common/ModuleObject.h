#pragma once

// The program's handle on one plug-in instance: a linker (held, not owned:
// the object keeps a hold on it, so a linker a collection let go lives on
// until the last object bound to it is gone) and an instance handle. A non-zero instance always
// carries exactly one reference taken by this object through the linker, given
// back whenever the instance is replaced or dropped, and every change of the
// instance ends with Refresh, so derived objects can re-read the instance's
// description record.

#include "common/ModuleLinker.h"
#include "platform/ResultWords.h"

#include <cstdint>

namespace Common {

class ModuleObject {
public:
    ModuleObject() = default;
    // Copying shares the linker and the instance (one more reference).
    ModuleObject(const ModuleObject& other) { Assign(other); }
    ModuleObject& operator=(const ModuleObject& other)
    {
        Assign(other);
        return *this;
    }
    // Releases the instance and drops the linker.
    virtual ~ModuleObject();

    virtual void Refresh() {}

    // Makes an instance of the module's item `index`; 1 at once, without a
    // linker call, when an instance is held. 1024 without a linker.
    Base::ResultWord Create(std::uint32_t index);
    // Holds a new instance cloned from the source's, under the source's linker.
    // When the clone fails the old instance is gone and the object holds none.
    Base::ResultWord CloneFrom(const ModuleObject& source);
    // Shares the source's linker and instance.
    Base::ResultWord Assign(const ModuleObject& source);
    // Holds `instance` (adding this object's reference). 1024 when a non-zero
    // instance is given to an object without a linker.
    Base::ResultWord SetInstance(InstanceHandle instance);
    // A different linker releases the instance first.
    Base::ResultWord SetLinker(ModuleLinker* linker);
    // The linker's Release answer, or 0 without a linker call when nothing is held.
    Base::ResultWord ReleaseInstance();
    // Releases the instance and drops the linker; 1.
    Base::ResultWord Reset();
    // The linker's AddRef answer; 0 without an instance.
    std::uint32_t AddRefInstance();

    bool IsBound() const { return linker_ != nullptr; }
    InstanceHandle GetInstance() const { return instance_; }
    ModuleLinker* GetLinker() const { return linker_; }

protected:
    // The linker call behind Create; coders wrap the index in a create request.
    virtual Base::ResultWord CreateInstance(std::uint32_t index, InstanceHandle* instance);
    // Clones the source's instance into this object. With keepOnFailure the
    // object is left as it was when the clone fails.
    Base::ResultWord CloneInstance(const ModuleObject& source, bool keepOnFailure);

    ModuleLinker* linker_ = nullptr;
    InstanceHandle instance_ = 0;
};

}  // namespace Common
