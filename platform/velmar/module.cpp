// Module services over the dynamic loader (see module.h). Loads through load_module are
// counted here, so that free_module undoes exactly those and never unloads a module that the
// process was started with.
#include "velmar/module.h"

#include "velmar/program_path.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmar {
namespace {

// Recursive: a module's initialisation, which runs inside the load, asks for module names and
// entries itself.
std::recursive_mutex module_lock;
std::map<ModuleHandle, uint32_t> load_counts;  // under module_lock

link_map* as_link_map(ModuleHandle handle) {
    return reinterpret_cast<link_map*>(static_cast<uintptr_t>(handle));
}
ModuleHandle as_handle(const link_map* map) {
    return static_cast<ModuleHandle>(reinterpret_cast<uintptr_t>(map));
}

// The loaded object whose mappings hold the address, or null. The loader keeps a sorted table of
// its objects' address ranges for this, so the answer costs a search of a few entries; dladdr
// would also find the nearest symbol, a walk through every symbol of the object.
link_map* object_holding(const void* address) {
    dl_find_object found;
    if (!address || ::_dl_find_object(const_cast<void*>(address), &found) != 0)
        return nullptr;
    return found.dlfo_link_map;
}

// The resolved path of a file name. Loaded modules are asked for their paths again and again
// (at every registration and every termination) and resolving costs a system call a path
// component, so the answers for absolute names are kept (a relative name depends on the
// working folder and is resolved each time).
std::string real_path(const char* path) {
    if (!path || !*path)
        return path ? path : "";
    char resolved[PATH_MAX];
    if (path[0] != '/')
        return ::realpath(path, resolved) ? resolved : path;
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::string>> known;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& [name, answer] : known)
            if (name == path)
                return answer;
    }
    if (!::realpath(path, resolved))
        return path;
    std::lock_guard<std::mutex> hold(lock);
    if (known.size() < 64)
        known.emplace_back(path, resolved);
    return resolved;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a name is already the resolved path of a file as it stands: absolute, with no empty,
// "." or ".." component, and reached without a symbolic link anywhere, the file itself
// included. The kernel walks the name once, resolving no link (openat2 with
// RESOLVE_NO_SYMLINKS): a look at the file system, where asking the kernel for the name of an
// open file or a mapping (/proc/self) costs several times as much in a short program's start.
bool resolved_as_given(const char* name) {
    if (!name || name[0] != '/')
        return false;
    for (const char* p = name; *p; ++p) {
        if (*p != '/')
            continue;
        const char* c = p + 1;
        if (*c == '/' || *c == '\0' || (c[0] == '.' && (c[1] == '/' || c[1] == '\0')) ||
            (c[0] == '.' && c[1] == '.' && (c[2] == '/' || c[2] == '\0')))
            return false;
    }
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    // Without O_NOFOLLOW a link as the last component fails the walk too (ELOOP), as one before
    // it does: a name that opens is reached without any link, so the open alone answers.
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, name, &how, sizeof how);
    if (fd < 0)
        return false;
    ::close(static_cast<int>(fd));
    return true;
}

// The folder the process was in when its initialisation began: the folder the kernel took a
// relative program name against at the start, kept while nothing can have changed it yet (one
// system call, made only for a program started by a relative name). Empty when the folder
// cannot be named.
char start_folder[PATH_MAX];
[[gnu::constructor(101)]] void keep_start_folder() {
    const char* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started_as && *started_as && started_as[0] != '/' && !::getcwd(start_folder, sizeof start_folder))
        start_folder[0] = '\0';
}

// A relative program name taken against the start folder, its "." and empty components
// dropped; empty when the name has a ".." (a link before it would lead elsewhere than the
// text says) or the folder is unknown.
std::string started_in_start_folder(const char* started_as) {
    if (!start_folder[0])
        return {};
    std::string path = start_folder;
    for (const char* p = started_as; *p;) {
        const char* end = std::strchr(p, '/');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return {};
        if (n > 0 && !(n == 1 && p[0] == '.')) {
            if (path.back() != '/')
                path.push_back('/');
            path.append(p, n);
        }
        p += end ? n + 1 : n;
    }
    return path;
}

}  // namespace

// The program's resolved path, found once and kept (the program's file does not change while
// it runs): the name it was started by when that is already resolved, taken against the folder
// it was started in when relative, else the kernel's link to the program's file.
std::string detail::program_path() {
    static std::mutex lock;
    static std::string known;
    std::lock_guard<std::mutex> hold(lock);
    if (!known.empty())
        return known;
    const char* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started_as && *started_as) {
        std::string absolute = started_as[0] == '/' ? std::string(started_as) : started_in_start_folder(started_as);
        if (resolved_as_given(absolute.c_str())) {
            known = std::move(absolute);
            return known;
        }
    }
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    known = n > 0 ? std::string(buffer, size_t(n)) : real_path("/proc/self/exe");
    return known;
}

