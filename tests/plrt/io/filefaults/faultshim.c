/*
 * A test-only shared object, loaded into a program with LD_PRELOAD, that makes the C library's
 * file calls fail for chosen paths or descriptors, so that process tests can drive the run
 * time's real file layer into a failing write, a full disk, or a failing open or close. Nothing
 * in the shipped libraries knows of it; it is configured by environment variables that only it
 * reads:
 *
 *   FAULTSHIM_OPEN=path          open/openat/creat/fopen of the path fail
 *   FAULTSHIM_OPEN_ERRNO=name    with this error (default EACCES)
 *   FAULTSHIM_WRITE=path         writes to descriptors opened on the path fail ...
 *   FAULTSHIM_WRITE_FD=n         ... or to descriptor n (1: standard output)
 *   FAULTSHIM_WRITE_AFTER=bytes  ... once this many bytes went through (default 0); the write
 *                                that reaches the limit is cut short at it
 *   FAULTSHIM_WRITE_ERRNO=name   with this error (default ENOSPC: a full disk)
 *   FAULTSHIM_CLOSE=path         close of a descriptor opened on the path closes it and fails
 *   FAULTSHIM_CLOSE_ERRNO=name   with this error (default EIO)
 *
 * A descriptor made from a failing one (dup, dup2, dup3, fcntl F_DUPFD) fails as well.
 *
 * An error is given by name (ENOSPC, EIO, EACCES, EFBIG, ENOENT, EPERM, EROFS, EISDIR, EDQUOT)
 * or number. Paths are compared after resolving them (a file that does not exist yet by its
 * folder). The C library's standard I/O writes through internal calls that an interposed write
 * does not see, so a stream that fdopen or fopen makes on a failing descriptor is a cookie
 * stream whose writes go through the same rule.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define TABLE 4096

enum { kWriteFault = 1, kCloseFault = 2 };

static unsigned char g_faults[TABLE];   /* per descriptor */
static long long g_written;             /* bytes that went through the failing descriptors */

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_writev)(int, const struct iovec*, int);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void*, size_t, off64_t);
static int (*real_close)(int);
static int (*real_fcntl)(int, int, ...);
static int (*real_dup)(int);
static int (*real_dup2)(int, int);
static int (*real_dup3)(int, int, int);
static FILE* (*real_fdopen)(int, const char*);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void bind_real(void) {
    if (real_write)
        return;
    real_open = next("open");
    real_open64 = next("open64");
    real_openat = next("openat");
    real_openat64 = next("openat64");
    real_pwrite = next("pwrite");
    real_pwrite64 = next("pwrite64");
    real_writev = next("writev");
    real_close = next("close");
    real_fdopen = next("fdopen");
    real_fcntl = next("fcntl");
    real_dup = next("dup");
    real_dup2 = next("dup2");
    real_dup3 = next("dup3");
    real_write = next("write");
}

static int error_named(const char* variable, int fallback) {
    const char* v = getenv(variable);
    if (!v || !*v)
        return fallback;
    static const struct { const char* name; int value; } names[] = {
        {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"EFBIG", EFBIG}, {"ENOENT", ENOENT},
        {"EPERM", EPERM}, {"EROFS", EROFS}, {"EISDIR", EISDIR}, {"EDQUOT", EDQUOT},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(v, names[i].name) == 0)
            return names[i].value;
    return atoi(v) > 0 ? atoi(v) : fallback;
}

/* The resolved form of a path; a path that does not exist yet by its folder. */
static int resolve(const char* path, char* out) {
    if (realpath(path, out))
        return 1;
    char copy[PATH_MAX], base_copy[PATH_MAX];
    if (strlen(path) >= PATH_MAX)
        return 0;
    strcpy(copy, path);
    strcpy(base_copy, path);
    char folder[PATH_MAX];
    if (!realpath(dirname(copy), folder))
        return 0;
    const char* base = basename(base_copy);
    size_t n = strlen(folder), m = strlen(base);
    if (n + 1 + m >= PATH_MAX)
        return 0;
    memcpy(out, folder, n);
    out[n] = '/';
    memcpy(out + n + 1, base, m + 1);
    return 1;
}

