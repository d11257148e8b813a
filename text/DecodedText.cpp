#include "text/DecodedText.h"

#include <array>
#include <variant>

#include "text/LecomText.h"

namespace wirelab {

namespace {

// Bytes after a colon: one blank, then the items (Hex and Dec bring their own blank).
std::string Shown(const std::vector<std::uint8_t>& bytes, tDataFormat format) {
    if (format == tDataFormat::Ascii) return " " + VisibleText(bytes);
    return BytesText(bytes, format);
}

std::string PrtText(const tPrtFrame& frame, const tDecoded& item, tDataFormat format) {
    const bool read = frame.crc != tCheck::None;  // the whole message came
    std::string text = "PRT";
    if (!read) text += " broken (" + frame.fault + "):";
    std::string fields;
    if (frame.source) fields += " from " + std::to_string(*frame.source);
    if (frame.destination) fields += " to " + std::to_string(*frame.destination);
    if (frame.length)
        fields += (fields.empty() ? " length " : ", length ") + std::to_string(*frame.length);
    text += fields;
    if (!read) return text + (fields.empty() ? " bytes" : "; bytes") + Shown(item.bytes, format);
    return text + ", CRC " + CheckText(frame.crc) + ":" + Shown(frame.payload, format);
}

std::string LecomText(const tLecomTelegram& telegram) {
    const tLecomMsg& record = telegram.record;
    std::string text = telegram.request ? "LECOM node " + std::to_string(telegram.node) + " " +
                                              LecomSlaveLine(record)
                                        : "LECOM " + LecomMasterLine(record);
    // The bench's line leaves the number of an octal value out; here it is the value.
    if (record.Kind == lkWrite && record.ValType == lvOktStr)
        text += std::to_string(record.LongVal);
    if (telegram.bcc != tCheck::None) text += std::string(", BCC ") + CheckText(telegram.bcc);
    if (!telegram.fault.empty() && telegram.bcc != tCheck::Bad) text += " (" + telegram.fault + ")";
    return text;
}

std::string AtText(const tAtItem& at, const tDecoded& item, tDataFormat format) {
    std::string text = std::string("AT ") + AtKindText(at.kind);
    if (at.kind == tAtKind::Data) return text + ":" + Shown(item.bytes, format);
    if (at.kind == tAtKind::Prompt) return text;
    text += " " + VisibleText(std::vector<std::uint8_t>(at.text.begin(), at.text.end()));
    if (!at.command.empty()) text += " (" + at.command + ")";
    return text;
}

}  // namespace

const char* CheckText(tCheck check) {
    constexpr std::array<const char*, 3> kTexts{"", "good", "bad"};
    return kTexts[static_cast<std::size_t>(check)];
}

const char* AtKindText(tAtKind kind) {
    constexpr std::array<const char*, 9> kTexts{
        "command", "echo", "answer", "result", "unsolicited", "prompt", "text", "escape", "data"};
    return kTexts[static_cast<std::size_t>(kind)];
}

std::string DecodedText(const tDecoded& item, tDataFormat format) {
    if (const auto* frame = std::get_if<tPrtFrame>(&item.what))
        return PrtText(*frame, item, format);
    if (const auto* telegram = std::get_if<tLecomTelegram>(&item.what)) return LecomText(*telegram);
    if (const auto* at = std::get_if<tAtItem>(&item.what)) return AtText(*at, item, format);
    return "no frame:" + Shown(item.bytes, format);
}

}  // namespace wirelab
