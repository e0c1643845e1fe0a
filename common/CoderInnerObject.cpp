/*
 * Supplies the default hooks of built-in coders and the load cycle of their collection. A coder
 * overrides the hooks it supports; the others answer NotHandled.
 */
#include "common/CoderInnerObject.h"

namespace Common::Coder {

using Base::ResultWord;
namespace Result = Base::Result;

ResultWord InnerObject::OnInitCompress(CoderBufferBlock*) { return Result::NotHandled; }
ResultWord InnerObject::OnInitUncompress(CoderBufferBlock*) { return Result::NotHandled; }
ResultWord InnerObject::OnPrepareCompress(const void*, std::uint32_t) { return Result::NotHandled; }
ResultWord InnerObject::OnFlush() { return Result::NotHandled; }
ResultWord InnerObject::OnPrepareUncompress(const void*, std::uint32_t) { return Result::NotHandled; }
ResultWord InnerObject::OnCompressBuffer(void*, std::uint32_t, std::uint32_t*) { return Result::NotHandled; }
ResultWord InnerObject::OnUncompressBuffer(void*, std::uint32_t, std::uint32_t*) { return Result::NotHandled; }
ResultWord InnerObject::OnFinalCompress() { return Result::NotHandled; }
ResultWord InnerObject::OnFinalUncompress() { return Result::NotHandled; }

InnerCollection::~InnerCollection()
{
    if (!loaded_)
        return;
    loaded_ = false;
    collectionInfo_.Reset();
    // Names the base version because the derived part is already destroyed here; an override of
    // OnUnload does not run from this destructor.
    InnerCollection::OnUnload();
}

ResultWord InnerCollection::AcceptRequest(std::uint32_t)
{
    return Result::Success;
}

ResultWord InnerCollection::Load()
{
    // A repeated call succeeds without running the hook again. After a failure loaded_ is false,
    // so the next call starts over.
    if (loaded_)
        return Result::Success;
    loaded_ = OnLoad() != 0;
    // When the query fails, the load hook has already run, so OnUnload undoes it before the
    // failure is answered.
    if (loaded_ && !Base::IsSuccess(QueryCollectionInfo(collectionInfo_))) {
        OnUnload();
        loaded_ = false;
    }
    return loaded_ ? Result::Success : Result::NotInitialised;
}

}  // namespace Common::Coder
