#pragma once
// The taskbar control of the main window: the progress and the state its
// taskbar button shows, and the application id that groups the buttons of
// one instance.

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>
#include <memory>

class TaskControl {
public:
    TaskControl(ITaskbarList3* list, bool comInitialised) : list_(list), comInitialised_(comInitialised) {}
    ~TaskControl();
    TaskControl(const TaskControl&) = delete;
    TaskControl& operator=(const TaskControl&) = delete;

    void SetProgressValue(HWND window, std::uint64_t done, std::uint64_t total);
    void SetProgressState(HWND window, TBPFLAG state);
    // What was set last, for the windows of this process.
    TBPFLAG GetLastState() const { return lastState_; }
    std::uint64_t GetLastDone() const { return lastDone_; }

private:
    ITaskbarList3* list_;
    bool comInitialised_;
    TBPFLAG lastState_ = TBPF_NOPROGRESS;
    std::uint64_t lastDone_ = 0;
};

// The taskbar list object (COM initialised for it); null when it cannot be made.
std::unique_ptr<TaskControl> CreateTaskControl();
void SetProgressValue(TaskControl* control, HWND window, std::uint64_t done, std::uint64_t total);
// The window's application id "Quorbel.Sorvent.<name>.1"; false when the system refuses.
bool TaskbarButtonGroupingByWindow(const wchar_t* name, HWND window);
