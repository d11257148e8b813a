#pragma once
// LECOM codes and values typed as words, shared by the terminal of wirelab-cli
// and the answer rules: "CODE [SUBCODE]" and "CODE [SUBCODE] TYPE VALUE", where
// TYPE is real, byte, word, long, string or oktstr, numbers are decimal or
// hexadecimal after $ or 0x, and a string is the rest of the words (escapes
// understood, 15 characters at most).

#include <optional>
#include <string>
#include <string_view>

#include "channels/lecom/LecomMsg.h"

namespace wirelab {

// The code and the subcode (0 when left out) into msg; the reason when the words
// are no such thing. what names the word before them in the messages.
std::optional<std::string> ReadLecomCode(std::string_view words, std::string_view what,
                                         tLecomMsg& msg);
// Code, subcode, type and value into msg, with Kind lkWrite.
std::optional<std::string> ReadLecomValue(std::string_view words, std::string_view what,
                                          tLecomMsg& msg);
// The words ReadLecomValue reads back into the same record: "100 0 real 1.5".
std::string LecomValueWords(const tLecomMsg& msg);

}  // namespace wirelab
