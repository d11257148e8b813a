#pragma once
// The device named in the parameter text of a serial hardware layer: written
// when the user picks a port, read back from what the layer reports.

#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

// The text with DEV='path' in place of its DEV, COM and ADD keys (a later COM
// or ADD would override DEV): where the first of them stood, else after a
// leading NAM=…, else at the end. A quote in the path is doubled, as the
// tokenizer reads it back. Empty when done, else why the path cannot be
// written (empty, too long for a quoted value, control characters). result
// must not be the string text views.
std::optional<std::string> WithDevice(std::string_view text, std::string_view path,
                                      std::string& result);

// The device a serial layer opens, from the text its ChGetParam renders: the
// DEV path, else /dev/ttyS<n-1> for COM=n; "" when it names none.
std::string ComDeviceOf(std::string_view text);

// Whether the serial layer raises the line at connect, from its ChGetParam
// text: key "DTR" or "RTS", whose ON clears the line.
bool ComLineRaised(std::string_view text, std::string_view key);

// The value of key (in upper case) in a parameter text: a word upper-cased, a
// quoted value as written; nullopt when the text does not hold the key.
std::optional<std::string> ParamValue(std::string_view text, std::string_view key);

}  // namespace wirelab
