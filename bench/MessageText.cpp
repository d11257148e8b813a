#include "bench/MessageText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace wirelab {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Drops trailing zeros of a fraction, and the point if nothing is left after it.
void DropTrailingZeros(std::string& digits) {
    if (digits.find('.') == std::string::npos) return;
    digits.erase(digits.find_last_not_of('0') + 1);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
}

}  // namespace

std::int32_t EntryInteger(std::string_view text) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    if (negative) value = -value;
    // "$FFFFFFFF" is the 32-bit pattern of -1, as a hexadecimal integer text reads.
    if (base == 16 && !negative && value <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

double EntryReal(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

namespace {

// The visible form of one byte in ASCII format.
std::string AsciiItem(std::uint8_t byte) {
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

std::string RawDataLine(const std::uint8_t* data, std::size_t length, std::uint8_t format) {
    std::string line;
    for (std::size_t i = 0; i < length && line.size() < kLineLength; ++i) {
        if (format == static_cast<std::uint8_t>(tDataFormat::Ascii)) {
            const std::string item = AsciiItem(data[i]);
            if (line.size() + item.size() > kLineLength) break;
            line += item;
            continue;
        }
        char item[8];
        if (format == static_cast<std::uint8_t>(tDataFormat::Dec))
            std::snprintf(item, sizeof item, " %u", static_cast<unsigned>(data[i]));
        else
            std::snprintf(item, sizeof item, " $%02X", static_cast<unsigned>(data[i]));
        line += item;
    }
    if (line.size() > kLineLength) line.resize(kLineLength);
    return line;
}

std::string RealText(double value) {
    constexpr int kDigits = 11;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // The exponent after rounding to 11 significant digits decides the notation.
    // to_chars, unlike printf, ignores the process locale: the point stays ".".
    char scientific[32];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value,
                                   std::chars_format::scientific, kDigits - 1);
    const std::string text(scientific, sci.ptr);
    const auto e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    if (exponent >= kDigits || std::fabs(value) < 0.00001) {
        std::string mantissa = text.substr(0, e);
        DropTrailingZeros(mantissa);
        return mantissa + "E" + std::to_string(exponent);
    }
    char fixed[64];
    const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed,
                                   kDigits - 1 - exponent);
    std::string plain(fixed, fix.ptr);
    DropTrailingZeros(plain);
    return plain;
}

}  // namespace wirelab
