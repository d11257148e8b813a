#pragma once
// What the user typed into a channel's message entry, turned into what is
// sent: the bytes of a raw message and the fields of a LECOM record. Texts
// come as typed (UTF-8); a refusal names the field and says why, as the
// modal message shows it: a title line, then the detail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/core/Views.h"
#include "channels/lecom/LecomMsg.h"

namespace wirelab {

// How the text of a raw message is read.
enum class tEntryMode : std::uint8_t {
    Text,     // every character is its Latin-1 byte
    Escapes,  // C-style escapes (ParseEscapes)
    Hex,      // hexadecimal bytes (ParseHexBytes)
};

// What is appended to a raw message on send.
enum class tLineEnding : std::uint8_t { None, Cr, Lf, CrLf };
std::string_view LineEndingBytes(tLineEnding ending);

inline constexpr std::string_view kRangeCheckError = "Range check error";

// The text of a modal refusal: the title, a line break, the detail.
std::string Refusal(std::string_view title, std::string_view detail);

// Whether a refusal tells how to type the character's UTF-8 bytes instead:
// only where escapes can be typed.
enum class tLatin1Hint : std::uint8_t { Escapes, None };

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// The typed text as Latin-1 bytes, one per character. Empty when done, else
// the refusal naming the field, the first character without a Latin-1 byte
// and its position (counted in characters from 1).
std::optional<std::string> Latin1Bytes(std::string_view field, std::string_view typed,
                                       std::string& bytes, tLatin1Hint hint = tLatin1Hint::Escapes);

// The bytes of a raw message: the typed text read by mode, then the line
// ending. Empty when done, else the refusal naming the field and the position.
std::optional<std::string> RawMessageBytes(std::string_view field, std::string_view typed,
                                           tEntryMode mode, tLineEnding ending, std::string& bytes);

// An integer field (EntryInteger) within low..high. Empty when read, else the
// refusal detail: `Code: "--5" is not a number (0..65535)`.
std::optional<std::string> ReadIntegerField(std::string_view field, std::string_view text,
                                            std::int64_t low, std::int64_t high,
                                            std::int64_t& value);

// The request of a LECOM master or the reply of a slave, from the entry into
// msg; fields the entry does not name keep their values. Empty when filled,
// else the refusal (msg is then partly written: fill a copy).
std::optional<std::string> LecomRequestFromEntry(const IMessageEntry& entry, tLecomMsg& msg);
std::optional<std::string> LecomReplyFromEntry(const IMessageEntry& entry, tLecomMsg& msg);

}  // namespace wirelab
