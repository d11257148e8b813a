#pragma once
// Text conversions of the bench's message entry and display: numbers read from
// the entry fields, and the lines shown for received data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/ByteText.h"
#include "text/LecomText.h"

namespace wirelab {

// Lines of the bench's lists hold at most this many characters.
inline constexpr std::size_t kLineLength = 255;

// A signed decimal integer, or hexadecimal digits after a leading "$"; blanks
// around it are allowed. Anything else, or a value beyond 32 bits, gives 0.
std::int32_t EntryInteger(std::string_view text);

// A decimal number with "." as the decimal point and an optional exponent;
// a text that is not a number gives 0.
double EntryReal(std::string_view text);

// One line for received bytes in the format of a DataFormat byte (BytesText),
// cut to kLineLength.
std::string RawDataLine(const std::uint8_t* data, std::size_t length, std::uint8_t format);

}  // namespace wirelab
