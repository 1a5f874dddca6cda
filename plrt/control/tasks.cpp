// PL/I tasks: ATTACH (_KVAPTATT), WAIT on a task's end (_KVAPTWAI), DETACH (_KVAPTDET), the
// stopping of a task (_KVAPTSTO) and how a task ended (_KVAPTSTS), and the C++ steps of the
// task body KVAPTGLU (task_body.S), which runs each task on a thread of the common layer.
//
// A task's end event is posted however the task ends: at the body's end label when the entry
// returns, by EXIT, or when a condition's implicit action ends the task; and by _KVAPTSTO when
// it ends the task's thread (at the thread's next safe point), so that a WAIT on a stopped task
// returns. How it ended is kept
// with its end event until DETACH.
#include "control/tasks.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "control/conditions.h"
#include "control/raise.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace plrt::control {
namespace {

constexpr uint8_t kFamilyTask = 213;
constexpr uint8_t kSubcodeWait = 0;      // ONCODE 3500
constexpr uint8_t kSubcodeDetach = 1;    // ONCODE 3501
constexpr uint8_t kSubcodeAttach = 2;    // ONCODE 3502
constexpr uint8_t kSubcodeStop = 3;      // ONCODE 3503
constexpr uint64_t kSystemStack = 8u << 20;   // a thread's stack when the options give none

// How the tasks with an end event ended, one record per end event from ATTACH to DETACH.
struct TaskEnd {
    void* end_event;
    int32_t how;
    TaskEnd* next;
};

struct TaskEnds {
    velmar::MutexHandle lock = nullptr;
    TaskEnd* first = nullptr;
    TaskEnds() { velmar::create_mutex(&lock, false); }
};

TaskEnds& task_ends() {
    static TaskEnds ends;
    return ends;
}

struct TaskEndsLock {
    TaskEndsLock() { velmar::request_mutex(task_ends().lock, velmar::kIndefiniteWait); }
    ~TaskEndsLock() { velmar::release_mutex(task_ends().lock); }
};

TaskEnd* find_end(void* event) {
    for (TaskEnd* e = task_ends().first; e; e = e->next)
        if (e->end_event == event)
            return e;
    return nullptr;
}

bool add_end(void* event) {
    auto* e = new (std::nothrow) TaskEnd{event, kTaskRunning, nullptr};
    if (!e)
        return false;
    TaskEndsLock held;
    e->next = task_ends().first;
    task_ends().first = e;
    return true;
}

// Takes the record of the end event out and closes the event; false when it was not there.
bool remove_end(void* event) {
    TaskEnd* gone = nullptr;
    {
        TaskEndsLock held;
        for (TaskEnd** link = &task_ends().first; *link; link = &(*link)->next) {
            if ((*link)->end_event == event) {
                gone = *link;
                *link = gone->next;
                break;
            }
        }
        if (gone)
            velmar::close_event(event);
    }
    delete gone;
    return gone != nullptr;
}

// Records how the task ended (the first way counts) and posts its end event, unless the task
// was detached meanwhile (its event is closed then).
void post_end(void* event, int32_t how) {
    if (!event)
        return;
    TaskEndsLock held;
    if (TaskEnd* e = find_end(event)) {
        if (e->how == kTaskRunning)
            e->how = how;
        velmar::post_event(event);
    }
}

TaskBody* body_of_label(void* label) {
    return reinterpret_cast<TaskBody*>(static_cast<uint8_t*>(label) - offsetof(TaskBody, end_label));
}

void attach_failed(void* start_event, void* end_event) {
    if (start_event)
        velmar::close_event(start_event);
    if (end_event)
        remove_end(end_event);
    raise_codes(kCondError, kFamilyTask, kSubcodeAttach);
}

// True while the end event belongs to a task that is not detached. A detached task's event is
// closed, and its handle is never handed to the event services again.
bool attached(void* event) {
    TaskEndsLock held;
    return event && find_end(event);
}

}  // namespace

void end_task(int32_t how) {
    PliThreadAnchor* a = thread_anchor();
    if (!a || !a->task_end_label)
        return;
    TaskBody* body = body_of_label(a->task_end_label);
    if (body->how == kTaskRunning)
        body->how = how;
    ConditionToken feedback{};
    ZARGOTO(&body->end_label, &feedback);
}

}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

// The body's steps (task_body.S). Enter: copies the start record into the body's frame, lays
// the end label {body frame, landing} and answers the argument bytes to reserve.
RT_MODULE_LOCAL uint32_t plrt_task_enter(TaskBody* body, const TaskStart* start, uint32_t frame,
                                         uint32_t landing) {
    std::memset(body, 0, sizeof *body);
    body->record = *start;
    body->how = kTaskRunning;
    body->end_label.frame = frame;
    body->end_label.address = landing;
    return (start->argument_bytes + 3) & ~3u;
}