namespace {

// The resolved path of the file a name opens, as the kernel names the open file: three system
// calls, where a resolution component by component costs one a component. Empty when the file
// cannot be opened (it has gone).
std::string opened_path(const char* name) {
    const int fd = ::open(name, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    // "/proc/self/fd/<fd>", written out by hand: the C library's formatted output would be
    // paged in for this one line.
    char link[32] = "/proc/self/fd/";
    char digits[12];
    int n_digits = 0;
    for (unsigned v = static_cast<unsigned>(fd); n_digits == 0 || v; v /= 10)
        digits[n_digits++] = static_cast<char>('0' + v % 10);
    char* at = link + sizeof "/proc/self/fd/" - 1;
    while (n_digits)
        *at++ = digits[--n_digits];
    *at = '\0';
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Writes v in hexadecimal, lower case and without leading zeros, as the kernel names a mapping.
char* put_hex(char* at, uintptr_t v) {
    char digits[2 * sizeof v];
    int n = 0;
    do
        digits[n++] = "0123456789abcdef"[v & 0xF];
    while (v >>= 4);
    while (n)
        *at++ = digits[--n];
    return at;
}

// The resolved path of the file a loaded module's first segment maps, as the kernel names the
// mapping: one system call. The loader maps that segment alone at the image's base up to the
// page its file contents end in, so the kernel knows the mapping by exactly these bounds; empty
// when it does not (the mapping was joined to a neighbour) or the file has gone (the kernel then
// adds " (deleted)"), so that the caller asks by the module's name.
std::string mapped_path(const link_map* map) {
    Dl_info info;
    if (!map->l_ld || !::dladdr(map->l_ld, &info) || !info.dli_fbase)
        return {};
    const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0)
        return {};
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(reinterpret_cast<const char*>(header) + header->e_phoff);
    const uintptr_t page = static_cast<uintptr_t>(::getauxval(AT_PAGESZ));
    for (int i = 0; i < header->e_phnum; ++i) {
        const ElfW(Phdr)& segment = headers[i];
        if (segment.p_type != PT_LOAD)
            continue;
        if (page == 0 || segment.p_filesz == 0)
            return {};
        const uintptr_t start = (map->l_addr + segment.p_vaddr) & ~(page - 1);
        const uintptr_t end = (map->l_addr + segment.p_vaddr + segment.p_filesz + page - 1) & ~(page - 1);
        char link[64] = "/proc/self/map_files/";
        char* at = put_hex(link + sizeof "/proc/self/map_files/" - 1, start);
        *at++ = '-';
        at = put_hex(at, end);
        *at = '\0';
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
        static constexpr char kGone[] = " (deleted)";
        const size_t gone = sizeof kGone - 1;
        if (n <= 0 || buffer[0] != '/' ||
            (size_t(n) >= gone && std::memcmp(buffer + n - gone, kGone, gone) == 0))
            return {};
        return std::string(buffer, size_t(n));
    }
    return {};
}

// The full path of a loaded module's file. Modules are asked for their paths at every
// registration and termination; the answers are kept by module and name, so each module's name
// is resolved once, when it is first asked for: the name it was loaded by when that is already
// resolved (the libraries are named by their full paths), else the kernel's name of its
// mapping. A module whose file has gone keeps the name it was loaded by, and so does the
// kernel's virtual object, which has no file.
std::string loaded_path(const link_map* map) {
    static std::mutex lock;
    static std::vector<std::pair<std::pair<const link_map*, std::string>, std::string>> known;
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& [key, answer] : known)
        if (key.first == map && key.second == map->l_name)
            return answer;
    const bool virtual_object = map->l_addr == static_cast<ElfW(Addr)>(::getauxval(AT_SYSINFO_EHDR));
    std::string path = virtual_object ? std::string()
                       : resolved_as_given(map->l_name) ? std::string(map->l_name)
                                                        : mapped_path(map);
    if (path.empty() && !virtual_object)
        path = opened_path(map->l_name);
    if (path.empty())
        path = map->l_name;
    if (known.size() >= 256)
        known.erase(known.begin());
    known.push_back({{map, map->l_name}, path});
    return path;
}

// The full path of a loaded module; the main program's map carries an empty name.
std::string path_of(const link_map* map) {
    if (!map->l_name || !*map->l_name)
        return detail::program_path();
    return loaded_path(map);
}

// Walks the loader's list of loaded objects (the default namespace).
template <typename Visit>
link_map* find_map(Visit visit) {
    for (link_map* map = _r_debug.r_map; map; map = map->l_next)
        if (visit(map))
            return map;
    return nullptr;
}

bool handle_loaded(ModuleHandle handle) {
    if (handle == 0)
        return false;
    link_map* wanted = as_link_map(handle);
    return find_map([&](link_map* map) { return map == wanted; }) != nullptr;
}

// The folders searched for a module name, in order.
std::vector<std::string> search_path() {
    std::vector<std::string> folders;
    folders.push_back(folder_of(detail::program_path()));
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&load_module), &info) && info.dli_fname)
        folders.push_back(folder_of(real_path(info.dli_fname)));
    if (const char* extra = std::getenv("VELMAR_LIBPATH")) {
        std::string list = extra;
        size_t from = 0;
        while (from <= list.size()) {
            size_t to = list.find_first_of(":;", from);
            if (to == std::string::npos)
                to = list.size();
            if (to > from)
                folders.push_back(list.substr(from, to - from));
            from = to + 1;
        }
    }
    return folders;
}

