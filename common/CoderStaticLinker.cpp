/*
 * Makes coders that are compiled into the program and drives them through opaque handles. Create
 * asks the inherited collection for an object and hands out its handle; the other instance calls
 * turn a handle back into its object and work on the reference count, info record or run state
 * kept there. Compression and decompression have separate flags and options on the object, so the
 * two runs open and close independently. A run goes from its Init call through the prepare and
 * buffer calls to its Final call, and the hooks in between are reached only while the flag is set.
 */
#include "common/CoderStaticLinker.h"

#include <cstdint>

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

// The out handle is zeroed before the request is examined, so a later failure leaves it 0. It is
// filled only after the coder is initialized, so the caller cannot get hold of a half-built one.
ResultWord StaticLinker::Create(InstanceHandle* instance, std::uintptr_t request)
{
    if (!instance)
        return Result::BadArgument;
    *instance = 0;
    const auto* createRequest = reinterpret_cast<const CreateRequest*>(request);
    if (!createRequest)
        return Result::BadArgument;
    // The refusal's own result word is dropped: a refused request and an index that yields no
    // object both answer NoCoder.
    if (!Base::IsSuccess(AcceptRequest(createRequest->word)))
        return Result::NoCoder;
    InnerObject* coder = CreateCoder(createRequest->index);
    if (!coder)
        return Result::NoCoder;
    // CreateCoder may return an object that is already initialized. If Initialize fails, no handle
    // has been given out yet, so the object is deleted directly instead of being released.
    if (!coder->IsInitialized()) {
        const ResultWord initialized = coder->Initialize();
        if (!Base::IsSuccess(initialized)) {
            delete coder;
            return initialized;
        }
    }
    *instance = coder->GetHandle();
    return Result::Success;
}

std::uint32_t StaticLinker::AddRef(InstanceHandle instance)
{
    if (!instance)
        return 0;
    return InnerObject::FromHandle(instance)->AddReference();
}

std::uint32_t StaticLinker::Release(InstanceHandle instance)
{
    if (!instance)
        return 0;
    InnerObject* coder = InnerObject::FromHandle(instance);
    // The count is kept in a local because the object may be deleted before the return. Once 0 has
    // been returned the handle dangles and must not be passed to any call again.
    const std::uint32_t count = coder->DropReference();
    if (count == 0)
        delete coder;
    return count;
}

// Follows the same steps as Create, except that the existing coder supplies the new object through
// CreateNew. Run flags and options are not touched here.
ResultWord StaticLinker::Clone(InstanceHandle instance, InstanceHandle* clone)
{
    if (!instance)
        return Result::NoValue;
    if (!clone)
        return Result::BadArgument;
    *clone = 0;
    InnerObject* created = nullptr;
    const ResultWord result = InnerObject::FromHandle(instance)->CreateNew(&created);
    // A success word without an object becomes OutOfMemory; a failing word is passed on unchanged.
    if (!Base::IsSuccess(result) || !created)
        return Base::IsSuccess(result) ? Result::OutOfMemory : result;
    if (!created->IsInitialized()) {
        const ResultWord initialized = created->Initialize();
        if (!Base::IsSuccess(initialized)) {
            delete created;
            return initialized;
        }
    }
    *clone = created->GetHandle();
    return result;
}

ResultWord StaticLinker::CloneInstance(InstanceHandle instance, InstanceHandle* clone)
{
    // The call is virtual, so a class that overrides Clone changes both names at once.
    return Clone(instance, clone);
}

ResultWord StaticLinker::QueryCollectionInfo(RawHandle* record)
{
    if (!record)
        return Result::BadArgument;
    // Load has to succeed before collectionInfo_ is read; if it fails, the out record stays
    // unwritten.
    const ResultWord loaded = Load();
    if (!Base::IsSuccess(loaded))
        return loaded;
    *record = collectionInfo_.GetRaw();
    return Result::Success;
}

ResultWord StaticLinker::QueryInfo(InstanceHandle instance, RawHandle* record)
{
    if (!instance)
        return Result::NoValue;
    if (!record)
        return Result::BadArgument;
    InnerObject* coder = InnerObject::FromHandle(instance);
    // The info record is filled on the first query and reused afterwards, so later changes in what
    // FillInfo would report do not show.
    if (!coder->infoReady_) {
        coder->FillInfo(coder->info_);
        coder->infoReady_ = true;
    }
    *record = coder->info_.GetRaw();
    return Result::Success;
}

ResultWord StaticLinker::InitCompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    // This comes before the argument check, so even a call that then fails with BadArgument has
    // ended the earlier run. The result of that forced finish is ignored.
    if (coder->compressing_)
        FinalCompress(instance);
    if (!option || !sizes)
        return Result::BadArgument;
    coder->compressOption_.Attach(option);
    // The flag and option are set before the hook runs, so the hook can use the option. They stay
    // set if the hook fails; FinalCompress or the next InitCompress clears them.
    coder->compressing_ = true;
    return coder->OnInitCompress(sizes);
}

ResultWord StaticLinker::PrepareCompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->compressing_)
        return Result::NotInitialised;
    return coder->OnPrepareCompress(data, count);
}

ResultWord StaticLinker::FlushCompressBuffer(InstanceHandle instance)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->compressing_)
        return Result::NotInitialised;
    return coder->OnFlush();
}

ResultWord StaticLinker::CompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                        std::uint32_t* produced)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->compressing_)
        return Result::NotInitialised;
    return coder->OnCompressBuffer(output, capacity, produced);
}

ResultWord StaticLinker::FinalCompress(InstanceHandle instance)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->compressing_)
        return Result::NotInitialised;
    // State is cleared before the hook, so the run counts as closed whatever the hook answers, and
    // a second call gets NotInitialised. The hook can no longer read the option.
    coder->compressOption_.Reset();
    coder->compressing_ = false;
    return coder->OnFinalCompress();
}

ResultWord StaticLinker::InitUncompress(InstanceHandle instance, RawHandle option, CoderBufferBlock* sizes)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    // Only an open decompression run is finished here; a compression run on the same coder goes on
    // undisturbed.
    if (coder->decompressing_)
        FinalUncompress(instance);
    if (!option || !sizes)
        return Result::BadArgument;
    coder->decompressOption_.Attach(option);
    coder->decompressing_ = true;
    return coder->OnInitUncompress(sizes);
}

ResultWord StaticLinker::PrepareUncompressBuffer(InstanceHandle instance, const void* data, std::uint32_t count)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->decompressing_)
        return Result::NotInitialised;
    return coder->OnPrepareUncompress(data, count);
}

ResultWord StaticLinker::UncompressBuffer(InstanceHandle instance, void* output, std::uint32_t capacity,
                                          std::uint32_t* produced)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->decompressing_)
        return Result::NotInitialised;
    return coder->OnUncompressBuffer(output, capacity, produced);
}

ResultWord StaticLinker::FinalUncompress(InstanceHandle instance)
{
    if (!instance)
        return Result::NoValue;
    InnerObject* coder = InnerObject::FromHandle(instance);
    if (!coder->decompressing_)
        return Result::NotInitialised;
    // Same order as in FinalCompress: the option and flag are gone before the hook runs, so a
    // failing hook cannot leave the run open.
    coder->decompressOption_.Reset();
    coder->decompressing_ = false;
    return coder->OnFinalUncompress();
}

}  // namespace Common::Coder
