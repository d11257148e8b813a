// Texts of short messages: UTF-8 to and from the GSM 03.38 7-bit default
// alphabet with its extension table, and to and from UCS2 (UTF-16 big-endian,
// surrogate pairs for characters beyond U+FFFF).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/sms/SmsError.h"

namespace wirelab {

// The septet that escapes to the extension table (^ { } \ [ ~ ] | € and form feed).
inline constexpr std::uint8_t kGsmEscape = 0x1B;

// The septet codes of a UTF-8 text, an extension character as kGsmEscape and
// its code. Fails with BadUtf8 or NotInGsmAlphabet at the first such place;
// septets then hold the codes before it.
tSmsError GsmSeptetsOf(std::string_view utf8, std::vector<std::uint8_t>& septets);

// UTF-8 of septet codes (their low 7 bits). An escape before a code that the
// extension table lacks gives that code's main character; an escape before an
// escape, or at the end, gives a space.
std::string Utf8OfGsmSeptets(std::span<const std::uint8_t> septets);

// True when the text is UTF-8 and the GSM 7-bit alphabet holds all of it.
bool FitsGsmAlphabet(std::string_view utf8);

// UTF-16 big-endian octets of a UTF-8 text. Fails only with BadUtf8; octets
// then hold the characters before it.
tSmsError Ucs2OctetsOf(std::string_view utf8, std::vector<std::uint8_t>& octets);

// UTF-8 of UTF-16 big-endian octets. Half a surrogate pair and an odd last
// octet become U+FFFD; the first of them is reported (UnpairedSurrogate,
// OddUcs2) and the rest is still read.
tSmsError Utf8OfUcs2(std::span<const std::uint8_t> octets, std::string& utf8);

// Appends one character (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t character);

// The UTF-8 character that begins at pos, pos moved past it; false for bytes
// that are no UTF-8 (overlong forms and surrogates included), pos unchanged.
bool NextUtf8(std::string_view utf8, std::size_t& pos, char32_t& character);

}  // namespace wirelab
