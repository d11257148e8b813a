#include "bench/core/Counters.h"

#include "channels/serial/SerialPort.h"

namespace wirelab {

namespace {

// 1234567 as "1 234 567": long counts are read at a glance.
std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
    return digits;
}

std::string Direction(const char* name, std::uint64_t bytes, std::uint64_t count, bool messages) {
    std::string text = std::string(name) + " " + Grouped(bytes) + " B";
    if (messages) text += " in " + Grouped(count) + (count == 1 ? " message" : " messages");
    return text;
}

}  // namespace

void tChannelCounters::CountReceiveCode(tChnResult code, bool fromLineLayer) {
    const auto bits = static_cast<std::uint32_t>(code & 0xFF);
    if (!fromLineLayer || code == 0 || bits > kLineErrorMask) return;
    if ((bits & (kLineOverflow | kLineOverrun)) != 0) ++overruns;
    if ((bits & kLineParity) != 0) ++parityErrors;
    if ((bits & kLineFraming) != 0) ++framingErrors;
    if ((bits & kLineBreak) != 0) ++breaks;
}

std::string CountersText(const tChannelCounters& counters, bool messages) {
    return Direction("RX", counters.receivedBytes, counters.receivedMessages, messages) + " \xB7 " +
           Direction("TX", counters.sentBytes, counters.sentMessages, messages) + "\noverrun " +
           Grouped(counters.overruns) + " \xB7 parity " + Grouped(counters.parityErrors) +
           " \xB7 framing " + Grouped(counters.framingErrors) + " \xB7 break " +
           Grouped(counters.breaks);
}

}  // namespace wirelab
