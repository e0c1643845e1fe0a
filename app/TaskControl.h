#pragma once
// The taskbar control of the main window: progress and state on its button.

class TaskControl {
public:
    virtual ~TaskControl() = default;
};
