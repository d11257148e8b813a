#pragma once
// Writing to standard output: every byte, across short writes and signals.

#include <string_view>

namespace wirelab::cli {

// False when the output is gone (a closed pipe) or a stop signal came while
// the write waited.
bool WriteOut(std::string_view bytes);

}  // namespace wirelab::cli
