/*
 * Turns one C++ archive class into the set of C functions through which the engine drives a format
 * library. Format_Create makes a counted instance on the heap and gives its address out as the
 * handle; most later calls cast that handle back and go straight to the archive object inside. The
 * caller has to add a reference before it releases one, because the release that brings the count
 * to 0 deletes the object. The format record, the code page and the open archive live in the
 * instance, while the collection record is shared by the whole library. Only the reference count
 * is changed atomically.
 */
#pragma once

// The export layer every native format library shares: the Format_ functions,
// each turning an instance handle into the archive object it names and handing
// the call on. A library's Exports.cpp includes this header first and names its
// archive class once:
//
//     MEKTO_DEFINE_NATIVE_FORMAT_EXPORTS(Zip::ZipArchive)
//
// The class offers Info, Get/SetCodePage, CheckHeader, Open, Close,
// SeekRealDataOffset, ReadHeader, WriteHeader, GetReadSpace, GetWriteSpace and
// RequestOpenDisk; Restore and RequestNewDisk are optional, and a format
// without them answers "not handled". The external operations of the contract
// are never offered by a native format.

#define MEKTO_FORMAT_PLUGIN
#include "common/FormatInfo.h"
#include "common/FormatModule.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace Plugins::Formats {

// Answers more than a null handle: the exports also return it for a null output pointer and for a
// format index other than 0. It has the same value as BadArgument, so a caller cannot tell these
// cases apart by the result. Format_AddRef and Format_Release are the exceptions, since they
// return a count and answer 0 for a null handle.
inline constexpr Base::ResultWord kNoInstance = Base::Result::BadArgument;
// Tells the engine that the operation does not exist here, as opposed to having been tried and
// failed. The external operations return it without looking at the handle, while Restore and
// RequestNewDisk check the handle first.
inline constexpr Base::ResultWord kNotOffered = Base::Result::NotHandled;

// One counted instance, born at count 0 as the contract asks.
template <class Archive>
struct NativeInstance {
    // Changed only through InterlockedIncrement and InterlockedDecrement, which need a volatile
    // long. Format_Release deletes the instance when the count comes down to exactly 0, so AddRef
    // has to come before the first Release: 0, 1, 0 deletes the object, whereas a Release straight
    // after Create gives -1 and deletes nothing.
    volatile long references = 0;
    // Held by value, so the archive is built and destroyed together with its instance and needs no
    // separate cleanup. The exports call it through its concrete type with no virtual dispatch: a
    // method that the class declares again, such as its own GetReadSpace, hides the one from
    // NativeArchive and is the one that gets called.
    Archive archive;

    // A plain cast with no check of any kind. The handle must come from Make for the same Archive
    // type and must not have been deleted yet. Testing for null is left to the callers, which do
    // it before they reach through the result.
    static NativeInstance* FromHandle(Common::InstanceHandle handle) { return reinterpret_cast<NativeInstance*>(handle); }
    // Used by both Format_Create and Format_Clone, so a clone is a fresh instance with its own
    // count of 0 and no archive open. Format_Clone then carries over the code page and nothing
    // else; a setting added to the archive class that clones should share has to be copied there
    // too.
    static Common::InstanceHandle Make()
    {
        // The nothrow form gives a null pointer when memory runs out, which becomes a null handle.
        // Format_Create and Format_Clone test for that and answer OutOfMemory. A plain new would
        // throw instead, and the exception would head out through a C function.
        return reinterpret_cast<Common::InstanceHandle>(new (std::nothrow) NativeInstance);
    }
};

// A template instead of code in the macro because of the if constexpr below: the branch not taken
// is discarded only where the condition depends on a template parameter. Written directly into an
// export for a fixed class, the call to a missing Restore would not compile.
template <class Archive>
Base::ResultWord Restore(Common::InstanceHandle instance)
{
    // Checked before the question whether the class has the operation, so a null handle gets the
    // same answer from each format.
    if (!instance)
        return kNoInstance;
    // Asks at compile time whether archive.Restore() is a valid call. MktArchive, for example,
    // neither declares it nor inherits it from NativeArchive, so its library answers kNotOffered.
    // A Restore that is private or needs arguments also counts as missing, with no error from the
    // compiler, so check the signature when adding one. Its result is passed on as it is and must
    // convert to a ResultWord.
    if constexpr (requires(Archive& archive) { archive.Restore(); })
        return NativeInstance<Archive>::FromHandle(instance)->archive.Restore();
    else
        return kNotOffered;
}

