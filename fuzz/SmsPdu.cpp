// The PDU decoder on arbitrary text, from a heap copy of exactly its size.
// Oracles: a decoded message reports its length as its text's plus 32 and
// keeps its fields within their sizes; what it decodes, the encoder writes
// again in a form that decodes to the same message.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "channels/sms/SmsCodec.h"
#include "fuzz/FuzzSupport.h"

namespace wirelab::fuzz {
namespace {

// Address digits are hexadecimal; the encoder writes them in upper case.
bool SameDigits(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// The fields a PDU carries; Status is the phone's, not the PDU's.
bool SameMessage(const tSmsMsg& a, const tSmsMsg& b) {
    return a.FirstOctet == b.FirstOctet && a.MsgRef == b.MsgRef && a.AddrType == b.AddrType &&
           SameDigits(a.Address.View(), b.Address.View()) && a.PID == b.PID && a.DCS == b.DCS &&
           a.Text.View() == b.Text.View() && a.VPFormat == b.VPFormat &&
           (a.VPFormat != kRelativeValidity ||
            (a.VPMinutes == b.VPMinutes && a.VPDays == b.VPDays)) &&
           (a.VPFormat != kTimeStamp || (a.TimeStamp == b.TimeStamp && a.TimeZone == b.TimeZone));
}

void Check(const tSmsMsg& msg, std::uint16_t length) {
    if (msg.Address.Length > kSmsMaxAddress) Fail("address longer than its field");
    if (msg.Text.Length > kSmsMaxText) Fail("text longer than its field");
    if (length != msg.Text.View().size() + 32) Fail("decoded length is not the text's plus 32");
}

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace wirelab;
    using namespace wirelab::fuzz;
    auto copy = std::make_unique<char[]>(size);
    std::copy(data, data + size, copy.get());
    tSmsMsg msg{};
    const std::uint16_t length = DecodeSmsPdu(msg, std::string_view(copy.get(), size));
    if (length == 0) return 0;
    Check(msg, length);
    std::string pdu = EncodeSmsPdu(msg);
    if (pdu.empty()) return 0;  // decoded fields the encoder may refuse (a time zone, say)
    pdu.pop_back();             // Ctrl-Z
    tSmsMsg again{};
    const std::uint16_t againLength = DecodeSmsPdu(again, pdu);
    if (againLength == 0) Fail("the encoder wrote a PDU the decoder refuses: " + pdu);
    if (!SameMessage(msg, again))
        Fail("decoded, written and decoded again, a message changed: " + pdu);
    return 0;
}
