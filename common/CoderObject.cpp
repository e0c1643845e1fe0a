/*
 * Connects a coder object to its linker: it makes instances and reads their descriptions.
 */
#include "common/CoderObject.h"

#include <cstdint>

namespace Common::Coder {

using Base::ResultWord;

void Object::Refresh()
{
    // Cleared first, so a missing instance or failed query leaves an empty description, not the
    // previous coder's.
    coderInfo_.Reset();
    if (!linker_ || !instance_)
        return;
    RawHandle record = nullptr;
    if (Base::IsSuccess(GetCoderLinker()->QueryInfo(instance_, &record)) && record)
        coderInfo_.Attach(record);
}

ResultWord Object::CreateInstance(std::uint32_t index, InstanceHandle* instance)
{
    const CreateRequest request{requestWord_, index};
    return linker_->Create(instance, reinterpret_cast<std::uintptr_t>(&request));
}

}  // namespace Common::Coder
