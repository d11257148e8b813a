#include "channels/sms/SmsCodec.h"

#include <cmath>
#include <vector>

namespace wirelab {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kGroupOctets = 7;

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendHexOctet(std::string& out, std::uint8_t octet) {
    out += kHexDigits[octet >> 4];
    out += kHexDigits[octet & 0x0F];
}

namespace {

// A character that is no hexadecimal digit stays as it is.
char UpperHex(char c) {
    const int value = HexDigitValue(c);
    return value < 0 ? c : kHexDigits[value];
}

bool AllHex(std::string_view text) {
    for (const char c : text)
        if (HexDigitValue(c) < 0) return false;
    return true;
}

// Octets of hexadecimal text; a trailing odd digit is ignored and reading stops
// at the first pair that is not hexadecimal. False when it had to stop early.
bool HexOctets(std::string_view hex, std::vector<std::uint8_t>& octets) {
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        octets.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// Every septet the octets carry, up to limit. With dropZeroFill a zero septet in
// the eighth place of a group is left out: it is the fill of 8n-1 characters.
std::string SeptetsOf(const std::vector<std::uint8_t>& octets, bool dropZeroFill,
                      std::size_t limit) {
    std::string text;
    unsigned shift = 0;
    std::uint8_t previous = 0;
    for (const std::uint8_t b : octets) {
        if (text.size() >= limit) break;
        const unsigned c = shift == 0 ? b : (previous >> (8 - shift)) | (b << shift);
        text += static_cast<char>(c & 0x7F);
        if (++shift == kGroupOctets) {
            const char eighth = static_cast<char>(b >> 1);
            if ((eighth != 0 || !dropZeroFill) && text.size() < limit) text += eighth;
            shift = 0;
        }
        previous = b;
    }
    return text;
}

// --- dates: serial day numbers counted from 30 December 1899 ---

constexpr long kSerialOf1970 = 25569;
constexpr int kSecondsPerDay = 86400;
constexpr int kFirstYear = 1980;  // a two-digit year above 79 is 19xx
constexpr int kLastYear = 2079;

struct tDateTime {
    int year, month, day, hour, minute, second;
};

// Days from 1 January 1970 in the proleptic Gregorian calendar.
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long>(era) * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsValid(const tDateTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
           t.hour < 24 && t.minute < 60 && t.second < 60;
}

double SerialOf(const tDateTime& t) {
    const long days = DaysFromCivil(t.year, t.month, t.day) + kSerialOf1970;
    const int seconds = (t.hour * 60 + t.minute) * 60 + t.second;
    return static_cast<double>(days) + static_cast<double>(seconds) / kSecondsPerDay;
}

// False for a value that no two-digit year can carry (NaN included).
bool SplitSerial(double serial, tDateTime& t) {
    const double first = static_cast<double>(DaysFromCivil(kFirstYear, 1, 1) + kSerialOf1970);
    const double end = static_cast<double>(DaysFromCivil(kLastYear + 1, 1, 1) + kSerialOf1970);
    if (!(serial >= first && serial < end)) return false;
    long long seconds = std::llround(serial * kSecondsPerDay);
    if (seconds >= static_cast<long long>(end) * kSecondsPerDay) --seconds;
    const long days = static_cast<long>(seconds / kSecondsPerDay) - kSerialOf1970;
    const int time = static_cast<int>(seconds % kSecondsPerDay);
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = time / 3600;
    t.minute = time / 60 % 60;
    t.second = time % 60;
    return true;
}

// --- writing ---

// Two decimal digits, units digit first.
void AppendSwappedDecimal(std::string& out, int value) {
    out += static_cast<char>('0' + value % 10);
    out += static_cast<char>('0' + value / 10);
}

// The sign of a time zone is bit 3 of its tens digit, as GSM 03.40 writes it.
constexpr int kZoneSign = 0x08;
constexpr int kMaxZone = 79;

}  // namespace

bool AppendSmsTimeStamp(std::string& out, double stamp, std::int8_t zone) {
    tDateTime t{};
    const int magnitude = zone < 0 ? -zone : zone;
    if (!SplitSerial(stamp, t) || magnitude > kMaxZone) return false;
    for (const int value : {t.year % 100, t.month, t.day, t.hour, t.minute, t.second})
        AppendSwappedDecimal(out, value);
    out += static_cast<char>('0' + magnitude % 10);
    out += kHexDigits[magnitude / 10 | (zone < 0 ? kZoneSign : 0)];
    return true;
}

namespace {

bool IsSevenBit(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

// --- reading ---

// Walks a hexadecimal PDU; every read fails once the text is used up or holds
// something other than hexadecimal digits, and leaves its target unchanged.
class tPduReader {
public:
    explicit tPduReader(std::string_view text) : text_(text) {}

    bool Octet(std::uint8_t& value) {
        std::string_view pair;
        if (!Take(2, pair)) return false;
        value = static_cast<std::uint8_t>(HexDigitValue(pair[0]) << 4 | HexDigitValue(pair[1]));
        return true;
    }

    bool Take(std::size_t count, std::string_view& chars) {
        if (text_.size() - pos_ < count || !AllHex(text_.substr(pos_, count))) return false;
        chars = text_.substr(pos_, count);
        pos_ += count;
        return true;
    }

    // Two digits, units first; a hexadecimal digit above 9 counts as 0.
    bool SwappedDecimal(int& value) {
        std::string_view pair;
        if (!Take(2, pair)) return false;
        value = DecimalOf(pair[1]) * 10 + DecimalOf(pair[0]);
        return true;
    }

    // A time-zone octet: units first, the tens digit carries the sign in bit 3.
    bool Zone(std::int8_t& value) {
        std::string_view pair;
        if (!Take(2, pair)) return false;
        const int tens = HexDigitValue(pair[1]);
        const int magnitude = (tens & ~kZoneSign) * 10 + DecimalOf(pair[0]);
        value = static_cast<std::int8_t>(tens & kZoneSign ? -magnitude : magnitude);
        return true;
    }

    std::string_view Rest() const { return text_.substr(pos_); }

private:
    static int DecimalOf(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool ReadAddress(tPduReader& in, std::uint8_t digits, tSmsString<kSmsMaxAddress>& address) {
    address.Length = 0;
    const std::size_t count = digits + (digits & 1u);
    std::string_view raw;
    if (count > kSmsMaxAddress || !in.Take(count, raw)) return false;
    std::string swapped;
    for (std::size_t i = 0; i < count; i += 2) {
        swapped += raw[i + 1];
        swapped += raw[i];
    }
    while (!swapped.empty() && (swapped.back() == 'F' || swapped.back() == 'f')) swapped.pop_back();
    address.Assign(swapped);
    return true;
}

}  // namespace

bool ReadSmsTimeStamp(std::string_view digits, double& stamp, std::int8_t& zone) {
    tPduReader in(digits);
    tDateTime t{};
    std::int8_t quarters = 0;
    for (int* field : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second})
        if (!in.SwappedDecimal(*field)) return false;
    if (!in.Zone(quarters)) return false;
    t.year += t.year > kLastYear % 100 ? 1900 : 2000;
    if (!IsValid(t)) return false;
    stamp = SerialOf(t);
    zone = quarters;
    return true;
}

namespace {

bool ReadTimeStamp(tPduReader& in, tSmsMsg& msg) {
    std::string_view digits;
    return in.Take(kSmsTimeStampDigits, digits) &&
           ReadSmsTimeStamp(digits, msg.TimeStamp, msg.TimeZone);
}

// The user-data length counts septets; when the octets hold that many it says
// where the text ends, so a final '@' (code 0) survives. A length that the
// octets cannot hold falls back to what the octets carry.
bool ReadUserData(tPduReader& in, tSmsMsg& msg) {
    std::uint8_t septets = 0;
    std::vector<std::uint8_t> octets;
    if (!in.Octet(septets) || !HexOctets(in.Rest(), octets)) return false;
    const std::string all = SeptetsOf(octets, false, octets.size() * 8 / kGroupOctets);
    if (septets <= all.size() && septets <= kSmsMaxText)
        msg.Text.Assign(std::string_view(all).substr(0, septets));
    else
        msg.Text.Assign(SeptetsOf(octets, true, kSmsMaxText));
    return true;
}

// Reads the time fields; false where the walk stops.
bool ReadValidity(tPduReader& in, tSmsMsg& msg) {
    if ((msg.FirstOctet & 0x03) == kSmsDeliver) {
        msg.VPFormat = kTimeStamp;
        return ReadTimeStamp(in, msg);
    }
    switch (msg.FirstOctet & kVpfAbsolute) {
        case kVpfNone:
            msg.VPFormat = kNoValidity;
            return true;
        case kVpfRelative: {
            std::uint8_t octet = 0;
            msg.VPFormat = kRelativeValidity;
            if (!in.Octet(octet)) return false;
            DecodeValidity(octet, msg.VPMinutes, msg.VPDays);
            return true;
        }
        case kVpfAbsolute:
            msg.VPFormat = kTimeStamp;
            return ReadTimeStamp(in, msg);
        default:  // the enhanced format is not read
            msg.VPFormat = kNoValidity;
            return false;
    }
}

}  // namespace

std::string SemiOctets(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out += i + 1 < digits.size() ? UpperHex(digits[i + 1]) : 'F';
        out += UpperHex(digits[i]);
    }
    return out;
}

std::string EncodeSmsPdu(const tSmsMsg& msg) {
    const std::string_view address = msg.Address.View();
    const std::string_view text = msg.Text.View();
    if (!AllHex(address) || !IsSevenBit(text)) return {};
    std::string out;
    AppendHexOctet(out, msg.FirstOctet);
    if ((msg.FirstOctet & 0x03) == kSmsSubmit) AppendHexOctet(out, msg.MsgRef);
    AppendHexOctet(out, static_cast<std::uint8_t>(address.size()));
    AppendHexOctet(out, msg.AddrType);
    out += SemiOctets(address);
    AppendHexOctet(out, msg.PID);
    AppendHexOctet(out, msg.DCS);
    if (msg.VPFormat == kTimeStamp && !AppendSmsTimeStamp(out, msg.TimeStamp, msg.TimeZone))
        return {};
    if (msg.VPFormat == kRelativeValidity)
        AppendHexOctet(out, EncodeValidity(msg.VPMinutes, msg.VPDays));
    AppendHexOctet(out, static_cast<std::uint8_t>(text.size()));
    out += PackSeptets(text);
    out += kCtrlZ;
    return out;
}

std::uint16_t DecodeSmsPdu(tSmsMsg& msg, std::string_view pdu) {
    tPduReader in(pdu);
    std::uint8_t digits = 0;
    if (!in.Octet(msg.FirstOctet)) return 0;
    switch (msg.FirstOctet & 0x03) {
        case kSmsDeliver:
            msg.MsgRef = 0;
            break;
        case kSmsSubmit:
            if (!in.Octet(msg.MsgRef)) return 0;
            break;
        default:
            return 0;
    }
    if (!in.Octet(digits) || !in.Octet(msg.AddrType) || !ReadAddress(in, digits, msg.Address))
        return 0;
    if (!in.Octet(msg.PID) || !in.Octet(msg.DCS) || !ReadValidity(in, msg)) return 0;
    if (!ReadUserData(in, msg)) return 0;
    return static_cast<std::uint16_t>(msg.Text.View().size() + 32);
}

std::string PackSeptets(std::string_view text) {
    if (text.size() > kSmsMaxText) text = text.substr(0, kSmsMaxText);
    static constexpr std::uint8_t kMask[] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
    std::string out;
    unsigned shift = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const unsigned c = static_cast<unsigned char>(text[k]) & 0x7F;
        const unsigned next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
        AppendHexOctet(
            out, static_cast<std::uint8_t>(c >> shift | (next & kMask[shift]) << (7 - shift)));
        if (++shift == kGroupOctets) {
            shift = 0;
            ++k;  // its bits went into the octets before
        }
    }
    return out;
}

std::string UnpackSeptets(std::string_view hex) {
    std::vector<std::uint8_t> octets;
    HexOctets(hex, octets);
    return SeptetsOf(octets, true, kSmsMaxText);
}

std::uint8_t EncodeValidity(std::uint16_t minutes, std::uint16_t days) {
    if (days == 0) {
        if (minutes < 10) return 0;
        if (minutes <= 724) return static_cast<std::uint8_t>(minutes / 5 - 1);
        if (minutes <= 749) return 143;
        if (minutes <= 1439) return static_cast<std::uint8_t>(143 + (minutes - 720) / 30);
        return 167;
    }
    if (days == 1) return 167;
    if (days <= 30) return static_cast<std::uint8_t>(days + 166);
    if (days <= 34) return 196;
    if (days <= 441) return static_cast<std::uint8_t>(192 + days / 7);
    return 255;
}

void DecodeValidity(std::uint8_t octet, std::uint16_t& minutes, std::uint16_t& days) {
    minutes = 0;
    days = 0;
    if (octet <= 143)
        minutes = static_cast<std::uint16_t>((octet + 1) * 5);
    else if (octet <= 166)
        minutes = static_cast<std::uint16_t>(720 + (octet - 143) * 30);
    else if (octet <= 196)
        days = static_cast<std::uint16_t>(octet - 166);
    else
        days = static_cast<std::uint16_t>((octet - 192) * 7);
}

}  // namespace wirelab
