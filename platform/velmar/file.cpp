// File services over POSIX files, the standard handles and the null device; see file.h.
#include "velmar/file.h"

#include "velmar/cold_data.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/single_threaded.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velmar {
namespace {

constexpr uint32_t kMaxPath = 260;
constexpr ApiRet kOpenFailed = kFileOpenFailed;

ApiRet from_errno(int e) {
    switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES: case EPERM: case EISDIR: return kErrorAccessDenied;
    case EMFILE: case ENFILE: return kFileTooManyOpen;
    case EBADF: return kErrorInvalidHandle;
    case ENOSPC: return kFileDiskFull;
    case ENAMETOOLONG: return kErrorInvalidName;
    default: return kOpenFailed;
    }
}

// The console handle reads from its own copy of standard input: handle (its write side) ->
// read side. Only console handles have an entry. The copy is made at the handle's first read,
// so that a console that is only written costs no copy (a program's start opens SYSPRINT on the
// console). A read side of -1 is not made yet; its descriptor then follows the handle's own
// inheritance.
std::mutex g_console_lock;
struct ConsolePair { FileHandle write_side; int read_side; int dup_command; bool used; };
ConsolePair g_consoles[16];

int read_side_of(FileHandle h) {
    std::lock_guard<std::mutex> guard(g_console_lock);
    for (ConsolePair& c : g_consoles)
        if (c.used && c.write_side == h) {
            if (c.read_side < 0)
                c.read_side = ::fcntl(0, c.dup_command, 3);
            if (c.read_side >= 0)
                return c.read_side;
            break;
        }
    return h;
}

// Forgets a console handle's entry and closes the copy of standard input it made.
void release_console(FileHandle h) {
    std::lock_guard<std::mutex> guard(g_console_lock);
    for (ConsolePair& c : g_consoles)
        if (c.used && c.write_side == h) {
            if (c.read_side >= 0)
                ::close(c.read_side);
            c = ConsolePair{};
        }
}

enum class Device { none, con, kbd, screen, nul, printer };

