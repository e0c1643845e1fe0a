#pragma once

// Building blocks of objects that the program itself hands out through a
// module interface: an atomic reference count, an object whose handle is its
// own address, and the initialise-once protocol.

#include "common/ModuleLinker.h"
#include "platform/ResultWords.h"

#include <atomic>
#include <cstdint>

namespace Common {

class ReferenceCounter {
public:
    ReferenceCounter() = default;
    ReferenceCounter(const ReferenceCounter&) = delete;
    ReferenceCounter& operator=(const ReferenceCounter&) = delete;

    std::uint32_t AddReference() { return static_cast<std::uint32_t>(++count_); }
    std::uint32_t DropReference() { return static_cast<std::uint32_t>(--count_); }
    std::uint32_t GetReferenceCount() const { return static_cast<std::uint32_t>(count_.load()); }

private:
    std::atomic<std::int32_t> count_{0};  // born with no reference
};

// The handle such an object gives out is the address of this part.
class PointerHandleObject {
public:
    PointerHandleObject() : self_(this) {}
    PointerHandleObject(const PointerHandleObject&) : self_(this) {}
    PointerHandleObject& operator=(const PointerHandleObject&) { return *this; }

    InstanceHandle GetHandle() const
    {
        return static_cast<InstanceHandle>(reinterpret_cast<std::uintptr_t>(self_));
    }
    static PointerHandleObject* FromHandle(InstanceHandle handle)
    {
        return reinterpret_cast<PointerHandleObject*>(static_cast<std::uintptr_t>(handle));
    }

private:
    PointerHandleObject* self_;
};

class ModuleInnerObject : public ReferenceCounter {
public:
    ModuleInnerObject() = default;
    // An object still initialised is finalised by the base's own hook only:
    // the derived part is already gone.
    virtual ~ModuleInnerObject();

    virtual Base::ResultWord OnInitialize() { return Base::Result::Success; }
    virtual void OnFinalize() {}
    virtual Base::ResultWord Query() { return Base::Result::Success; }

    // 3584 when already initialised or when OnInitialize answers 0.
    Base::ResultWord Initialize();
    void Finalize();
    bool IsInitialized() const { return initialized_; }

protected:
    bool infoReady_ = false;
    std::uint32_t preInitWord_ = 0;  // cleared before each initialisation
    bool initialized_ = false;
};

}  // namespace Common
