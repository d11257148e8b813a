// Messages of any length as a person writes and reads them: UTF-8 text split
// into the PDUs of a concatenated set for sending, and the parts of a set
// joined into one text again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channels/sms/SmsPdu.h"

namespace wirelab {

inline constexpr std::size_t kSmsMaxParts = 255;

struct tSmsLongMsg {
    tSmsPduType Type = tSmsPduType::Submit;
    tSmsAddress Address;  // the recipient of an SMS-SUBMIT, the sender of an SMS-DELIVER
    std::string Text;     // UTF-8; with Data8 the octets as they are
    tSmsCoding Coding = tSmsCoding::Auto;
    tSmsClass Class = tSmsClass::None;
    std::uint8_t PID = 0;
    std::uint8_t MsgRef = 0;  // SMS-SUBMIT: given to every part
    // As in tSmsPart; a received set has those of its first part that came.
    std::uint8_t VPFormat = kNoValidity;
    std::uint16_t VPMinutes = 0;
    std::uint16_t VPDays = 0;
    double TimeStamp = 0;
    std::int8_t TimeZone = 0;
    // The set: the reference to send with or the one received, and the parts
    // it has. A received message lists the parts that never came.
    std::uint16_t Reference = 0;
    bool WideReference = false;
    std::uint8_t Parts = 1;
    std::vector<std::uint8_t> Missing;  // sequence numbers
    // Received: the first fault mended: Compressed (the text is the octets as
    // they came, Coding Data8), BadTimeStamp (no time stamp), UnpairedSurrogate,
    // OddUcs2.
    tSmsError TextFault;

    bool Complete() const { return Missing.empty(); }
};

// One PDU without header when the text fits (160 septets, 70 UCS2 units, 140
// octets), else a set with a concatenation header of 153 septets, 67 units or
// 134 octets a part (152, 66 and 133 with a 16-bit reference); a part never
// ends inside an escape pair or a surrogate pair. Auto chooses Gsm7 when the
// alphabet holds the whole text, else Ucs2. Fails with BadUtf8,
// NotInGsmAlphabet (Gsm7 chosen by the caller) or TooManyParts.
tSmsError SplitSms(const tSmsLongMsg& msg, std::vector<tSmsPart>& parts);

// The PDU texts of SplitSms's parts, as the SMS layer sends them; fails also
// where EncodeSmsPart fails (the address, the time fields), pdus then empty.
tSmsError EncodeSms(const tSmsLongMsg& msg, std::vector<std::string>& pdus);

// The message of the parts of one set, parts[k] holding sequence number k + 1,
// or of one part alone; at least one part must be there. The bodies of
// neighbouring parts of one coding are read as one, so that an escape or a
// surrogate pair split by the sender survives; a missing part is left out of
// the text and listed in Missing.
tSmsLongMsg JoinSmsParts(std::span<const std::optional<tSmsPart>> parts);

}  // namespace wirelab
