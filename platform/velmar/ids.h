// Inside the platform layer: the process's and the calling thread's kernel ids, each asked of
// the kernel once (a fork's child asks again).
#pragma once

#include <sys/types.h>

namespace velmar::detail {

pid_t kept_process_id();
pid_t kernel_thread_id();
// Whether the calling thread is the process's first thread.
bool on_main_thread();

}  // namespace velmar::detail
