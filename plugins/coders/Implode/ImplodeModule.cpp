/*
 * Offers one coder, at index 0, by handing a fixed method description to the shared
 * ZipBridgeCoder, which does the decoding; any other index gives null, as does a failed
 * allocation.
 */
#include "plugins/coders/Implode/ImplodeModule.h"

#include "plugins/coders/Coder7z/ArchiveBridgeCoder.h"

#include <new>

namespace Plugins::Coders {

namespace {

const ZipBridgeCoder::Method kImplode = {L"Implode", L"Implode decoder for ZIP (7-Zip library)", 6, false, nullptr};

}  // namespace

Base::ResultWord ImplodeLinker::QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info)
{
    return info.SetCount(1);
}

Common::Coder::InnerObject* ImplodeLinker::CreateCoder(std::uint32_t index)
{
    return index == 0 ? new (std::nothrow) ZipBridgeCoder(kImplode) : nullptr;
}

ImplodeLinker& ImplodeModule()
{
    static ImplodeLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