// Follows the same pattern as Restore, with the volume number passed on unchanged. NativeArchive
// supplies RequestOpenDisk but no RequestNewDisk, so a format that writes split sets has to
// declare this one itself.
template <class Archive>
Base::ResultWord RequestNewDisk(Common::InstanceHandle instance, std::uint32_t volume)
{
    // As in Restore, the handle is checked first, even when the class does not offer the
    // operation.
    if (!instance)
        return kNoInstance;
    // The test uses the volume parameter of this function, so a method counts when it can be
    // called with a 32-bit unsigned number, by conversion if need be. If its parameter list later
    // changes so that this call no longer fits, the library still builds but begins to answer
    // kNotOffered.
    if constexpr (requires(Archive& archive) { archive.RequestNewDisk(volume); })
        return NativeInstance<Archive>::FromHandle(instance)->archive.RequestNewDisk(volume);
    else
        return kNotOffered;
}

// The description of the module: one format.
inline Common::Helper::FormatCollectionInfo& CollectionInfo()
{
    // Created on the first call and kept until the library goes away. As a local static of an
    // inline function it exists once per library, however many source files include this header.
    // It starts out without content; Format_QueryCollectionInfo sets the count to 1 when it finds
    // the record empty, which matches Format_Create accepting index 0 only.
    static Common::Helper::FormatCollectionInfo collection;
    // Returned by reference, because Format_QueryCollectionInfo hands out the raw handle of this
    // very record. A copy local to that function would be destroyed as the export returns.
    return collection;
}

}  // namespace Plugins::Formats

