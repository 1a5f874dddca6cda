// The lock of the process's open-file list.
#include "io/io.h"
#include "velmar/sync.h"

namespace plrt::io {
namespace {

velmar::MutexHandle list_mutex() {
    static velmar::MutexHandle mutex = [] {
        velmar::MutexHandle m = nullptr;
        velmar::create_mutex(&m, false);
        return m;
    }();
    return mutex;
}

}  // namespace

OpenFileListLock::OpenFileListLock() { velmar::request_mutex(list_mutex(), velmar::kIndefiniteWait); }
OpenFileListLock::~OpenFileListLock() { velmar::release_mutex(list_mutex()); }

}  // namespace plrt::io