Device device_of(const char* name) {
    char n[10];
    size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] == ':')
        --len;
    if (len == 0 || len >= sizeof n)
        return Device::none;
    for (size_t i = 0; i < len; ++i) {
        char c = name[i];
        n[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    n[len] = 0;
    if (!std::strcmp(n, "CON")) return Device::con;
    if (!std::strcmp(n, "KBD$")) return Device::kbd;
    if (!std::strcmp(n, "SCREEN$")) return Device::screen;
    if (!std::strcmp(n, "NUL")) return Device::nul;
    if (!std::strcmp(n, "PRN") || !std::strcmp(n, "LPT1") || !std::strcmp(n, "LPT2") || !std::strcmp(n, "LPT3"))
        return Device::printer;
    return Device::none;
}

ApiRet open_device(Device d, uint32_t mode, FileHandle* handle) {
    const int cloexec = (mode & kNoInherit) ? F_DUPFD_CLOEXEC : F_DUPFD;
    int fd = -1;
    switch (d) {
    case Device::con: {
        fd = ::fcntl(1, cloexec, 3);
        if (fd < 0)
            return from_errno(errno);
        std::lock_guard<std::mutex> guard(g_console_lock);
        for (ConsolePair& c : g_consoles)
            if (!c.used) {
                c = ConsolePair{fd, -1, cloexec, true};
                break;
            }
        break;
    }
    case Device::kbd: fd = ::fcntl(0, cloexec, 3); break;
    case Device::screen: fd = ::fcntl(1, cloexec, 3); break;
    case Device::nul: fd = ::open("/dev/null", O_RDWR | ((mode & kNoInherit) ? O_CLOEXEC : 0)); break;
    case Device::printer: {
        const char* spool = std::getenv("VELMAR_PRINTER");
        fd = spool && *spool ? ::open(spool, O_WRONLY | O_CREAT | O_APPEND, 0644) : ::open("/dev/null", O_RDWR);
        break;
    }
    case Device::none: return kErrorInvalidParameter;
    }
    if (fd < 0)
        return from_errno(errno);
    *handle = fd;
    return kNoError;
}

// ---- Write buffers ----
//
// A buffered handle writes through a standard I/O stream on its descriptor: exit_process and
// exit flush every stream, so buffered data reaches the file on every ordinary end of the
// process. Handles opened here remember which file they lead to, so that a read or a seek of a
// file through any handle first hands over what another handle holds for it.

constexpr int kHandleTable = 1024;
struct HandleInfo {
    FILE* stream;       // the write buffer; null: none
    char* buffer;       // the stream's buffer, freed after the stream is closed
    bool identified;    // dev and ino are known
    dev_t dev;
    ino_t ino;
};
VELMAR_COLD_DATA HandleInfo g_handles[kHandleTable];
std::atomic<int> g_buffered{0};   // handles with a write buffer
// Whether any handle was ever entered in the table: a run that opens only devices (a program
// that writes its lines to the console) closes them without reading the table's pages.
std::atomic<bool> g_handles_used{false};
std::mutex g_buffer_lock;         // changes of the table

// The write buffer of a handle. While no handle has one, the table (cold data) is not read, so
// that a run that writes only to devices never touches its pages.
inline FILE* stream_of(FileHandle h) {
    if (g_buffered.load(std::memory_order_acquire) == 0)
        return nullptr;
    return h >= 0 && h < kHandleTable ? g_handles[h].stream : nullptr;
}

void remember_identity(FileHandle h) {
    struct stat st;
    if (h < 0 || h >= kHandleTable || ::fstat(h, &st) != 0)
        return;
    g_handles[h].dev = st.st_dev;
    g_handles[h].ino = st.st_ino;
    g_handles[h].identified = true;
    g_handles_used.store(true, std::memory_order_release);
}

bool identity_of(FileHandle h, dev_t* dev, ino_t* ino) {
    if (h >= 0 && h < kHandleTable && g_handles[h].identified) {
        *dev = g_handles[h].dev;
        *ino = g_handles[h].ino;
        return true;
    }
    struct stat st;
    if (::fstat(h, &st) != 0)
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

ApiRet write_error() { return errno == ENOSPC ? kFileDiskFull : kFileWriteFault; }

ApiRet flush_stream(FILE* stream) {
    if (std::fflush(stream) == 0)
        return kNoError;
    ApiRet rc = write_error();
    std::clearerr(stream);
    return rc;
}

// Flushes the buffers that hold data of the file of handle h (every buffer when h is negative).
// Answers the first error.
ApiRet flush_buffers_of(FileHandle h) {
    if (g_buffered.load(std::memory_order_relaxed) == 0)
        return kNoError;
    dev_t dev{};
    ino_t ino{};
    const bool all = h < 0 || !identity_of(h, &dev, &ino);
    ApiRet rc = kNoError;
    std::lock_guard<std::mutex> guard(g_buffer_lock);
    for (FileHandle i = 0; i < kHandleTable; ++i) {
        HandleInfo& e = g_handles[i];
        if (e.stream && (all || (e.identified && e.dev == dev && e.ino == ino))) {
            ApiRet r = flush_stream(e.stream);
            if (rc == kNoError)
                rc = r;
        }
    }
    return rc;
}

// ---- Extended attributes ----

bool sidecar_forced() {
    const char* v = std::getenv("VELMAR_EA_SIDECAR");
    return v && v[0] == '1';
}

void xattr_name(const char* name, char* out, size_t capacity) {
    std::snprintf(out, capacity, "user.%s", name[0] == '.' ? name + 1 : name);
}

// ".<basename>.ea" beside the file.
bool sidecar_path(const char* path, char* out, size_t capacity) {
    const char* slash = std::strrchr(path, '/');
    int n = slash ? std::snprintf(out, capacity, "%.*s/.%s.ea", int(slash - path), path, slash + 1)
                  : std::snprintf(out, capacity, ".%s.ea", path);
    return n > 0 && size_t(n) < capacity;
}

// Sidecar records: u8 name length, the name, u16 value length (little-endian), the value.
bool write_sidecar(const char* path, const ExtendedAttribute* attributes, int count) {
    char side[4096 + 8];
    if (!sidecar_path(path, side, sizeof side))
        return false;
    uint8_t data[1024];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        size_t nl = std::strlen(attributes[i].name);
        uint16_t vl = attributes[i].length;
        if (nl > 255 || vl > sizeof attributes[i].value || used + 3 + nl + vl > sizeof data)
            return false;
        data[used++] = uint8_t(nl);
        std::memcpy(data + used, attributes[i].name, nl);
        used += nl;
        data[used++] = uint8_t(vl);
        data[used++] = uint8_t(vl >> 8);
        std::memcpy(data + used, attributes[i].value, vl);
        used += vl;
    }
    int fd = ::open(side, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, data, used) == ssize_t(used);
    ::close(fd);
    return ok;
}

void read_sidecar(const char* path, ExtendedAttribute* attributes, int count) {
    char side[4096 + 8];
    if (!sidecar_path(path, side, sizeof side))
        return;
    int fd = ::open(side, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    uint8_t data[1024];
    ssize_t n = ::read(fd, data, sizeof data);
    ::close(fd);
    size_t at = 0;
    while (n > 0 && at + 1 <= size_t(n)) {
        size_t nl = data[at++];
        if (at + nl + 2 > size_t(n))
            break;
        const char* name = reinterpret_cast<const char*>(data + at);
        at += nl;
        uint16_t vl = uint16_t(data[at] | (data[at + 1] << 8));
        at += 2;
        if (at + vl > size_t(n))
            break;
        for (int i = 0; i < count; ++i)
            if (std::strlen(attributes[i].name) == nl && !std::memcmp(attributes[i].name, name, nl) &&
                vl <= sizeof attributes[i].value) {
                std::memcpy(attributes[i].value, data + at, vl);
                attributes[i].length = vl;
            }
        at += vl;
    }
}

void write_attributes(const char* path, const ExtendedAttribute* attributes, int count) {
    char side[4096 + 8];
    if (sidecar_path(path, side, sizeof side))
        ::unlink(side);
    if (count <= 0)
        return;
    bool sidecar = sidecar_forced();
    for (int i = 0; i < count && !sidecar; ++i) {
        char xn[300];
        xattr_name(attributes[i].name, xn, sizeof xn);
        if (::setxattr(path, xn, attributes[i].value, attributes[i].length, 0) != 0)
            sidecar = true;
    }
    if (sidecar)
        write_sidecar(path, attributes, count);
}

}  // namespace

ApiRet open_file(const char* name, FileHandle* handle, uint32_t* action_taken, uint32_t action, uint32_t mode,
                 const ExtendedAttribute* attributes, int count) {
    if (!name || !handle)
        return kErrorInvalidParameter;
    // What other handles hold goes to the files before one of them is opened again.
    flush_buffers_of(-1);
    Device d = device_of(name);
    if (d != Device::none) {
        if (action_taken)
            *action_taken = kActionExisted;
        return open_device(d, mode, handle);
    }
    int flags = (mode & kNoInherit) ? O_CLOEXEC : 0;
    switch (mode & 7) {
    case kAccessRead: flags |= O_RDONLY; break;
    case kAccessWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
    }
    struct stat st;
    const bool exists = ::stat(name, &st) == 0;
    uint32_t taken;
    if (exists) {
        if ((action & 0x0F) == kOpenIfExists) {
            taken = kActionExisted;
        } else if ((action & 0x0F) == kReplaceIfExists) {
            flags |= O_TRUNC;
            taken = kActionReplaced;
        } else {
            return kErrorAccessDenied;
        }
    } else {
        if ((action & 0xF0) != kCreateIfNew)
            return kErrorFileNotFound;
        flags |= O_CREAT;
        taken = kActionCreated;
    }
    int fd = ::open(name, flags, 0644);
    if (fd < 0)
        return from_errno(errno);
    if (taken != kActionExisted)
        write_attributes(name, attributes, count);
    remember_identity(fd);
    *handle = fd;
    if (action_taken)
        *action_taken = taken;
    return kNoError;
}

ApiRet set_write_buffer(FileHandle handle, uint32_t size) {
    if (handle <= 2 || handle >= kHandleTable || !g_handles[handle].identified || size == 0)
        return kErrorInvalidHandle;
    struct stat st;
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_APPEND) || ::fstat(handle, &st) != 0 ||
        !S_ISREG(st.st_mode))
        return kErrorInvalidHandle;
    std::lock_guard<std::mutex> guard(g_buffer_lock);
    if (g_handles[handle].stream)
        return kNoError;
    FILE* stream = ::fdopen(handle, "wb");
    if (!stream)
        return kErrorInvalidHandle;
    // The stream's buffer is one of its own size: given none, the C library would take the
    // size of a disk block and ignore the one asked for. Without it (or when setvbuf fails) the
    // stream keeps its default buffer.
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer && std::setvbuf(stream, buffer, _IOFBF, size) != 0) {
        std::free(buffer);
        buffer = nullptr;
    }
    g_handles[handle].stream = stream;
    g_handles[handle].buffer = buffer;
    g_buffered.fetch_add(1, std::memory_order_release);
    return kNoError;
}

