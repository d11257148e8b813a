#include "bench/core/EntryText.h"

#include <cstdio>
#include <limits>

#include "bench/core/MessageText.h"
#include "text/Escapes.h"

namespace wirelab {

std::string_view LineEndingBytes(tLineEnding ending) {
    switch (ending) {
        case tLineEnding::None:
            return "";
        case tLineEnding::Cr:
            return "\r";
        case tLineEnding::Lf:
            return "\n";
        case tLineEnding::CrLf:
            return "\r\n";
    }
    return "";
}

std::string Refusal(std::string_view title, std::string_view detail) {
    return std::string(title) + "\n" + std::string(detail);
}

namespace {

constexpr std::uint32_t kNoCodePoint = 0xFFFFFFFF;

// The code point of the UTF-8 sequence at text[at], and its length in bytes;
// kNoCodePoint for a malformed sequence (one byte long).
std::uint32_t NextCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80) return lead;
    std::uint32_t point = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
    } else {
        return kNoCodePoint;
    }
    if (at + length > text.size()) {
        length = 1;
        return kNoCodePoint;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return kNoCodePoint;
        }
        point = (point << 6) | (next & 0x3F);
    }
    return point;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string AsEscapes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        char item[8];
        std::snprintf(item, sizeof item, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        text += item;
    }
    return text;
}

std::string Range(std::int64_t low, std::int64_t high) {
    return "(" + std::to_string(low) + ".." + std::to_string(high) + ")";
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if (NextCodePoint(text, at, length) == kNoCodePoint) return false;
    return true;
}

std::optional<std::string> Latin1Bytes(std::string_view field, std::string_view typed,
                                       std::string& bytes, tLatin1Hint hint) {
    bytes.clear();
    std::size_t position = 1;
    for (std::size_t at = 0; at < typed.size(); ++position) {
        std::size_t length = 0;
        const std::uint32_t point = NextCodePoint(typed, at, length);
        const std::string_view character = typed.substr(at, length);
        if (point == kNoCodePoint)
            return Refusal("Character not in Latin-1",
                           std::string(field) + ": the byte at position " +
                               std::to_string(position) + " is not UTF-8 text");
        if (point > 0xFF) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
            const std::string escapes =
                hint == tLatin1Hint::Escapes
                    ? " For its UTF-8 bytes type " + AsEscapes(character) + " with Escapes on."
                    : "";
            return Refusal("Character not in Latin-1",
                           std::string(field) + ": " + Quoted(character) + " (" + code +
                               ") at position " + std::to_string(position) +
                               " has no Latin-1 byte." + escapes);
        }
        bytes += static_cast<char>(point);
        at += length;
    }
    return std::nullopt;
}

std::optional<std::string> RawMessageBytes(std::string_view field, std::string_view typed,
                                           tEntryMode mode, tLineEnding ending,
                                           std::string& bytes) {
    std::string text;
    if (std::optional<std::string> refusal = Latin1Bytes(field, typed, text)) return refusal;
    std::optional<tTextError> error;
    switch (mode) {
        case tEntryMode::Text:
            bytes = std::move(text);
            break;
        case tEntryMode::Escapes:
            error = ParseEscapes(text, bytes);
            break;
        case tEntryMode::Hex:
            error = ParseHexBytes(text, bytes);
            break;
    }
    if (error)
        return Refusal(mode == tEntryMode::Hex ? "Malformed hex bytes" : "Malformed escape",
                       std::string(field) + ", position " + std::to_string(error->position) + ": " +
                           error->reason);
    bytes += LineEndingBytes(ending);
    return std::nullopt;
}

std::optional<std::string> ReadIntegerField(std::string_view field, std::string_view text,
                                            std::int64_t low, std::int64_t high,
                                            std::int64_t& value) {
    const std::optional<std::int32_t> number = EntryInteger(text);
    const std::string head = std::string(field) + ": " + Quoted(text);
    if (!number) return head + " is not a number " + Range(low, high);
    if (*number < low || *number > high) return head + " is out of range " + Range(low, high);
    value = *number;
    return std::nullopt;
}

// --- LECOM records ------------------------------------------------------------

namespace {

// The one-character control replies of a slave.
char ControlCharacter(tLecomReply reply) {
    switch (reply) {
        case tLecomReply::ACK:
            return static_cast<char>(lecom::ACK);
        case tLecomReply::NAK:
            return static_cast<char>(lecom::NAK);
        case tLecomReply::ErrCrc:
            return '?';
        case tLecomReply::Data:
            break;
    }
    return 0;
}

template <class Field>
std::optional<std::string> ReadField(std::string_view field, const std::string& text,
                                     std::int64_t low, std::int64_t high, Field& slot) {
    std::int64_t value = 0;
    if (std::optional<std::string> detail = ReadIntegerField(field, text, low, high, value))
        return Refusal(kRangeCheckError, *detail);
    slot = static_cast<Field>(value);
    return std::nullopt;
}

// Code and subcode of a request or a Data reply.
std::optional<std::string> FillCodes(const IMessageEntry& entry, tLecomMsg& msg) {
    if (auto refusal = ReadField("Code", entry.LecomCode(), 0, 65535, msg.Code)) return refusal;
    return ReadField("SubCode", entry.LecomSubCode(), 0, 255, msg.SubCode);
}

constexpr std::int64_t kLongLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongHigh = std::numeric_limits<std::int32_t>::max();

std::optional<std::string> FillValue(const IMessageEntry& entry, tLecomMsg& msg) {
    const std::string text = entry.LecomValue();
    msg.ValType = static_cast<std::uint8_t>(entry.LecomValueType());
    switch (entry.LecomValueType()) {
        case tLecomValueType::Real: {
            const std::optional<double> value = EntryReal(text);
            if (!value)
                return Refusal(kRangeCheckError, "Data: " + Quoted(text) +
                                                     " is not a finite number (a decimal "
                                                     "number with \".\" as the point)");
            msg.RealVal = *value;
            return std::nullopt;
        }
        case tLecomValueType::Byte:
            return ReadField("Data", text, 0, 255, msg.ByteVal);
        case tLecomValueType::Word:
            return ReadField("Data", text, 0, 65535, msg.WordVal);
        case tLecomValueType::Long:
        case tLecomValueType::OktStr:
            return ReadField("Data", text, kLongLow, kLongHigh, msg.LongVal);
        case tLecomValueType::String: {
            std::string bytes;
            if (auto refusal = Latin1Bytes("Data", text, bytes)) return refusal;
            msg.StrVal.Assign(bytes);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LecomRequestFromEntry(const IMessageEntry& entry, tLecomMsg& msg) {
    if (auto refusal = FillCodes(entry, msg)) return refusal;
    msg.Kind = entry.LecomRequest() == tLecomRequest::Read ? lkRead : lkWrite;
    if (msg.Kind == lkWrite) return FillValue(entry, msg);
    return std::nullopt;
}

std::optional<std::string> LecomReplyFromEntry(const IMessageEntry& entry, tLecomMsg& msg) {
    const tLecomReply reply = entry.LecomReply();
    if (reply == tLecomReply::Data) {
        if (auto refusal = FillCodes(entry, msg)) return refusal;
        msg.Kind = lkWrite;
        return FillValue(entry, msg);
    }
    // Code and subcode stay those of the last Data reply from this buffer.
    msg.Kind = lkRead;
    msg.ValType = lvString;
    msg.StrVal.Assign(std::string(1, ControlCharacter(reply)));
    return std::nullopt;
}

}  // namespace wirelab
