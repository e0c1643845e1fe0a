// The plug-in's edge: each export turns an instance handle into the bzip2
// archive object it names and hands the call on.

#define MEKTO_FORMAT_PLUGIN
#include "common/FormatModule.h"

#include "common/FormatInfo.h"
#include "plugins/formats/BZip/BZipArchive.h"

#include <windows.h>

#include <new>

namespace {

// The handle given to the caller is the address of this object. The count starts at 0, so creating
// takes no reference: the first Format_AddRef makes it 1, and the Format_Release that brings it
// back to 0 deletes the object.
struct Instance {
    volatile long references = 0;
    BZip::BZipArchive archive;
};

// Undoes the cast of MakeInstance and checks nothing, so each export tests for a zero handle
// before it comes here.
Instance* FromHandle(Common::InstanceHandle handle)
{
    return reinterpret_cast<Instance*>(handle);
}

Common::InstanceHandle MakeInstance()
{
    // With nothrow, a failed allocation of the object yields a null pointer and so handle 0, which
    // Format_Create and Format_Clone turn into OutOfMemory.
    auto* instance = new (std::nothrow) Instance;
    return reinterpret_cast<Common::InstanceHandle>(instance);
}

// Answers a zero handle, and in some exports also a null output pointer or a format index other
// than 0.
constexpr Base::ResultWord kNoInstance = Base::Result::BadArgument;
constexpr Base::ResultWord kNotOffered = Base::Result::NotHandled;

// One record serves the whole module and belongs to no instance.
Common::Helper::FormatCollectionInfo g_collection;

}  // namespace

extern "C" {

Base::ResultWord Format_QueryCollectionInfo(RawHandle* record)
{
    if (!record)
        return kNoInstance;
    // The count is set only while the record is still empty; later queries hand out the same
    // record as it stands.
    if (g_collection.IsEmpty())
        g_collection.SetCount(1);
    *record = g_collection.GetRaw();
    return 1;
}

Base::ResultWord Format_Create(InstanceHandle* instance, std::uint32_t formatIndex)
{
    // The collection announces one format, so 0 is the only valid index.
    if (!instance || formatIndex != 0)
        return kNoInstance;
    *instance = MakeInstance();
    // On failure the caller's handle has already been overwritten with 0.
    return *instance ? 1 : Base::Result::OutOfMemory;
}

Base::ResultWord Format_AddRef(InstanceHandle instance)
{
    if (!instance)
        return 0;
    // The answer is the new count, not a result word: 1 after the first call on a fresh instance,
    // and 0 only stands for a zero handle here.
    return static_cast<Base::ResultWord>(InterlockedIncrement(&FromHandle(instance)->references));
}

Base::ResultWord Format_Release(InstanceHandle instance)
{
    if (!instance)
        return 0;
    Instance* object = FromHandle(instance);
    // The decision rests on the value the decrement returned. Reading the field again could touch
    // an object that another thread has deleted meanwhile, and after the delete below only this
    // local copy may be used.
    const long count = InterlockedDecrement(&object->references);
    if (count == 0)
        delete object;
    return static_cast<Base::ResultWord>(count);
}

Base::ResultWord Format_Clone(InstanceHandle instance, InstanceHandle* clone)
{
    if (!instance || !clone)
        return kNoInstance;
    *clone = MakeInstance();
    if (!*clone)
        return Base::Result::OutOfMemory;
    // Only the code page is carried over. The clone opens no archive and, like any new instance,
    // starts with a count of 0, so it needs its own Format_AddRef.
    FromHandle(*clone)->archive.SetCodePage(FromHandle(instance)->archive.GetCodePage());
    return 1;
}

Base::ResultWord Format_QueryInfo(InstanceHandle instance, RawHandle* record)
{
    // The record is filled by the archive's constructor, so it can be asked for before anything is
    // opened.
    if (!instance || !record)
        return kNoInstance;
    *record = FromHandle(instance)->archive.Info().GetRaw();
    return 1;
}

Base::ResultWord Format_SetCodePage(InstanceHandle instance, std::uint32_t codePage)
{
    if (!instance)
        return kNoInstance;
    FromHandle(instance)->archive.SetCodePage(codePage);
    return 1;
}

Base::ResultWord Format_GetMBForDetect(InstanceHandle, std::uint32_t)
{
    // Neither argument is looked at, so even a zero handle gets 1.
    return 1;
}

Base::ResultWord Format_CheckHeader(InstanceHandle instance, const Common::DeviceCallbackTable* device,
                                    std::uint32_t firstTry, std::uint32_t window)
{
    // The archive's check uses the device alone; firstTry and window are passed on but do not
    // change its answer.
    return instance ? FromHandle(instance)->archive.CheckHeader(device, firstTry, window) : kNoInstance;
}

Base::ResultWord Format_OpenArchive(InstanceHandle instance, RawHandle archive, Common::Format::OpenBlock* block)
{
    return instance ? FromHandle(instance)->archive.Open(archive, block) : kNoInstance;
}

Base::ResultWord Format_CloseArchive(InstanceHandle instance)
{
    return instance ? FromHandle(instance)->archive.Close() : kNoInstance;
}

Base::ResultWord Format_Native_ReStoreArchive(InstanceHandle instance)
{
    // One stream has no directory to rebuild.
    return instance ? kNotOffered : kNoInstance;
}

Base::ResultWord Format_Native_SeekRealDataOffset(InstanceHandle instance, std::uint32_t entry)
{
    return instance ? FromHandle(instance)->archive.SeekRealDataOffset(entry) : kNoInstance;
}

Base::ResultWord Format_Native_ReadHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    return instance ? FromHandle(instance)->archive.ReadHeader(step, entry) : kNoInstance;
}

