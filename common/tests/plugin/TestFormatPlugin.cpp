// A stand-in format module for the linker and collection tests. One source
// builds several libraries; TEST_FORMAT_VARIANT picks what each exports:
//   1 the nine required exports only
//   2 "Zip" (extensions "zip;jar;"), every export
//   3 "Tar" and "TarGz", every export
//   4 "Other", every export (its title is no module name)
//   5 every export but Format_Clone
//   6 a collection query that fails

#define MEKTO_FORMAT_PLUGIN
#include "common/ArchiveInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"

#include <windows.h>

#include <cstdint>
#include <new>

using Common::Helper::ArchiveInfo;
using Common::Helper::FormatCollectionInfo;
using Common::Helper::FormatInfo;

#ifndef TEST_FORMAT_VARIANT
#error TEST_FORMAT_VARIANT must be defined
#endif

namespace {

struct Instance {
    volatile long references = 0;
    std::uint32_t index = 0;
    std::uint32_t codePage = 0xFFFFFFFFu;
    FormatInfo info;
};

volatile long g_liveInstances = 0;
volatile long g_codePageCalls = 0;
FormatCollectionInfo g_collection;

struct FormatTraits {
    const wchar_t* name;
    const wchar_t* extensions;
    std::uint32_t order;
};

#if TEST_FORMAT_VARIANT == 3
const FormatTraits kFormats[] = {{L"Tar", L"tar;", 0x100}, {L"TarGz", L"tgz;tar.gz;", 0x200}};
#elif TEST_FORMAT_VARIANT == 4
const FormatTraits kFormats[] = {{L"Other", L"oth;", 0x100}};
#elif TEST_FORMAT_VARIANT == 2
const FormatTraits kFormats[] = {{L"Zip", L"zip;jar;", 0x300}};
#else
const FormatTraits kFormats[] = {{L"Minimal", L"min;", 0x100}};
#endif
constexpr std::uint32_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

Instance* FromHandle(InstanceHandle handle)
{
    return reinterpret_cast<Instance*>(static_cast<std::uintptr_t>(handle));
}

InstanceHandle MakeInstance(std::uint32_t index)
{
    auto* instance = new (std::nothrow) Instance;
    if (!instance)
        return 0;
    instance->index = index;
    instance->info.SetString(FormatInfo::kName, kFormats[index].name);
    instance->info.SetString(FormatInfo::kExtensions, kFormats[index].extensions);
    instance->info.SetInt(FormatInfo::kKind, 0);
    instance->info.SetOrder(FormatInfo::kOrder, kFormats[index].order);
    InterlockedIncrement(&g_liveInstances);
    return static_cast<InstanceHandle>(reinterpret_cast<std::uintptr_t>(instance));
}

}  // namespace

extern "C" {

Base::ResultWord Format_QueryCollectionInfo(RawHandle* record)
{
#if TEST_FORMAT_VARIANT == 6
    (void)record;
    return 0x200;
#else
    g_collection.SetCount(kFormatCount);
    *record = g_collection.GetRaw();
    return 1;
#endif
}

Base::ResultWord Format_Create(InstanceHandle* instance, std::uint32_t formatIndex)
{
    if (formatIndex >= kFormatCount)
        return 0x200;
    *instance = MakeInstance(formatIndex);
    return *instance ? 1 : 0x800;
}

Base::ResultWord Format_AddRef(InstanceHandle instance)
{
    return static_cast<Base::ResultWord>(InterlockedIncrement(&FromHandle(instance)->references));
}

Base::ResultWord Format_Release(InstanceHandle instance)
{
    Instance* object = FromHandle(instance);
    const long count = InterlockedDecrement(&object->references);
    if (count == 0) {
        delete object;
        InterlockedDecrement(&g_liveInstances);
    }
    return static_cast<Base::ResultWord>(count);
}

#if TEST_FORMAT_VARIANT != 5
Base::ResultWord Format_Clone(InstanceHandle instance, InstanceHandle* clone)
{
    *clone = MakeInstance(FromHandle(instance)->index);
    return *clone ? 1 : 0x800;
}
#endif

Base::ResultWord Format_QueryInfo(InstanceHandle instance, RawHandle* record)
{
    *record = FromHandle(instance)->info.GetRaw();
    return 1;
}

Base::ResultWord Format_SetCodePage(InstanceHandle instance, std::uint32_t codePage)
{
    FromHandle(instance)->codePage = codePage;
    InterlockedIncrement(&g_codePageCalls);
    return 1;
}

Base::ResultWord Format_GetMBForDetect(InstanceHandle, std::uint32_t)
{
    return 1;
}

// Claims the archive when the window is the first one, so a test sees the
// arguments arrive unchanged.
Base::ResultWord Format_CheckHeader(InstanceHandle, const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                    std::uint32_t window)
{
    return device && firstTry == 1 && window == 0x800000 ? 1 : 0x2000E00;
}

#if TEST_FORMAT_VARIANT != 1
// Marks the archive record and answers the block's owner as its sink context.
Base::ResultWord Format_OpenArchive(InstanceHandle instance, RawHandle archive, Common::Format::OpenBlock* block)
{
    ArchiveInfo record;
    record.Attach(archive);
    record.SetComment(FromHandle(instance)->info.GetName());
    block->sinkContext = block->owner;
    return 1;
}

Base::ResultWord Format_CloseArchive(InstanceHandle) { return 1; }
Base::ResultWord Format_Native_ReStoreArchive(InstanceHandle) { return 1; }
Base::ResultWord Format_Native_SeekRealDataOffset(InstanceHandle, std::uint32_t entry) { return entry == 7 ? 1 : 0x200; }
Base::ResultWord Format_Native_ReadHeader(InstanceHandle, std::uint32_t step, std::uint32_t entry)
{
    return step == 3 && entry == 9 ? 1 : 0x200;
}
Base::ResultWord Format_Native_WriteHeader(InstanceHandle, std::uint32_t, std::uint32_t) { return 1; }

// Answers the amount plus one, so both halves of the 64-bit argument are
// checked, and fills the whole 16-byte record as a plug-in may.
Base::ResultWord Format_Native_GetAvailReadSpaceInfo(InstanceHandle, std::uint64_t amount,
                                                     Common::Format::ReadSpaceAnswer* answer)
{
    answer->readableBytes = amount + 1;
    answer->reserved = 0xA5A5A5A5A5A5A5A5ull;
    return 1;
}

Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(InstanceHandle, Common::Format::WriteSpaceAnswer* answer)
{
    answer->reserved = 0;
    answer->freeBytes = 0x123456789ull;
    return 1;
}

Base::ResultWord Format_Native_RequestOpenDisk(InstanceHandle, std::uint32_t volume) { return volume + 0x100; }
Base::ResultWord Format_Native_RequestNewDisk(InstanceHandle, std::uint32_t volume) { return volume + 0x200; }
Base::ResultWord Format_External_ScanArchiveInfo(InstanceHandle) { return 1; }
Base::ResultWord Format_External_ExtractFilesTo(InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_External_CompressFrom(InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_External_TestArchive(InstanceHandle) { return 1; }

// A null table ends the run: answered apart so a test can tell the two calls.
Base::ResultWord Format_External_AsyncExtract(InstanceHandle, const Common::DeviceCallbackTable* device)
{
    return device ? 1 : 0x301;
}
#endif

__declspec(dllexport) long TestFormat_LiveInstances() { return g_liveInstances; }
__declspec(dllexport) long TestFormat_CodePageCalls() { return g_codePageCalls; }

}  // extern "C"
