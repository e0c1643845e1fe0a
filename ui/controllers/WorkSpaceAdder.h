#pragma once
// Adds a browsing-tree branch or a list of disk paths to a started modify
// command on a thread of its own, while a wait dialog shows; tells the
// dialog the result when done.

#include "commands/ThreadBase.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"

class WorkSpaceAdder : public ThreadBase {
public:
    WorkSpaceAdder() = default;
    ~WorkSpaceAdder() override;

    std::uint32_t Run() override;
    void SetRequest(const void* request) override;

private:
    WorkSpaceAdderRequest request_;
};
