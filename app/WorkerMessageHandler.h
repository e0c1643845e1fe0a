#pragma once
// Where the mediator's hidden window passes the messages workers and adding
// threads send it: the running mode shows their progress and asks their
// questions; while no mode runs, a handler frees what they carry and lets a
// waiting sender go.

#include <windows.h>

class WorkerMessageHandler {
public:
    virtual ~WorkerMessageHandler() = default;
    // 1 when the message was one of the workers', 0 otherwise; the mediator
    // lets the default procedure run afterwards whatever the answer.
    virtual LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) = 0;
};
