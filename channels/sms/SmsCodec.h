// Short messages and their GSM 03.40 transfer-layer PDUs in hexadecimal text,
// as the PDU mode of the GSM 07.05 AT commands exchanges them with a phone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace wirelab {

// A text of at most N characters stored in place, so that a record holding it
// can travel through the untyped buffers of ChSend and ChReceiveBuffer.
template <std::size_t N>
struct tSmsString {
    std::uint8_t Length;  // characters in use; a larger value reads as N
    char Chars[N];

    std::string_view View() const { return {Chars, Length < N ? Length : N}; }
    void Assign(std::string_view text) {
        const std::size_t n = text.size() < N ? text.size() : N;
        for (std::size_t i = 0; i < n; ++i) Chars[i] = text[i];
        Length = static_cast<std::uint8_t>(n);
    }
};

// Message types in bits 0-1 of FirstOctet.
inline constexpr std::uint8_t kSmsDeliver = 0x00;
inline constexpr std::uint8_t kSmsSubmit = 0x01;
// Validity-period formats of an SMS-SUBMIT in bits 3-4 of FirstOctet.
inline constexpr std::uint8_t kVpfNone = 0x00;
inline constexpr std::uint8_t kVpfEnhanced = 0x08;
inline constexpr std::uint8_t kVpfRelative = 0x10;
inline constexpr std::uint8_t kVpfAbsolute = 0x18;
// What the time fields of tSmsMsg hold (VPFormat).
inline constexpr std::uint8_t kTimeStamp = 0;
inline constexpr std::uint8_t kRelativeValidity = 1;
inline constexpr std::uint8_t kNoValidity = 2;

inline constexpr std::size_t kSmsMaxText = 160;
inline constexpr std::size_t kSmsMaxAddress = 16;

// One short message: what ChSend of the SMS layer takes and what it writes
// into the receive buffer.
struct tSmsMsg {
    std::uint8_t Status;                 // 0 unread, 1 read, as the phone reported it
    std::uint8_t FirstOctet;             // message type, validity-period format, flags
    std::uint8_t MsgRef;                 // message reference of an SMS-SUBMIT
    std::uint8_t AddrType;               // type of address: 0x91 international, 0x81 unknown
    tSmsString<kSmsMaxAddress> Address;  // digits, most significant first
    std::uint8_t PID;                    // protocol identifier
    std::uint8_t DCS;                    // data coding scheme, carried as is
    tSmsString<kSmsMaxText> Text;        // 7-bit character codes
    std::uint8_t VPFormat;               // kTimeStamp, kRelativeValidity or kNoValidity
    std::uint16_t VPMinutes;             // relative validity, minutes part
    std::uint16_t VPDays;                // relative validity, days part
    double TimeStamp;                    // days since 30 December 1899, time as fraction
    std::int8_t TimeZone;                // quarters of an hour
};
static_assert(std::is_trivially_copyable_v<tSmsMsg>);
static_assert(std::is_standard_layout_v<tSmsMsg>);
static_assert(offsetof(tSmsMsg, Status) == 0, "the message header sets the first byte");

// The hexadecimal TPDU followed by Ctrl-Z (0x1A); an empty text when the record
// cannot be written as a PDU: address characters that are not hexadecimal
// digits, text characters above 127, a time stamp outside 1980..2079 or a time
// zone beyond +-79 quarters.
std::string EncodeSmsPdu(const tSmsMsg& msg);

// Fills msg from a hexadecimal TPDU. Returns the number of characters of Text
// plus 32, or 0 when the PDU is not decoded to its end (unknown message type,
// enhanced validity format, a character that is not hexadecimal, a truncated
// text, an address of more than 16 digits, an invalid time stamp). Fields that
// the walk did not reach keep their contents.
std::uint16_t DecodeSmsPdu(tSmsMsg& msg, std::string_view pdu);

// Packs the first 160 characters into septets; upper-case hexadecimal text.
std::string PackSeptets(std::string_view text);

// Unpacks septets from hexadecimal text (at most 160 characters). A trailing odd
// digit is ignored, unpacking stops at the first pair that is not hexadecimal,
// and a zero septet in the eighth place of a group of seven octets is dropped
// as fill bits.
std::string UnpackSeptets(std::string_view hex);

// Digits in semi-octet order: pairs swapped, an odd last digit written as 'F'
// and the digit (5550100 gives 550501F0); upper-case hexadecimal digits.
std::string SemiOctets(std::string_view digits);

// Value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Appends the octet as two upper-case hexadecimal digits.
void AppendHexOctet(std::string& out, std::uint8_t octet);

// A time stamp travels as seven octets, each two decimal digits units first:
// year, month, day, hour, minute, second, zone (the sign in bit 3 of its tens).
inline constexpr std::size_t kSmsTimeStampDigits = 14;

// Appends the 14 digits of a time stamp; false, with nothing appended, for a
// date outside 1980..2079 or a zone beyond +-79 quarters.
bool AppendSmsTimeStamp(std::string& out, double stamp, std::int8_t zone);

// Reads the first 14 digits as a time stamp; false, with stamp and zone left as
// they were, when they are fewer, not hexadecimal, or no valid date and time.
bool ReadSmsTimeStamp(std::string_view digits, double& stamp, std::int8_t& zone);

// Relative validity-period octet of GSM 03.40 and back.
std::uint8_t EncodeValidity(std::uint16_t minutes, std::uint16_t days);
void DecodeValidity(std::uint8_t octet, std::uint16_t& minutes, std::uint16_t& days);

}  // namespace wirelab
