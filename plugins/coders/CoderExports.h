/*
 * Builds the C-linkage functions through which a host drives a coder library, all from one macro,
 * so that a library's export file needs a single line. Control passes from the host into a Coder_
 * function, on to the linker named in the macro's argument, and the linker's result word goes back
 * unchanged. The wrappers keep no state: whatever must last between calls is reached through the
 * instance handle. Compressing and uncompressing have matching sets of calls, from Init through
 * Prepare and the buffer call to Final. MEKTO_CODER_PLUGIN must be defined above the include of
 * CoderModule.h, since a later definition could not change how that header was read.
 */
#pragma once

// The export layer every coder library shares: the 15 Coder_ functions, each
// forwarding to the module's static linker, which checks the call order and
// hands the work to the coder object behind the instance handle. A library's
// Exports.cpp includes this header and names its linker once:
//
//     MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::DeflateModule())
//
// Include it before anything else, so the contract header is first read with
// the export declarations the definitions are checked against.

#define MEKTO_CODER_PLUGIN
#include "common/CoderModule.h"
#include "common/CoderStaticLinker.h"

#include <cstdint>

// The argument is pasted into each function body, so it is evaluated again on each exported call
// and not once at load. With DeflateModule() the first call builds the function's static linker
// and later calls find that same object; an argument has to yield the same linker each time for
// handles to keep their meaning. The parentheses keep a compound expression whole. Expand the
// macro in one source file of a library only, because a second expansion would define the same C
// names twice. Coder_Create hands its request on as an integer, the form the linker's Create
// takes, so the pointer's type is lost there.
#define MEKTO_DEFINE_CODER_EXPORTS(linker)                                                                    \
    extern "C" {                                                                                              \
    Base::ResultWord Coder_QueryCollectionInfo(Common::RawHandle* record) { return (linker).QueryCollectionInfo(record); } \
    Base::ResultWord Coder_Create(Common::InstanceHandle* instance, const Common::Coder::CreateRequest* request)     \
    {                                                                                                         \
        return (linker).Create(instance, reinterpret_cast<std::uintptr_t>(request));                          \
    }                                                                                                         \
    Base::ResultWord Coder_AddRef(Common::InstanceHandle instance) { return (linker).AddRef(instance); }              \
    Base::ResultWord Coder_Release(Common::InstanceHandle instance) { return (linker).Release(instance); }            \
    Base::ResultWord Coder_Clone(Common::InstanceHandle instance, Common::InstanceHandle* clone)                              \
    {                                                                                                         \
        return (linker).Clone(instance, clone);                                                               \
    }                                                                                                         \
    Base::ResultWord Coder_QueryInfo(Common::InstanceHandle instance, Common::RawHandle* record)                              \
    {                                                                                                         \
        return (linker).QueryInfo(instance, record);                                                          \
    }                                                                                                         \
    Base::ResultWord Coder_InitCompress(Common::InstanceHandle instance, Common::RawHandle option, CoderBufferBlock* sizes)   \
    {                                                                                                         \
        return (linker).InitCompress(instance, option, sizes);                                                \
    }                                                                                                         \
    Base::ResultWord Coder_PrepareCompressBuffer(Common::InstanceHandle instance, const void* data, std::uint32_t count) \
    {                                                                                                         \
        return (linker).PrepareCompressBuffer(instance, data, count);                                         \
    }                                                                                                         \
    Base::ResultWord Coder_FlushCompressBuffer(Common::InstanceHandle instance)                                       \
    {                                                                                                         \
        return (linker).FlushCompressBuffer(instance);                                                        \
    }                                                                                                         \
    Base::ResultWord Coder_CompressBuffer(Common::InstanceHandle instance, void* output, std::uint32_t capacity,      \
                                          std::uint32_t* produced)                                            \
    {                                                                                                         \
        return (linker).CompressBuffer(instance, output, capacity, produced);                                 \
    }                                                                                                         \
    Base::ResultWord Coder_FinalCompress(Common::InstanceHandle instance) { return (linker).FinalCompress(instance); } \
    Base::ResultWord Coder_InitUncompress(Common::InstanceHandle instance, Common::RawHandle option, CoderBufferBlock* sizes) \
    {                                                                                                         \
        return (linker).InitUncompress(instance, option, sizes);                                              \
    }                                                                                                         \
    Base::ResultWord Coder_PrepareUncompressBuffer(Common::InstanceHandle instance, const void* data,                 \
                                                   std::uint32_t count)                                       \
    {                                                                                                         \
        return (linker).PrepareUncompressBuffer(instance, data, count);                                       \
    }                                                                                                         \
    Base::ResultWord Coder_UncompressBuffer(Common::InstanceHandle instance, void* output, std::uint32_t capacity,    \
                                            std::uint32_t* produced)                                          \
    {                                                                                                         \
        return (linker).UncompressBuffer(instance, output, capacity, produced);                               \
    }                                                                                                         \
    Base::ResultWord Coder_FinalUncompress(Common::InstanceHandle instance) { return (linker).FinalUncompress(instance); } \
    }
