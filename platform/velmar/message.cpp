// Message services: lookup of message files and numbered messages; see message.h.
#include "velmar/message.h"

#include "velmar/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "velmar/session.h"

namespace velmar {
namespace {

constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kEntryBytes = 12;

// The bytes of a message file for one lookup: those of the cache below, or a mapping of its own
// when the cache is full. No heap storage is needed, so a message can still be had when storage
// has run out (the end of a run for lack of storage writes one).
struct MappedFile {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    void* mapping = nullptr;   // a mapping of this lookup's own, unmapped at its end
    size_t mapping_length = 0;
    char* key = nullptr;       // storage for the key of a file the cache keeps
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (mapping)
            ::munmap(mapping, mapping_length);
    }
    size_t size() const { return length; }
    const uint8_t* data() const { return bytes; }
};

uint16_t u16_at(const MappedFile& data, size_t at) {
    const uint8_t* b = data.data() + at;
    return uint16_t(b[0] | b[1] << 8);
}
uint32_t u32_at(const MappedFile& data, size_t at) {
    const uint8_t* b = data.data() + at;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool find_in_folder(const std::string& folder, const char* name, std::string* path) {
    return find_in_folder_ignoring_case(folder, {name}, regular_file, path);
}

// Reads a whole file into anonymous storage of its own, made read-only, and gets `key_length`
// bytes of anonymous storage for the caller when asked. A copy, not a mapping of the file: a
// file cut short or rewritten while the run goes on leaves the copy as it was read (a shared
// mapping of a file cut short faults when the lost pages are touched).
ApiRet map_whole(const std::string& path, size_t key_length, MappedFile* data) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? kErrorFileNotFound : kErrorMessageFileUnreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size > (64 << 20)) {
        ::close(fd);
        return kErrorMessageFileUnreadable;
    }
    if (st.st_size == 0) {
        ::close(fd);
        return kErrorMessageFileFormat;
    }
    const size_t size = size_t(st.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return kErrorMessageFileUnreadable;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, static_cast<uint8_t*>(at) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got == 0 || ::mprotect(at, size, PROT_READ) != 0) {
        ::munmap(at, size);
        return got == 0 ? kErrorMessageFileFormat : kErrorMessageFileUnreadable;
    }
    if (key_length) {
        void* key = ::mmap(nullptr, key_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (key == MAP_FAILED) {
            ::munmap(at, size);
            return kErrorMessageFileUnreadable;
        }
        data->key = static_cast<char*>(key);
    }
    data->bytes = static_cast<const uint8_t*>(at);
    data->length = got;   // a file that shrank while it was read is what was read of it
    data->mapping = at;
    data->mapping_length = size;
    return kNoError;
}

// Message files searched for and read once and kept for the rest of the run: a program that
// reads messages in a loop (the date and time services read some thirty at every call) pays the
// search and the read of a file only the first time. A file is known by the name it was asked by and, for a
// name without a folder, the message path it was searched along (VELMAR_MSGPATH), so that a
// changed language (another file name), file folder or path finds its file again (a relative
// path, which depends on the working folder, is not kept). Entries are
// only ever added, each complete before the count that publishes it, so readers take no lock;
// when the table is full a file is read for the one lookup, as before.
struct KnownFile {
    const char* name;          // the name asked by, then NUL and the message path searched
    size_t key_length;
    const uint8_t* bytes;
    size_t length;
};
constexpr uint32_t kKnownFiles = 32;
KnownFile g_known[kKnownFiles];
std::atomic<uint32_t> g_known_count{0};
std::mutex g_known_lock;   // taken by a reader that adds a file

// The key of a name: the name and, after a NUL, the message path it is searched along.
struct FileKey {
    const char* name;
    size_t name_length;
    const char* path;
    size_t path_length;
    explicit FileKey(const char* file_name) : name(file_name), name_length(std::strlen(file_name)) {
        path = std::strchr(file_name, '/') ? nullptr : std::getenv("VELMAR_MSGPATH");
        if (!path)
            path = "";
        path_length = std::strlen(path);
    }
    size_t length() const { return name_length + 1 + path_length + 1; }
    bool matches(const KnownFile& k) const {
        return k.key_length == length() && std::memcmp(k.name, name, name_length + 1) == 0 &&
               std::memcmp(k.name + name_length + 1, path, path_length) == 0;
    }
    void store(char* to) const {
        std::memcpy(to, name, name_length + 1);
        std::memcpy(to + name_length + 1, path, path_length);
        to[name_length + 1 + path_length] = 0;
    }
};

const KnownFile* known_file(const FileKey& key, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (key.matches(g_known[i]))
            return &g_known[i];
    return nullptr;
}

ApiRet find_message_file_of(const char* file_name, std::string* path);

// The bytes of a message file: from the table of files read so far, else found and read now.
ApiRet message_file_bytes(const char* file_name, MappedFile* data) {
    const FileKey key(file_name);
    if (const KnownFile* k = known_file(key, g_known_count.load(std::memory_order_acquire))) {
        data->bytes = k->bytes;
        data->length = k->length;
        return kNoError;
    }
    std::lock_guard<std::mutex> hold(g_known_lock);
    const uint32_t count = g_known_count.load(std::memory_order_relaxed);
    if (const KnownFile* k = known_file(key, count)) {
        data->bytes = k->bytes;
        data->length = k->length;
        return kNoError;
    }
    std::string path;
    if (ApiRet rc = find_message_file_of(file_name, &path))
        return rc;
    // A relative path names a file of the working folder of the moment: it is read each time.
    const bool relative = file_name[0] != '/' && std::strchr(file_name, '/');
    const bool keep = count < kKnownFiles && !relative;
    if (ApiRet rc = map_whole(path, keep ? key.length() : 0, data))
        return rc;
    if (keep) {
        key.store(data->key);
        ::mprotect(data->key, key.length(), PROT_READ);
        g_known[count] = KnownFile{data->key, key.length(), data->bytes, data->length};
        data->mapping = nullptr;   // the table owns it now
        g_known_count.store(count + 1, std::memory_order_release);
    }
    return kNoError;
}

// Offsets and counts read from a message file are checked against its size by comparing
// lengths, never by adding to an offset (a sum of two 32-bit words wraps).
bool span_fits(size_t file_size, uint32_t at, uint32_t length) {
    return at <= file_size && length <= file_size - at;
}
bool index_fits(size_t file_size, uint32_t index, uint32_t count) {
    return index >= kHeaderBytes && index <= file_size && count <= (file_size - index) / kEntryBytes;
}

// Appends to the output as far as the capacity allows; counts everything.
struct Output {
    char* buffer;
    uint32_t capacity;
    uint32_t total = 0;
    void add(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i, ++total) {
            if (total < capacity)
                buffer[total] = text[i];
        }
    }
};

}  // namespace

