#pragma once
// The base of Mekto's short background jobs (the settings notifier, the
// extract-and-run watcher, the source eraser, the adders): one thread per
// run, created suspended so that the owner (a wait dialog, the options
// dialog, a mode controller) can show itself before the job begins. A job
// reports to its owner only by window messages; the owner asks it to stop
// through the stop event.

#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

// Messages of the background jobs to their owners, counted from WM_APP.
namespace JobMessage {
inline constexpr UINT ExecuterFinished = WM_APP + 16;    // 32784: the executer object (receiver deletes it)
inline constexpr UINT FileConflict = WM_APP + 25;        // 32793: sent or posted with a question record
inline constexpr UINT FolderConflict = WM_APP + 26;      // 32794: sent with a question record
inline constexpr UINT JobFinished = WM_APP + 37;         // 32805: the result word
inline constexpr UINT EraserProgress = WM_APP + 53;      // 32821: heap record, freed by the receiver
inline constexpr UINT SettingsChanged = WM_APP + 56;     // 32824: sent with the notifier's parameter
} // namespace JobMessage

// The window a job reports to. A wait dialog makes its window only when it
// shows, after its job started: a job given the dialog's slot looks at the
// slot each time it reports, and tells nobody while there is no window.
class JobReportWindow {
public:
    JobReportWindow() = default;
    // A window that is there before the job starts.
    JobReportWindow(HWND window) : window_(window) {}
    // The slot its owner fills while the window exists.
    explicit JobReportWindow(const std::atomic<HWND>* slot) : slot_(slot) {}

    HWND Get() const { return slot_ ? slot_->load() : window_; }
    explicit operator bool() const { return Get() != nullptr; }
    // False when there is no window or the message could not be posted.
    bool Post(UINT message, WPARAM first, LPARAM second) const
    {
        const HWND window = Get();
        return window && ::IsWindow(window) && ::PostMessageW(window, message, first, second);
    }

private:
    HWND window_ = nullptr;
    const std::atomic<HWND>* slot_ = nullptr;
};

class ThreadBase {
public:
    ThreadBase();
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // Virtual operations, in slot order.
    // Asks a running job to stop and waits for it.
    virtual ~ThreadBase();
    // The job, on the new thread; its answer is the thread's exit code.
    virtual std::uint32_t Run() = 0;
    // Copies the job's input before the thread is made; the request's type is
    // the subclass's own.
    virtual void SetRequest(const void* request);
    // Called by the owner right before it deletes the object.
    virtual void Stop();

    // Ends a previous run, takes the request and makes the thread suspended;
    // false when no thread could be made. The caller resumes it (Resume).
    bool Start(const void* request);
    // Ends a previous run and makes the object ready for the next.
    void Reset();
    bool Resume();
    // Whether the thread of the last run ended, and its exit code then.
    bool QueryExit(std::uint32_t& exitCode);
    // Waits for a running thread, then lets its handle go.
    void WaitForEnd();

    // The owner's stop request; jobs look at it between their steps.
    void RequestStop() { stopEvent_.Set(true); }
    bool IsStopRequested() { return stopEvent_.IsSet(); }
    HANDLE GetStopEvent() const { return stopEvent_.GetHandle(); }

    HANDLE GetThreadHandle();
    std::uint32_t GetThreadId() const { return threadId_; }
    Base::ResultWord GetResult() const { return result_; }
    bool IsCancelMarked() const { return cancelMark_ != 0; }
    void MarkCancel() { cancelMark_ = 1; }

protected:
    // Asks a job to stop and waits for its thread. Every subclass calls it in
    // its destructor, while the members the job uses still exist.
    void EndThread();

    // Written by the job's thread, read by the owner's.
    std::atomic<Base::ResultWord> result_{Base::Result::Success};

private:
    static unsigned __stdcall ThreadProcedure(void* argument);
    // A thread made but never resumed would keep a wait for it hanging: it
    // is let go with the stop event set, and ends before its job.
    void ReleaseSuspendedThread();

    Base::UniqueHandle thread_;
    std::uint32_t threadId_ = 0;
    unsigned char cancelMark_ = 0;
    // Set before a never-resumed thread is let go: it skips its job.
    volatile LONG abandoned_ = 0;
    Base::WinCriticalSectionImpl lock_;
    Base::WinEventImpl stopEvent_;
};
