#pragma once

// The built-in "Store" coder: data passes through unchanged. Its linker lives
// in the coder collection like a library's and is always registered first.

#include "common/CoderInnerObject.h"
#include "common/CoderStaticLinker.h"

#include <cstdint>

namespace Common::Coder {

class StoreCoder : public InnerObject {
public:
    static constexpr std::uint32_t kBlockSize = 0x8000;

    Base::ResultWord FillInfo(Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(InnerObject** created) override;
    Base::ResultWord OnInitCompress(CoderBufferBlock* sizes) override;
    Base::ResultWord OnInitUncompress(CoderBufferBlock* sizes) override;
    // The input block is wrapped, not copied: it must stay valid until the
    // buffer calls have used it up.
    Base::ResultWord OnPrepareCompress(const void* data, std::uint32_t count) override;
    Base::ResultWord OnFlush() override;
    Base::ResultWord OnPrepareUncompress(const void* data, std::uint32_t count) override;
    // Copies as much of the rest of the input block as fits: 1 while input
    // remains for another call, 769 when the block is used up.
    Base::ResultWord OnCompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced) override;
    Base::ResultWord OnUncompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced) override;
    Base::ResultWord OnFinalCompress() override;
    Base::ResultWord OnFinalUncompress() override;

private:
    Base::ResultWord Prepare(const void* data, std::uint32_t count);
    Base::ResultWord Copy(void* output, std::uint32_t capacity, std::uint32_t* produced);
    Base::ResultWord Final();
};

class StoreLinker : public StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;

    Base::ResultWord QueryCollectionInfo(Helper::CoderCollectionInfo& info) override;
    InnerObject* CreateCoder(std::uint32_t index) override;
};

}  // namespace Common::Coder