// Started: the arguments are copied, so the attaching thread may go on; EXIT now ends the task.
RT_MODULE_LOCAL void plrt_task_started(TaskBody* body) {
    if (PliThreadAnchor* a = thread_anchor())
        a->task_end_label = &body->end_label;
    velmar::post_event(body->record.start_event);
}

// At the end label: the entry returned or the task was ended there.
RT_MODULE_LOCAL void plrt_task_ended(TaskBody* body) {
    if (PliThreadAnchor* a = thread_anchor())
        a->task_end_label = nullptr;
    if (body->how == kTaskRunning)
        body->how = kTaskReturned;
    post_end(body->record.end_event, body->how);
}

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _KVAPTATT(uint32_t count, void* entry, PliTaskVariable* task,
                                                              int32_t stack_size, ...) {
    if (count < 3 || !entry) {
        // No entry, task variable and stack size: nothing to start.
        _KVAPESGU(kCondError);
        return;
    }
    // The task copies its argument words onto its own stack: a count that could not fit in half
    // of it (or that would wrap) is refused as a thread that cannot be made.
    uint64_t bytes = uint64_t(count - 3) * 4;
    uint64_t stack = stack_size > 0 ? uint64_t(stack_size) : uint64_t(_ZAROPTCB.threadstack);
    if (bytes > (stack ? stack : kSystemStack) / 2) {
        _KVAPESGU(kCondError);
        return;
    }
    TaskStart start{};
    start.entry = entry;
    start.arguments = reinterpret_cast<const uint32_t*>(&stack_size + 1);
    start.argument_bytes = uint32_t(bytes);

    if (velmar::create_event(&start.start_event, false) != velmar::kNoError) {
        attach_failed(nullptr, nullptr);
        return;
    }
    if (task && velmar::create_event(&start.end_event, false) != velmar::kNoError) {
        attach_failed(start.start_event, nullptr);
        return;
    }
    if (task && !add_end(start.end_event)) {
        velmar::close_event(start.end_event);
        attach_failed(start.start_event, nullptr);
        return;
    }

    uint32_t size = stack_size > 0 ? uint32_t(stack_size) : 0;
    ConditionToken feedback{};
    _ZAR2CRTH(reinterpret_cast<void* (*)(void*)>(KVAPTGLU), &start.thread_id, size ? &size : nullptr, &start, 0,
              &feedback);
    if (feedback.value1 != 0) {
        velmar::close_event(start.start_event);
        if (start.end_event)
            remove_end(start.end_event);
        _KVAPESGU(kCondError);
        return;
    }
    if (task) {
        task->thread_id = start.thread_id;
        task->end_event = start.end_event;
    }
    if (velmar::wait_event(start.start_event, velmar::kIndefiniteWait) != velmar::kNoError ||
        velmar::close_event(start.start_event) != velmar::kNoError)
        raise_codes(kCondError, kFamilyTask, kSubcodeAttach);
}

void _KVAPTWAI(PliTaskVariable* task) {
    if (!task || !attached(task->end_event) ||
        velmar::wait_event(task->end_event, velmar::kIndefiniteWait) != velmar::kNoError)
        raise_codes(kCondError, kFamilyTask, kSubcodeWait);
}

void _KVAPTDET(PliTaskVariable* task) {
    if (!task || !remove_end(task->end_event))
        raise_codes(kCondError, kFamilyTask, kSubcodeDetach);
}

void _KVAPTSTO(PliTaskVariable* task) {
    uint32_t id = task ? task->thread_id : 0;
    if (id == velmar::current_thread_id()) {
        // A task that stops itself is at a statement of its own: it ends there.
        ConditionToken feedback{};
        _ZAR2TRTH(id, &feedback);
    }
    // Another task is ended at its next safe point, never in malloc or half way through a PUT,
    // where it would leave the heap's or a file's lock held for the tasks that go on.
    if (velmar::stop_thread(id) != velmar::kNoError) {
        raise_codes(kCondError, kFamilyTask, kSubcodeStop);
        return;
    }
    // The thread ends through its wrapper, never through the body's end label: its end is
    // posted here, so that a WAIT on it returns.
    post_end(task->end_event, kTaskStopped);
}

int32_t _KVAPTSTS(const PliTaskVariable* task) {
    if (!task)
        return kTaskRunning;
    TaskEndsLock held;
    TaskEnd* e = find_end(task->end_event);
    return e ? e->how : kTaskRunning;
}

}  // extern "C"
