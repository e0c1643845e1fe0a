#pragma once

// The coder plug-in contract: the 15 Coder_ exports of a library in the
// program's Coders folder, all required. The built-in store coder follows the
// same contract inside the program. This header, with the headers it includes
// (ModuleLinker.h, SharedObject.h), is what a plug-in author works from; the
// rules of FormatModule.h hold here as well:
// - host and plug-in are built by the same compiler and runtime, since
//   records carry C++ objects and all modules share one heap;
// - every export is a plain C function (__cdecl, the caller removes the
//   arguments) answering a result word, bit 0 set for success; a record's
//   destroy entry is MEKTO_THISCALL (SharedObject.h);
// - Coder_Create and Coder_Clone hand out instances with a count of 0, which
//   the host's first Coder_AddRef takes to 1 and the last Coder_Release
//   destroys;
// - a record an export hands out (Coder_QueryCollectionInfo, Coder_QueryInfo)
//   stays the plug-in's, the host adding a reference of its own while it
//   reads it; the option record given to the init calls is the host's;
// - no C++ exception leaves an export: memory that cannot be had is 0x800.
//
// Order of one run: an init call; for each input block the prepare call, then
// the buffer call until it answers 769 (1 means more output is pending for the
// same input); when compressing, the flush call comes right after the prepare
// call of the last block; the final call ends the run and the instance may be
// initialised again.
//
// A plug-in source defines MEKTO_CODER_PLUGIN before including this header to
// get the export declarations checked against the signatures below.

#include "common/ModuleLinker.h"
#include "common/SharedObject.h"

#include <cstddef>
#include <cstdint>

// Sizes agreed between a data converter and its coder at init. The host fills
// the read size and the original size; the coder sets both buffer sizes and may
// lower the read size.
struct CoderBufferBlock {
    std::uint32_t inBufferSize;
    std::uint32_t outBufferSize;   // also the capacity offered to each buffer call
    std::uint64_t readSize;        // at most this many bytes per input block
    std::uint64_t originalSize;
};
static_assert(sizeof(CoderBufferBlock) == 24);
static_assert(offsetof(CoderBufferBlock, readSize) == 8);
static_assert(offsetof(CoderBufferBlock, originalSize) == 16);

namespace Common::Coder {

// What Coder_Create receives the address of.
struct CreateRequest {
    std::uint32_t word;   // always 0 from this program
    std::uint32_t index;  // coder index within the module
};
static_assert(sizeof(CreateRequest) == 8);

using QueryCollectionInfoExport = Base::ResultWord(__cdecl*)(RawHandle* record);
using CreateExport = Base::ResultWord(__cdecl*)(InstanceHandle* instance, const CreateRequest* request);
using InstanceExport = Base::ResultWord(__cdecl*)(InstanceHandle instance);
using CloneExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, InstanceHandle* clone);
using QueryInfoExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, RawHandle* record);
using InitExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes);
using PrepareExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, const void* data, std::uint32_t count);
using BufferExport = Base::ResultWord(__cdecl*)(InstanceHandle instance, void* output, std::uint32_t capacity,
                                                std::uint32_t* produced);

// The exports in the order the linker resolves them.
enum ExportIndex : std::uint32_t {
    kCreate,
    kAddRef,
    kRelease,
    kInitCompress,
    kPrepareCompressBuffer,
    kFlushCompressBuffer,
    kCompressBuffer,
    kFinalCompress,
    kInitUncompress,
    kPrepareUncompressBuffer,
    kUncompressBuffer,
    kFinalUncompress,
    kQueryInfo,
    kQueryCollectionInfo,
    kClone,
    kExportCount
};

extern const wchar_t* const kExportNames[kExportCount];

}  // namespace Common::Coder

#ifdef MEKTO_CODER_PLUGIN
extern "C" {
#define MEKTO_CODER_EXPORT __declspec(dllexport) Base::ResultWord __cdecl
using Common::InstanceHandle;
using Common::RawHandle;
MEKTO_CODER_EXPORT Coder_QueryCollectionInfo(RawHandle* record);
MEKTO_CODER_EXPORT Coder_Create(InstanceHandle* instance, const Common::Coder::CreateRequest* request);
MEKTO_CODER_EXPORT Coder_AddRef(InstanceHandle instance);
MEKTO_CODER_EXPORT Coder_Release(InstanceHandle instance);
MEKTO_CODER_EXPORT Coder_Clone(InstanceHandle instance, InstanceHandle* clone);
MEKTO_CODER_EXPORT Coder_QueryInfo(InstanceHandle instance, RawHandle* record);
MEKTO_CODER_EXPORT Coder_InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes);
MEKTO_CODER_EXPORT Coder_PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count);
MEKTO_CODER_EXPORT Coder_FlushCompressBuffer(InstanceHandle instance);
MEKTO_CODER_EXPORT Coder_CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                        std::uint32_t* produced);
MEKTO_CODER_EXPORT Coder_FinalCompress(InstanceHandle instance);
MEKTO_CODER_EXPORT Coder_InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes);
MEKTO_CODER_EXPORT Coder_PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count);
MEKTO_CODER_EXPORT Coder_UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                          std::uint32_t* produced);
MEKTO_CODER_EXPORT Coder_FinalUncompress(InstanceHandle instance);
#undef MEKTO_CODER_EXPORT
}
#endif