Base::ResultWord Format_Native_WriteHeader(InstanceHandle instance, std::uint32_t step, std::uint32_t entry)
{
    return instance ? FromHandle(instance)->archive.WriteHeader(step, entry) : kNoInstance;
}

Base::ResultWord Format_Native_GetAvailReadSpaceInfo(InstanceHandle instance, std::uint64_t amount,
                                                     Common::Format::ReadSpaceAnswer* answer)
{
    // Tested before the handle because the call below forms the address of a field inside the
    // answer.
    if (!answer)
        return Base::Result::BadArgument;
    return instance ? FromHandle(instance)->archive.GetReadSpace(amount, &answer->readableBytes) : kNoInstance;
}

Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(InstanceHandle instance,
                                                      Common::Format::WriteSpaceAnswer* answer)
{
    return instance ? FromHandle(instance)->archive.GetWriteSpace(answer) : kNoInstance;
}

Base::ResultWord Format_Native_RequestOpenDisk(InstanceHandle instance, std::uint32_t volume)
{
    return instance ? FromHandle(instance)->archive.RequestOpenDisk(volume) : kNoInstance;
}

Base::ResultWord Format_Native_RequestNewDisk(InstanceHandle instance, std::uint32_t)
{
    // No split sets and no writing yet.
    return instance ? kNotOffered : kNoInstance;
}

// A native format: the external operations are not offered.
Base::ResultWord Format_External_ScanArchiveInfo(InstanceHandle)
{
    // Unlike the native exports that are not offered, this one ignores the handle, so a zero
    // handle gets NotHandled rather than BadArgument.
    return kNotOffered;
}

Base::ResultWord Format_External_ExtractFilesTo(InstanceHandle, std::uint32_t)
{
    return kNotOffered;
}

Base::ResultWord Format_External_CompressFrom(InstanceHandle, std::uint32_t)
{
    return kNotOffered;
}

Base::ResultWord Format_External_TestArchive(InstanceHandle)
{
    return kNotOffered;
}

Base::ResultWord Format_External_AsyncExtract(InstanceHandle, const Common::DeviceCallbackTable*)
{
    // The callback table is left untouched: no callback is made before the refusal.
    return kNotOffered;
}

}  // extern "C"
