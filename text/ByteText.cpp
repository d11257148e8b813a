#include "text/ByteText.h"

#include <cstdio>

namespace wirelab {

namespace {

std::string HexEscape(std::uint8_t byte) {
    char item[8];
    std::snprintf(item, sizeof item, "\\x%02X", static_cast<unsigned>(byte));
    return item;
}

// The visible form of one byte.
std::string VisibleItem(std::uint8_t byte) {
    switch (byte) {
        case '\\':
            return "\\\\";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            break;
    }
    // Latin-1 above 0xA0 draws as itself, but for the soft hyphen, which draws as nothing.
    const bool printable = (byte >= 0x20 && byte < 0x7F) || (byte > 0xA0 && byte != 0xAD);
    if (printable) return std::string(1, static_cast<char>(byte));
    return HexEscape(byte);
}

// The length of the UTF-8 character a byte begins; 0 for a byte that begins
// none (ASCII, a continuation byte, a lead byte of an overlong form or beyond
// U+10FFFF).
std::size_t CharacterLength(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether byte may follow the bytes of a character so far. The second byte
// rules out overlong forms, surrogates, code points beyond U+10FFFF and the
// C1 controls.
bool Continues(const std::string& start, std::uint8_t byte) {
    if (byte < 0x80 || byte > 0xBF) return false;
    if (start.size() > 1) return true;
    switch (static_cast<std::uint8_t>(start[0])) {
        case 0xC2:  // past the C1 controls
        case 0xE0:
            return byte >= 0xA0;
        case 0xED:
            return byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90;
        case 0xF4:
            return byte <= 0x8F;
        default:
            return true;
    }
}

// Bytes that pass to a terminal as they are: they move the cursor and nothing else.
bool PassesAsItIs(std::uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F && byte != '\\') || byte == '\t' || byte == '\n' ||
           byte == '\r';
}

}  // namespace

tDataFormat DataFormatOf(std::uint8_t format) {
    if (format == static_cast<std::uint8_t>(tDataFormat::Ascii)) return tDataFormat::Ascii;
    if (format == static_cast<std::uint8_t>(tDataFormat::Dec)) return tDataFormat::Dec;
    return tDataFormat::Hex;
}

std::string BytesText(std::span<const std::uint8_t> data, tDataFormat format, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < data.size() && text.size() < limit; ++i) {
        if (format == tDataFormat::Ascii) {
            text += static_cast<char>(data[i]);
            continue;
        }
        char item[8];
        if (format == tDataFormat::Dec)
            std::snprintf(item, sizeof item, " %u", static_cast<unsigned>(data[i]));
        else
            std::snprintf(item, sizeof item, " $%02X", static_cast<unsigned>(data[i]));
        text += item;
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::string VisibleText(std::span<const std::uint8_t> data, std::size_t limit) {
    std::string text;
    for (const std::uint8_t byte : data) {
        const std::string item = VisibleItem(byte);
        if (text.size() + item.size() > limit) break;
        text += item;
    }
    return text;
}

std::string ByteItem(std::uint8_t byte, tDataFormat format) {
    if (format == tDataFormat::Ascii) return VisibleItem(byte);
    char item[8];
    std::snprintf(item, sizeof item, format == tDataFormat::Dec ? " %u" : " $%02X",
                  static_cast<unsigned>(byte));
    return item;
}

std::string tTerminalText::Take(std::span<const std::uint8_t> data) {
    std::string text;
    for (const std::uint8_t byte : data) Byte(byte, text);
    return text;
}

std::string tTerminalText::Finish() {
    std::string text;
    Escape(text);
    return text;
}

void tTerminalText::Byte(std::uint8_t byte, std::string& text) {
    if (pending_.empty()) return StartCharacter(byte, text);
    if (!Continues(pending_, byte)) {
        // A broken character shows as its bytes; the one that broke it starts anew.
        Escape(text);
        return StartCharacter(byte, text);
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() < length_) return;
    text += pending_;
    pending_.clear();
}

void tTerminalText::StartCharacter(std::uint8_t byte, std::string& text) {
    if (PassesAsItIs(byte)) {
        text += static_cast<char>(byte);
        return;
    }
    if (byte == '\\') {
        text += "\\\\";
        return;
    }
    length_ = utf8_ ? CharacterLength(byte) : 0;
    if (length_ == 0) {
        text += HexEscape(byte);
        return;
    }
    pending_ = static_cast<char>(byte);
}

void tTerminalText::Escape(std::string& text) {
    for (const char byte : pending_) text += HexEscape(static_cast<std::uint8_t>(byte));
    pending_.clear();
}

std::string HexList(std::span<const std::uint8_t> data) {
    std::string text;
    for (const std::uint8_t byte : data) {
        char item[4];
        std::snprintf(item, sizeof item, "%02X", static_cast<unsigned>(byte));
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

}  // namespace wirelab
