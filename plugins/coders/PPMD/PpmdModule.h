#pragma once

// The "PPMD" coder module: ZIP's PPMd (method 98, PPMd variant I revision 1 with ZIP's two-byte parameter prefix), decoded and encoded by the 7-Zip library's ZIP handler.

#include "common/CoderStaticLinker.h"

#include <cstdint>

namespace Plugins::Coders {

class PpmdLinker final : public Common::Coder::StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;
    Base::ResultWord QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info) override;
    Common::Coder::InnerObject* CreateCoder(std::uint32_t index) override;
};

PpmdLinker& PpmdModule();

}  // namespace Plugins::Coders
