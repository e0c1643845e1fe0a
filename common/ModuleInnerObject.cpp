/*
 * Runs the initialise-once protocol around two virtual hooks, with initialized_ guarding both
 * ends.
 */
#include "common/ModuleInnerObject.h"

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

ModuleInnerObject::~ModuleInnerObject()
{
    if (!initialized_)
        return;
    initialized_ = false;
    ModuleInnerObject::OnFinalize();
}

ResultWord ModuleInnerObject::Initialize()
{
    if (initialized_)
        return Result::NotInitialised;
    preInitWord_ = 0;
    initialized_ = OnInitialize() != 0;
    return initialized_ ? Result::Success : Result::NotInitialised;
}

void ModuleInnerObject::Finalize()
{
    if (!initialized_)
        return;
    // Cleared before the hook runs, so a nested Finalize returns at once.
    initialized_ = false;
    OnFinalize();
}

}  // namespace Common