ApiRet flush_file(FileHandle handle) {
    FILE* stream = stream_of(handle);
    return stream ? flush_stream(stream) : kNoError;
}

ApiRet close_file(FileHandle handle) {
    if (!g_handles_used.load(std::memory_order_acquire)) {
        release_console(handle);
        return ::close(handle) == 0 ? kNoError : from_errno(errno);
    }
    if (FILE* stream = stream_of(handle)) {
        release_console(handle);
        ApiRet rc = flush_stream(stream);
        char* buffer = g_handles[handle].buffer;
        {
            std::lock_guard<std::mutex> guard(g_buffer_lock);
            g_handles[handle].stream = nullptr;
            g_handles[handle].buffer = nullptr;
            g_handles[handle].identified = false;
            g_buffered.fetch_sub(1, std::memory_order_relaxed);
        }
        const bool closed = std::fclose(stream) == 0;
        std::free(buffer);
        return rc != kNoError ? rc : closed ? kNoError : kFileWriteFault;
    }
    if (handle >= 0 && handle < kHandleTable)
        g_handles[handle].identified = false;
    release_console(handle);
    return ::close(handle) == 0 ? kNoError : from_errno(errno);
}

ApiRet read_file(FileHandle handle, void* buffer, uint32_t length, uint32_t* bytes_read) {
    const int fd = read_side_of(handle);
    flush_buffers_of(fd);
    ssize_t n;
    do {
        n = ::read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *bytes_read = 0;
        return kFileReadFault;
    }
    *bytes_read = uint32_t(n);
    return kNoError;
}

