// One SMS-DELIVER or SMS-SUBMIT PDU (GSM 03.40) with all that a message of
// today carries: numbers of up to 20 digits, alphanumeric senders, the data
// coding scheme read, and the user-data header. The PDU travels as the
// hexadecimal text of the PDU mode of the GSM 07.05 AT commands, as
// EncodeSmsPdu writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "channels/sms/SmsCodec.h"
#include "channels/sms/SmsError.h"
#include "channels/sms/SmsUserData.h"

namespace wirelab {

enum class tSmsPduType : std::uint8_t { Deliver, Submit };

// Type-of-address octets.
inline constexpr std::uint8_t kAddrUnknown = 0x81;
inline constexpr std::uint8_t kAddrInternational = 0x91;
inline constexpr std::uint8_t kAddrAlphanumeric = 0xD0;  // a name in the GSM 7-bit alphabet

inline constexpr std::size_t kSmsMaxDigits = 20;
inline constexpr std::size_t kSmsMaxNameSeptets = 11;

struct tSmsAddress {
    std::uint8_t Type = kAddrUnknown;
    // Digits 0-9 * # a b c, most significant first, or the UTF-8 name of an
    // alphanumeric address (any type whose type-of-number bits are 101).
    std::string Text;

    bool operator==(const tSmsAddress&) const = default;
};

// "+4917..." is international, digits with * and # are of unknown type, both
// with blanks or dashes between groups ("+49 170 1234-567"), and anything else
// is an alphanumeric name.
tSmsAddress SmsAddressOf(std::string_view text);

// As a person reads it: international digits with a "+" in front.
std::string SmsAddressText(const tSmsAddress& address);

// First-octet bits that the fields below do not cover, kept as they are.
inline constexpr std::uint8_t kSmsNoMoreMessages = 0x04;    // SMS-DELIVER: none waiting
inline constexpr std::uint8_t kSmsRejectDuplicates = 0x04;  // SMS-SUBMIT
inline constexpr std::uint8_t kSmsStatusReport = 0x20;      // requested or indicated
inline constexpr std::uint8_t kSmsReplyPath = 0x80;

struct tSmsPart {
    tSmsPduType Type = tSmsPduType::Submit;
    std::uint8_t Flags = 0;   // the first octet without type, validity format and header bits
    std::uint8_t MsgRef = 0;  // SMS-SUBMIT only
    tSmsAddress Address;      // the recipient of an SMS-SUBMIT, the sender of an SMS-DELIVER
    std::uint8_t PID = 0;
    std::uint8_t DCS = 0;  // ReadDcs tells how the body is coded
    // As in tSmsMsg: kTimeStamp (the service-centre time of an SMS-DELIVER, or
    // an absolute validity), kRelativeValidity or kNoValidity. An SMS-DELIVER
    // always has its time stamp.
    std::uint8_t VPFormat = kNoValidity;
    std::uint16_t VPMinutes = 0;
    std::uint16_t VPDays = 0;
    double TimeStamp = 0;
    std::int8_t TimeZone = 0;
    // Received: BadTimeStamp where the time stamp is no valid date (a zero
    // one, month 13); the part is read on, without it (TimeStamp 0).
    tSmsError StampFault;
    tSmsUserData UserData;
};

// Reads a PDU's hexadecimal text, either case, a final Ctrl-Z allowed. Fails
// with the first fault on the way (OddHex, NotHex, Truncated, UnknownType,
// EnhancedValidity, AddressTooLong or one of ReadUserData); part is then
// partly filled. A time stamp that is no valid date does not fail it: see
// StampFault.
tSmsError DecodeSmsPart(std::string_view hex, tSmsPart& part);

// The PDU's hexadecimal text followed by Ctrl-Z, as the SMS layer sends it.
// Fails with BadAddress, AddressTooLong, BadTimeStamp or UserDataTooLong, pdu
// then empty.
tSmsError EncodeSmsPart(const tSmsPart& part, std::string& pdu);

}  // namespace wirelab
