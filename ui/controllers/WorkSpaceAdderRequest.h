#pragma once
// What the work-space adding thread adds into a modify command: a browsing
// tree, or a list of disk paths below a base folder when no tree is given.

#include "commands/ThreadBase.h"

#include <windows.h>

#include <string>
#include <vector>

class CmdWinModifyBase;
class VirtualNameSpace;

struct WorkSpaceAdderRequest {
    JobReportWindow window;              // receives 32805 with the result
    CmdWinModifyBase* target = nullptr;  // the command whose add operation runs
    const std::vector<std::wstring>* files = nullptr;
    std::wstring baseFolder;
    VirtualNameSpace* node = nullptr;
};
