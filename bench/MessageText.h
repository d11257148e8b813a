#pragma once
// Text conversions of the bench's message entry and display: numbers read from
// the entry fields, and the lines shown for received data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wirelab {

// Lines of the bench's lists hold at most this many characters.
inline constexpr std::size_t kLineLength = 255;

// A signed decimal integer, or hexadecimal digits after a leading "$"; blanks
// around it are allowed. Anything else, or a value beyond 32 bits, gives 0.
std::int32_t EntryInteger(std::string_view text);

// A decimal number with "." as the decimal point and an optional exponent;
// a text that is not a number gives 0.
double EntryReal(std::string_view text);

// The display format of received raw data (DataFormat).
enum class tDataFormat : std::uint8_t { Ascii = 0, Hex = 1, Dec = 2 };

// One line for received bytes, cut to kLineLength: ASCII — every byte visible:
// printable ASCII and Latin-1 characters as themselves, "\\" for a backslash,
// "\r" "\n" "\t", and "\xNN" for every other byte (controls, DEL, 0x80..0xA0,
// the soft hyphen 0xAD), an escape never cut in two; Hex — " $" and two
// upper-case hexadecimal digits per byte; Dec — a blank and the decimal value
// per byte. Any other format counts as Hex.
std::string RawDataLine(const std::uint8_t* data, std::size_t length, std::uint8_t format);

// A real in general format with 11 significant digits: plain notation for at
// most 11 digits before the point and magnitudes from 0.00001 on, otherwise
// scientific ("1.5E20", "-2E-7"); trailing zeros dropped, "." as the point.
std::string RealText(double value);

}  // namespace wirelab
