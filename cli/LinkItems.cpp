#include "cli/LinkItems.h"

#include <cstdio>
#include <variant>

#include "text/DecodedText.h"
#include "text/LecomText.h"

namespace wirelab::cli {

namespace {

using nlohmann::ordered_json;

std::string SecondsOf(std::uint64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1'000'000),
                  static_cast<unsigned long long>(us % 1'000'000));
    return text;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    for (std::uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
        hex += pair;
    }
    return hex;
}

ordered_json OrNull(const std::optional<std::uint8_t>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json CheckJson(tCheck check) {
    return check == tCheck::None ? ordered_json(nullptr) : ordered_json(CheckText(check));
}

void PrtJson(const tPrtFrame& frame, ordered_json& json) {
    json["kind"] = "prt";
    json["source"] = OrNull(frame.source);
    json["destination"] = OrNull(frame.destination);
    json["length"] = frame.length ? ordered_json(*frame.length) : ordered_json(nullptr);
    json["payload"] = Hex(frame.payload);
    json["crc"] = CheckJson(frame.crc);
    json["fault"] = frame.fault;
}

ordered_json LecomValue(const tLecomMsg& record) {
    switch (record.ValType) {
        case lvReal:
            return record.RealVal;
        case lvByte:
            return record.ByteVal;
        case lvWord:
            return record.WordVal;
        case lvLong:
        case lvOktStr:
            return record.LongVal;
        default:
            return std::string(record.StrVal.View());
    }
}

void LecomJson(const tLecomTelegram& telegram, ordered_json& json) {
    static constexpr const char* kTypes[] = {"real", "byte", "word", "long", "string", "octal"};
    const tLecomMsg& record = telegram.record;
    json["kind"] = "lecom";
    json["telegram"] = telegram.request ? "request" : "reply";
    if (telegram.request) json["node"] = telegram.node;
    json["text"] = telegram.request ? LecomSlaveLine(record) : LecomMasterLine(record);
    json["code"] = record.Code;
    json["subcode"] = record.SubCode;
    json["access"] = record.Kind == lkWrite ? "write" : "read";
    if (record.Kind == lkWrite && record.ValType <= lvOktStr) {
        json["type"] = kTypes[record.ValType];
        json["value"] = LecomValue(record);
    }
    json["bcc"] = CheckJson(telegram.bcc);
    json["fault"] = telegram.fault;
}

void AtJson(const tAtItem& at, ordered_json& json) {
    json["kind"] = "at";
    json["line"] = AtKindText(at.kind);
    json["text"] = at.text;
    if (!at.command.empty()) json["command"] = at.command;
}

}  // namespace

std::string ItemLine(const tLinkItem& item, tDataFormat format, bool stamps) {
    std::string line = stamps ? SecondsOf(item.decoded.timeUs) + " " : std::string();
    line += SideLetter(item.side);
    switch (item.kind) {
        case tLinkItem::tKind::Note:
            return line + " ! " + item.note;
        case tLinkItem::tKind::Raw:
            return line + (format == tDataFormat::Ascii ? " " + VisibleText(item.decoded.bytes)
                                                        : BytesText(item.decoded.bytes, format));
        case tLinkItem::tKind::Decoded:
            break;
    }
    return line + " " + DecodedText(item.decoded, format);
}

ordered_json ItemJson(const tLinkItem& item) {
    ordered_json json;
    json["t_us"] = item.decoded.timeUs;
    json["side"] = std::string(1, SideLetter(item.side));
    switch (item.kind) {
        case tLinkItem::tKind::Note:
            json["kind"] = "note";
            json["note"] = item.note;
            return json;
        case tLinkItem::tKind::Raw:
            json["kind"] = "raw";
            break;
        case tLinkItem::tKind::Decoded:
            if (const auto* frame = std::get_if<tPrtFrame>(&item.decoded.what))
                PrtJson(*frame, json);
            else if (const auto* telegram = std::get_if<tLecomTelegram>(&item.decoded.what))
                LecomJson(*telegram, json);
            else if (const auto* at = std::get_if<tAtItem>(&item.decoded.what))
                AtJson(*at, json);
            else
                json["kind"] = "none";
            break;
    }
    json["bytes"] = Hex(item.decoded.bytes);
    return json;
}

std::optional<tDecoderKind> DecoderOption(const std::string& name, std::string& error) {
    const std::optional<tDecoderKind> kind = DecoderKindOf(name);
    if (!kind) error = "no decoder \"" + name + "\": raw, prt, lecom or at";
    return kind;
}

}  // namespace wirelab::cli
