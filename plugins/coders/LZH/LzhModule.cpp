/*
 * Serves one coder for each row of a fixed table of LHA methods: the linker reports the table's
 * length as its count, and an index below that count picks the row a new LhaBridgeCoder is built
 * with.
 */
#include "plugins/coders/LZH/LzhModule.h"

#include "plugins/coders/Coder7z/ArchiveBridgeCoder.h"

#include <new>

namespace Plugins::Coders {

namespace {

// Named as LHA names its methods, without the dashes.
const LhaBridgeCoder::Method kMethods[] = {
    {L"lh4", L"LHA -lh4- decoder (7-Zip library)", "-lh4-"},
    {L"lh5", L"LHA -lh5- decoder (7-Zip library)", "-lh5-"},
    {L"lh6", L"LHA -lh6- decoder (7-Zip library)", "-lh6-"},
    {L"lh7", L"LHA -lh7- decoder (7-Zip library)", "-lh7-"},
};
constexpr std::uint32_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

}  // namespace

Base::ResultWord LzhLinker::QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info)
{
    return info.SetCount(kMethodCount);
}

Common::Coder::InnerObject* LzhLinker::CreateCoder(std::uint32_t index)
{
    // Null stands for both an index past the table and a failed allocation.
    return index < kMethodCount ? new (std::nothrow) LhaBridgeCoder(kMethods[index]) : nullptr;
}

LzhLinker& LzhModule()
{
    static LzhLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
