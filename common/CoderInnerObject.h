#pragma once

// A coder that lives inside the program, and the collection of such coders
// behind one static linker. The static linker keeps the run state (options,
// direction flags) in the object and calls the hooks below for the work.

#include "common/CoderModule.h"
#include "common/FormatInfo.h"
#include "common/ModuleInnerObject.h"
#include "platform/MemoryContainer.h"
#include "platform/ResultWords.h"

#include <cstdint>

namespace Common::Coder {

class StaticLinker;

class InnerObject : public PointerHandleObject, public ModuleInnerObject {
public:
    InnerObject() = default;
    // Releases the options and buffers without running the final operations.
    ~InnerObject() override = default;

    static InnerObject* FromHandle(InstanceHandle handle)
    {
        return static_cast<InnerObject*>(PointerHandleObject::FromHandle(handle));
    }

    virtual Base::ResultWord FillInfo(Helper::CoderInfo& info) = 0;
    // A new object of the same coder, or null out when none could be made.
    virtual Base::ResultWord CreateNew(InnerObject** created) = 0;
    virtual Base::ResultWord OnInitCompress(CoderBufferBlock* sizes);
    virtual Base::ResultWord OnInitUncompress(CoderBufferBlock* sizes);
    virtual Base::ResultWord OnPrepareCompress(const void* data, std::uint32_t count);
    virtual Base::ResultWord OnFlush();
    virtual Base::ResultWord OnPrepareUncompress(const void* data, std::uint32_t count);
    virtual Base::ResultWord OnCompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced);
    virtual Base::ResultWord OnUncompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced);
    virtual Base::ResultWord OnFinalCompress();
    virtual Base::ResultWord OnFinalUncompress();

protected:
    friend class StaticLinker;

    Helper::CompressOption compressOption_;
    Helper::CompressOption decompressOption_;
    Base::MemoryContainer input_;
    Base::MemoryContainer output_;
    Base::MemoryContainer work_[2];
    bool compressing_ = false;
    bool decompressing_ = false;
    Helper::CoderInfo info_;
};

class InnerCollection {
public:
    InnerCollection() = default;
    InnerCollection(const InnerCollection&) = delete;
    InnerCollection& operator=(const InnerCollection&) = delete;
    // A loaded collection lets go of its record and runs the base's unload hook.
    virtual ~InnerCollection();

    // Sees the first word of a create request; 1 accepts it.
    virtual Base::ResultWord AcceptRequest(std::uint32_t word);
    virtual Base::ResultWord QueryCollectionInfo(Helper::CoderCollectionInfo& info) = 0;
    // A new coder object for the index, or null.
    virtual InnerObject* CreateCoder(std::uint32_t index) = 0;
    virtual Base::ResultWord OnLoad() { return Base::Result::Success; }
    virtual void OnUnload() {}

    // 1 once loaded; 3584 when the load hook or the collection query fails.
    Base::ResultWord Load();
    bool IsLoaded() const { return loaded_; }

protected:
    bool loaded_ = false;
    Helper::CoderCollectionInfo collectionInfo_;
};

}  // namespace Common::Coder
