#pragma once

// A module object over a coder module: the create request word and the
// CoderInfo record that describes its instance.

#include "common/CoderLinker.h"
#include "common/FormatInfo.h"
#include "common/ModuleObject.h"

#include <cstdint>

namespace Common::Coder {

class Object : public ModuleObject {
public:
    Object() = default;
    Object(const Object& other) : ModuleObject(), requestWord_(other.requestWord_) { Assign(other); }
    Object& operator=(const Object& other)
    {
        requestWord_ = other.requestWord_;
        Assign(other);
        return *this;
    }
    ~Object() override = default;

    // Re-reads the description of the instance; empty without one.
    void Refresh() override;
    // As the module object's, but a failed clone leaves this object as it was.
    Base::ResultWord CloneFrom(const Object& source) { return CloneInstance(source, true); }

    std::uint32_t GetRequestWord() const { return requestWord_; }
    void SetRequestWord(std::uint32_t word) { requestWord_ = word; }
    const Helper::CoderInfo& GetCoderInfo() const { return coderInfo_; }
    // Coder objects only ever hold coder linkers.
    LinkerIntf* GetCoderLinker() const { return static_cast<LinkerIntf*>(linker_); }

protected:
    Base::ResultWord CreateInstance(std::uint32_t index, InstanceHandle* instance) override;

private:
    std::uint32_t requestWord_ = 0;
    Helper::CoderInfo coderInfo_;
};

}  // namespace Common::Coder
