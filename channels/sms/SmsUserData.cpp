#include "channels/sms/SmsUserData.h"

#include <algorithm>

namespace wirelab {
namespace {

constexpr std::size_t kMaxOctets = 140;  // user data of one PDU
constexpr std::size_t kSeptetBits = 7;
constexpr std::size_t kOctetBits = 8;
constexpr std::size_t kMaxSeptets = kMaxOctets * kOctetBits / kSeptetBits;

constexpr std::uint8_t kIeConcat8 = 0x00;
constexpr std::uint8_t kIeConcat16 = 0x08;
constexpr std::size_t kConcat8Length = 3;
constexpr std::size_t kConcat16Length = 4;

// The septets that a header of that many octets takes, fill bits included, so
// that the text starts on a septet boundary.
std::size_t HeaderSeptets(std::size_t headerOctets) {
    return (headerOctets * kOctetBits + kSeptetBits - 1) / kSeptetBits;
}

std::size_t OctetsOfSeptets(std::size_t septets) {
    return (septets * kSeptetBits + kOctetBits - 1) / kOctetBits;
}

bool InSeptets(const tSmsDcs& dcs) {
    return dcs.Coding == tSmsCoding::Gsm7 && !dcs.Compressed;
}

tSmsClass ClassOf(std::uint8_t octet) {
    return static_cast<tSmsClass>(static_cast<std::uint8_t>(tSmsClass::Flash) + (octet & 0x03));
}

// GSM 03.40 asks to ignore an element whose numbers make no sense.
void ReadConcat(std::uint8_t iei, std::span<const std::uint8_t> value, tSmsConcat& concat) {
    tSmsConcat read;
    if (iei == kIeConcat8 && value.size() == kConcat8Length) {
        read = {value[0], false, value[1], value[2]};
    } else if (iei == kIeConcat16 && value.size() == kConcat16Length) {
        read = {static_cast<std::uint16_t>(value[0] << 8 | value[1]), true, value[2], value[3]};
    } else {
        return;
    }
    if (read.Total != 0 && read.Sequence != 0 && read.Sequence <= read.Total) concat = read;
}

// The elements of the header, its length octet left out; the last
// concatenation element counts, as for every repeated element.
tSmsError ReadHeader(std::span<const std::uint8_t> header, tSmsConcat& concat) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        const std::uint8_t iei = header[pos];
        if (header.size() - pos < 2 || header.size() - pos - 2 < header[pos + 1])
            return {tSmsFault::IePastHeader, iei, 0};
        ReadConcat(iei, header.subspan(pos + 2, header[pos + 1]), concat);
        pos += 2u + header[pos + 1];
    }
    return {};
}

void AppendHeader(std::vector<std::uint8_t>& out, const tSmsConcat& concat) {
    if (concat.Total == 0) return;
    out.push_back(static_cast<std::uint8_t>(SmsHeaderOctets(concat) - 1));
    if (concat.WideReference) {
        out.insert(out.end(), {kIeConcat16, kConcat16Length,
                               static_cast<std::uint8_t>(concat.Reference >> 8)});
    } else {
        out.insert(out.end(), {kIeConcat8, kConcat8Length});
    }
    out.insert(out.end(),
               {static_cast<std::uint8_t>(concat.Reference & 0xFF), concat.Total, concat.Sequence});
}

}  // namespace

tSmsDcs ReadDcs(std::uint8_t octet) {
    static constexpr tSmsCoding kAlphabets[] = {tSmsCoding::Gsm7, tSmsCoding::Data8,
                                                tSmsCoding::Ucs2, tSmsCoding::Gsm7};
    tSmsDcs dcs;
    if (octet < 0x80) {  // general and automatic-deletion groups share their low bits
        dcs.Group = octet & 0x40 ? tSmsDcsGroup::AutoDelete : tSmsDcsGroup::General;
        dcs.Compressed = (octet & 0x20) != 0;
        dcs.Coding = kAlphabets[octet >> 2 & 0x03];
        if (octet & 0x10) dcs.Class = ClassOf(octet);
        return dcs;
    }
    switch (octet >> 4) {
        case 0xC:
            dcs.Group = tSmsDcsGroup::WaitingDiscard;
            break;
        case 0xD:
            dcs.Group = tSmsDcsGroup::WaitingStore;
            break;
        case 0xE:
            dcs.Group = tSmsDcsGroup::WaitingStore;
            dcs.Coding = tSmsCoding::Ucs2;
            break;
        case 0xF:
            dcs.Group = tSmsDcsGroup::DataClass;
            dcs.Coding = octet & 0x04 ? tSmsCoding::Data8 : tSmsCoding::Gsm7;
            dcs.Class = ClassOf(octet);
            break;
        default:
            dcs.Group = tSmsDcsGroup::Reserved;
            break;
    }
    return dcs;
}

