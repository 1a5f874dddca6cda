// Named pipes over Unix-domain sequenced-packet sockets; see pipe.h.
#include "velmar/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velmar {
namespace {

// Keeps named pipes in a fixed table, where a handle is the index of an entry. A name becomes a
// socket path in a per-user directory; create_pipe locks a file beside it, listens there and
// stores the entry, then connect_pipe accepts one client with fitting credentials, and read_pipe
// and write_pipe move packets. open_pipe is the client's side and fills an entry that has only
// conn_fd. disconnect_pipe returns a server to listening under the same lock, so that connect_pipe
// can follow again, and close_pipe frees the entry on either side.
constexpr int kMaxPipes = 64;
constexpr size_t kMaxNameChars = 64;

// Plain descriptors without a destructor: copying a Pipe copies the numbers and dropping one
// closes nothing, so each error path must close what it opened.
struct Pipe {
    bool used = false;
    bool server = false;
    // Fixes the one direction data flows. Each side shuts down the other half of its socket once
    // the peer is accepted.
    PipeAccess access = PipeAccess::kServerWrites;
    int listen_fd = -1;   // server: listening socket while waiting for a client
    int conn_fd = -1;     // server: the accepted client; client: its own socket
    int lock_fd = -1;     // server: holds the name
    std::string path;
};

std::mutex table_lock;
// Made at the first use of a pipe, not at the start of every program: its entries are not
// zero-filled data (each holds a string) and building them would write their pages.
Pipe* pipes() {
    static Pipe table[kMaxPipes];
    return table;
}

// The range is tested before the table is indexed, so a bad number gives null, as does the handle
// of a closed pipe.
Pipe* lookup(PipeHandle handle) {
    std::lock_guard<std::mutex> guard(table_lock);
    if (handle < 0 || handle >= kMaxPipes || !pipes()[handle].used)
        return nullptr;
    return &pipes()[handle];
}

// Takes the lowest free slot, so a released handle number is soon given out again. On success the
// table owns the descriptors; on kNoPipe they still belong to the caller, who must close them.
PipeHandle allocate(const Pipe& pipe) {
    std::lock_guard<std::mutex> guard(table_lock);
    Pipe* table = pipes();
    for (int i = 0; i < kMaxPipes; ++i) {
        if (!table[i].used) {
            table[i] = pipe;
            table[i].used = true;
            return i;
        }
    }
    return kNoPipe;
}

void release(PipeHandle handle) {
    std::lock_guard<std::mutex> guard(table_lock);
    pipes()[handle] = Pipe{};
}

// Sets the field to -1 as well, so a second call on it does nothing and cannot close a number the
// system has since reused.
void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int64_t now_ms() {
    timespec ts;
    // The monotonic clock keeps deadlines steady when the system time is changed. For example, 3 s
    // and 250000000 ns give 3250.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Time left of a wait that ends at deadline (-1: no deadline), as a poll time-out.
int remaining(int64_t deadline) {
    if (deadline < 0)
        return -1;
    // With a deadline of 5000, a call at 4800 gives 200, and one at 5100 gives 0, which makes poll
    // check once without waiting. A negative result must not get through, as poll would wait
    // forever.
    int64_t left = deadline - now_ms();
    return left < 0 ? 0 : int(left);
}

// Waits for events on fd; true when they came, false at the deadline.
bool wait_for(int fd, short events, int64_t deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, remaining(deadline));
        // A hang-up or socket error also makes poll return a positive count, so true means only
        // that the next call on fd has something to report, not that data is there.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;   // let the following call report the error
    }
}

ApiRet from_errno(int error) {
    switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES: case EPERM: return kErrorAccessDenied;
    case ENOMEM: case ENOBUFS: return kErrorNotEnoughMemory;
    case EPIPE: case ECONNRESET: return kErrorBrokenPipe;
    case ENOTCONN: return kErrorPipeNotConnected;
    case ENAMETOOLONG: return kErrorInvalidName;
    case EMSGSIZE: return kErrorInvalidParameter;
    default: return kErrorBadPipe;
    }
}

