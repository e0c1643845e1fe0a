#pragma once
// The crash-report client as the program's long-lived threads see it: each
// says when it starts and before it ends. Without a loaded client the calls
// do nothing.

class ThreadCrashReports {
public:
    ThreadCrashReports() = default;
    ThreadCrashReports(const ThreadCrashReports&) = delete;
    ThreadCrashReports& operator=(const ThreadCrashReports&) = delete;
    virtual ~ThreadCrashReports() = default;

    virtual void ThreadInitialize() = 0;
    virtual void ThreadFinalize() = 0;
};
