// Inside the platform layer: the resolved path of the program's file, found once and kept.
#pragma once

#include <string>

namespace velmar::detail {

std::string program_path();

}  // namespace velmar::detail
