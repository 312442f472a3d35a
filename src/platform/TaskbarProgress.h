#pragma once

#include <memory>

namespace platform {

// The progress display on the program's taskbar button.
class TaskbarProgress
{
public:
    enum class State { None, Indeterminate, Normal };

    virtual ~TaskbarProgress() = default;
    virtual void setState(State state) = 0;
    // A fraction from 0 to 1, shown in the Normal state.
    virtual void setProgress(double fraction) = 0;
};

// The taskbar progress of this platform (a display that shows nothing when there is none).
std::unique_ptr<TaskbarProgress> createTaskbarProgress();

} // namespace platform
