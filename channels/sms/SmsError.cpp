#include "channels/sms/SmsError.h"

#include <cstdio>

#include "channels/sms/SmsText.h"

namespace wirelab {
namespace {

// 'ж' (U+0436); a control character only by its number.
std::string Shown(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) return code;
    std::string text = "'";
    AppendUtf8(text, character);
    return text + "' (" + code + ")";
}

std::string Hex(std::size_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%02zX", value);
    return text;
}

}  // namespace

std::string SmsErrorText(const tSmsError& error) {
    const std::string count = std::to_string(error.Index);
    const std::string place = std::to_string(error.Index + 1);
    switch (error.Fault) {
        case tSmsFault::None:
            return "no error";
        case tSmsFault::BadUtf8:
            return "byte " + place + " of the text is not UTF-8";
        case tSmsFault::NotInGsmAlphabet:
            return "character " + place + " " + Shown(error.Character) +
                   " is not in the GSM 7-bit alphabet";
        case tSmsFault::UnpairedSurrogate:
            return "UCS2 unit " + place + " is half a surrogate pair";
        case tSmsFault::OddUcs2:
            return "UCS2 data of " + count + " octets, an odd number";
        case tSmsFault::BadAddress:
            return "address character " + place + " " + Shown(error.Character) + " cannot be sent";
        case tSmsFault::BadTimeStamp:
            return "time stamp outside 1980..2079, zone beyond 79 quarters, or no valid date";
        case tSmsFault::UserDataTooLong:
            return "user data of length " + count + ", more than one message holds";
        case tSmsFault::TooManyParts:
            return "the text needs " + count + " parts, more than 255";
        case tSmsFault::OddHex:
            return "odd number of hexadecimal digits: " + count;
        case tSmsFault::NotHex:
            return "character " + place + " " + Shown(error.Character) +
                   " is not a hexadecimal digit";
        case tSmsFault::Truncated:
            return "the PDU ends early, at digit " + place;
        case tSmsFault::UnknownType:
            return "message type " + count + " is neither SMS-DELIVER nor SMS-SUBMIT";
        case tSmsFault::EnhancedValidity:
            return "enhanced validity period, which is not read";
        case tSmsFault::AddressTooLong:
            return "address of length " + count + ", more than 20 digits or 11 letters";
        case tSmsFault::UserDataPastEnd:
            return "user-data length " + count + " runs past the end of the PDU";
        case tSmsFault::HeaderPastUserData:
            return "user-data header of " + count + " octets is longer than the user data";
        case tSmsFault::IePastHeader:
            return "header element " + Hex(error.Index) + " runs past the end of the header";
        case tSmsFault::NoAddress:
            return "no number to send to";
        case tSmsFault::TextTooLong:
            return "the text is " + count + " bytes of UTF-8, more than a message record holds";
        case tSmsFault::Compressed:
            return "compressed data, given as it came";
    }
    return "unknown error";
}

}  // namespace wirelab
