#include "text/Escapes.h"

namespace wirelab {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the two hexadecimal digits at text[at], or nothing.
std::optional<char> HexPair(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return std::nullopt;
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<char>(high * 16 + low);
}

std::optional<char> SimpleEscape(char c) {
    switch (c) {
        case 'r':
            return '\r';
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case '\\':
            return '\\';
        case '"':
            return '"';
        default:
            return std::nullopt;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<tTextError> ParseEscapes(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        const std::size_t column = i + 1;
        if (i + 1 == text.size()) return tTextError{column, "a backslash ends the text"};
        const char kind = text[i + 1];
        if (kind == 'x') {
            const std::optional<char> byte = HexPair(text, i + 2);
            if (!byte) return tTextError{column, "\\x needs two hexadecimal digits"};
            bytes += *byte;
            i += 3;
            continue;
        }
        const std::optional<char> escaped = SimpleEscape(kind);
        if (!escaped)
            return tTextError{column, std::string("unknown escape \\") + kind +
                                          " (known: \\r \\n \\t \\\\ \\\" \\xNN)"};
        bytes += *escaped;
        ++i;
    }
    return std::nullopt;
}

std::string EscapedText(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        switch (c) {
            case '\r':
                text += "\\r";
                continue;
            case '\n':
                text += "\\n";
                continue;
            case '\t':
                text += "\\t";
                continue;
            case '\\':
            case '"':
                text += '\\';
                text += c;
                continue;
            default:
                break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
            continue;
        }
        constexpr char kDigits[] = "0123456789ABCDEF";
        text += "\\x";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<tTextError> ParseHexBytes(std::string_view text, std::string& bytes) {
    bytes.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t group = i;
        if (text[i] == '$')
            ++i;
        else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X")
            i += 2;
        const std::size_t digits = i;
        while (i < text.size() && !IsBlank(text[i])) {
            if (HexValue(text[i]) < 0)
                return tTextError{i + 1,
                                  std::string("'") + text[i] + "' is not a hexadecimal digit"};
            ++i;
        }
        if (i == digits) return tTextError{group + 1, "a prefix without digits"};
        if ((i - digits) % 2 != 0)
            return tTextError{group + 1, "an odd number of hexadecimal digits"};
        for (std::size_t at = digits; at < i; at += 2) bytes += *HexPair(text, at);
    }
    return std::nullopt;
}

}  // namespace wirelab
