#pragma once
// Received bytes as people read them: the characters themselves, or one item
// per byte in hexadecimal or decimal, as the bench's lists show them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wirelab {

// The display format of received raw data (the bench's DataFormat).
enum class tDataFormat : std::uint8_t { Ascii = 0, Hex = 1, Dec = 2 };

// The format of a DataFormat byte: any value other than 0 and 2 counts as Hex.
tDataFormat DataFormatOf(std::uint8_t format);

// Ascii: each byte as its character; Hex: " $" and two upper-case digits per
// byte; Dec: a blank and the decimal value per byte. The text stops at limit
// characters (the item that crosses it is cut).
std::string BytesText(std::span<const std::uint8_t> data, tDataFormat format,
                      std::size_t limit = std::string::npos);

// Every byte visible, for a list a person reads: printable ASCII and Latin-1
// characters as themselves, "\\" for a backslash, "\r" "\n" "\t", and "\xNN"
// for every other byte (controls, DEL, 0x80..0xA0, the soft hyphen 0xAD). The
// text stops at limit characters, never inside an escape.
std::string VisibleText(std::span<const std::uint8_t> data, std::size_t limit = std::string::npos);

// One byte as BytesText (Hex, Dec) or VisibleText (Ascii) writes it: " $41",
// " 65" or "A", "\\r", "\\x1B". Lines built of these never cut a value or an escape.
std::string ByteItem(std::uint8_t byte, tDataFormat format);

// Two upper-case hexadecimal digits per byte, separated by blanks ("41 54 0D"),
// for messages that must show every byte whatever it is.
std::string HexList(std::span<const std::uint8_t> data);

}  // namespace wirelab
