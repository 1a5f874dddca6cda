// Case-insensitive file search in one folder (message files, programs to start).
#include "velmar/folder_search.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace velmar {

bool find_in_folder_ignoring_case(const std::string& folder, const std::vector<std::string>& names,
                                  bool (*accept)(const std::string& path), std::string* path) {
    if (folder.empty())
        return false;
    // The name as written first: no folder scan (whose buffer is heap storage that may be
    // gone when a run ends for lack of it), and an exact match is preferred to a case variant.
    for (const std::string& name : names) {
        std::string candidate = folder + "/" + name;
        struct stat st;
        if (::lstat(candidate.c_str(), &st) == 0 && accept(candidate)) {
            *path = candidate;
            return true;
        }
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (!found) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        for (const std::string& name : names) {
            if (::strcasecmp(entry->d_name, name.c_str()) != 0)
                continue;
            std::string candidate = folder + "/" + entry->d_name;
            if (accept(candidate)) {
                *path = candidate;
                found = true;
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}
bool any_entry(const std::string&) { return true; }
}  // namespace

std::string resolve_path_ignoring_case(const std::string& path) {
    if (path.empty() || exists(path))
        return path;
    std::string resolved = path[0] == '/' ? "" : ".";
    size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        if (!component.empty()) {
            std::string folder = resolved.empty() ? "/" : resolved;
            std::string next = (resolved == "/" || resolved.empty() ? "/" : resolved + "/") + component;
            std::string found;
            if (!exists(next) && find_in_folder_ignoring_case(folder, {component}, any_entry, &found))
                next = found;
            resolved = next;
        }
        start = end + 1;
    }
    if (path[0] != '/' && resolved.rfind("./", 0) == 0)
        resolved = resolved.substr(2);
    return resolved;
}

}  // namespace velmar
