// What the long-message codec refuses or mends, with the place, so that a
// person can be told exactly what is wrong with a text or a received PDU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wirelab {

enum class tSmsFault : std::uint8_t {
    None,
    // texts
    BadUtf8,            // bytes that are no UTF-8; Index: the byte
    NotInGsmAlphabet,   // a character the GSM 7-bit alphabet lacks; Index: the character
    UnpairedSurrogate,  // half a UTF-16 surrogate pair, shown as U+FFFD; Index: the 16-bit unit
    OddUcs2,            // UCS2 data of an odd number of octets; Index: the octets
    // writing a PDU
    BadAddress,    // an address the PDU cannot carry; Index: the character
    BadTimeStamp,  // a date outside 1980..2079, a zone beyond +-79 quarters, or an invalid one read
                   // (received: mended, the message has no time stamp)
    UserDataTooLong,  // more than 160 septets or 140 octets in one PDU; Index: the length
    TooManyParts,     // a text that needs more than 255 parts; Index: the parts
    // reading a PDU
    OddHex,              // an odd number of hexadecimal digits; Index: the digits
    NotHex,              // a character that is no hexadecimal digit; Index: the character
    Truncated,           // the PDU ends inside a field; Index: the digit where it ends
    UnknownType,         // a message type other than SMS-DELIVER and SMS-SUBMIT; Index: the type
    EnhancedValidity,    // an SMS-SUBMIT with the enhanced validity format, which is not read
    AddressTooLong,      // an address of more than 20 digits; Index: the digits
    UserDataPastEnd,     // the user-data length asks for more octets than follow; Index: the length
    HeaderPastUserData,  // the user-data header is longer than the user data; Index: its length
    IePastHeader,        // an information element runs past the header; Index: its identifier
    // added later, so that the numbers above stay
    NoAddress,    // a message to send without a number
    TextTooLong,  // more text than a record holds; Index: its bytes
    Compressed,   // received: the user data is compressed and given as it came
};

// Index and Character say where; a fault that names neither leaves them 0.
// Index counts from 0; the text of SmsErrorText counts from 1 where it names a place.
struct tSmsError {
    tSmsFault Fault = tSmsFault::None;
    std::size_t Index = 0;
    char32_t Character = 0;

    bool Ok() const { return Fault == tSmsFault::None; }
};

// One line in English, for example: character 3 'ж' (U+0436) is not in the
// GSM 7-bit alphabet. "no error" for tSmsFault::None.
std::string SmsErrorText(const tSmsError& error);

}  // namespace wirelab