enum class NameKind { module, path };

// Checks a name as given and gives its kind; a module name comes back without a ".DLL" ending.
uint32_t check_name(const char* name, NameKind* kind, std::string* clean) {
    if (!name)
        return kModuleInvalidName;
    size_t length = ::strnlen(name, kMaxModuleName + 1);
    if (length > kMaxModuleName)
        return kModuleNameTooLong;
    if (length == 0)
        return kModuleInvalidName;
    std::string text(name, length);
    if (text.find('/') != std::string::npos) {
        *kind = NameKind::path;
        *clean = text;
        return kModuleOk;
    }
    if (length >= 4 && ::strcasecmp(text.c_str() + length - 4, ".dll") == 0)
        text.resize(length - 4);
    for (unsigned char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '$' || c == '#' || c == '@';
        if (!ok)
            return kModuleInvalidName;
    }
    if (text.empty() || text == "." || text == "..")
        return kModuleInvalidName;
    *kind = NameKind::module;
    *clean = text;
    return kModuleOk;
}

// How well a file name answers a module name: lib<name>.so before <name>.so, the exact case
// before other cases; -1 when it does not answer at all.
int match_rank(const char* file_name, const std::string& module) {
    const std::string candidates[2] = {"lib" + module + ".so", module + ".so"};
    for (int i = 0; i < 2; ++i) {
        if (::strcasecmp(file_name, candidates[i].c_str()) == 0)
            return 2 * i + (std::strcmp(file_name, candidates[i].c_str()) == 0 ? 0 : 1);
    }
    return -1;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of a module name: the best match of the first folder that has one.
std::string find_module_file(const std::string& module) {
    for (const std::string& folder : search_path()) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::string best;
        int best_rank = 4;
        while (dirent* entry = ::readdir(dir)) {
            int rank = match_rank(entry->d_name, module);
            if (rank < 0 || rank > best_rank)
                continue;
            std::string path = folder + "/" + entry->d_name;
            if (!is_regular_file(path))
                continue;
            if (rank < best_rank || entry->d_name < best.substr(best.rfind('/') + 1)) {
                best = path;
                best_rank = rank;
            }
        }
        ::closedir(dir);
        if (!best.empty())
            return best;
    }
    return {};
}

// Whether a loaded module answers a name: by full path for a path, else by its file name.
bool map_answers(const link_map* map, NameKind kind, const std::string& name, const std::string& resolved) {
    std::string path = path_of(map);
    if (kind == NameKind::path)
        return path == resolved;
    std::string file = path.substr(path.rfind('/') + 1);
    return match_rank(file.c_str(), name) >= 0 || ::strcasecmp(file.c_str(), name.c_str()) == 0;
}

uint32_t find_loaded(const char* name, ModuleHandle* handle) {
    NameKind kind;
    std::string clean;
    if (uint32_t rc = check_name(name, &kind, &clean))
        return rc;
    // A module name is first looked for among the names the modules were loaded by, and a path
    // among the modules' resolved paths as they are known (the path a module's name query gave
    // names its module), which costs no resolution of the name; only when none answers is it
    // resolved.
    link_map* map = nullptr;
    if (kind == NameKind::path)
        map = find_map([&](link_map* m) { return path_of(m) == clean; });
    std::string resolved = kind == NameKind::path && !map ? real_path(clean.c_str()) : std::string();
    if (kind == NameKind::module)
        map = find_map([&](link_map* m) {
            const char* slash = m->l_name ? std::strrchr(m->l_name, '/') : nullptr;
            return slash && match_rank(slash + 1, clean) >= 0;
        });
    if (!map)
        map = find_map([&](link_map* m) { return map_answers(m, kind, clean, resolved); });
    if (!map)
        return kModuleNotFound;
    *handle = as_handle(map);
    return kModuleOk;
}