static int names(const char* variable, const char* path) {
    const char* want = getenv(variable);
    if (!want || !*want || !path)
        return 0;
    if (strcmp(want, path) == 0)
        return 1;
    char a[PATH_MAX], b[PATH_MAX];
    return resolve(want, a) && resolve(path, b) && strcmp(a, b) == 0;
}

static int refused_open(const char* path) {
    if (!names("FAULTSHIM_OPEN", path))
        return 0;
    errno = error_named("FAULTSHIM_OPEN_ERRNO", EACCES);
    return 1;
}

static int opened(int fd, const char* path) {
    if (fd >= 0 && fd < TABLE) {
        g_faults[fd] = 0;
        if (names("FAULTSHIM_WRITE", path))
            g_faults[fd] |= kWriteFault;
        if (names("FAULTSHIM_CLOSE", path))
            g_faults[fd] |= kCloseFault;
    }
    return fd;
}

static int write_fails(int fd) {
    if (fd >= 0 && fd < TABLE && (g_faults[fd] & kWriteFault))
        return 1;
    const char* v = getenv("FAULTSHIM_WRITE_FD");
    return v && *v && atoi(v) == fd;
}

/* How many of `length` bytes may still go through to a failing descriptor; -1 with errno set
 * when none may. */
static ssize_t room(size_t length) {
    const char* v = getenv("FAULTSHIM_WRITE_AFTER");
    long long limit = v && *v ? atoll(v) : 0;
    if (g_written >= limit) {
        errno = error_named("FAULTSHIM_WRITE_ERRNO", ENOSPC);
        return -1;
    }
    long long left = limit - g_written;
    return (ssize_t)((long long)length < left ? (long long)length : left);
}

/* The mode argument of an open call, present only with O_CREAT or O_TMPFILE. */
#define OPTIONAL_MODE(flags)                      \
    int mode = 0;                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {        \
        va_list ap;                               \
        va_start(ap, flags);                      \
        mode = va_arg(ap, int);                   \
        va_end(ap);                               \
    }

enum OpenKind { kOpen, kOpen64, kOpenat, kOpenat64 };

static int open_as(enum OpenKind kind, int dir, const char* path, int flags, int mode) {
    bind_real();
    if (refused_open(path))
        return -1;
    int fd = kind == kOpen     ? real_open(path, flags, mode)
             : kind == kOpen64 ? real_open64(path, flags, mode)
             : kind == kOpenat ? real_openat(dir, path, flags, mode)
                               : real_openat64(dir, path, flags, mode);
    return opened(fd, path);
}

