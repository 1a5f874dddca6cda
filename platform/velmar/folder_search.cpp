// Case-insensitive file search in one folder (message files, programs to start).
#include "platform/velmar/folder_search.h"

#include <dirent.h>
#include <strings.h>

namespace velmar {

bool find_in_folder_ignoring_case(const std::string& folder, const std::vector<std::string>& names,
                                  bool (*accept)(const std::string& path), std::string* path) {
    if (folder.empty())
        return false;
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

}  // namespace velmar
