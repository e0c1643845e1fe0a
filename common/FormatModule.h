#pragma once

// The format plug-in contract: the Format_ exports of a library in the
// program's Formats folder. This header, with the headers it includes
// (ModuleLinker.h, SharedObject.h, OpenBlock.h) and DeviceCallbackTable.h,
// is what a plug-in author works from.
//
// Building. Host and plug-in are built by the same compiler, with the same
// flags and the same C and C++ runtime: records cross as raw memory, some
// carry C++ objects and virtual tables, and every module allocates from the
// one process heap of that runtime. A plug-in links the common library for
// the record classes rather than copying their layouts.
//
// Calling conventions. Every export is a plain C function (__cdecl: the
// caller removes the arguments) answering a result word, bit 0 set for
// success. The device callback table's functions and the open block's relay
// and sink functions are __cdecl too. The destroy entry of a record's object
// table (SharedObject.h) is called like a member function: MEKTO_THISCALL,
// __thiscall in the 32-bit build (the object in ECX), the one x64 convention
// in the 64-bit build.
//
// Instances. Format_Create and Format_Clone hand out an instance with a
// reference count of 0: the host's first Format_AddRef takes it to 1, and the
// Format_Release that brings it back to 0 destroys it. An instance is an
// opaque word as wide as an address.
//
// Records. A record an export hands out (Format_QueryCollectionInfo,
// Format_QueryInfo) stays the plug-in's: the plug-in keeps its own reference
// for as long as the instance (or, for the collection record, the library)
// lives, and the host adds a reference of its own for as long as it reads
// the record. A record the host passes in (the archive record of
// Format_OpenArchive) is the host's; the plug-in adds a reference if it keeps
// it past the call. Whichever module drops the last reference destroys the
// record through the table it carries, so every record is freed by the
// module that built it; a library the host took therefore stays loaded for
// the whole process.
//
// Exceptions. No C++ exception may leave an export, a device callback or a
// relay or sink function, nor a thread procedure the plug-in starts: each
// edge catches what its code may throw and answers a result word instead
// (0x800 for memory that could not be had). The host's record code reached
// from an export answers 0x800 rather than throwing.
//
// Events. Through the open block (OpenBlock.h) the plug-in raises engine
// events with `relay` (progress, questions, item begin and end; the answer
// comes back from the same call) and hands the engine its `sink` with a
// context word: the engine calls the sink to ask the plug-in to stop and to
// tell it where entry data lies. External formats that extract on a thread of
// their own write through the device table of Format_External_AsyncExtract
// (an event device on the host side): that thread ends every entry with a
// close and the whole run with a close of handle 0xFFFFFFFF.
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

// The answer of Format_Native_GetAvailReadSpaceInfo, a 16-byte record the
// host zeroes: bytes 0 to 7 are the bytes that can still be read of the
// amount asked for in the current volume; bytes 8 to 15 are reserved.
struct ReadSpaceAnswer {
    std::uint64_t readableBytes;
    std::uint64_t reserved;
};
static_assert(sizeof(ReadSpaceAnswer) == 16);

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
                                                   ReadSpaceAnswer* answer);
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
                                                        Common::Format::ReadSpaceAnswer* answer);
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
