/*
 * Builds and tears down the coder and format collections, with loaded_ making Unload a no-op
 * before a successful Initialize and after an earlier Unload.
 */
#include "engine/Dezodora.h"

#include "common/StoreCoder.h"

#include <memory>
#include <new>

namespace srnd {

Dezodora::~Dezodora()
{
    Unload();
}

ResultWord Dezodora::OnLoaded()
{
    return Result::Success;
}

void Dezodora::OnUnloading() {}

ResultWord Dezodora::Initialize()
{
    Unload();
    std::unique_ptr<Common::Coder::StoreLinker> store(new (std::nothrow) Common::Coder::StoreLinker);
    ResultWord result = store ? coders_.RegisterLinker(std::move(store)) : Base::Result::OutOfMemory;
    if (IsSuccess(result) && coders_.GetCount() == 0)
        result = Base::Result::NoCoder;
    if (!IsSuccess(result)) {
        // loaded_ is still 0 here, so Unload would return early; both collections are cleared
        // directly instead.
        formats_.Clear();
        coders_.Clear();
        return result;
    }
    loaded_ = 1;
    return OnLoaded();
}

void Dezodora::Unload()
{
    if (!loaded_)
        return;
    coders_.Clear();
    formats_.Clear();
    OnUnloading();
    loaded_ = 0;
}

}  // namespace srnd