// The name of the pipes' directory, without looking at it; user is the effective user, whose
// directory it is.
ApiRet pipe_directory_name(std::string* dir, uid_t user) {
    const char* explicit_dir = std::getenv("VELMAR_PIPEDIR");
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. A relative VELMAR_PIPEDIR is an error, while a relative
    // XDG_RUNTIME_DIR is passed over for the /tmp name, such as /tmp/velmar-1000 for user 1000.
    if (explicit_dir && *explicit_dir) {
        if (explicit_dir[0] != '/')
            return kErrorPathNotFound;
        *dir = explicit_dir;
    } else if (runtime_dir && runtime_dir[0] == '/') {
        *dir = std::string(runtime_dir) + "/velmar-pipes";
    } else {
        *dir = "/tmp/velmar-" + std::to_string(user);
    }
    return kNoError;
}

bool safe_directory(const struct stat& st, uid_t user) {
    // The mask 077 covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 077) == 0;
}

ApiRet pipe_directory(std::string* dir) {
    const uid_t user = ::geteuid();
    if (ApiRet rc = pipe_directory_name(dir, user))
        return rc;
    // Only the last component is made, so ENOENT here means a missing parent and is reported as a
    // path error, not as a missing pipe. A directory that already exists goes on to the checks
    // below.
    if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
        return errno == ENOENT ? kErrorPathNotFound : from_errno(errno);
    // lstat, not stat: a symbolic link in place of the directory is refused, wherever it leads.
    struct stat st;
    if (::lstat(dir->c_str(), &st) != 0)
        return from_errno(errno);
    if (!safe_directory(st, user))
        return kErrorAccessDenied;
    return kNoError;
}

bool valid_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

// Binds and listens on the pipe's socket path; the caller holds the name's lock.
ApiRet start_listening(Pipe& pipe) {
    ::unlink(pipe.path.c_str());   // a socket left by a server that died
    // Sequenced packets keep message boundaries, so one write_pipe call arrives as one message.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return from_errno(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, pipe.path.c_str(), pipe.path.size() + 1);
    // The mode is set between bind and listen: until listen succeeds a connect is refused, so no
    // client gets in before the file has mode 0600.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(pipe.path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        // The error is taken first, because close and unlink may overwrite errno.
        ApiRet rc = from_errno(errno);
        ::close(fd);
        ::unlink(pipe.path.c_str());
        return rc;
    }
    // Stored only on success, so after a failure listen_fd is still -1 and a later call can try
    // again.
    pipe.listen_fd = fd;
    return kNoError;
}

int data_fd(const Pipe& pipe) { return pipe.conn_fd; }

// The socket's file name of a pipe name: "\PIPE\" dropped, letters upper-cased, inner
// backslashes as "!".
ApiRet pipe_file_name(const char* name, std::string* file) {
    static const char kPrefix[] = "\\PIPE\\";
    if (!name || ::strncasecmp(name, kPrefix, 6) != 0)
        return kErrorInvalidName;
    const char* rest = name + 6;
    size_t n = std::strlen(rest);
    if (n == 0 || n > kMaxNameChars || rest[0] == '\\' || rest[n - 1] == '\\')
        return kErrorInvalidName;
    std::string name_text;
    bool all_dots = true;
    for (size_t i = 0; i < n; ++i) {
        char c = rest[i];
        if (c == '\\') {
            // Reading rest[i + 1] stays inside the string, because a trailing backslash was
            // refused above.
            if (rest[i + 1] == '\\')
                return kErrorInvalidName;
            name_text += '!';
        } else if (valid_name_char(c)) {
            name_text += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        } else {
            return kErrorInvalidName;
        }
        if (c != '.')
            all_dots = false;
    }
    // "." and ".." would name the directory itself or its parent.
    if (all_dots)
        return kErrorInvalidName;
    *file = std::move(name_text);
    return kNoError;
}

}  // namespace

uint32_t current_user_id() { return ::geteuid(); }

ApiRet pipe_path(const char* name, std::string* path) {
    std::string file;
    if (ApiRet rc = pipe_file_name(name, &file))
        return rc;
    std::string dir;
    if (ApiRet rc = pipe_directory(&dir))
        return rc;
    *path = dir + "/" + file;
    // sun_path has 108 bytes on Linux, so the longest path let through is 102 characters. The
    // copies into sun_path in start_listening and open_pipe have no check of their own and depend
    // on this one.
    if (path->size() + 6 > sizeof(sockaddr_un{}.sun_path))   // room for ".lock" and the NUL
        return kErrorInvalidName;
    return kNoError;
}

