// Finding a file in a folder by name, ignoring case: the platform's file names are not case
// sensitive, the Linux file system is.
#pragma once

#include <string>
#include <vector>

namespace velmar {

// The first entry of folder whose name equals one of names (ignoring case) and that accept
// takes; its path goes to *path. An empty folder name finds nothing.
bool find_in_folder_ignoring_case(const std::string& folder, const std::vector<std::string>& names,
                                  bool (*accept)(const std::string& path), std::string* path);

}  // namespace velmar