uint32_t copy_name(const std::string& path, char* buffer, size_t size) {
    if (!buffer || path.size() + 1 > size)
        return kModuleBadLength;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return kModuleOk;
}

}  // namespace

uint32_t load_module(const char* name, ModuleHandle* handle) {
    NameKind kind;
    std::string clean;
    if (uint32_t rc = check_name(name, &kind, &clean))
        return rc;
    std::string file = kind == NameKind::path ? clean : find_module_file(clean);
    if (file.empty() || !is_regular_file(file))
        return kModuleNotFound;

    std::lock_guard<std::recursive_mutex> guard(module_lock);
    void* loaded = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded) {
        const char* why = ::dlerror();
        return why && std::strstr(why, "Too many open files") ? kModuleTooManyOpenFiles : kModuleBadFormat;
    }
    ModuleHandle h = as_handle(static_cast<link_map*>(loaded));
    ++load_counts[h];
    *handle = h;
    return kModuleOk;
}

uint32_t free_module(ModuleHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    auto it = load_counts.find(handle);
    if (it == load_counts.end() || !handle_loaded(handle))
        return kModuleInvalidHandle;
    if (--it->second == 0)
        load_counts.erase(it);
    ::dlclose(as_link_map(handle));
    return kModuleOk;
}

uint32_t module_load_count(ModuleHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    auto it = load_counts.find(handle);
    return it == load_counts.end() ? 0 : it->second;
}

uint32_t query_entry(ModuleHandle handle, const char* entry_name, void** address) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    if (!handle_loaded(handle))
        return kModuleInvalidHandle;
    if (!entry_name || !*entry_name)
        return kModuleEntryNotFound;
    // Look the entry up through a handle of the loader's own: a module that came in as a
    // dependency has no search list of its own to look in. The program's search list is the
    // process's global scope, which the loader searches without a handle (no open and close of
    // one, each a pass through the loader's locks and error catching): what it finds there
    // first, the program itself before every library, is the answer either way once it is
    // checked to lie in the program.
    link_map* map = as_link_map(handle);
    void* found = nullptr;
    if (map == _r_debug.r_map) {
        found = ::dlsym(RTLD_DEFAULT, entry_name);
    } else {
        void* opened = ::dlopen(path_of(map).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!opened)
            return kModuleInvalidHandle;
        ::dlerror();
        found = ::dlsym(opened, entry_name);
        ::dlclose(opened);
    }
    if (!found)
        return kModuleEntryNotFound;
    // dlsym also answers from the module's dependencies; only the module's own entries count.
    if (object_holding(found) != as_link_map(handle))
        return kModuleEntryNotFound;
    *address = found;
    return kModuleOk;
}

uint32_t query_entry_by_ordinal(ModuleHandle handle, uint32_t, void**) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    if (!handle_loaded(handle))
        return kModuleInvalidHandle;
    return kModuleOrdinalsUnsupported;
}

uint32_t query_module_handle(const char* name, ModuleHandle* handle) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    return find_loaded(name, handle);
}

bool module_is_loaded(const char* name) {
    ModuleHandle handle;
    return query_module_handle(name, &handle) == kModuleOk;
}

bool module_handle_is_loaded(ModuleHandle handle) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    return handle_loaded(handle);
}

uint32_t query_module_name(ModuleHandle handle, char* buffer, size_t size) {
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    if (!handle_loaded(handle))
        return kModuleInvalidHandle;
    return copy_name(path_of(as_link_map(handle)), buffer, size);
}

uint32_t query_module_from_address(const void* address, ModuleHandle* handle, char* buffer, size_t size) {
    link_map* map = object_holding(address);
    if (!map)
        return kModuleInvalidAddress;
    *handle = as_handle(map);
    if (!buffer)
        return kModuleOk;
    std::lock_guard<std::recursive_mutex> guard(module_lock);
    return copy_name(path_of(map), buffer, size);
}

// The program is the first object of the loader's list, the one dlopen(nullptr) answers.
uint32_t query_program_module(ModuleHandle* handle) {
    if (!handle)
        return kModuleInvalidHandle;
    if (!_r_debug.r_map)
        return kModuleNotFound;
    *handle = as_handle(_r_debug.r_map);
    return kModuleOk;
}

}  // namespace velmar
