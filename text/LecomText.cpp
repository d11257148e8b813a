#include "text/LecomText.h"

#include <charconv>
#include <cmath>

namespace wirelab {

namespace {

// Drops trailing zeros of a fraction, and the point if nothing is left after it.
void DropTrailingZeros(std::string& digits) {
    if (digits.find('.') == std::string::npos) return;
    digits.erase(digits.find_last_not_of('0') + 1);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
}

std::string ValueText(const tLecomMsg& msg) {
    switch (msg.ValType) {
        case lvReal:
            return "  Real " + RealText(msg.RealVal);
        case lvByte:
            return "  Byte " + std::to_string(msg.ByteVal);
        case lvWord:
            return "  Word " + std::to_string(msg.WordVal);
        case lvLong:
            return "  Long " + std::to_string(msg.LongVal);
        case lvString:
            return "  String '" + std::string(msg.StrVal.View()) + "'";
        case lvOktStr:
            return "  OktString ";
        default:
            return "";
    }
}

std::string CodeText(const char* head, const tLecomMsg& msg) {
    return head + std::to_string(msg.Code) + "  SubCode:" + std::to_string(msg.SubCode);
}

// The text of a control reply, or nullptr when the record is none.
const char* ControlReplyText(const tLecomMsg& msg) {
    if (msg.Kind != lkRead || msg.ValType != lvString || msg.StrVal.Len != 1) return nullptr;
    switch (static_cast<std::uint8_t>(msg.StrVal.Text[0])) {
        case lecom::ACK:
            return "Reply: ACK";
        case lecom::NAK:
            return "Reply: NAK";
        case '?':
            return "Reply: Err Crc";
        case lecom::EOT:
            return "Reply: Unknown Code";
        default:
            return nullptr;
    }
}

}  // namespace

std::string RealText(double value) {
    constexpr int kDigits = 11;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // The exponent after rounding to 11 significant digits decides the notation.
    // to_chars, unlike printf, ignores the process locale: the point stays ".".
    char scientific[32];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value,
                                   std::chars_format::scientific, kDigits - 1);
    const std::string text(scientific, sci.ptr);
    const auto e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    if (exponent >= kDigits || std::fabs(value) < 0.00001) {
        std::string mantissa = text.substr(0, e);
        DropTrailingZeros(mantissa);
        return mantissa + "E" + std::to_string(exponent);
    }
    char fixed[64];
    const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed,
                                   kDigits - 1 - exponent);
    std::string plain(fixed, fix.ptr);
    DropTrailingZeros(plain);
    return plain;
}

std::string LecomMasterLine(const tLecomMsg& msg) {
    if (const char* control = ControlReplyText(msg)) return control;
    if (msg.Kind == lkWrite) return CodeText("Reply  Code:", msg) + ValueText(msg);
    return "Received Wrong Message";
}

std::string LecomSlaveLine(const tLecomMsg& msg) {
    if (msg.Kind == lkRead) return CodeText("Read   Code:", msg);
    if (msg.Kind == lkWrite) return CodeText("Write   Code:", msg) + ValueText(msg);
    return "";
}

}  // namespace wirelab
