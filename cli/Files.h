#pragma once
// Files the commands read whole: a script, answer rules, a record.

#include <string>

namespace wirelab::cli {

// The file's bytes ("-": standard input); false with errno set when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace wirelab::cli
