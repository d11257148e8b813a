#pragma once
// Text conversions of the bench's message entry and display: numbers read from
// the entry fields, and the lines shown for received data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/ByteText.h"
#include "text/LecomText.h"

namespace wirelab {

// Lines of the bench's lists hold at most this many characters of data; more
// goes on on the next line.
inline constexpr std::size_t kLineLength = 255;

// A signed decimal integer, or hexadecimal digits after "$" (one sign may come
// before the "$"); blanks around it are allowed. Empty for anything else
// ("--5", "+-5", "$-5", "12a", "") and for a value beyond 32 bits.
std::optional<std::int32_t> EntryInteger(std::string_view text);

// A finite decimal number with "." as the decimal point, one optional sign and
// an optional exponent. Empty for anything else, "inf" and "nan" included.
std::optional<double> EntryReal(std::string_view text);

}  // namespace wirelab
