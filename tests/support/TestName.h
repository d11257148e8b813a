// A parameter name for GoogleTest made of a row's words, in the suites' one
// style: "another program's settings" -> AnotherProgramsSettings.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace wirelab::test {

// Each word starts with a capital; spaces, '_' and '-' part words, any other
// character that is neither letter nor digit is left out.
inline std::string TestName(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (char ch : words) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == ' ' || ch == '_' || ch == '-') {
            wordStart = true;
        } else if (std::isalnum(c)) {
            name += wordStart ? static_cast<char>(std::toupper(c)) : ch;
            wordStart = false;
        }
    }
    return name;
}

}  // namespace wirelab::test