ApiRet find_message_file(const char* file_name, std::string* path) { return find_message_file_of(file_name, path); }

namespace {

ApiRet find_message_file_of(const char* file_name, std::string* path) {
    if (!file_name || !*file_name)
        return kErrorFileNotFound;
    if (std::strchr(file_name, '/')) {
        if (!regular_file(file_name))
            return kErrorFileNotFound;
        *path = file_name;
        return kNoError;
    }
    std::string libs = library_folder();
    if (find_in_folder(libs, file_name, path))
        return kNoError;
    if (!libs.empty() && find_in_folder(libs + "/../msg", file_name, path))
        return kNoError;
    if (!libs.empty() && find_in_folder(libs + "/../share/plirt/msg", file_name, path))
        return kNoError;
    if (const char* list = std::getenv("VELMAR_MSGPATH")) {
        const char* p = list;
        while (*p) {
            const char* end = std::strchr(p, ':');
            std::string folder = end ? std::string(p, end) : std::string(p);
            if (find_in_folder(folder, file_name, path))
                return kNoError;
            if (!end)
                break;
            p = end + 1;
        }
    }
    return kErrorFileNotFound;
}

}  // namespace

ApiRet get_message(const char* const* inserts, uint32_t insert_count, char* buffer,
                   uint32_t capacity, uint32_t number, const char* file_name, uint32_t* length) {
    *length = 0;
    if (insert_count > kMaxMessageInserts)
        return kErrorInsertCount;
    if (!file_name || !*file_name)
        return kErrorFileNotFound;
    MappedFile data;
    if (ApiRet rc = message_file_bytes(file_name, &data))
        return rc;

    // The header and the index, checked before anything is read through them.
    if (data.size() < kHeaderBytes || std::memcmp(data.data(), "VMSG", 4) != 0 ||
        u16_at(data, 4) != 1 || u16_at(data, 6) != kEntryBytes || u32_at(data, 24) != data.size())
        return kErrorMessageFileFormat;
    uint32_t count = u32_at(data, 12);
    uint32_t index = u32_at(data, 16);
    if (!index_fits(data.size(), index, count))
        return kErrorMessageFileFormat;

    uint32_t lo = 0, hi = count;
    const uint8_t* entry = nullptr;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        size_t at = index + size_t(mid) * kEntryBytes;
        uint16_t n = u16_at(data, at);
        if (n == number) {
            entry = data.data() + at;
            break;
        }
        if (n < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (!entry)
        return kErrorMessageNotFound;
    size_t at = size_t(entry - data.data());
    uint32_t text_at = u32_at(data, at + 4);
    uint32_t text_length = u32_at(data, at + 8);
    if (!span_fits(data.size(), text_at, text_length))
        return kErrorMessageFileFormat;

    Output out{buffer, capacity};
    const char* text = reinterpret_cast<const char*>(data.data()) + text_at;
    for (uint32_t i = 0; i < text_length; ++i) {
        if (text[i] == '%' && i + 1 < text_length && text[i + 1] >= '1' && text[i + 1] <= '9') {
            uint32_t n = uint32_t(text[i + 1] - '0');
            if (n <= insert_count && inserts && inserts[n - 1]) {
                out.add(inserts[n - 1], std::strlen(inserts[n - 1]));
                ++i;
                continue;
            }
        }
        out.add(text + i, 1);
    }
    out.add("\r\n", 2);
    *length = out.total < capacity ? out.total : capacity;
    return out.total > capacity ? kErrorMessageTooLong : kNoError;
}

ApiRet open_message_output(const char* path, int* handle) {
    *handle = 0;
    if (!path || !*path)
        return kErrorFileNotFound;
    // File names are not case sensitive: an upper-cased option value still finds its folder.
    const std::string actual = resolve_path_ignoring_case(path);
    int fd;
    do {
        fd = ::open(actual.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: case ENOTDIR: return kErrorPathNotFound;
        case EMFILE: case ENFILE: return kErrorTooManyOpenFiles;
        case ENAMETOOLONG: return kErrorInvalidName;
        default: return kErrorAccessDenied;
        }
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return kErrorAccessDenied;
    }
    *handle = fd;
    return kNoError;
}

ApiRet close_message_output(int handle) {
    if (handle <= 2)
        return kErrorInvalidHandle;
    return ::close(handle) == 0 ? kNoError : kErrorInvalidHandle;
}

ApiRet raise_file_handle_limit(uint32_t count) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return kErrorInvalidParameter;
    rlim_t wanted = limit.rlim_cur + count;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        return kErrorInvalidParameter;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? kNoError : kErrorInvalidParameter;
}

ApiRet put_message(int handle, const char* text, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = ::write(handle, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EBADF ? kErrorInvalidHandle : kErrorAccessDenied;
        done += uint32_t(n);
    }
    return kNoError;
}

}  // namespace velmar
