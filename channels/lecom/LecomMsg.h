#pragma once
// LECOM message record and the text forms of codes and values inside a telegram.
// Pure data conversion: nothing here knows about channels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace wirelab {

// Control characters of a LECOM telegram.
namespace lecom {
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t ENQ = 0x05;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
}  // namespace lecom

// Kind of a record.
inline constexpr std::uint8_t lkRead = 0;   // read request, or reply without value
inline constexpr std::uint8_t lkWrite = 1;  // write request, or reply with value

// ValType of a record: which value field is meaningful.
inline constexpr std::uint8_t lvReal = 0;    // RealVal
inline constexpr std::uint8_t lvByte = 1;    // ByteVal
inline constexpr std::uint8_t lvWord = 2;    // WordVal
inline constexpr std::uint8_t lvLong = 3;    // LongVal
inline constexpr std::uint8_t lvString = 4;  // StrVal
inline constexpr std::uint8_t lvOktStr = 5;  // LongVal, travelling as reversed octal digits

// Highest code number a receiver accepts.
inline constexpr std::uint16_t kLecomMaxCode = 6229;

// Short string: a length byte and up to 15 characters.
struct tLecomStr {
    static constexpr std::uint8_t kMax = 15;
    std::uint8_t Len;
    char Text[kMax];

    // The characters; a length above 15 is cut to 15.
    std::string_view View() const { return {Text, Len < kMax ? Len : kMax}; }
    void Clear() { Len = 0; }
    // Takes the first 15 characters of text.
    void Assign(std::string_view text);
    // Appends one character; false (and nothing changed) when 15 are held already.
    bool Append(char c);
};

// One telegram's content. The value fields share one storage area, so writing one
// overwrites the others: ByteVal is the same byte as StrVal.Len.
struct tLecomMsg {
    std::uint16_t Code;    // code number, 0..6229 on the wire
    std::uint8_t SubCode;  // travels only in the extended code form
    std::uint8_t Kind;     // lkRead, lkWrite
    std::uint8_t ValType;  // lvReal .. lvOktStr
    union {
        tLecomStr StrVal;  // first, so that tLecomMsg{} clears the whole value storage
        double RealVal;
        std::uint8_t ByteVal;
        std::uint16_t WordVal;
        std::int32_t LongVal;
    };
};

static_assert(std::is_trivially_copyable_v<tLecomMsg>, "records travel through untyped buffers");
static_assert(sizeof(tLecomMsg) <= 32, "a record fits the bench's 32-byte buffer");

// Code field out: two characters, or with extended "!", four hex digits of the code and
// two of the subcode. Empty for a code no receiver takes: above 6229, or in the
// two-character form one whose second character would be DEL (5539, 5549, ..., 6229).
std::optional<std::string> LecomCodeField(std::uint16_t code, std::uint8_t subCode, bool extended);

// Code field in, two-character form: the code, or empty when a character lies outside
// 0x30..0x7E or the code outside 0..6229.
std::optional<std::uint16_t> LecomDecodeCode(std::uint8_t c1, std::uint8_t c2);

// Value of a hexadecimal digit (either case), or -1.
int LecomHexDigit(std::uint8_t c);

// Value field out of a record with Kind lkWrite: type character (none for a Real) and
// text; a Real with as many significant digits (at most 12) as fit the 12 characters a
// receiver collects. Empty for an unknown ValType and for a Real that has no such text
// (not a number, infinite, or next to the largest double).
std::optional<std::string> LecomValueField(const tLecomMsg& msg);

// Value texts a receiver collects into StrVal until ETX.
enum class tLecomText : std::uint8_t {
    Real,    // decimal number; the first character is the number's
    Hex,     // after 'H'
    String,  // after 'S'
    Octal,   // after 'O'
};

// Most characters a receiver collects for a value text.
std::uint8_t LecomTextMax(tLecomText text);

// Outcome of converting a collected value text.
enum class tLecomDecode : std::uint8_t {
    Ok,
    LenError,      // hex text not of 2, 4 or 8 characters
    NumericError,  // real text that does not convert completely
};

// Converts the text collected in msg.StrVal into msg's value and ValType.
tLecomDecode LecomDecodeValue(tLecomText text, tLecomMsg& msg);

}  // namespace wirelab