// A cheap check that, unlike pipe_path, does not create the directory. False means that the
// directory or the socket file is absent; in doubt it answers true and leaves the exact error to
// open_pipe.
bool pipe_may_exist(const char* name) {
    std::string file, dir;
    const uid_t user = ::geteuid();
    if (pipe_file_name(name, &file) != kNoError || pipe_directory_name(&dir, user) != kNoError)
        return true;   // open_pipe gives the answer
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return errno != ENOENT;
    if (!safe_directory(st, user))
        return true;   // open_pipe refuses it
    return ::lstat((dir + "/" + file).c_str(), &st) == 0 || errno != ENOENT;
}

bool pipe_name_taken(const char* name) {
    std::string file, dir;
    if (pipe_file_name(name, &file) != kNoError || pipe_directory_name(&dir, ::geteuid()) != kNoError)
        return true;   // open_pipe gives the answer
    struct stat st;
    // False needs a clear sign of absence, a missing file or a path component that is not a
    // directory. Other failures count as taken.
    return ::lstat((dir + "/" + file).c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

ApiRet create_pipe(const char* name, PipeAccess access, PipeHandle* handle) {
    *handle = kNoPipe;
    Pipe pipe;
    if (ApiRet rc = pipe_path(name, &pipe.path))
        return rc;
    pipe.server = true;
    pipe.access = access;
    // The lower-case suffix cannot clash with a pipe's own file, since pipe names are upper-cased:
    // a pipe called "a.lock" has the file "A.LOCK".
    std::string lock_path = pipe.path + ".lock";
    pipe.lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (pipe.lock_fd < 0)
        return from_errno(errno);
    // The lock belongs to the open file, so the kernel drops it when a server dies, and a leftover
    // lock file does not block the name. LOCK_NB makes a second server fail at once with
    // kErrorPipeBusy.
    if (::flock(pipe.lock_fd, LOCK_EX | LOCK_NB) != 0) {
        ApiRet rc = (errno == EWOULDBLOCK) ? kErrorPipeBusy : from_errno(errno);
        close_fd(pipe.lock_fd);
        return rc;
    }
    if (ApiRet rc = start_listening(pipe)) {
        close_fd(pipe.lock_fd);
        return rc;
    }
    *handle = allocate(pipe);
    if (*handle == kNoPipe) {
        // The socket file is removed before the lock is given up. In the other order a new server
        // could bind the name in between and lose its file to this unlink.
        close_fd(pipe.listen_fd);
        ::unlink(pipe.path.c_str());
        close_fd(pipe.lock_fd);
        return kErrorNotEnoughMemory;
    }
    return kNoError;
}

ApiRet connect_pipe(PipeHandle handle, int timeout_ms, const PeerRequirement& requirement) {
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    if (!pipe->server)
        return kErrorBadPipe;
    if (pipe->conn_fd >= 0)
        return kNoError;
    // Reached without a listener only when disconnect_pipe could not start listening again; this
    // retries it.
    if (pipe->listen_fd < 0) {
        if (ApiRet rc = start_listening(*pipe))
            return rc;
    }
    // One deadline covers the whole loop, so clients that are turned away do not lengthen the
    // wait.
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    // Lets a wait that ends after turning a client away report kErrorAccessDenied instead of a
    // plain time-out.
    bool refused = false;
    for (;;) {
        if (!wait_for(pipe->listen_fd, POLLIN, deadline))
            return refused ? kErrorAccessDenied : kErrorTimeout;
        int fd = ::accept4(pipe->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // The client may have gone between poll and accept4; the loop then waits for the next
            // one.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            return from_errno(errno);
        }
        ucred cred{};
        socklen_t size = sizeof cred;
        // The kernel supplies these credentials, not the client. The user must match exactly,
        // while a required pid of 0 accepts any process of that user.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
            cred.uid != requirement.uid ||
            (requirement.pid != 0 && uint32_t(cred.pid) != requirement.pid)) {
            ::close(fd);
            refused = true;
            continue;
        }
        ::shutdown(fd, pipe->access == PipeAccess::kServerWrites ? SHUT_RD : SHUT_WR);
        pipe->conn_fd = fd;
        // One instance: with its client in place the pipe leaves the directory, so nobody else
        // can connect; the lock keeps the name taken.
        close_fd(pipe->listen_fd);
        ::unlink(pipe->path.c_str());
        return kNoError;
    }
}

ApiRet disconnect_pipe(PipeHandle handle) {
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    if (!pipe->server)
        return kErrorBadPipe;
    // The lock is kept throughout, so the name stays taken while the pipe has no client. If the
    // pipe is already listening, nothing is restarted.
    close_fd(pipe->conn_fd);
    if (pipe->listen_fd < 0)
        return start_listening(*pipe);
    return kNoError;
}

ApiRet open_pipe(const char* name, PipeAccess access, PipeHandle* handle) {
    *handle = kNoPipe;
    Pipe pipe;
    if (ApiRet rc = pipe_path(name, &pipe.path))
        return rc;
    pipe.access = access;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return from_errno(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, pipe.path.c_str(), pipe.path.size() + 1);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int error = errno;
        ::close(fd);
        // No file means no server, or one that already has its client; a refused connection means
        // a socket file on which nobody listens. Both count as no such pipe.
        if (error == ENOENT || error == ECONNREFUSED)
            return kErrorFileNotFound;
        if (error == EAGAIN)
            return kErrorPipeBusy;
        return from_errno(error);
    }
    ucred cred{};
    socklen_t size = sizeof cred;
    // The client checks the server too: its process must run as the same effective user, or the
    // connection is dropped before any data passes.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        return kErrorAccessDenied;
    }
    ::shutdown(fd, access == PipeAccess::kServerWrites ? SHUT_WR : SHUT_RD);
    pipe.conn_fd = fd;
    *handle = allocate(pipe);
    if (*handle == kNoPipe) {
        ::close(fd);
        return kErrorNotEnoughMemory;
    }
    return kNoError;
}

