#include "text/ByteText.h"

#include <cstdio>

namespace wirelab {

namespace {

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
    char item[8];
    std::snprintf(item, sizeof item, "\\x%02X", static_cast<unsigned>(byte));
    return item;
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
