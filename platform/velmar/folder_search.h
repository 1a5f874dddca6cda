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

// The path as it exists on the file system when its folders and file name are taken without
// regard to case: each component that does not exist as written is replaced by the entry of
// its folder that matches it ignoring case. Components that match nothing stay as written (a
// file about to be created keeps its name).
std::string resolve_path_ignoring_case(const std::string& path);

}  // namespace velmar
