// Golden PDUs of messages as today's phones send them, computed by hand from
// the rules of GSM 03.38 and 03.40 and checked against an independent
// computation; shared by the tests of the PDU codec and of the reassembler.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "channels/sms/SmsPdu.h"

namespace wirelab {

inline constexpr int kGoldenSecondsPerDay = 86400;
// 2024-05-17 14:30:05, as days since 30 December 1899, and +2 hours.
inline const double kGoldenStamp =
    45429 + static_cast<double>((14 * 60 + 30) * 60 + 5) / kGoldenSecondsPerDay;
inline constexpr std::int8_t kGoldenZone = 8;

inline const tSmsAddress kPhone{kAddrInternational, "491701234567"};
inline const tSmsAddress kBank{kAddrAlphanumeric, "BANK"};

// What a golden PDU says; the time stamp is kGoldenStamp and kGoldenZone, a
// relative validity 1 day, the PID 0.
struct tGoldenFields {
    tSmsPduType type;
    std::uint8_t flags;
    tSmsAddress address;
    std::uint8_t dcs;
    std::uint8_t vpFormat;
    tSmsConcat concat;
    std::string text;  // the body read on its own
};

struct tGolden {
    const char* name;
    tGoldenFields fields;
    std::string pdu;
    std::vector<std::uint8_t> septets{};  // the body where the text cannot say it
};

inline void PrintTo(const tGolden& g, std::ostream* os) {
    *os << g.name;
}

inline const std::string kSplitText1 =
    "01234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012";

inline const tGolden kGoldens[] = {
    {"GsmMainAndExtensionCharacters",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kPhone, 0x00, kTimeStamp, {}, "5€ @ [x]_$"},
     "04"                // SMS-DELIVER, no more messages waiting
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0D"                // 13 septets: 5, ESC 65, space, @, space, ESC 3C, x, ESC 3E, _, $
     "B54D1904006D78F88D2F2200"},  // 35 1B 65 20 00 20 1B 3C 78 1B 3E 11 02 packed
    {"Ucs2Cyrillic",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kPhone, 0x08, kTimeStamp, {}, "Привет"},
     "04"                          // SMS-DELIVER, no more messages waiting
     "0C91947110325476"            // 12 digits, international: 491701234567
     "00"                          // PID
     "08"                          // DCS: UCS2
     "42507141035080"              // 2024-05-17 14:30:05, zone +8 quarters
     "0C"                          // 12 octets
     "041F04400438043204350442"},  // П р и в е т
    {"Ucs2EmojiAsSurrogatePair",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kPhone, 0x08, kTimeStamp, {}, "Hi 😀!"},
     "04"                          // SMS-DELIVER, no more messages waiting
     "0C91947110325476"            // 12 digits, international: 491701234567
     "00"                          // PID
     "08"                          // DCS: UCS2
     "42507141035080"              // 2024-05-17 14:30:05, zone +8 quarters
     "0C"                          // 12 octets
     "004800690020D83DDE000021"},  // H i space, U+1F600 as D83D DE00, !
    {"Data8BitClass1",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0xF5,
      kTimeStamp,
      {},
      std::string("\x00\xFF\x1A\x7F\x80", 5)},
     "04"                // SMS-DELIVER, no more messages waiting
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "F5"                // DCS: data coding group, 8-bit data, class 1
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "05"                // 5 octets
     "00FF1A7F80"},      // delivered as they are
    {"AlphanumericSender",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kBank, 0x00, kTimeStamp, {}, "Code 1234"},
     "04"                  // SMS-DELIVER, no more messages waiting
     "07D0C2A07309"        // 7 semi-octets, alphanumeric: B A N K, 4 septets packed
     "00"                  // PID
     "00"                  // DCS: default alphabet
     "42507141035080"      // 2024-05-17 14:30:05, zone +8 quarters
     "09"                  // 9 septets
     "C337B90C8AC96634"},  // Code 1234
    {"AlphanumericSenderOf11Characters",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      {kAddrAlphanumeric, "Wirelab SMS"},
      0x00,
      kTimeStamp,
      {},
      "Hi"},
     "04"                        // SMS-DELIVER, no more messages waiting
     "14D0D7B4BCCC0E8B41D3E614"  // 20 semi-octets, alphanumeric: Wirelab SMS, 11 septets in 77 bits
     "00"                        // PID
     "00"                        // DCS: default alphabet
     "42507141035080"            // 2024-05-17 14:30:05, zone +8 quarters
     "02"                        // 2 septets
     "C834"},                    // Hi
    {"NumberOf20Digits",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      {kAddrUnknown, "12345678901234567890"},
      0x00,
      kTimeStamp,
      {},
      "x"},
     "04"                        // SMS-DELIVER, no more messages waiting
     "148121436587092143658709"  // 20 digits, unknown type: 12345678901234567890
     "00"                        // PID
     "00"                        // DCS: default alphabet
     "42507141035080"            // 2024-05-17 14:30:05, zone +8 quarters
     "01"                        // 1 septet
     "78"},                      // x
    {"SubmitUcs2Flash",
     {tSmsPduType::Submit, 0, kPhone, 0x18, kRelativeValidity, {}, "Ω≈ç√"},
     "11"                  // SMS-SUBMIT, relative validity
     "00"                  // message reference
     "0C91947110325476"    // to 12 digits, international: 491701234567
     "00"                  // PID
     "18"                  // DCS: UCS2, class 0
     "A7"                  // validity: 1 day
     "08"                  // 8 octets
     "03A9224800E7221A"},  // Ω ≈ ç √
    // A set of two with an 8-bit reference: six header octets take 7 septets,
    // so one fill bit comes before the text.
    {"Set8BitReference2Parts1",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0x2A, false, 2, 1},
      "Hello "},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0D"                // 13 septets: 7 of header, 6 of text
     "0500032A0201"      // UDHL 5; IEI 00, 3 octets: reference 2A, 2 parts, part 1
     "906536FB0D02"},    // a fill bit, then Hello space
    {"Set8BitReference2Parts2",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0x2A, false, 2, 2},
      "world"},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0C"                // 12 septets: 7 of header, 5 of text
     "0500032A0202"      // UDHL 5; IEI 00, 3 octets: reference 2A, 2 parts, part 2
     "EE6F399B0C"},      // a fill bit, then world
    // The same with a 16-bit reference: seven header octets are 8 septets
    // exactly, without fill.
    {"Set16BitReference2Parts1",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0x1234, true, 2, 1},
      "Hello "},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0E"                // 14 septets: 8 of header, 6 of text
     "06080412340201"    // UDHL 6; IEI 08, 4 octets: reference 1234, 2 parts, part 1
     "C8329BFD0601"},    // Hello space
    {"Set16BitReference2Parts2",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0x1234, true, 2, 2},
      "world"},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0D"                // 13 septets: 8 of header, 5 of text
     "06080412340202"    // UDHL 6; IEI 08, 4 octets: reference 1234, 2 parts, part 2
     "F7B79C4D06"},      // world
    // A set of three in UCS2 from an alphanumeric sender, 8-bit reference.
    {"Set8BitReference3Parts1",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kBank, 0x08, kTimeStamp, {0x07, false, 3, 1}, "Жи"},
     "44"              // SMS-DELIVER, no more messages waiting, with a user-data header
     "07D0C2A07309"    // 7 semi-octets alphanumeric: BANK, 4 septets packed
     "00"              // PID
     "08"              // DCS: UCS2
     "42507141035080"  // 2024-05-17 14:30:05, zone +8 quarters
     "0A"              // 10 octets: 6 of header, 4 of text
     "050003070301"    // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 1
     "04160438"},      // Ж и
    {"Set8BitReference3Parts2",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kBank, 0x08, kTimeStamp, {0x07, false, 3, 2}, "зн"},
     "44"              // SMS-DELIVER, no more messages waiting, with a user-data header
     "07D0C2A07309"    // 7 semi-octets alphanumeric: BANK, 4 septets packed
     "00"              // PID
     "08"              // DCS: UCS2
     "42507141035080"  // 2024-05-17 14:30:05, zone +8 quarters
     "0A"              // 10 octets: 6 of header, 4 of text
     "050003070302"    // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 2
     "0437043D"},      // з н
    {"Set8BitReference3Parts3",
     {tSmsPduType::Deliver, kSmsNoMoreMessages, kBank, 0x08, kTimeStamp, {0x07, false, 3, 3}, "ь!"},
     "44"              // SMS-DELIVER, no more messages waiting, with a user-data header
     "07D0C2A07309"    // 7 semi-octets alphanumeric: BANK, 4 septets packed
     "00"              // PID
     "08"              // DCS: UCS2
     "42507141035080"  // 2024-05-17 14:30:05, zone +8 quarters
     "0A"              // 10 octets: 6 of header, 4 of text
     "050003070303"    // UDHL 5; IEI 00, 3 octets: reference 07, 3 parts, part 3
     "044C0021"},      // ь !
    // A set of three with a 16-bit reference whose sender cut the euro sign:
    // the escape ends part 2 and its code 65 begins part 3.
    {"Set16BitReference3Parts1",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0xBEEF, true, 3, 1},
      "Pay "},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0C"                // 12 septets: 8 of header, 4 of text
     "060804BEEF0301"    // UDHL 6; IEI 08, 4 octets: reference BEEF, 3 parts, part 1
     "D0701E04"},        // Pay space
    {"Set16BitReference3Parts2",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0xBEEF, true, 3, 2},
      "12 "},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0B"                // 11 septets: 8 of header, 3 of text
     "060804BEEF0302"    // UDHL 6; IEI 08, 4 octets: reference BEEF, 3 parts, part 2
     "31D906",           // 31 32 1B: the escape alone reads as a space
     {0x31, 0x32, 0x1B}},
    {"Set16BitReference3Parts3",
     {tSmsPduType::Deliver,
      kSmsNoMoreMessages,
      kPhone,
      0x00,
      kTimeStamp,
      {0xBEEF, true, 3, 3},
      "e now"},
     "44"                // SMS-DELIVER, no more messages waiting, with a user-data header
     "0C91947110325476"  // 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "42507141035080"    // 2024-05-17 14:30:05, zone +8 quarters
     "0D"                // 13 septets: 8 of header, 5 of text
     "060804BEEF0303"    // UDHL 6; IEI 08, 4 octets: reference BEEF, 3 parts, part 3
     "6590FB7D07",       // 65 space n o w: 65 alone reads as e
     {0x65, 0x20, 0x6E, 0x6F, 0x77}},
    // The two parts of a text of 165 characters sent with reference 42.
    {"SplitSubmit1",
     {tSmsPduType::Submit, 0, kPhone, 0x00, kNoValidity, {0x42, false, 2, 1}, kSplitText1},
     "41"                // SMS-SUBMIT with a user-data header, no validity
     "00"                // message reference
     "0C91947110325476"  // to 12 digits, international: 491701234567
     "00"                // PID
     "00"                // DCS: default alphabet
     "A0"                // 160 septets: 7 of header, 153 of text
     "050003420201"      // UDHL 5; IEI 00, 3 octets: reference 42, 2 parts, part 1
     "6031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C564335ACD76C3E56031D98C56"
     "B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C564335ACD76C3E56031D98C56B3DD703958"
     "4C36A3D56C375C0E1693CD6835DB0D9783C564335ACD76C3E56031D98C56B3DD7039584C36A3D56C"
     "375C0E1693CD6835DB0D9783C564"},  // a fill bit, then 0123456789 15 times and 012
    {"SplitSubmit2",
     {tSmsPduType::Submit, 0, kPhone, 0x00, kNoValidity, {0x42, false, 2, 2}, "3456789ABCDE"},
     "41"                        // SMS-SUBMIT with a user-data header, no validity
     "00"                        // message reference
     "0C91947110325476"          // to 12 digits, international: 491701234567
     "00"                        // PID
     "00"                        // DCS: default alphabet
     "13"                        // 19 septets: 7 of header, 12 of text
     "050003420202"              // UDHL 5; IEI 00, 3 octets: reference 42, 2 parts, part 2
     "66B49AED86CB0585436211"},  // a fill bit, then 3456789ABCDE
};

// The golden PDU of that name; a test that asks for another fails at once.
inline const tGolden& Golden(std::string_view name) {
    for (const tGolden& g : kGoldens)
        if (g.name == name) return g;
    throw std::invalid_argument(std::string("no golden PDU ") + std::string(name));
}

}  // namespace wirelab