// Use it at global scope in one source file per library: the exports have C linkage, so their
// names carry no class name and a second use would define them twice. PluginInstance and ArchiveOf
// sit in an unnamed namespace and stay private to that file. ArchiveOf does not test its argument,
// so each export that calls it has to check the handle first. Format_QueryInfo gives out the raw
// handle of the instance's own record. Format_Native_GetAvailReadSpaceInfo must check answer
// before the call, because it passes on the address of a field inside it.
#define MEKTO_DEFINE_NATIVE_FORMAT_EXPORTS(ArchiveType)                                                        \
    namespace {                                                                                                \
    using PluginInstance = Plugins::Formats::NativeInstance<ArchiveType>;                                      \
    ArchiveType* ArchiveOf(Common::InstanceHandle instance) { return &PluginInstance::FromHandle(instance)->archive; } \
    }                                                                                                          \
    extern "C" {                                                                                               \
    Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)                                     \
    {                                                                                                          \
        if (!record)                                                                                           \
            return Plugins::Formats::kNoInstance;                                                              \
        Common::Helper::FormatCollectionInfo& collection = Plugins::Formats::CollectionInfo();                 \
        if (collection.IsEmpty())                                                                              \
            collection.SetCount(1);                                                                            \
        *record = collection.GetRaw();                                                                         \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)                \
    {                                                                                                          \
        if (!instance || formatIndex != 0)                                                                     \
            return Plugins::Formats::kNoInstance;                                                              \
        *instance = PluginInstance::Make();                                                                    \
        return *instance ? 1 : Base::Result::OutOfMemory;                                                      \
    }                                                                                                          \
    Base::ResultWord Format_AddRef(Common::InstanceHandle instance)                                            \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return 0;                                                                                          \
        return static_cast<Base::ResultWord>(InterlockedIncrement(&PluginInstance::FromHandle(instance)->references)); \
    }                                                                                                          \
    Base::ResultWord Format_Release(Common::InstanceHandle instance)                                           \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return 0;                                                                                          \
        PluginInstance* object = PluginInstance::FromHandle(instance);                                         \
        const long count = InterlockedDecrement(&object->references);                                          \
        if (count == 0)                                                                                        \
            delete object;                                                                                     \
        return static_cast<Base::ResultWord>(count);                                                           \
    }                                                                                                          \
    Base::ResultWord Format_Clone(Common::InstanceHandle instance, Common::InstanceHandle* clone)              \
    {                                                                                                          \
        if (!instance || !clone)                                                                               \
            return Plugins::Formats::kNoInstance;                                                              \
        *clone = PluginInstance::Make();                                                                       \
        if (!*clone)                                                                                           \
            return Base::Result::OutOfMemory;                                                                  \
        ArchiveOf(*clone)->SetCodePage(ArchiveOf(instance)->GetCodePage());                                    \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_QueryInfo(Common::InstanceHandle instance, Common::RawHandle* record)               \
    {                                                                                                          \
        if (!instance || !record)                                                                              \
            return Plugins::Formats::kNoInstance;                                                              \
        *record = ArchiveOf(instance)->Info().GetRaw();                                                        \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_SetCodePage(Common::InstanceHandle instance, std::uint32_t codePage)               \
    {                                                                                                          \
        if (!instance)                                                                                         \
            return Plugins::Formats::kNoInstance;                                                              \
        ArchiveOf(instance)->SetCodePage(codePage);                                                            \
        return 1;                                                                                              \
    }                                                                                                          \
    Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }                \
    Base::ResultWord Format_CheckHeader(Common::InstanceHandle instance, const Common::DeviceCallbackTable* device, \
                                        std::uint32_t firstTry, std::uint32_t window)                          \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->CheckHeader(device, firstTry, window) : Plugins::Formats::kNoInstance; \
    }                                                                                                          \
    Base::ResultWord Format_OpenArchive(Common::InstanceHandle instance, Common::RawHandle archive,            \
                                        Common::Format::OpenBlock* block)                                      \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->Open(archive, block) : Plugins::Formats::kNoInstance;           \
    }                                                                                                          \
    Base::ResultWord Format_CloseArchive(Common::InstanceHandle instance)                                      \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->Close() : Plugins::Formats::kNoInstance;                        \
    }                                                                                                          \
    Base::ResultWord Format_Native_ReStoreArchive(Common::InstanceHandle instance)                             \
    {                                                                                                          \
        return Plugins::Formats::Restore<ArchiveType>(instance);                                               \
    }                                                                                                          \
    Base::ResultWord Format_Native_SeekRealDataOffset(Common::InstanceHandle instance, std::uint32_t entry)    \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->SeekRealDataOffset(entry) : Plugins::Formats::kNoInstance;      \
    }                                                                                                          \
    Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle instance, std::uint32_t step, std::uint32_t entry) \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->ReadHeader(step, entry) : Plugins::Formats::kNoInstance;        \
    }                                                                                                          \
    Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle instance, std::uint32_t step, std::uint32_t entry) \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->WriteHeader(step, entry) : Plugins::Formats::kNoInstance;       \
    }                                                                                                          \
    Base::ResultWord Format_Native_GetAvailReadSpaceInfo(Common::InstanceHandle instance, std::uint64_t amount, \
                                                         Common::Format::ReadSpaceAnswer* answer)              \
    {                                                                                                          \
        if (!answer)                                                                                           \
            return Base::Result::BadArgument;                                                                  \
        return instance ? ArchiveOf(instance)->GetReadSpace(amount, &answer->readableBytes)                    \
                        : Plugins::Formats::kNoInstance;                                                       \
    }                                                                                                          \
    Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(Common::InstanceHandle instance,                     \
                                                          Common::Format::WriteSpaceAnswer* answer)            \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->GetWriteSpace(answer) : Plugins::Formats::kNoInstance;          \
    }                                                                                                          \
    Base::ResultWord Format_Native_RequestOpenDisk(Common::InstanceHandle instance, std::uint32_t volume)      \
    {                                                                                                          \
        return instance ? ArchiveOf(instance)->RequestOpenDisk(volume) : Plugins::Formats::kNoInstance;        \
    }                                                                                                          \
    Base::ResultWord Format_Native_RequestNewDisk(Common::InstanceHandle instance, std::uint32_t volume)       \
    {                                                                                                          \
        return Plugins::Formats::RequestNewDisk<ArchiveType>(instance, volume);                                \
    }                                                                                                          \
    Base::ResultWord Format_External_ScanArchiveInfo(Common::InstanceHandle) { return Plugins::Formats::kNotOffered; } \
    Base::ResultWord Format_External_ExtractFilesTo(Common::InstanceHandle, std::uint32_t)                     \
    {                                                                                                          \
        return Plugins::Formats::kNotOffered;                                                                  \
    }                                                                                                          \
    Base::ResultWord Format_External_CompressFrom(Common::InstanceHandle, std::uint32_t)                       \
    {                                                                                                          \
        return Plugins::Formats::kNotOffered;                                                                  \
    }                                                                                                          \
    Base::ResultWord Format_External_TestArchive(Common::InstanceHandle) { return Plugins::Formats::kNotOffered; } \
    Base::ResultWord Format_External_AsyncExtract(Common::InstanceHandle, const Common::DeviceCallbackTable*)  \
    {                                                                                                          \
        return Plugins::Formats::kNotOffered;                                                                  \
    }                                                                                                          \
    }
