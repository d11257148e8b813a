#include "channels/sms/SmsPdu.h"

#include <vector>

#include "channels/sms/SmsText.h"

namespace wirelab {
namespace {

constexpr char kCtrlZ = 0x1A;

// First-octet fields.
constexpr std::uint8_t kTypeBits = 0x03;
constexpr std::uint8_t kValidityBits = 0x18;  // SMS-SUBMIT only
constexpr std::uint8_t kHeaderBit = 0x40;

// Semi-octet digits by their value; 0xF is the fill of an odd count.
constexpr char kDigits[] = "0123456789*#abc";
constexpr std::uint8_t kFill = 0x0F;

// The first-octet bits that tSmsPart keeps in Flags.
std::uint8_t FlagsOf(std::uint8_t first, tSmsPduType type) {
    const unsigned fields =
        kTypeBits | kHeaderBit | (type == tSmsPduType::Submit ? kValidityBits : 0u);
    return static_cast<std::uint8_t>(first & ~fields);
}

bool IsName(std::uint8_t type) {
    return (type & 0x70) == (kAddrAlphanumeric & 0x70);
}

int DigitValue(char c) {
    for (int value = 0; kDigits[value] != '\0'; ++value)
        if (kDigits[value] == c) return value;
    return -1;
}

// Walks the octets of a PDU; a read past the end fails and leaves its target
// unchanged.
class tOctetReader {
public:
    explicit tOctetReader(std::span<const std::uint8_t> octets) : octets_(octets) {}

    bool Octet(std::uint8_t& value) {
        if (pos_ >= octets_.size()) return false;
        value = octets_[pos_++];
        return true;
    }

    bool Take(std::size_t count, std::span<const std::uint8_t>& part) {
        if (octets_.size() - pos_ < count) return false;
        part = octets_.subspan(pos_, count);
        pos_ += count;
        return true;
    }

