#pragma once
// Writing to standard output: every byte, across short writes and signals.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace wirelab::cli {

// False when the output is gone (a closed pipe) or a stop signal came while
// the write waited.
bool WriteOut(std::string_view bytes);

// A JSON document as the program writes it: indented, a line end at the end,
// and a byte that is no UTF-8 (a device's sysfs string, a name in a
// parameter string) replaced by U+FFFD instead of ending the program.
std::string JsonText(const nlohmann::ordered_json& document);

}  // namespace wirelab::cli
