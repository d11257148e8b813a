#include "channels/lecom/LecomMsg.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace wirelab {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two-character code form: the code is split into a block of 790 codes and a rest.
constexpr std::uint16_t kCodeBlock = 790;
constexpr std::uint8_t kCodeFirst = 0x30;
constexpr std::uint8_t kCodeLast = 0x7E;

// Most characters of a real's text that a receiver collects.
constexpr std::uint8_t kRealTextMax = 12;

std::string HexText(std::uint32_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
    }
    return text;
}

// Least significant octal digit first.
std::string ReversedOctalText(std::uint32_t value) {
    std::string text;
    do {
        text += static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value != 0);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal literal: optional sign, digits with an optional '.', optional exponent.
// Checked here because the library conversion also takes forms the wire does not
// (hexadecimal, "inf", "nan").
bool IsDecimalLiteral(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// What a receiver makes of a real's text; nothing for a text it rejects.
std::optional<double> RealOfText(std::string_view text) {
    if (!IsDecimalLiteral(text)) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no '+'
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Eleven significant digits in the general format take up to 16 characters, more
// than a receiver collects; so the text has as many digits as fit (12 at most), and
// is one that converts back (near the largest double every short text rounds beyond it).
std::optional<std::string> RealText(double value) {
    for (int digits = kRealTextMax; digits > 0; --digits) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
        std::string text(buffer);
        std::replace(text.begin(), text.end(), ',', '.');
        if (!text.empty() && text.back() == '.') text.pop_back();
        if (text.size() <= kRealTextMax && RealOfText(text)) return text;
    }
    return std::nullopt;  // not a number, infinite, or next to the largest double
}

tLecomDecode DecodeReal(tLecomMsg& msg) {
    const std::optional<double> value = RealOfText(msg.StrVal.View());
    if (!value) return tLecomDecode::NumericError;
    msg.ValType = lvReal;
    msg.RealVal = *value;
    return tLecomDecode::Ok;
}

tLecomDecode DecodeHex(tLecomMsg& msg) {
    std::string_view text = msg.StrVal.View();
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = LecomHexDigit(static_cast<std::uint8_t>(c));
        if (digit >= 0) value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    switch (text.size()) {
        case 2:
            msg.ValType = lvByte;
            msg.ByteVal = static_cast<std::uint8_t>(value);
            return tLecomDecode::Ok;
        case 4:
            msg.ValType = lvWord;
            msg.WordVal = static_cast<std::uint16_t>(value);
            return tLecomDecode::Ok;
        case 8:
            msg.ValType = lvLong;
            msg.LongVal = static_cast<std::int32_t>(value);
            return tLecomDecode::Ok;
        default:
            return tLecomDecode::LenError;
    }
}

tLecomDecode DecodeOctal(tLecomMsg& msg) {
    tLecomStr& text = msg.StrVal;
    std::reverse(text.Text, text.Text + text.View().size());
    std::uint32_t value = 0;
    for (char c : text.View()) {
        if (c >= '0' && c <= '7') value = (value << 3) | static_cast<std::uint32_t>(c - '0');
    }
    msg.ValType = lvOktStr;
    msg.LongVal = static_cast<std::int32_t>(value);
    return tLecomDecode::Ok;
}

}  // namespace

void tLecomStr::Assign(std::string_view text) {
    Len = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kMax));
    std::copy_n(text.data(), Len, Text);
}

bool tLecomStr::Append(char c) {
    if (Len >= kMax) return false;
    Text[Len++] = c;
    return true;
}

std::optional<std::string> LecomCodeField(std::uint16_t code, std::uint8_t subCode, bool extended) {
    // A receiver drops a code above the range in either form.
    if (code > kLecomMaxCode) return std::nullopt;
    if (extended) return "!" + HexText(code, 4) + HexText(subCode, 2);
    const int rest = code % kCodeBlock;
    const int c2 = '0' + rest % 10 + 10 * (code / kCodeBlock);
    // From 7 x 790 on, a rest ending in 9 would need DEL, which no receiver takes.
    if (c2 > kCodeLast) return std::nullopt;
    return std::string{static_cast<char>('0' + rest / 10), static_cast<char>(c2)};
}

std::optional<std::uint16_t> LecomDecodeCode(std::uint8_t c1, std::uint8_t c2) {
    auto inRange = [](std::uint8_t c) { return c >= kCodeFirst && c <= kCodeLast; };
    if (!inRange(c1) || !inRange(c2)) return std::nullopt;
    const int d1 = c1 - '0';
    const int d2 = c2 - '0';
    const int code = kCodeBlock * (d2 / 10) + 10 * d1 + d2 % 10;
    if (code > kLecomMaxCode) return std::nullopt;
    return static_cast<std::uint16_t>(code);
}

int LecomHexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> LecomValueField(const tLecomMsg& msg) {
    switch (msg.ValType) {
        case lvReal:
            return RealText(msg.RealVal);
        case lvByte:
            return "H" + HexText(msg.ByteVal, 2);
        case lvWord:
            return "H" + HexText(msg.WordVal, 4);
        case lvLong:
            return "H" + HexText(static_cast<std::uint32_t>(msg.LongVal), 8);
        case lvString:
            return "S" + std::string(msg.StrVal.View());
        case lvOktStr:
            return "O" + ReversedOctalText(static_cast<std::uint32_t>(msg.LongVal));
        default:
            return std::nullopt;
    }
}

std::uint8_t LecomTextMax(tLecomText text) {
    switch (text) {
        case tLecomText::Real:
            return kRealTextMax;
        case tLecomText::Hex:
            return 8;
        case tLecomText::String:
        case tLecomText::Octal:
            return tLecomStr::kMax;
    }
    return 0;
}

tLecomDecode LecomDecodeValue(tLecomText text, tLecomMsg& msg) {
    switch (text) {
        case tLecomText::Real:
            return DecodeReal(msg);
        case tLecomText::Hex:
            return DecodeHex(msg);
        case tLecomText::String:
            msg.ValType = lvString;
            return tLecomDecode::Ok;
        case tLecomText::Octal:
            return DecodeOctal(msg);
    }
    return tLecomDecode::NumericError;
}

}  // namespace wirelab
