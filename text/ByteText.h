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

// Received bytes made safe for a person's terminal, so that nothing a device
// sends can drive it (an escape sequence, a title, a bell): printable ASCII,
// tab, line feed and carriage return pass, a backslash is doubled, and every
// other byte shows as "\xNN". With utf8, whole UTF-8 characters pass too, but
// for the C1 controls U+0080..U+009F, whose bytes an 8-bit terminal takes as
// commands; a character split between two reads waits for its rest.
class tTerminalText {
public:
    explicit tTerminalText(bool utf8) : utf8_(utf8) {}
    bool Utf8() const { return utf8_; }
    std::string Take(std::span<const std::uint8_t> data);
    // The start of a character still waiting for its rest, as escapes.
    std::string Finish();

private:
    void Byte(std::uint8_t byte, std::string& text);
    void StartCharacter(std::uint8_t byte, std::string& text);
    void Escape(std::string& text);

    bool utf8_;
    std::string pending_;     // the bytes of a UTF-8 character so far
    std::size_t length_ = 0;  // its whole length
};

// Two upper-case hexadecimal digits per byte, separated by blanks ("41 54 0D"),
// for messages that must show every byte whatever it is.
std::string HexList(std::span<const std::uint8_t> data);

}  // namespace wirelab
