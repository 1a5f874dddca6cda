// Session services over posix_spawn and waitpid; see session.h.
#include "velmar/session.h"

#include "velmar/folder_search.h"
#include "velmar/ids.h"
#include "velmar/program_path.h"

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

// Finds a program file, starts it as a child process and follows it by process id until it ends.
// The session id handed out is the same number as the process id. A start first resolves the name
// through the folder search, then spawns. Waiting and stopping both rest on one non-blocking
// check, session_running, which collects an ended child and stores its exit code in a list under a
// lock, where wait_session then looks it up.
extern char** environ;

namespace velmar {
namespace {

// Children that have ended, with their exit codes, once waitpid has collected them.
struct Ended {
    pid_t pid;
    int code;
};
std::mutex ended_lock;
std::vector<Ended> ended;

// Folds a wait status into one number: a normal exit keeps its own code, and death by a signal
// gives 128 plus the signal number, so SIGKILL (9) reads as 137.
int exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool find_ended(pid_t pid, int* code) {
    std::lock_guard<std::mutex> guard(ended_lock);
    for (const Ended& e : ended) {
        if (e.pid == pid) {
            if (code)
                *code = e.code;
            return true;
        }
    }
    return false;
}

// Cuts at the last slash: "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a name without a
// slash gives an empty string.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The entry of folder whose name equals one of the candidates, ignoring case.
bool find_in_folder(const std::string& folder, const std::string& a, const std::string& b,
                    std::string* path) {
    return find_in_folder_ignoring_case(folder, {a, b}, executable_file, path);
}

// nanosleep writes the unslept remainder back into ts, so a sleep broken by a signal goes on for
// the rest rather than starting over.
void pause_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::string program_folder() {
    const std::string path = detail::program_path();
    return path.empty() ? std::string() : folder_of(path);
}

std::string library_folder() {
    // dladdr looks up this function's own address, which names the module that holds this code.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&library_folder), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // Symbolic links are resolved first, so the folder is the one where the file really lies.
    if (!::realpath(info.dli_fname, resolved))
        return {};
    return folder_of(resolved);
}

uint32_t current_process_id() { return uint32_t(detail::kept_process_id()); }

ApiRet find_program(const char* name, std::string* path) {
    if (!name || !*name)
        return kErrorFileNotFound;
    // A name with a slash is taken as a path: it is checked as it stands, with no folder search
    // and no change of case or ending.
    if (std::strchr(name, '/')) {
        if (!executable_file(name))
            return kErrorFileNotFound;
        *path = name;
        return kNoError;
    }
    std::string full = name;
    std::string bare = full;
    // Both spellings are searched for, so "TOOL.EXE" also matches a file called "tool". A name
    // that is only ".EXE" keeps its four characters.
    if (bare.size() > 4 && ::strcasecmp(bare.c_str() + bare.size() - 4, ".EXE") == 0)
        bare.resize(bare.size() - 4);
    std::string libs = library_folder();
    const std::string folders[] = {program_folder(), libs, libs.empty() ? std::string() : libs + "/../bin"};
    for (const std::string& folder : folders) {
        if (find_in_folder(folder, full, bare, path))
            return kNoError;
    }
    return kErrorFileNotFound;
}

ApiRet start_session(const char* program, const char* arguments, uint32_t* session_id,
                     uint32_t* process_id) {
    *session_id = 0;
    *process_id = 0;
    std::string path;
    if (ApiRet rc = find_program(program, &path))
        return rc;
    // The whole argument string is passed as a single argv[1], not split at blanks; null becomes
    // an empty argument.
    std::string argument = arguments ? arguments : "";
    char* argv[] = {path.data(), argument.data(), nullptr};

    // The child starts with no signal blocked and the usual dispositions of the signals that a
    // run-time process may have set aside.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number directly, so the switch below reads that result and not
    // errno.
    int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        switch (error) {
        case ENOENT: return kErrorFileNotFound;
        case EACCES: case EPERM: return kErrorAccessDenied;
        case ENOMEM: case EAGAIN: return kErrorNotEnoughMemory;
        default: return kErrorInvalidParameter;
        }
    }
    *session_id = uint32_t(pid);
    *process_id = uint32_t(pid);
    return kNoError;
}

bool session_running(uint32_t process_id) {
    pid_t pid = pid_t(process_id);
    // Ids of zero or below must stop here: waitpid and kill would take them as a group of
    // processes or as every child. A child already collected is answered from the list, since its
    // status can't be fetched again.
    if (pid <= 0 || find_ended(pid, nullptr))
        return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
        std::lock_guard<std::mutex> guard(ended_lock);
        // The kernel hands out the status once, so the code is kept here for wait_session.
        ended.push_back({pid, exit_code_of(status)});
        return false;
    }
    if (r == 0)
        return true;
    // Not our child to collect (a process whose SIGCHLD is ignored has its children collected
    // by the kernel): ask whether the process exists at all.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Polls about every 10 ms. A negative timeout waits without limit, and zero checks just once. The
// exit code is -1 when none was recorded, as for a process that is not our child.
ApiRet wait_session(uint32_t process_id, int timeout_ms, int* exit_code) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!session_running(process_id)) {
            int code = -1;
            find_ended(pid_t(process_id), &code);
            if (exit_code)
                *exit_code = code;
            return kNoError;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and still adds up: from 5.9 s to 6.1 s is 1000
        // - 800 = 200 ms.
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (timeout_ms >= 0 && elapsed >= timeout_ms)
            return kErrorTimeout;
        pause_ms(10);
    }
}

ApiRet stop_session(uint32_t process_id) {
    if (!session_running(process_id))
        return kNoError;
    ::kill(pid_t(process_id), SIGTERM);
    // SIGTERM gives the process up to a second to end by itself before SIGKILL, which it can't
    // catch.
    if (wait_session(process_id, 1000, nullptr) == kNoError)
        return kNoError;
    ::kill(pid_t(process_id), SIGKILL);
    return wait_session(process_id, 5000, nullptr);
}

}  // namespace velmar