    std::span<const std::uint8_t> Rest() const { return octets_.subspan(pos_); }
    // Where the reader stands, in hexadecimal digits of the text.
    std::size_t Digit() const { return 2 * pos_; }

private:
    std::span<const std::uint8_t> octets_;
    std::size_t pos_ = 0;
};

tSmsError Truncated(const tOctetReader& in) {
    return {tSmsFault::Truncated, in.Digit(), 0};
}

tSmsError ReadOctets(std::string_view hex, std::vector<std::uint8_t>& octets) {
    if (!hex.empty() && hex.back() == kCtrlZ) hex.remove_suffix(1);
    for (std::size_t i = 0; i < hex.size(); ++i)
        if (HexDigitValue(hex[i]) < 0)
            return {tSmsFault::NotHex, i, static_cast<unsigned char>(hex[i])};
    if (hex.size() % 2 != 0) return {tSmsFault::OddHex, hex.size(), 0};
    for (std::size_t i = 0; i < hex.size(); i += 2)
        octets.push_back(
            static_cast<std::uint8_t>(HexDigitValue(hex[i]) << 4 | HexDigitValue(hex[i + 1])));
    return {};
}

// --- addresses: a length (digits, or semi-octets of a name), the type, the value

tSmsError ReadAddress(tOctetReader& in, tSmsAddress& address) {
    std::uint8_t length = 0;
    std::span<const std::uint8_t> value;
    if (!in.Octet(length) || !in.Octet(address.Type)) return Truncated(in);
    if (length > kSmsMaxDigits) return {tSmsFault::AddressTooLong, length, 0};
    if (!in.Take((length + 1u) / 2, value)) return Truncated(in);
    address.Text.clear();
    if (IsName(address.Type)) {
        address.Text = Utf8OfGsmSeptets(UnpackedSeptets(value, 0, length * 4u / 7));
        return {};
    }
    for (std::size_t k = 0; k < length; ++k) {
        const std::uint8_t digit = value[k / 2] >> (k % 2 * 4) & 0x0F;
        if (digit != kFill) address.Text += kDigits[digit];
    }
    return {};
}

tSmsError AppendAddress(std::vector<std::uint8_t>& out, const tSmsAddress& address) {
    std::vector<std::uint8_t> value;
    std::size_t length = 0;
    if (IsName(address.Type)) {
        std::vector<std::uint8_t> septets;
        if (tSmsError e = GsmSeptetsOf(address.Text, septets); !e.Ok())
            return {tSmsFault::BadAddress, e.Index, e.Character};
        if (septets.size() > kSmsMaxNameSeptets)
            return {tSmsFault::AddressTooLong, septets.size(), 0};
        value = PackedSeptets(septets, 0);
        length = (septets.size() * 7 + 3) / 4;
    } else {
        const std::string& digits = address.Text;
        if (digits.size() > kSmsMaxDigits) return {tSmsFault::AddressTooLong, digits.size(), 0};
        for (std::size_t k = 0; k < digits.size(); ++k) {
            const int digit = DigitValue(digits[k]);
            if (digit < 0) return {tSmsFault::BadAddress, k, static_cast<unsigned char>(digits[k])};
            if (k % 2 == 0)
                value.push_back(static_cast<std::uint8_t>(kFill << 4 | digit));
            else
                value.back() = static_cast<std::uint8_t>((value.back() & 0x0F) | digit << 4);
        }
        length = digits.size();
    }
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(address.Type);
    out.insert(out.end(), value.begin(), value.end());
    return {};
}

// --- time fields

// A time stamp that is no valid date leaves the message readable without it.
tSmsError ReadStamp(tOctetReader& in, std::string_view hex, tSmsPart& part) {
    const std::size_t digit = in.Digit();
    std::span<const std::uint8_t> stamp;
    if (!in.Take(kSmsTimeStampDigits / 2, stamp)) return Truncated(in);
    part.VPFormat = kTimeStamp;
    if (!ReadSmsTimeStamp(hex.substr(digit, kSmsTimeStampDigits), part.TimeStamp, part.TimeZone)) {
        part.TimeStamp = 0;
        part.TimeZone = 0;
        part.StampFault = {tSmsFault::BadTimeStamp, digit, 0};
    }
    return {};
}

tSmsError ReadValidity(tOctetReader& in, std::string_view hex, std::uint8_t first, tSmsPart& part) {
    std::uint8_t octet = 0;
    switch (first & kValidityBits) {
        case kVpfNone:
            part.VPFormat = kNoValidity;
            return {};
        case kVpfRelative:
            if (!in.Octet(octet)) return Truncated(in);
            part.VPFormat = kRelativeValidity;
            DecodeValidity(octet, part.VPMinutes, part.VPDays);
            return {};
        case kVpfAbsolute:
            return ReadStamp(in, hex, part);
        default:
            return {tSmsFault::EnhancedValidity, in.Digit(), 0};
    }
}

std::uint8_t ValidityBits(const tSmsPart& part) {
    if (part.Type == tSmsPduType::Deliver) return 0;
    if (part.VPFormat == kTimeStamp) return kVpfAbsolute;
    if (part.VPFormat == kRelativeValidity) return kVpfRelative;
    return kVpfNone;
}

// Appends the octets as hexadecimal text.
void AppendHexOctets(std::string& out, std::span<const std::uint8_t> octets) {
    for (const std::uint8_t octet : octets) AppendHexOctet(out, octet);
}

}  // namespace

tSmsAddress SmsAddressOf(std::string_view text) {
    const bool international = text.size() > 1 && text.front() == '+';
    std::string digits;
    for (const char c : international ? text.substr(1) : text) {
        // A person writes a number in groups.
        if (c == ' ' || c == '-') continue;
        if ((c < '0' || c > '9') && c != '*' && c != '#')
            return {kAddrAlphanumeric, std::string(text)};
        digits += c;
    }
    return {international ? kAddrInternational : kAddrUnknown, digits};
}

std::string SmsAddressText(const tSmsAddress& address) {
    const bool international = (address.Type & 0x70) == (kAddrInternational & 0x70);
    return international && !address.Text.empty() ? "+" + address.Text : address.Text;
}

tSmsError DecodeSmsPart(std::string_view hex, tSmsPart& part) {
    std::vector<std::uint8_t> octets;
    if (tSmsError e = ReadOctets(hex, octets); !e.Ok()) return e;
    tOctetReader in(octets);
    std::uint8_t first = 0;
    if (!in.Octet(first)) return Truncated(in);
    switch (first & kTypeBits) {
        case kSmsDeliver:
            part.Type = tSmsPduType::Deliver;
            part.MsgRef = 0;
            break;
        case kSmsSubmit:
            part.Type = tSmsPduType::Submit;
            if (!in.Octet(part.MsgRef)) return Truncated(in);
            break;
        default:
            return {tSmsFault::UnknownType, static_cast<std::size_t>(first & kTypeBits), 0};
    }
    const bool submit = part.Type == tSmsPduType::Submit;
    part.Flags = FlagsOf(first, part.Type);
    part.StampFault = {};
    if (tSmsError e = ReadAddress(in, part.Address); !e.Ok()) return e;
    if (!in.Octet(part.PID) || !in.Octet(part.DCS)) return Truncated(in);
    tSmsError e = submit ? ReadValidity(in, hex, first, part) : ReadStamp(in, hex, part);
    if (!e.Ok()) return e;
    std::uint8_t length = 0;
    if (!in.Octet(length)) return Truncated(in);
    return ReadUserData(length, in.Rest(), (first & kHeaderBit) != 0, ReadDcs(part.DCS),
                        part.UserData);
}

tSmsError EncodeSmsPart(const tSmsPart& part, std::string& pdu) {
    pdu.clear();
    const bool submit = part.Type == tSmsPduType::Submit;
    const std::uint8_t header = part.UserData.Concat.Total != 0 ? kHeaderBit : 0;
    std::vector<std::uint8_t> octets{static_cast<std::uint8_t>((submit ? kSmsSubmit : kSmsDeliver) |
                                                               FlagsOf(part.Flags, part.Type) |
                                                               header | ValidityBits(part))};
    if (submit) octets.push_back(part.MsgRef);
    if (tSmsError e = AppendAddress(octets, part.Address); !e.Ok()) return e;
    octets.push_back(part.PID);
    octets.push_back(part.DCS);
    std::string text;
    AppendHexOctets(text, octets);
    if ((!submit || part.VPFormat == kTimeStamp) &&
        !AppendSmsTimeStamp(text, part.TimeStamp, part.TimeZone))
        return {tSmsFault::BadTimeStamp, 0, 0};
    if (submit && part.VPFormat == kRelativeValidity)
        AppendHexOctet(text, EncodeValidity(part.VPMinutes, part.VPDays));
    std::vector<std::uint8_t> data;
    if (tSmsError e = AppendUserData(data, ReadDcs(part.DCS), part.UserData); !e.Ok()) return e;
    AppendHexOctets(text, data);
    pdu = text + kCtrlZ;
    return {};
}

}  // namespace wirelab
