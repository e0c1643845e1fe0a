/*
 * Keeps a pair of linker and instance in step while either is created, cloned, shared or replaced.
 * New references are taken before old ones are given back, and an instance is released before its
 * linker is let go, because the release is a call through that linker.
 */
#include "common/ModuleObject.h"

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Moves the object's hold from one linker to another; the old one may go.
void ChangeLinker(ModuleLinker*& held, ModuleLinker* next)
{
    if (held == next)
        return;
    if (next)
        next->Hold();
    // The member is changed before Unhold, which may delete the previous linker.
    ModuleLinker* const previous = held;
    held = next;
    if (previous)
        previous->Unhold();
}

}  // namespace

ModuleObject::~ModuleObject()
{
    // Releases directly and not through ReleaseInstance, which would call Refresh on an object
    // whose derived part is gone.
    if (linker_ && instance_)
        linker_->Release(instance_);
    ChangeLinker(linker_, nullptr);
}

ResultWord ModuleObject::CreateInstance(std::uint32_t index, InstanceHandle* instance)
{
    return linker_->Create(instance, index);
}

ResultWord ModuleObject::Create(std::uint32_t index)
{
    if (instance_)
        return Result::Success;
    if (!linker_)
        return Result::FunctionMissing;
    InstanceHandle created = 0;
    const ResultWord result = CreateInstance(index, &created);
    if (!Base::IsSuccess(result))
        return result;
    // A new instance carries no reference, so this object adds its own. A success word with a zero
    // handle leaves the object without an instance, so callers should check GetInstance as well.
    instance_ = created;
    if (instance_)
        linker_->AddRef(instance_);
    Refresh();
    return result;
}

ResultWord ModuleObject::CloneInstance(const ModuleObject& source, bool keepOnFailure)
{
    ModuleLinker* const sourceLinker = source.linker_;
    if (!sourceLinker)
        return Result::FunctionMissing;
    // Cloning before anything is released keeps a clone from this object's own
    // instance valid, and lets a failed clone leave the object untouched.
    InstanceHandle clone = 0;
    const ResultWord result = sourceLinker->Clone(source.instance_, &clone);
    // A zero clone counts as a failure here, though the linker's word is still what the caller
    // gets.
    const bool cloned = Base::IsSuccess(result) && clone != 0;
    if (!cloned && keepOnFailure)
        return result;
    ReleaseInstance();
    ChangeLinker(linker_, sourceLinker);
    instance_ = cloned ? clone : 0;
    if (instance_)
        linker_->AddRef(instance_);
    Refresh();
    return result;
}

ResultWord ModuleObject::CloneFrom(const ModuleObject& source)
{
    return CloneInstance(source, false);
}

ResultWord ModuleObject::Assign(const ModuleObject& source)
{
    if (&source == this)
        return Result::Success;
    // The new reference is taken first: the source may hold the same instance.
    if (source.linker_ && source.instance_)
        source.linker_->AddRef(source.instance_);
    if (linker_ && instance_)
        linker_->Release(instance_);
    ChangeLinker(linker_, source.linker_);
    instance_ = source.instance_;
    Refresh();
    return Result::Success;
}

ResultWord ModuleObject::SetInstance(InstanceHandle instance)
{
    if (instance && !linker_)
        return Result::FunctionMissing;
    // Adding before releasing matters when the same instance is given again: its count goes from 1
    // to 2 and back to 1, never to 0.
    if (instance)
        linker_->AddRef(instance);
    if (linker_ && instance_)
        linker_->Release(instance_);
    instance_ = instance;
    Refresh();
    return Result::Success;
}

ResultWord ModuleObject::SetLinker(ModuleLinker* linker)
{
    if (linker == linker_)
        return Result::Success;
    // The instance belongs to the old linker and must be released through it.
    ReleaseInstance();
    ChangeLinker(linker_, linker);
    return Result::Success;
}

ResultWord ModuleObject::ReleaseInstance()
{
    if (!linker_ || !instance_)
        return 0;
    const ResultWord result = linker_->Release(instance_);
    instance_ = 0;
    Refresh();
    return result;
}

ResultWord ModuleObject::Reset()
{
    ReleaseInstance();
    ChangeLinker(linker_, nullptr);
    return Result::Success;
}

std::uint32_t ModuleObject::AddRefInstance()
{
    if (!linker_ || !instance_)
        return 0;
    // This reference is not tracked here: the destructor gives back one only, so the caller must
    // balance it.
    return linker_->AddRef(instance_);
}

}  // namespace Common
