/*
 * Offers one coder, at index 0, built from the fixed method record kPpmd and reached through the
 * single linker that PpmdModule hands out.
 */
#include "plugins/coders/PPMD/PpmdModule.h"

#include "plugins/coders/Coder7z/ArchiveBridgeCoder.h"

#include <new>

namespace Plugins::Coders {

namespace {

const ZipBridgeCoder::Method kPpmd = {L"PPMd", L"PPMd coder for ZIP (7-Zip library)", 98, true, L"PPMd"};

}  // namespace

Base::ResultWord PpmdLinker::QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info)
{
    return info.SetCount(1);
}

Common::Coder::InnerObject* PpmdLinker::CreateCoder(std::uint32_t index)
{
    // A failed allocation gives null, the same answer as an index above 0.
    return index == 0 ? new (std::nothrow) ZipBridgeCoder(kPpmd) : nullptr;
}

PpmdLinker& PpmdModule()
{
    static PpmdLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
