#pragma once
// The taskbar and jump-list exports of the program file: application ids
// that group taskbar buttons, the system's recent documents, custom jump
// lists with user tasks, and the taskbar button's progress and overlay. The
// main window and the mode controllers use the grouping and progress
// functions; the product family's other programs call the rest in Mekto.exe.
// Shell functions older Windows versions lack are bound at run time.

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>

// TaskControl.cpp defines MEKTO_TASKBAR_EXPORTS: the program file that links
// it exports the functions; every other user only declares them.
#if defined(MEKTO_TASKBAR_EXPORTS)
#define MEKTO_TASKBAR_API __declspec(dllexport)
#else
#define MEKTO_TASKBAR_API
#endif

// One custom jump list being built: the list and the collection of its user tasks.
struct TaskInfo {
    ICustomDestinationList* list = nullptr;
    IObjectCollection* tasks = nullptr;
    bool comStarted = false;
};

// The taskbar list of a window owner.
class TaskControl {
public:
    // Ends COM at destruction when the creation started it.
    TaskControl(ITaskbarList3* list, bool comStarted) : list_(list), comStarted_(comStarted) {}
    ~TaskControl();
    TaskControl(const TaskControl&) = delete;
    TaskControl& operator=(const TaskControl&) = delete;

    ITaskbarList3* GetList() const { return list_; }
    // The mode controllers' progress, kept for the windows of this process.
    bool SetProgressValue(HWND window, std::uint64_t done, std::uint64_t total);
    bool SetProgressState(HWND window, TBPFLAG state);
    TBPFLAG GetLastState() const { return lastState_; }
    std::uint64_t GetLastDone() const { return lastDone_; }

private:
    ITaskbarList3* list_;
    bool comStarted_;
    TBPFLAG lastState_ = TBPF_NOPROGRESS;
    std::uint64_t lastDone_ = 0;
};

// "Quorbel.Sorvent.<name>.1" in the one process-wide buffer (at most 259
// characters); the pointer shows whatever the next call formats.
MEKTO_TASKBAR_API const wchar_t* GetApplicationID(const wchar_t* name);
// False only when the system refuses; true when it lacks the function.
MEKTO_TASKBAR_API bool TaskbarButtonGroupingByProcess(const wchar_t* name);
MEKTO_TASKBAR_API bool TaskbarButtonGroupingByWindow(const wchar_t* name, HWND window);
MEKTO_TASKBAR_API bool AddToRecentDestination(const wchar_t*& path, const wchar_t* applicationId);
MEKTO_TASKBAR_API bool ClearRecentDestination();
// On failure the pointer is null and COM is as before.
MEKTO_TASKBAR_API bool CreateTaskInfo(TaskInfo*& info, const wchar_t* applicationId);
// The system's frequent list.
MEKTO_TASKBAR_API bool AppendToRecentDestinationCategory(TaskInfo* info);
// The system's recent list.
MEKTO_TASKBAR_API bool AppendToFrequentDestinationCategory(TaskInfo* info);
MEKTO_TASKBAR_API bool AppendToTask(TaskInfo* info, const wchar_t* title, const wchar_t* programPath,
                                    const wchar_t* arguments, const wchar_t* description, int iconIndex);
MEKTO_TASKBAR_API bool AppendToTaskSeperator(TaskInfo* info);
MEKTO_TASKBAR_API bool CommitToTask(TaskInfo* info);
MEKTO_TASKBAR_API bool ReleaseTaskInfo(TaskInfo* info);
// On failure the pointer is null and COM is as before.
MEKTO_TASKBAR_API bool CreateTaskControl(TaskControl*& control);
// Each answers false for a null control or a window that does not exist.
MEKTO_TASKBAR_API bool SetOverlayIcon(TaskControl*& control, HWND window, HICON icon, const wchar_t* description);
MEKTO_TASKBAR_API bool SetProgressValue(TaskControl*& control, HWND window, std::uint64_t done,
                                        std::uint64_t total);
MEKTO_TASKBAR_API bool SetProgressNothing(TaskControl*& control, HWND window);
MEKTO_TASKBAR_API bool SetProgressGreenMarquee(TaskControl*& control, HWND window);
MEKTO_TASKBAR_API bool SetProgressGreen(TaskControl*& control, HWND window);
MEKTO_TASKBAR_API bool SetProgressRed(TaskControl*& control, HWND window);
MEKTO_TASKBAR_API bool SetProgressYellow(TaskControl*& control, HWND window);
MEKTO_TASKBAR_API bool ReleaseTaskControl(TaskControl* control);
