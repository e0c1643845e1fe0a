/*
 * Keeps an object's format description in step with its instance, and clones instances and opens
 * archives through the linker. Each operation checks for a linker first and passes a failure of
 * the module on unchanged.
 */
#include "common/FormatObject.h"

namespace Common::Format {

using Base::ResultWord;
namespace Result = Base::Result;

void Object::Refresh()
{
    // A description that outlives its instance would describe the wrong format.
    formatInfo_.Reset();
    if (instance_)
        QueryInfo();
}

ResultWord Object::QueryInfo()
{
    if (!linker_)
        return Result::FunctionMissing;
    RawHandle record = nullptr;
    const ResultWord result = GetFormatLinker()->QueryInfo(instance_, &record);
    if (!Base::IsSuccess(result))
        return result;
    if (!record)
        return Result::BadArgument;
    // Reached only with a usable record, so a failed direct call leaves the earlier description in
    // place; Refresh clears it beforehand.
    formatInfo_.Attach(record);
    return Result::Success;
}

ResultWord Object::NewInstanceInto(Object* destination) const
{
    if (!linker_ || !destination)
        return Result::FunctionMissing;
    InstanceHandle clone = 0;
    const ResultWord result = linker_->Clone(instance_, &clone);
    if (!Base::IsSuccess(result))
        return result;
    // The destination is touched only after the clone succeeded, and gets the linker first because
    // the new handle belongs to that linker's module.
    destination->SetLinker(linker_);
    destination->SetInstance(clone);
    return Result::Success;
}

ResultWord Object::OpenArchive(Helper::ArchiveInfo& archive, OpenBlock* block)
{
    if (!linker_)
        return Result::FunctionMissing;
    if (archive.IsEmpty()) {
        const ResultWord created = archive.Create();
        if (!Base::IsSuccess(created))
            return created;
    }
    return GetFormatLinker()->OpenArchive(instance_, archive.GetRaw(), block);
}

}  // namespace Common::Format
