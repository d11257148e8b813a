#pragma once
// Byte strings typed by people: text with backslash escapes, and lists of
// hexadecimal bytes. Both refuse malformed input and say where it is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

// Where and why a text was refused; position is the 1-based column of the
// first character of the faulty part.
struct tTextError {
    std::size_t position;
    std::string reason;
};

// "\r" CR, "\n" LF, "\t" TAB, "\\" a backslash, "\"" a double quote, "\xNN"
// the byte of two hexadecimal digits; every other character stands for
// itself. The bytes go to bytes; an unknown escape, a lone backslash at the
// end or \x without two hexadecimal digits is refused (bytes then unusable).
std::optional<tTextError> ParseEscapes(std::string_view text, std::string& bytes);

// The other way: bytes written so that ParseEscapes reads them back, printable
// ASCII as it is, the rest as \r \n \t or \xNN (\\ and \" for themselves).
std::string EscapedText(std::string_view bytes);

// Bytes as pairs of hexadecimal digits ("10 01 02 FF", "100102FF"), either
// case; blanks and tabs separate groups, and a group may begin with "$" or
// "0x" (so the bench's " $31 $32" reads back). A group of an odd number of
// digits or any other character is refused.
std::optional<tTextError> ParseHexBytes(std::string_view text, std::string& bytes);

}  // namespace wirelab