std::uint8_t DcsOf(tSmsCoding coding, tSmsClass cls) {
    std::uint8_t octet = 0x00;
    if (coding == tSmsCoding::Data8) octet = 0x04;
    if (coding == tSmsCoding::Ucs2) octet = 0x08;
    if (cls != tSmsClass::None)
        octet |= static_cast<std::uint8_t>(
            0x10 | (static_cast<std::uint8_t>(cls) - static_cast<std::uint8_t>(tSmsClass::Flash)));
    return octet;
}

std::size_t SmsHeaderOctets(const tSmsConcat& concat) {
    if (concat.Total == 0) return 0;
    return 1 + 2 + (concat.WideReference ? kConcat16Length : kConcat8Length);
}

std::size_t SmsBodyCapacity(tSmsCoding coding, const tSmsConcat& concat) {
    const std::size_t header = SmsHeaderOctets(concat);
    switch (coding) {
        case tSmsCoding::Auto:
        case tSmsCoding::Gsm7:
            return kMaxSeptets - HeaderSeptets(header);
        case tSmsCoding::Ucs2:
            return (kMaxOctets - header) & ~std::size_t{1};  // whole 16-bit units
        case tSmsCoding::Data8:
            break;
    }
    return kMaxOctets - header;
}

tSmsError ReadUserData(std::uint8_t length, std::span<const std::uint8_t> rest, bool hasHeader,
                       const tSmsDcs& dcs, tSmsUserData& data) {
    const bool septets = InSeptets(dcs);
    if (length > (septets ? kMaxSeptets : kMaxOctets))
        return {tSmsFault::UserDataTooLong, length, 0};
    const std::size_t octets = septets ? OctetsOfSeptets(length) : length;
    if (rest.size() < octets) return {tSmsFault::UserDataPastEnd, length, 0};
    const std::span<const std::uint8_t> field = rest.first(octets);
    std::size_t header = 0;
    data.Concat = {};
    if (hasHeader) {
        header = field.empty() ? 1 : field[0] + 1u;
        const bool fits =
            septets ? header * kOctetBits <= length * kSeptetBits : header <= field.size();
        if (field.empty() || !fits) return {tSmsFault::HeaderPastUserData, header - 1, 0};
        if (tSmsError e = ReadHeader(field.subspan(1, header - 1), data.Concat); !e.Ok()) return e;
    }
    if (septets) {
        const std::size_t skip = HeaderSeptets(header);
        data.Body = UnpackedSeptets(field, skip * kSeptetBits, length - skip);
        return {};
    }
    data.Body.assign(field.begin() + static_cast<std::ptrdiff_t>(header), field.end());
    if (dcs.Coding == tSmsCoding::Ucs2 && !dcs.Compressed && data.Body.size() % 2 != 0)
        return {tSmsFault::OddUcs2, data.Body.size(), 0};
    return {};
}

tSmsError AppendUserData(std::vector<std::uint8_t>& out, const tSmsDcs& dcs,
                         const tSmsUserData& data) {
    std::vector<std::uint8_t> header;
    AppendHeader(header, data.Concat);
    const bool septets = InSeptets(dcs);
    const std::size_t skip = septets ? HeaderSeptets(header.size()) : header.size();
    const std::size_t length = skip + data.Body.size();
    const std::size_t limit = septets ? kMaxSeptets : kMaxOctets;
    if (length > limit) return {tSmsFault::UserDataTooLong, length, 0};
    out.push_back(static_cast<std::uint8_t>(length));
    if (!septets) {
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.Body.begin(), data.Body.end());
        return {};
    }
    std::vector<std::uint8_t> packed = PackedSeptets(data.Body, skip * kSeptetBits);
    std::copy(header.begin(), header.end(), packed.begin());
    out.insert(out.end(), packed.begin(), packed.end());
    return {};
}

std::vector<std::uint8_t> PackedSeptets(std::span<const std::uint8_t> septets,
                                        std::size_t firstBit) {
    std::vector<std::uint8_t> out(
        (firstBit + septets.size() * kSeptetBits + kOctetBits - 1) / kOctetBits, 0);
    std::size_t bit = firstBit;
    for (const std::uint8_t septet : septets) {
        const unsigned value = septet & 0x7Fu;
        const std::size_t shift = bit % kOctetBits;
        out[bit / kOctetBits] |= static_cast<std::uint8_t>(value << shift);
        if (shift > 1) out[bit / kOctetBits + 1] |= static_cast<std::uint8_t>(value >> (8 - shift));
        bit += kSeptetBits;
    }
    return out;
}

std::vector<std::uint8_t> UnpackedSeptets(std::span<const std::uint8_t> octets,
                                          std::size_t firstBit, std::size_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(count);
    for (std::size_t bit = firstBit; out.size() < count; bit += kSeptetBits) {
        const std::size_t shift = bit % kOctetBits;
        unsigned value = octets[bit / kOctetBits] >> shift;
        if (shift > 1) value |= static_cast<unsigned>(octets[bit / kOctetBits + 1]) << (8 - shift);
        out.push_back(static_cast<std::uint8_t>(value & 0x7F));
    }
    return out;
}

}  // namespace wirelab
