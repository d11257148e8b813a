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

// The value of a digit of any base up to 16 (either case); 16 for anything else.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}

}  // namespace

// A sign is taken once: the digits must follow it (or the "$") at once, so that
// from_chars cannot read a second sign as part of the number.
std::optional<std::int32_t> EntryInteger(std::string_view text) {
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
    if (text.empty() || DigitValue(text.front()) >= base) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    // "$FFFFFFFF" is the 32-bit pattern of -1, as a hexadecimal integer text reads.
    if (base == 16 && !negative && value <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> EntryReal(std::string_view text) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also read "inf", "nan" and a second sign.
    if (text.empty() || (DigitValue(text.front()) >= 10 && text.front() != '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::string RawDataLine(const std::uint8_t* data, std::size_t length, std::uint8_t format) {
    std::string line;
    for (std::size_t i = 0; i < length && line.size() < kLineLength; ++i) {
        if (format == static_cast<std::uint8_t>(tDataFormat::Ascii)) {
            line += static_cast<char>(data[i]);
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

// --- bytes typed with escapes or in hexadecimal -----------------------------------

namespace {

// What the escape reader waits for next.
enum class tEscapeState : std::uint8_t {
    Text,       // a character that stands for itself, or a backslash
    Backslash,  // the letter of an escape
    HexHigh,    // the first digit after \x
    HexLow,     // the second digit after \x
};

// The byte of a one-letter escape, or nothing for a letter that names none.
std::optional<char> LetterEscape(char letter) {
    switch (letter) {
        case 'r':
            return '\r';
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case '\\':
        case '"':
            return letter;
        default:
            return std::nullopt;
    }
}

constexpr const char* kKnownEscapes = "known: \\r \\n \\t \\\\ \\\" \\xNN";

}  // namespace

std::optional<tEntryError> ParseEntryEscapes(std::string_view text, std::string& bytes) {
    bytes.clear();
    tEscapeState state = tEscapeState::Text;
    std::size_t escape = 0;  // position of the backslash of the escape being read
    int high = 0;
    const auto digitsMissing = [&escape] {
        return tEntryError{escape, "\\x needs two hexadecimal digits"};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
            case tEscapeState::Text:
                if (c == '\\') {
                    escape = i + 1;
                    state = tEscapeState::Backslash;
                } else {
                    bytes += c;
                }
                break;
            case tEscapeState::Backslash:
                if (c == 'x') {
                    state = tEscapeState::HexHigh;
                } else if (const std::optional<char> byte = LetterEscape(c)) {
                    bytes += *byte;
                    state = tEscapeState::Text;
                } else {
                    return tEntryError{
                        escape, std::string("unknown escape \\") + c + " (" + kKnownEscapes + ")"};
                }
                break;
            case tEscapeState::HexHigh:
                high = DigitValue(c);
                if (high >= 16) return digitsMissing();
                state = tEscapeState::HexLow;
                break;
            case tEscapeState::HexLow:
                if (DigitValue(c) >= 16) return digitsMissing();
                bytes += static_cast<char>(high * 16 + DigitValue(c));
                state = tEscapeState::Text;
                break;
        }
    }
    switch (state) {
        case tEscapeState::Text:
            return std::nullopt;
        case tEscapeState::Backslash:
            return tEntryError{escape,
                               std::string("a backslash ends the text (") + kKnownEscapes + ")"};
        case tEscapeState::HexHigh:
        case tEscapeState::HexLow:
            break;
    }
    return digitsMissing();
}

std::optional<tEntryError> ParseEntryHex(std::string_view text, std::string& bytes) {
    bytes.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        const std::size_t start = at;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view digits = text.substr(start, end - start);
        if (digits.starts_with('$'))
            digits.remove_prefix(1);
        else if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        const std::size_t first = end - digits.size();
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (DigitValue(digits[i]) >= 16)
                return tEntryError{first + i + 1,
                                   std::string("'") + digits[i] + "' is not a hexadecimal digit"};
        }
        if (digits.empty()) return tEntryError{start + 1, "a prefix without digits"};
        if (digits.size() % 2 != 0)
            return tEntryError{start + 1, "an odd number of digits: a byte is two digits"};
        for (std::size_t i = 0; i < digits.size(); i += 2)
            bytes += static_cast<char>(DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1]));
        at = end;
    }
    return std::nullopt;
}

}  // namespace wirelab
