#pragma once

// The coder linker of coders built into the program. An instance handle is the
// address of an inner object; the linker keeps each object's run state and
// checks the call order before handing work to the object's hooks.

#include "common/CoderInnerObject.h"
#include "common/CoderLinker.h"

#include <cstdint>

namespace Common::Coder {

class StaticLinker : public LinkerIntf, public InnerCollection {
public:
    StaticLinker() = default;
    ~StaticLinker() override = default;

    using InnerCollection::QueryCollectionInfo;

    // The argument is the address of a CreateRequest. 1792 with a null
    // instance out when the collection makes no coder. No reference is added.
    Base::ResultWord Create(InstanceHandle* instance, std::uintptr_t request) override;
    // New count; 0 for a null handle. The last release deletes the object.
    std::uint32_t AddRef(InstanceHandle instance) override;
    std::uint32_t Release(InstanceHandle instance) override;
    Base::ResultWord Clone(InstanceHandle instance, InstanceHandle* clone) override;
    // The linker's own collection record.
    Base::ResultWord QueryCollectionInfo(RawHandle* record) override;
    Base::ResultWord QueryInfo(InstanceHandle instance, RawHandle* record) override;
    // A run still open in the same direction is finished first; 512 for a null option.
    Base::ResultWord InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) override;
    // These answer 3584 unless a compression run is open.
    Base::ResultWord PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count) override;
    Base::ResultWord FlushCompressBuffer(InstanceHandle instance) override;
    Base::ResultWord CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                    std::uint32_t* produced) override;
    Base::ResultWord FinalCompress(InstanceHandle instance) override;
    Base::ResultWord InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes) override;
    // These answer 3584 unless a decompression run is open.
    Base::ResultWord PrepareUncompressBuffer(InstanceHandle instance, const void* data,
                                             std::uint32_t count) override;
    Base::ResultWord UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                      std::uint32_t* produced) override;
    Base::ResultWord FinalUncompress(InstanceHandle instance) override;
    // The same operation as Clone under a second name.
    virtual Base::ResultWord CloneInstance(InstanceHandle instance, InstanceHandle* clone);
};

}  // namespace Common::Coder
