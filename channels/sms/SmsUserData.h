// The user data of a short message: what the data coding scheme says, the
// user-data header with its concatenation element, and the body as septet
// codes or octets (GSM 03.38 and 03.40).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channels/sms/SmsError.h"

namespace wirelab {

enum class tSmsCoding : std::uint8_t {
    Auto,   // for sending only: Gsm7 where the text fits that alphabet, else Ucs2
    Gsm7,   // the GSM 7-bit default alphabet; the body holds septet codes
    Data8,  // 8-bit data; the body holds the octets
    Ucs2,   // UTF-16 big-endian; the body holds the octets
};

enum class tSmsClass : std::uint8_t {
    None,      // no class given
    Flash,     // class 0: shown at once, not stored
    Phone,     // class 1: stored in the phone
    Sim,       // class 2: stored on the SIM
    Terminal,  // class 3: for the terminal equipment
};

// Coding groups by the high bits of the data coding scheme.
enum class tSmsDcsGroup : std::uint8_t {
    General,         // 00xx
    AutoDelete,      // 01xx: the message is deleted once read
    Reserved,        // 1000..1011: read as the default alphabet
    WaitingDiscard,  // 1100: message waiting indication, the text may be dropped
    WaitingStore,    // 1101 (default alphabet) and 1110 (UCS2)
    DataClass,       // 1111: default alphabet or 8-bit data, with a class
};

struct tSmsDcs {
    tSmsDcsGroup Group = tSmsDcsGroup::General;
    tSmsCoding Coding = tSmsCoding::Gsm7;  // never Auto; reserved alphabets read as Gsm7
    tSmsClass Class = tSmsClass::None;
    bool Compressed = false;  // the body is compressed octets, delivered as they are
};

tSmsDcs ReadDcs(std::uint8_t octet);

// The general-group octet for a coding (Auto counts as Gsm7) and a class.
std::uint8_t DcsOf(tSmsCoding coding, tSmsClass cls);

// The concatenation element of the user-data header (IEI 0x00 with an 8-bit
// reference, 0x08 with a 16-bit one). Total 0: the message is no part of a set.
struct tSmsConcat {
    std::uint16_t Reference = 0;
    bool WideReference = false;
    std::uint8_t Total = 0;
    std::uint8_t Sequence = 0;  // 1..Total

    bool operator==(const tSmsConcat&) const = default;
};

struct tSmsUserData {
    tSmsConcat Concat;
    std::vector<std::uint8_t> Body;  // septet codes (Gsm7) or octets, the header left out
};

// Octets of the user-data header, its length octet included, and what a text
// of the given coding can hold in one PDU beside it (septets or octets).
std::size_t SmsHeaderOctets(const tSmsConcat& concat);
std::size_t SmsBodyCapacity(tSmsCoding coding, const tSmsConcat& concat);

// Reads the user data of the given length (septets or octets, as the PDU's
// length octet says) from the octets that follow the length octet; octets past
// it are ignored. Elements other than concatenation are skipped, and a
// concatenation element whose numbers make no sense (total or sequence 0, a
// sequence past the total, a wrong length) is skipped as GSM 03.40 asks. Fails
// with UserDataTooLong (a length beyond 160 septets or 140 octets),
// UserDataPastEnd, HeaderPastUserData, IePastHeader or, for UCS2, OddUcs2.
tSmsError ReadUserData(std::uint8_t length, std::span<const std::uint8_t> rest, bool hasHeader,
                       const tSmsDcs& dcs, tSmsUserData& data);

// Appends the user-data length and the user data, with a header when
// Concat.Total is not 0. Fails with UserDataTooLong past 160 septets or 140
// octets (Index: the length), and then appends nothing.
tSmsError AppendUserData(std::vector<std::uint8_t>& out, const tSmsDcs& dcs,
                         const tSmsUserData& data);

// Septet codes packed least significant bit first, the first one firstBit
// bits into the first octet; the bits before it are 0.
std::vector<std::uint8_t> PackedSeptets(std::span<const std::uint8_t> septets,
                                        std::size_t firstBit);

// count septets from bit firstBit on; the octets must hold them.
std::vector<std::uint8_t> UnpackedSeptets(std::span<const std::uint8_t> octets,
                                          std::size_t firstBit, std::size_t count);

}  // namespace wirelab
