#include "cli/Files.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace wirelab::cli {

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ostringstream content;
    if (path == "-") {
        content << std::cin.rdbuf();
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) return false;
        content << file.rdbuf();
    }
    text = content.str();
    return true;
}

}  // namespace wirelab::cli
