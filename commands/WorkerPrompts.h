#pragma once
// Where a question from a worker or an adding thread goes: the hidden window
// whose thread shows it, the count of prompts on screen, and the event the
// answering side sets once the question's record holds the answer.

#include "platform/SyncObjects.h"

#include <windows.h>

class WorkerPrompts {
public:
    WorkerPrompts() = default;
    WorkerPrompts(const WorkerPrompts&) = delete;
    WorkerPrompts& operator=(const WorkerPrompts&) = delete;
    virtual ~WorkerPrompts() = default;

    // Null while there is none.
    virtual HWND GetMessageWindow() const = 0;
    // Raised and lowered around every question, from any thread.
    virtual long RaiseOpenPromptCount() = 0;
    virtual long LowerOpenPromptCount() = 0;
    virtual Base::WinEventImpl& GetPromptAnsweredEvent() = 0;
};
