// The LECOM value and code forms: arbitrary texts through the decoders, and
// records through the encoders and back. Oracles: every code the encoder
// writes in two characters comes back from them, and every pair of
// characters a receiver takes is the form of its code; every value field the
// encoder writes fits the receiver's limit for its kind and decodes to the
// value sent (reals to the digits that fit).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "channels/lecom/LecomMsg.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {
namespace {

constexpr double kRealTolerance = 1e-4;  // relative: five significant digits fit any real

std::string Num(std::uint32_t value) {
    return std::to_string(value);
}

// Any text a receiver may collect, converted.
void DecodeText(tInput& input) {
    tLecomMsg msg{};
    const auto text = static_cast<tLecomText>(input.Below(4));
    const auto bytes = input.Take(input.Below(tLecomStr::kMax + 1));
    msg.StrVal.Assign(std::string(bytes.begin(), bytes.end()));
    if (LecomDecodeValue(text, msg) == tLecomDecode::Ok && msg.ValType > lvOktStr) {
        Fail("decoded value of unknown type " + Num(msg.ValType));
    }
}

void Codes(tInput& input) {
    const std::uint8_t c1 = input.Byte();
    const std::uint8_t c2 = input.Byte();
    if (const auto code = LecomDecodeCode(c1, c2)) {
        const auto field = LecomCodeField(*code, 0, false);
        if (field != std::string{static_cast<char>(c1), static_cast<char>(c2)}) {
            Fail("characters of code " + Num(*code) + " are not its form");
        }
    }
    // A code without a two-character form is refused by the sender; one with
    // a form must come back from it.
    const std::uint16_t code = input.Word() % (kLecomMaxCode + 1);
    const auto field = LecomCodeField(code, input.Byte(), false);
    if (!field) return;
    if (field->size() != 2) Fail("code " + Num(code) + " has a form of other than two characters");
    const auto back = LecomDecodeCode(static_cast<std::uint8_t>((*field)[0]),
                                      static_cast<std::uint8_t>((*field)[1]));
    if (back != code) Fail("code " + Num(code) + " is sent in a form no receiver takes");
}

// A record as a sender may be given it: a finite real, a number, or a
// printable string.
tLecomMsg Record(tInput& input) {
    tLecomMsg msg{};
    msg.Kind = lkWrite;
    msg.ValType = static_cast<std::uint8_t>(input.Below(lvOktStr + 1));
    const auto raw = input.Take(sizeof(double));
    std::uint64_t bits = 0;
    if (!raw.empty()) std::memcpy(&bits, raw.data(), raw.size());
    switch (msg.ValType) {
        case lvReal:
            std::memcpy(&msg.RealVal, &bits, sizeof bits);
            if (!std::isfinite(msg.RealVal)) msg.RealVal = static_cast<double>(bits >> 11);
            break;
        case lvString: {
            std::string text;
            for (std::size_t i = 0; i < raw.size(); ++i)
                text += static_cast<char>(0x20 + raw[i] % 95);
            msg.StrVal.Assign(text);
            break;
        }
        default:
            msg.LongVal = static_cast<std::int32_t>(bits);
            break;
    }
    return msg;
}

tLecomText KindOf(char type, std::string& text) {
    switch (type) {
        case 'H':
            text.erase(0, 1);
            return tLecomText::Hex;
        case 'S':
            text.erase(0, 1);
            return tLecomText::String;
        case 'O':
            text.erase(0, 1);
            return tLecomText::Octal;
        default:
            return tLecomText::Real;
    }
}

bool Same(const tLecomMsg& sent, const tLecomMsg& got) {
    switch (sent.ValType) {
        case lvReal:
            return std::fabs(got.RealVal - sent.RealVal) <=
                   kRealTolerance * std::fabs(sent.RealVal) + 1e-300;
        case lvByte:
            return got.ByteVal == sent.ByteVal;
        case lvWord:
            return got.WordVal == sent.WordVal;
        case lvString:
            return got.StrVal.View() == sent.StrVal.View();
        default:
            return got.LongVal == sent.LongVal;
    }
}

void Values(tInput& input) {
    const tLecomMsg sent = Record(input);
    std::optional<std::string> field = LecomValueField(sent);
    // A real that no text of the receiver's length carries (one that rounds
    // beyond the largest double) is refused; every other value has a field.
    if (!field && sent.ValType == lvReal) return;
    if (!field) Fail("no value field for type " + Num(sent.ValType));
    std::string text = *field;
    const tLecomText kind = KindOf(text.empty() ? '\0' : text.front(), text);
    if (text.size() > LecomTextMax(kind)) {
        Fail("value field \"" + *field + "\" is longer than a receiver takes (" +
             Num(LecomTextMax(kind)) + " characters)");
    }
    tLecomMsg got{};
    got.StrVal.Assign(text);
    if (LecomDecodeValue(kind, got) != tLecomDecode::Ok) {
        Fail("value field \"" + *field + "\" is refused by the decoder");
    }
    if (got.ValType != sent.ValType || !Same(sent, got)) {
        Fail("value field \"" + *field + "\" decodes to another value");
    }
}

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace wirelab::fuzz;
    tInput input(data, size);
    while (!input.Empty()) {
        switch (input.Below(3)) {
            case 0:
                DecodeText(input);
                break;
            case 1:
                Codes(input);
                break;
            default:
                Values(input);
                break;
        }
    }
    return 0;
}
