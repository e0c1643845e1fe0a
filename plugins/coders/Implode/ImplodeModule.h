#pragma once

// The "Implode" coder module: ZIP's Implode (method 6), decoded by the 7-Zip library's ZIP handler; the dictionary size and tree count come from the entry's flags, passed on as parameter 1. The library cannot implode.

#include "common/CoderStaticLinker.h"

#include <cstdint>

namespace Plugins::Coders {

class ImplodeLinker final : public Common::Coder::StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;
    Base::ResultWord QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info) override;
    Common::Coder::InnerObject* CreateCoder(std::uint32_t index) override;
};

ImplodeLinker& ImplodeModule();

}  // namespace Plugins::Coders
