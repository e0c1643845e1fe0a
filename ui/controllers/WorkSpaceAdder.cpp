/*
 * Carries out one add on a modify command from a copied request, then posts the result to the
 * request's window.
 */
#include "ui/controllers/WorkSpaceAdder.h"

#include "commands/CmdWinModifyBase.h"
#include "ui/controllers/VirtualNameSpace.h"

WorkSpaceAdder::~WorkSpaceAdder()
{
    // Done here because Run uses request_, which is destroyed before the base class.
    EndThread();
}

void WorkSpaceAdder::SetRequest(const void* request)
{
    if (request)
        request_ = *static_cast<const WorkSpaceAdderRequest*>(request);
}

std::uint32_t WorkSpaceAdder::Run()
{
    // Stays the posted result when no target is set.
    Base::ResultWord result = Base::Result::BadArgument;
    if (request_.target) {
        request_.target->SetStopEvent(GetStopEvent());
        if (request_.files)
            result = request_.target->AddPaths(request_.baseFolder, *request_.files);
        else
            result = request_.target->AddNameSpaceNode(request_.baseFolder, request_.node);
        request_.target->SetStopEvent(nullptr);
    }
    // A stop request overrides even a successful add.
    if (IsStopRequested())
        result = Base::Result::Cancelled;
    result_ = result;
    request_.window.Post(JobMessage::JobFinished, result, 0);
    return result;
}