int open(const char* path, int flags, ...) {
    OPTIONAL_MODE(flags)
    return open_as(kOpen, 0, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    OPTIONAL_MODE(flags)
    return open_as(kOpen64, 0, path, flags, mode);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int openat(int dir, const char* path, int flags, ...) {
    OPTIONAL_MODE(flags)
    return open_as(kOpenat, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    OPTIONAL_MODE(flags)
    return open_as(kOpenat64, dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

/* Counts what went through to a failing descriptor. */
static ssize_t counted(ssize_t done) {
    if (done > 0)
        g_written += done;
    return done;
}

ssize_t write(int fd, const void* data, size_t length) {
    bind_real();
    if (!write_fails(fd))
        return real_write(fd, data, length);
    ssize_t n = room(length);
    return n < 0 ? -1 : counted(real_write(fd, data, (size_t)n));
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    bind_real();
    if (!write_fails(fd))
        return real_writev(fd, parts, count);
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        ssize_t n = write(fd, parts[i].iov_base, parts[i].iov_len);
        if (n < 0)
            return total ? total : -1;
        total += n;
        if ((size_t)n < parts[i].iov_len)
            break;
    }
    return total;
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t at) {
    bind_real();
    if (!write_fails(fd))
        return real_pwrite(fd, data, length, at);
    ssize_t n = room(length);
    return n < 0 ? -1 : counted(real_pwrite(fd, data, (size_t)n, at));
}

ssize_t pwrite64(int fd, const void* data, size_t length, off64_t at) {
    bind_real();
    if (!write_fails(fd))
        return real_pwrite64(fd, data, length, at);
    ssize_t n = room(length);
    return n < 0 ? -1 : counted(real_pwrite64(fd, data, (size_t)n, at));
}

int close(int fd) {
    bind_real();
    int faults = fd >= 0 && fd < TABLE ? g_faults[fd] : 0;
    if (fd >= 0 && fd < TABLE)
        g_faults[fd] = 0;
    int rc = real_close(fd);
    if (rc == 0 && (faults & kCloseFault)) {
        errno = error_named("FAULTSHIM_CLOSE_ERRNO", EIO);
        return -1;
    }
    return rc;
}

/* ---- Copies of descriptors ---- */

static int copied(int from, int to) {
    if (to >= 0 && to < TABLE) {
        g_faults[to] = from >= 0 && from < TABLE ? g_faults[from] : 0;
        if (write_fails(from))
            g_faults[to] |= kWriteFault;
    }
    return to;
}

int dup(int fd) {
    bind_real();
    return copied(fd, real_dup(fd));
}

int dup2(int fd, int to) {
    bind_real();
    return copied(fd, real_dup2(fd, to));
}

int dup3(int fd, int to, int flags) {
    bind_real();
    return copied(fd, real_dup3(fd, to, flags));
}

int fcntl(int fd, int command, ...) {
    bind_real();
    va_list ap;
    va_start(ap, command);
    void* argument = va_arg(ap, void*);   /* an int or a pointer: one word either way */
    va_end(ap);
    int rc = real_fcntl(fd, command, argument);
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC)
        copied(fd, rc);
    return rc;
}

int fcntl64(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    void* argument = va_arg(ap, void*);
    va_end(ap);
    return fcntl(fd, command, argument);
}

/* ---- Streams on failing descriptors ---- */

static ssize_t cookie_read(void* cookie, char* buffer, size_t length) {
    return read((int)(intptr_t)cookie, buffer, length);
}

static ssize_t cookie_write(void* cookie, const char* data, size_t length) {
    /* A cookie write that answers less than asked counts as an error of the stream. */
    int fd = (int)(intptr_t)cookie;
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, data + done, length - done);
        if (n <= 0)
            return done ? (ssize_t)done : -1;
        done += (size_t)n;
    }
    return (ssize_t)done;
}

static int cookie_seek(void* cookie, off64_t* at, int whence) {
    off64_t to = lseek64((int)(intptr_t)cookie, *at, whence);
    if (to < 0)
        return -1;
    *at = to;
    return 0;
}

static int cookie_close(void* cookie) { return close((int)(intptr_t)cookie); }

static FILE* stream_on(int fd, const char* mode) {
    cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
    return fopencookie((void*)(intptr_t)fd, mode, io);
}

FILE* fdopen(int fd, const char* mode) {
    bind_real();
    if (write_fails(fd) || (fd >= 0 && fd < TABLE && (g_faults[fd] & kCloseFault)))
        return stream_on(fd, mode);
    return real_fdopen(fd, mode);
}

static int open_flags(const char* mode) {
    int flags = mode[0] == 'r' ? O_RDONLY : O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    if (strchr(mode, '+'))
        flags = (flags & ~(O_WRONLY | O_RDONLY)) | O_RDWR;
    return flags | (strchr(mode, 'e') ? O_CLOEXEC : 0);
}

static FILE* open_stream(const char* path, const char* mode, FILE* (*real)(const char*, const char*)) {
    bind_real();
    if (refused_open(path))
        return NULL;
    if (!names("FAULTSHIM_WRITE", path) && !names("FAULTSHIM_CLOSE", path))
        return real(path, mode);
    int fd = open(path, open_flags(mode), 0666);
    if (fd < 0)
        return NULL;
    FILE* stream = stream_on(fd, mode);
    if (!stream)
        close(fd);
    return stream;
}

FILE* fopen(const char* path, const char* mode) {
    return open_stream(path, mode, (FILE * (*)(const char*, const char*)) next("fopen"));
}

FILE* fopen64(const char* path, const char* mode) {
    return open_stream(path, mode, (FILE * (*)(const char*, const char*)) next("fopen64"));
}