ApiRet write_file(FileHandle handle, const void* buffer, uint32_t length, uint32_t* bytes_written) {
    if (FILE* stream = stream_of(handle)) {
        // While the process has a single thread no other writer can meet this one in the stream,
        // and the stream's lock (a locked instruction each way, on every write) is left out. Data
        // that fits in the room the buffer has left goes there as putc_unlocked puts a character:
        // the C library keeps the room empty whenever a write must take its own course. (memmove
        // is the library's routine; memcpy would become the compiler's slower string move.)
        if (__libc_single_threaded && length <= size_t(stream->_IO_write_end - stream->_IO_write_ptr)) {
            std::memmove(stream->_IO_write_ptr, buffer, length);
            stream->_IO_write_ptr += length;
            *bytes_written = length;
            return kNoError;
        }
        const size_t n = __libc_single_threaded ? ::fwrite_unlocked(buffer, 1, length, stream)
                                                : std::fwrite(buffer, 1, length, stream);
        *bytes_written = uint32_t(n);
        if (n == length)
            return kNoError;
        ApiRet rc = write_error();
        std::clearerr(stream);
        return rc;
    }
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = ::write(handle, p + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *bytes_written = done;
            return errno == ENOSPC ? kFileDiskFull : kFileWriteFault;
        }
        done += uint32_t(n);
    }
    *bytes_written = done;
    return kNoError;
}

ApiRet set_file_pointer(FileHandle handle, int64_t distance, uint32_t method, int64_t* position) {
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
    if (whence < 0)
        return kErrorInvalidParameter;
    // Buffered data of the file goes first, from this handle and any other.
    if (ApiRet rc = flush_buffers_of(handle); rc != kNoError)
        return rc;
    off64_t at = ::lseek64(handle, distance, whence);
    if (at < 0)
        return kFileSeekError;
    if (position)
        *position = at;
    return kNoError;
}

ApiRet query_handle_type(FileHandle handle, uint32_t* type) {
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return kErrorInvalidHandle;
    *type = S_ISCHR(st.st_mode) ? 1 : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? 2 : 0;
    return kNoError;
}

ApiRet query_path_attributes(const char* path, ExtendedAttribute* attributes, int count) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return from_errno(errno);
    bool missing = false;
    for (int i = 0; i < count; ++i) {
        attributes[i].length = 0;
        if (sidecar_forced()) {
            missing = true;
            continue;
        }
        char xn[300];
        xattr_name(attributes[i].name, xn, sizeof xn);
        ssize_t n = ::getxattr(path, xn, attributes[i].value, sizeof attributes[i].value);
        if (n > 0)
            attributes[i].length = uint16_t(n);
        else
            missing = true;
    }
    if (missing)
        read_sidecar(path, attributes, count);
    return kNoError;
}

ApiRet search_path(const char* path_variable, const char* name, char* result, uint32_t capacity) {
    auto found = [&](const char* dir, size_t dir_len) {
        char candidate[4096];
        int n = dir_len ? std::snprintf(candidate, sizeof candidate, "%.*s/%s", int(dir_len), dir, name)
                        : std::snprintf(candidate, sizeof candidate, "%s", name);
        if (n <= 0 || size_t(n) >= sizeof candidate || uint32_t(n) >= capacity)
            return false;
        struct stat st;
        if (::stat(candidate, &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        std::memcpy(result, candidate, size_t(n) + 1);
        return true;
    };
    if (found("", 0))
        return kNoError;
    const char* list = path_variable ? std::getenv(path_variable) : nullptr;
    while (list && *list) {
        const char* end = list + std::strcspn(list, ";:");
        if (end > list && found(list, size_t(end - list)))
            return kNoError;
        list = *end ? end + 1 : end;
    }
    return kErrorFileNotFound;
}

ApiRet set_relative_max_files(int32_t delta, uint32_t* new_limit) {
    struct rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return kErrorInvalidParameter;
    rlim_t want = lim.rlim_cur + delta;
    if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max)
        want = lim.rlim_max;
    lim.rlim_cur = want;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0)
        return kErrorInvalidParameter;
    if (new_limit)
        *new_limit = uint32_t(want);
    return kNoError;
}

uint32_t query_max_path_length() { return kMaxPath; }

}  // namespace velmar
