#pragma once
// Text conversions of the bench's message entry and display: numbers read from
// the entry fields, and the lines shown for received data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

// Lines of the bench's lists hold at most this many characters.
inline constexpr std::size_t kLineLength = 255;

// A signed decimal integer, or hexadecimal digits after "$" (one sign may come
// before the "$"); blanks around it are allowed. Empty for anything else
// ("--5", "+-5", "$-5", "12a", "") and for a value beyond 32 bits.
std::optional<std::int32_t> EntryInteger(std::string_view text);

// A finite decimal number with "." as the decimal point, one optional sign and
// an optional exponent. Empty for anything else, "inf" and "nan" included.
std::optional<double> EntryReal(std::string_view text);

// The display format of received raw data (DataFormat).
enum class tDataFormat : std::uint8_t { Ascii = 0, Hex = 1, Dec = 2 };

// One line for received bytes: the characters themselves (ASCII), " $" and two
// upper-case hexadecimal digits per byte (Hex), or a blank and the decimal value
// per byte (Dec); cut to kLineLength. Any other format counts as Hex.
std::string RawDataLine(const std::uint8_t* data, std::size_t length, std::uint8_t format);

// A real in general format with 11 significant digits: plain notation for at
// most 11 digits before the point and magnitudes from 0.00001 on, otherwise
// scientific ("1.5E20", "-2E-7"); trailing zeros dropped, "." as the point.
std::string RealText(double value);

// Where and why a typed byte text was refused: position counts characters
// from 1 and points at the start of the faulty part.
struct tEntryError {
    std::size_t position;
    std::string reason;
};

// C-style escapes: \r \n \t \\ \" and \xNN (two hexadecimal digits, either
// case) stand for their byte, every other character for itself. Empty on
// success with the bytes in bytes; an unknown escape, a backslash at the end
// or \x without two digits is refused.
std::optional<tEntryError> ParseEntryEscapes(std::string_view text, std::string& bytes);

// Bytes as pairs of hexadecimal digits, either case: "10 01 02 FF" or
// "100102FF". Blanks separate groups; a group may begin with "$" or "0x", so
// a line the bench shows in Hex (" $31 $32") reads back. A group of an odd
// number of digits or any other character is refused.
std::optional<tEntryError> ParseEntryHex(std::string_view text, std::string& bytes);

}  // namespace wirelab
