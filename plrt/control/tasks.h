// What the task entries (tasks.cpp) and the task body (task_body.S) share: the start record,
// the part of the body's frame that the C++ steps keep, and the end of a task by EXIT or by
// the implicit action of a condition.
#pragma once

#include <cstdint>

#include "plrtlib/services.h"
#include "rt/condition.h"

namespace plrt::control {

// The task start record, on the attaching thread's stack while ATTACH runs.
struct TaskStart {
    void* entry;
    const uint32_t* arguments;
    uint32_t argument_bytes;
    uint32_t thread_id;
    void* start_event;
    void* end_event;        // 0: no task variable was passed
};
RT_LAYOUT_SIZE(TaskStart, 24);

// The task body's own part of its frame, 120 bytes below its frame base (task_body.S): the end
// label that EXIT and an ending condition go to, how the task ended, and the copied record.
struct TaskBody {
    Label end_label;
    int32_t how;            // a kTask* value of services.h
    TaskStart record;
};
RT_LAYOUT_SIZE(TaskBody, 84);

// Ends the calling thread's task at its end label with the given way of ending; returns only
// on a thread that runs no task (the main thread).
void end_task(int32_t how);

}  // namespace plrt::control
