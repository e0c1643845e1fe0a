#pragma once

// A module object over a format module: it keeps the FormatInfo record that
// describes its instance, re-read whenever the instance changes.

#include "common/ArchiveInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatLinker.h"
#include "common/ModuleObject.h"
#include "common/OpenBlock.h"

#include <cstdint>

namespace Common::Format {

class Object : public ModuleObject {
public:
    Object() = default;
    Object(const Object& other) : ModuleObject() { Assign(other); }
    Object& operator=(const Object& other)
    {
        Assign(other);
        return *this;
    }
    ~Object() override = default;

    // Re-reads the description of the instance; without an instance, or when
    // the instance gives none, the description is empty.
    void Refresh() override;

    // The linker's answer when it fails, 512 for a null record; else the
    // description shares the record the instance gave.
    Base::ResultWord QueryInfo();
    // Gives `destination` this object's linker and a fresh instance cloned
    // from this one. 1024 without a linker or destination.
    Base::ResultWord NewInstanceInto(Object* destination) const;
    // 2 for a native format (driven by step scripts), 1 for an external one, else 0.
    std::int32_t GetKind() const { return formatInfo_.GetKind(); }
    // Creates the archive record with its defaults when the handle is empty,
    // then opens the archive through the instance.
    Base::ResultWord OpenArchive(Helper::ArchiveInfo& archive, OpenBlock* block);

    const Helper::FormatInfo& GetFormatInfo() const { return formatInfo_; }
    // Format objects only ever hold format linkers.
    LinkerIntf* GetFormatLinker() const { return static_cast<LinkerIntf*>(linker_); }

private:
    Helper::FormatInfo formatInfo_;
};

}  // namespace Common::Format
