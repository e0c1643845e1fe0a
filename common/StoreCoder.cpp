#include "common/StoreCoder.h"

#include <cstring>
#include <new>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

ResultWord StoreCoder::FillInfo(Helper::CoderInfo& info)
{
    info.SetInt(Helper::CoderInfo::kValue5, 0);
    info.SetInt(Helper::CoderInfo::kValue6, 0);
    info.SetString(Helper::CoderInfo::kDescription, L"Store Static Coder.....");
    info.SetUInt(Helper::CoderInfo::kNumber, 0);
    info.SetString(Helper::CoderInfo::kName, L"Store");
    return Result::Success;
}

// Running out of memory is reported as such: a success with no object would
// hand the caller a null instance.
ResultWord StoreCoder::CreateNew(InnerObject** created)
{
    if (!created)
        return Result::BadArgument;
    *created = new (std::nothrow) StoreCoder;
    return *created ? Result::Success : Result::OutOfMemory;
}

ResultWord StoreCoder::OnInitCompress(CoderBufferBlock* sizes)
{
    *sizes = CoderBufferBlock{kBlockSize, kBlockSize, kBlockSize, kBlockSize};
    return Result::Success;
}

ResultWord StoreCoder::OnInitUncompress(CoderBufferBlock* sizes)
{
    return OnInitCompress(sizes);
}

ResultWord StoreCoder::Prepare(const void* data, std::uint32_t count)
{
    if (!data && count)
        return Result::BadArgument;
    // The cursor marks the read position within the block.
    return input_.Assign(data, count, Base::MemoryContainer::WrapsCallerBytes);
}

ResultWord StoreCoder::OnPrepareCompress(const void* data, std::uint32_t count) { return Prepare(data, count); }
ResultWord StoreCoder::OnPrepareUncompress(const void* data, std::uint32_t count) { return Prepare(data, count); }
ResultWord StoreCoder::OnFlush() { return Result::Success; }

// The read position is kept between calls, so output rooms smaller than the
// input block receive consecutive parts of it rather than its start again.
ResultWord StoreCoder::Copy(void* output, std::uint32_t capacity, std::uint32_t* produced)
{
    const std::uint32_t consumed = static_cast<std::uint32_t>(input_.cursor - input_.data);
    const std::uint32_t remaining = input_.length - consumed;
    // Output placed over the input: the data is already where it belongs.
    if (output && output == input_.cursor) {
        input_.cursor += remaining;
        if (produced)
            *produced = remaining;
        return Result::SuccessUsedUp;
    }
    const std::uint32_t count = capacity < remaining ? capacity : remaining;
    if (count && !output)
        return Result::BadArgument;
    output_.Assign(output, capacity, Base::MemoryContainer::WrapsCallerBytes);
    if (count)
        std::memcpy(output_.data, input_.cursor, count);
    output_.length = count;
    input_.cursor += count;
    if (produced)
        *produced = count;
    return capacity < remaining ? Result::Success : Result::SuccessUsedUp;
}

ResultWord StoreCoder::OnCompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced)
{
    return Copy(output, capacity, produced);
}

ResultWord StoreCoder::OnUncompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced)
{
    return Copy(output, capacity, produced);
}

ResultWord StoreCoder::Final()
{
    input_.Release();
    output_.Release();
    return Result::SuccessUsedUp;
}

ResultWord StoreCoder::OnFinalCompress() { return Final(); }
ResultWord StoreCoder::OnFinalUncompress() { return Final(); }

ResultWord StoreLinker::QueryCollectionInfo(Helper::CoderCollectionInfo& info)
{
    return info.SetCount(1);
}

InnerObject* StoreLinker::CreateCoder(std::uint32_t)
{
    return new (std::nothrow) StoreCoder;
}

}  // namespace Common::Coder
