#pragma once

// The "LZH" coder module: the LHA methods -lh4- to -lh7-, decoded by the 7-Zip library's LHA handler. The library writes no LHA.

#include "common/CoderStaticLinker.h"

#include <cstdint>

namespace Plugins::Coders {

class LzhLinker final : public Common::Coder::StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;
    Base::ResultWord QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info) override;
    Common::Coder::InnerObject* CreateCoder(std::uint32_t index) override;
};

LzhLinker& LzhModule();

}  // namespace Plugins::Coders
