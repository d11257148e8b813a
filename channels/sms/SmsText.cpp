#include "channels/sms/SmsText.h"

#include <array>

namespace wirelab {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The main table of the alphabet by septet code. The escape reads as a space:
// that is what an escape before an escape, or at the end, shows.
constexpr std::array<char16_t, 128> kGsmMain = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',  // 00
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',  // 08
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',  // 10
    u'\u03A3', u'\u0398', u'\u039E', u' ',      u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',  // 18
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',      // 20
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',       // 28
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',       // 30
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',       // 38
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',       // 40
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',       // 48
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',       // 50
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',  // 58
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',       // 60
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',       // 68
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',       // 70
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',  // 78
};

struct tGsmExtension {
    std::uint8_t code;
    char16_t character;
};

// The extension table: the code that follows an escape.
constexpr tGsmExtension kGsmExtension[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

char32_t ExtensionCharacter(std::uint8_t code) {
    for (const tGsmExtension& e : kGsmExtension)
        if (e.code == code) return e.character;
    return kGsmMain[code];
}

// Appends the septets of one character; false when the alphabet lacks it.
bool AppendGsm(std::vector<std::uint8_t>& septets, char32_t character) {
    for (std::size_t code = 0; code < kGsmMain.size(); ++code)
        if (code != kGsmEscape && kGsmMain[code] == character) {
            septets.push_back(static_cast<std::uint8_t>(code));
            return true;
        }
    for (const tGsmExtension& e : kGsmExtension)
        if (e.character == character) {
            septets.push_back(kGsmEscape);
            septets.push_back(e.code);
            return true;
        }
    return false;
}

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUnit(std::vector<std::uint8_t>& octets, char32_t unit) {
    octets.push_back(static_cast<std::uint8_t>(unit >> 8));
    octets.push_back(static_cast<std::uint8_t>(unit & 0xFF));
}

// The forms of a UTF-8 sequence by its first byte, in rising order: one byte,
// a continuation byte (which cannot lead), two, three and four bytes, and
// bytes that never occur.
struct tUtf8Lead {
    unsigned below;      // first bytes of this form are below this value
    std::size_t length;  // 0: no character begins with such a byte
    char32_t bits;       // the character's bits in the first byte
    char32_t smallest;   // a smaller character in this form is overlong
};

constexpr tUtf8Lead kUtf8Leads[] = {
    {0x80, 1, 0x7F, 0},     {0xC0, 0, 0, 0},          {0xE0, 2, 0x1F, 0x80},
    {0xF0, 3, 0x0F, 0x800}, {0xF5, 4, 0x07, 0x10000}, {0x100, 0, 0, 0},
};

void Keep(tSmsError& first, tSmsFault fault, std::size_t index) {
    if (first.Ok()) first = {fault, index, 0};
}

}  // namespace

bool NextUtf8(std::string_view utf8, std::size_t& pos, char32_t& character) {
    if (pos >= utf8.size()) return false;
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    const tUtf8Lead* form = kUtf8Leads;
    while (lead >= form->below) ++form;
    if (form->length == 0 || utf8.size() - pos < form->length) return false;
    char32_t value = lead & form->bits;
    for (std::size_t k = 1; k < form->length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[pos + k]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3Fu);
    }
    if (value < form->smallest || value > 0x10FFFF || IsHighSurrogate(value) ||
        IsLowSurrogate(value))
        return false;
    pos += form->length;
    character = value;
    return true;
}

void AppendUtf8(std::string& out, char32_t character) {
    static constexpr unsigned char kLeadBits[] = {0, 0, 0xC0, 0xE0, 0xF0};
    if (character < 0x80) {
        out += static_cast<char>(character);
        return;
    }
    const std::size_t length = character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    out += static_cast<char>(kLeadBits[length] | character >> 6 * (length - 1));
    for (std::size_t k = length - 1; k-- > 0;)
        out += static_cast<char>(0x80 | (character >> 6 * k & 0x3F));
}

tSmsError GsmSeptetsOf(std::string_view utf8, std::vector<std::uint8_t>& septets) {
    std::size_t pos = 0;
    for (std::size_t index = 0; pos < utf8.size(); ++index) {
        char32_t c = 0;
        if (!NextUtf8(utf8, pos, c)) return {tSmsFault::BadUtf8, pos, 0};
        if (!AppendGsm(septets, c)) return {tSmsFault::NotInGsmAlphabet, index, c};
    }
    return {};
}

std::string Utf8OfGsmSeptets(std::span<const std::uint8_t> septets) {
    std::string out;
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::uint8_t code = septets[i] & 0x7F;
        if (code != kGsmEscape)
            AppendUtf8(out, kGsmMain[code]);
        else if (i + 1 < septets.size())
            AppendUtf8(out, ExtensionCharacter(septets[++i] & 0x7F));
        else
            AppendUtf8(out, kGsmMain[kGsmEscape]);
    }
    return out;
}

bool FitsGsmAlphabet(std::string_view utf8) {
    std::vector<std::uint8_t> septets;
    return GsmSeptetsOf(utf8, septets).Ok();
}

tSmsError Ucs2OctetsOf(std::string_view utf8, std::vector<std::uint8_t>& octets) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        if (!NextUtf8(utf8, pos, c)) return {tSmsFault::BadUtf8, pos, 0};
        if (c < 0x10000) {
            AppendUnit(octets, c);
        } else {
            AppendUnit(octets, 0xD800 + ((c - 0x10000) >> 10));
            AppendUnit(octets, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return {};
}

tSmsError Utf8OfUcs2(std::span<const std::uint8_t> octets, std::string& utf8) {
    tSmsError first;
    const std::size_t units = octets.size() / 2;
    const auto unit = [&octets](std::size_t k) -> char32_t {
        return static_cast<char32_t>(octets[2 * k] << 8 | octets[2 * k + 1]);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (IsHighSurrogate(u) && k + 1 < units && IsLowSurrogate(unit(k + 1))) {
            AppendUtf8(utf8, 0x10000 + ((u - 0xD800) << 10) + (unit(++k) - 0xDC00));
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            Keep(first, tSmsFault::UnpairedSurrogate, k);
            AppendUtf8(utf8, kReplacement);
        } else {
            AppendUtf8(utf8, u);
        }
    }
    if (octets.size() % 2 != 0) {
        Keep(first, tSmsFault::OddUcs2, octets.size());
        AppendUtf8(utf8, kReplacement);
    }
    return first;
}

}  // namespace wirelab
