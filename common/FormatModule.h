#pragma once

// The format plug-in contract: the Format_ exports of a library in the
// program's Formats folder. Every export is a plain C function whose caller
// removes the arguments and answers a result word (bit 0 set is success).
// Records cross as raw handles, the open block and device tables as raw memory.
//
// A plug-in source defines MEKTO_FORMAT_PLUGIN before including this header to
// get the export declarations checked against the signatures below.

#include "common/ModuleLinker.h"
#include "common/OpenBlock.h"
#include "common/SharedObject.h"

#include <cstdint>

namespace Common {
struct DeviceCallbackTable;
}

namespace Common::Format {

// The answer of Format_Native_GetAvailWriteSpaceInfo; bytes 8 to 15 are the
// free bytes of the current volume.
struct WriteSpaceAnswer {
    std::uint64_t reserved;
    std::uint64_t freeBytes;
};
static_assert(sizeof(WriteSpaceAnswer) == 16);

using QueryCollectionInfoExport = Base::ResultWord(__cdecl*)(RawHandle* record);
using CreateExport = Base::ResultWord(__cdecl*)(InstanceHandle* instance, std::uint32_t formatIndex);
using InstanceExport = Base::ResultWord(__cdecl*)(InstanceHandle instance);
using InstanceValueExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, std::uint32_t value);
using CloneExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, InstanceHandle* clone);
using QueryInfoExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, RawHandle* record);
using CheckHeaderExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, const DeviceCallbackTable* device,
                                                     std::uint32_t firstTry, std::uint32_t window);
using OpenArchiveExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, RawHandle archive, OpenBlock* block);
using StepExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, std::uint32_t step, std::uint32_t entry);
using ReadSpaceExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, std::uint64_t amount,
                                                   std::uint64_t* answer);
using WriteSpaceExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, WriteSpaceAnswer* answer);
using AsyncExtractExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, const DeviceCallbackTable* device);

// The exports in the order the linker resolves them. The first nine are
// required; a library lacking any of them is refused.
enum ExportIndex : std::uint32_t {
    kCheckHeader,
    kQueryCollectionInfo,
    kQueryInfo,
    kCreate,
    kAddRef,
    kRelease,
    kClone,
    kSetCodePage,
    kGetMBForDetect,
    kOpenArchive,
    kCloseArchive,
    kNativeReStoreArchive,
    kNativeSeekRealDataOffset,
    kNativeReadHeader,
    kNativeWriteHeader,
    kNativeGetAvailReadSpaceInfo,
    kNativeGetAvailWriteSpaceInfo,
    kNativeRequestOpenDisk,
    kNativeRequestNewDisk,
    kExternalScanArchiveInfo,
    kExternalExtractFilesTo,
    kExternalCompressFrom,
    kExternalTestArchive,
    kExternalAsyncExtract,
    kExportCount
};

constexpr std::uint32_t kRequiredExportCount = 9;

// Export names, indexed by ExportIndex.
extern const wchar_t* const kExportNames[kExportCount];

}  // namespace Common::Format

#ifdef MEKTO_FORMAT_PLUGIN
extern "C" {
#define MEKTO_FORMAT_EXPORT __declspec(dllexport) Base::ResultWord __cdecl
using Common::InstanceHandle;
using Common::RawHandle;
MEKTO_FORMAT_EXPORT Format_QueryCollectionInfo(RawHandle* record);
MEKTO_FORMAT_EXPORT Format_Create(InstanceHandle* instance, std::uint32_t formatIndex);
MEKTO_FORMAT_EXPORT Format_AddRef(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_Release(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_Clone(InstanceHandle instance, InstanceHandle* clone);
MEKTO_FORMAT_EXPORT Format_QueryInfo(InstanceHandle instance, RawHandle* record);
MEKTO_FORMAT_EXPORT Format_SetCodePage(InstanceHandle instance, std::uint32_t codePage);
MEKTO_FORMAT_EXPORT Format_GetMBForDetect(InstanceHandle instance, std::uint32_t value);
MEKTO_FORMAT_EXPORT Format_CheckHeader(InstanceHandle instance, const Common::DeviceCallbackTable* device,
                                       std::uint32_t firstTry, std::uint32_t window);
MEKTO_FORMAT_EXPORT Format_OpenArchive(InstanceHandle instance, RawHandle archive, Common::Format::OpenBlock* block);
MEKTO_FORMAT_EXPORT Format_CloseArchive(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_Native_ReStoreArchive(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_Native_SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry);
MEKTO_FORMAT_EXPORT Format_Native_ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry);
MEKTO_FORMAT_EXPORT Format_Native_WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry);
MEKTO_FORMAT_EXPORT Format_Native_GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount,
                                                        std::uint64_t* answer);
MEKTO_FORMAT_EXPORT Format_Native_GetAvailWriteSpaceInfo(InstanceHandle instance,
                                                         Common::Format::WriteSpaceAnswer* answer);
MEKTO_FORMAT_EXPORT Format_Native_RequestOpenDisk(InstanceHandle instance, std::uint32_t volume);
MEKTO_FORMAT_EXPORT Format_Native_RequestNewDisk(InstanceHandle instance, std::uint32_t volume);
MEKTO_FORMAT_EXPORT Format_External_ScanArchiveInfo(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_External_ExtractFilesTo(InstanceHandle instance, std::uint32_t value);
MEKTO_FORMAT_EXPORT Format_External_CompressFrom(InstanceHandle instance, std::uint32_t value);
MEKTO_FORMAT_EXPORT Format_External_TestArchive(InstanceHandle instance);
MEKTO_FORMAT_EXPORT Format_External_AsyncExtract(InstanceHandle instance, const Common::DeviceCallbackTable* device);
#undef MEKTO_FORMAT_EXPORT
}
#endif
