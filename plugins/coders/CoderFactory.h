#pragma once

// How a coder library names its coders and makes them: the coder record the
// host reads, a fresh coder for a new stream, and the linker of a library that
// holds a single coder. Compiled into each coder library that includes it.

#include "common/CoderStaticLinker.h"
#include "common/FormatInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <new>

namespace Plugins::Coders {

// The coder record: a name and a description, no number and no flags.
inline Base::ResultWord FillCoderInfo(Common::Helper::CoderInfo& info, const wchar_t* name,
                                      const wchar_t* description)
{
    info.SetInt(Common::Helper::CoderInfo::kValue5, 0);
    info.SetInt(Common::Helper::CoderInfo::kValue6, 0);
    info.SetString(Common::Helper::CoderInfo::kDescription, description);
    info.SetUInt(Common::Helper::CoderInfo::kNumber, 0);
    info.SetString(Common::Helper::CoderInfo::kName, name);
    return Base::Result::Success;
}

// A new coder made from the arguments, for the host's CreateNew call.
template <class Coder, class... Arguments>
Base::ResultWord NewCoder(Common::Coder::InnerObject** created, const Arguments&... arguments)
{
    if (!created)
        return Base::Result::BadArgument;
    *created = new (std::nothrow) Coder(arguments...);
    return *created ? Base::Result::Success : Base::Result::OutOfMemory;
}

// The linker of a library with one coder, at index 0.
template <class Coder>
class SingleCoderLinker final : public Common::Coder::StaticLinker {
public:
    using StaticLinker::QueryCollectionInfo;

    Base::ResultWord QueryCollectionInfo(Common::Helper::CoderCollectionInfo& info) override
    {
        return info.SetCount(1);
    }

    Common::Coder::InnerObject* CreateCoder(std::uint32_t index) override
    {
        return index == 0 ? new (std::nothrow) Coder : nullptr;
    }
};

}  // namespace Plugins::Coders
