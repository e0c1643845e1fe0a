// A stand-in coder module for the coder collection tests. One source builds
// several libraries; TEST_CODER_VARIANT picks what each offers:
//   1 "LZMA" and a second coder that also calls itself "Store"
//   2 "Zlib" (its title is no module name)
//   3 every export but Coder_Clone
// Each coder inverts the bits of its input, so a test can tell it from storing.

#define MEKTO_CODER_PLUGIN
#include "common/CoderModule.h"
#include "common/FormatInfo.h"

#include <windows.h>

#include <cstdint>
#include <new>

using Common::Helper::CoderCollectionInfo;
using Common::Helper::CoderInfo;

#ifndef TEST_CODER_VARIANT
#error TEST_CODER_VARIANT must be defined
#endif

namespace {

// A new instance starts with no references, so whoever creates or clones one must add a reference
// before the first release. The input pointer is borrowed, so the caller's buffer has to stay
// valid until the coding calls have used it up.
struct Instance {
    volatile long references = 0;
    std::uint32_t index = 0;
    const std::uint8_t* input = nullptr;
    std::uint32_t remaining = 0;
    CoderInfo info;
};

// Kept at namespace scope so the handle given out by the collection query still refers to a live
// record after that call returns.
CoderCollectionInfo g_collection;

#if TEST_CODER_VARIANT == 1
const wchar_t* const kNames[] = {L"LZMA", L"Store"};
#elif TEST_CODER_VARIANT == 2
const wchar_t* const kNames[] = {L"Zlib"};
#else
const wchar_t* const kNames[] = {L"Deflate"};
#endif
// Follows the table above: two coders in variant 1, one in the others. The index check in
// Coder_Create relies on it.
constexpr std::uint32_t kCoderCount = sizeof(kNames) / sizeof(kNames[0]);

Instance* FromHandle(InstanceHandle handle)
{
    return reinterpret_cast<Instance*>(static_cast<std::uintptr_t>(handle));
}

// Needs an index below kCoderCount, as it is not checked again here. Zero means the allocation
// failed, which both callers turn into 0x800.
InstanceHandle MakeInstance(std::uint32_t index)
{
    auto* instance = new (std::nothrow) Instance;
    if (!instance)
        return 0;
    instance->index = index;
    instance->info.SetString(CoderInfo::kName, kNames[index]);
    instance->info.SetString(CoderInfo::kDescription, L"Test coder");
    return static_cast<InstanceHandle>(reinterpret_cast<std::uintptr_t>(instance));
}

Base::ResultWord Init(CoderBufferBlock* sizes)
{
    sizes->inBufferSize = 16;
    sizes->outBufferSize = 16;
    return 1;
}

// Drops whatever was left of the previous input. Only the pointer is stored.
Base::ResultWord Prepare(InstanceHandle instance, const void* data, std::uint32_t count)
{
    FromHandle(instance)->input = static_cast<const std::uint8_t*>(data);
    FromHandle(instance)->remaining = count;
    return 1;
}

// Handles as many bytes as both the output capacity and the remaining input allow, and answers
// 0x301 once the input is used up. With 20 bytes prepared and a capacity of 16, the first call
// produces 16 and returns 1, the second produces 4 and returns 0x301.
Base::ResultWord Code(InstanceHandle instance, void* output, std::uint32_t capacity, std::uint32_t* produced)
{
    Instance* object = FromHandle(instance);
    const std::uint32_t count = capacity < object->remaining ? capacity : object->remaining;
    auto* bytes = static_cast<std::uint8_t*>(output);
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(~object->input[i]);
    object->input += count;
    object->remaining -= count;
    *produced = count;
    return object->remaining ? 1 : 0x301;
}

}  // namespace

extern "C" {

Base::ResultWord Coder_QueryCollectionInfo(RawHandle* record)
{
    g_collection.SetCount(kCoderCount);
    *record = g_collection.GetRaw();
    return 1;
}

Base::ResultWord Coder_Create(InstanceHandle* instance, const Common::Coder::CreateRequest* request)
{
    // A refused request leaves the caller's handle untouched, whereas a failed allocation sets it
    // to zero.
    if (!request || request->word != 0 || request->index >= kCoderCount)
        return 0x200;
    *instance = MakeInstance(request->index);
    return *instance ? 1 : 0x800;
}

Base::ResultWord Coder_AddRef(InstanceHandle instance)
{
    return static_cast<Base::ResultWord>(InterlockedIncrement(&FromHandle(instance)->references));
}

Base::ResultWord Coder_Release(InstanceHandle instance)
{
    Instance* object = FromHandle(instance);
    // The new count is kept in a local because the object may be gone by the time it is returned.
    const long count = InterlockedDecrement(&object->references);
    if (count == 0)
        delete object;
    return static_cast<Base::ResultWord>(count);
}

#if TEST_CODER_VARIANT != 3
// Only the coder index carries over; the clone has no input and a reference count of its own,
// starting at zero.
Base::ResultWord Coder_Clone(InstanceHandle instance, InstanceHandle* clone)
{
    *clone = MakeInstance(FromHandle(instance)->index);
    return *clone ? 1 : 0x800;
}
#endif

Base::ResultWord Coder_QueryInfo(InstanceHandle instance, RawHandle* record)
{
    *record = FromHandle(instance)->info.GetRaw();
    return 1;
}

// Both directions share Init, Prepare and Code, since inverting the bits twice gives back the
// original bytes.
Base::ResultWord Coder_InitCompress(InstanceHandle, RawHandle, CoderBufferBlock* sizes) { return Init(sizes); }
Base::ResultWord Coder_InitUncompress(InstanceHandle, RawHandle, CoderBufferBlock* sizes) { return Init(sizes); }
Base::ResultWord Coder_PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    return Prepare(instance, data, count);
}
Base::ResultWord Coder_PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    return Prepare(instance, data, count);
}
Base::ResultWord Coder_FlushCompressBuffer(InstanceHandle) { return 1; }
Base::ResultWord Coder_CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                      std::uint32_t* produced)
{
    return Code(instance, output, capacity, produced);
}
Base::ResultWord Coder_UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                        std::uint32_t* produced)
{
    return Code(instance, output, capacity, produced);
}
// Nothing is held back between calls, so finishing reports the end at once with the same 0x301
// that Code uses.
Base::ResultWord Coder_FinalCompress(InstanceHandle) { return 0x301; }
Base::ResultWord Coder_FinalUncompress(InstanceHandle) { return 0x301; }

}  // extern "C"