ApiRet write_pipe(PipeHandle handle, const void* data, uint32_t length, uint32_t* written,
                  int timeout_ms) {
    *written = 0;
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    int fd = data_fd(*pipe);
    if (fd < 0)
        return kErrorPipeNotConnected;
    // A negative time-out waits without limit, and 0 tries once without waiting.
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        if (!wait_for(fd, POLLOUT, deadline))
            return kErrorTimeout;
        // MSG_NOSIGNAL turns a vanished reader into EPIPE, hence kErrorBrokenPipe, instead of a
        // SIGPIPE that could end the process. MSG_DONTWAIT keeps the wait in poll, where the
        // deadline holds; if the room has gone again, EAGAIN leads back there.
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            *written = uint32_t(n);
            return kNoError;
        }
        if (errno != EINTR && errno != EAGAIN)
            return from_errno(errno);
    }
}

ApiRet read_pipe(PipeHandle handle, void* buffer, uint32_t capacity, uint32_t* got,
                 int timeout_ms) {
    *got = 0;
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    int fd = data_fd(*pipe);
    if (fd < 0)
        return kErrorPipeNotConnected;
    int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline))
            return kErrorTimeout;
        // Takes one packet, and what does not fit is dropped: a 100-byte message read with a
        // capacity of 64 gives 64 bytes and loses 36. Once the writer has closed and its packets
        // are read, recv returns 0, which the caller sees as kNoError with *got 0.
        ssize_t n = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
        if (n >= 0) {
            *got = uint32_t(n);
            return kNoError;
        }
        if (errno != EINTR && errno != EAGAIN)
            return from_errno(errno);
    }
}

ApiRet pipe_peer(PipeHandle handle, PeerCredentials* peer) {
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    if (pipe->conn_fd < 0)
        return kErrorPipeNotConnected;
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(pipe->conn_fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return from_errno(errno);
    peer->uid = cred.uid;
    peer->gid = cred.gid;
    peer->pid = uint32_t(cred.pid);
    return kNoError;
}

ApiRet close_pipe(PipeHandle handle) {
    Pipe* pipe = lookup(handle);
    if (!pipe)
        return kErrorInvalidHandle;
    close_fd(pipe->conn_fd);
    // A client owns only its connection; the socket file and the lock are the server's to remove.
    // Here too the lock goes last, after the unlink.
    if (pipe->server) {
        close_fd(pipe->listen_fd);
        ::unlink(pipe->path.c_str());
        // The lock file stays: removing it could let two servers lock different files of one name.
        close_fd(pipe->lock_fd);
    }
    release(handle);
    return kNoError;
}

}  // namespace velmar
