#include "channels/net/Rfc2217.h"

#include <algorithm>

namespace wirelab {

using namespace telnet;

// --- the parser -------------------------------------------------------------

tTelnetEvent tTelnetParser::Feed(std::uint8_t byte) {
    switch (state_) {
        case tState::Data:
            if (byte == kIac) {
                state_ = tState::Command;
                return tTelnetEvent::None;
            }
            data_ = byte;
            return tTelnetEvent::Data;
        case tState::Command:
            return AfterIac(byte);
        case tState::Option:
            option_ = byte;
            state_ = tState::Data;
            return tTelnetEvent::Negotiation;
        case tState::SubOption:
            option_ = byte;
            length_ = 0;
            overflow_ = false;
            state_ = tState::SubData;
            return tTelnetEvent::None;
        case tState::SubData:
            if (byte == kIac) {
                state_ = tState::SubCommand;
                return tTelnetEvent::None;
            }
            return SubByte(byte);
        case tState::SubCommand:
            if (byte == kIac) {
                state_ = tState::SubData;
                return SubByte(byte);
            }
            if (byte == kSe) {
                state_ = tState::Data;
                return overflow_ ? tTelnetEvent::None : tTelnetEvent::Subnegotiation;
            }
            // Only IAC and SE may follow IAC inside a subnegotiation: the
            // subnegotiation is dropped and the byte read as a new command.
            AfterIac(byte);
            return tTelnetEvent::Error;
    }
    return tTelnetEvent::None;
}

tTelnetEvent tTelnetParser::AfterIac(std::uint8_t byte) {
    switch (byte) {
        case kIac:
            data_ = byte;
            state_ = tState::Data;
            return tTelnetEvent::Data;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            verb_ = byte;
            state_ = tState::Option;
            return tTelnetEvent::None;
        case kSb:
            state_ = tState::SubOption;
            return tTelnetEvent::None;
        default:
            // NOP, data mark, go-ahead and the other one-byte commands carry
            // nothing for a serial line; a lone SE ends nothing.
            state_ = tState::Data;
            return tTelnetEvent::None;
    }
}

// The first byte past the limit reports the overflow; the rest of the
// subnegotiation is skipped up to its IAC SE.
tTelnetEvent tTelnetParser::SubByte(std::uint8_t byte) {
    if (overflow_) return tTelnetEvent::None;
    if (length_ == payload_.size()) {
        overflow_ = true;
        return tTelnetEvent::Error;
    }
    payload_[length_++] = byte;
    return tTelnetEvent::None;
}

// --- writing ----------------------------------------------------------------

void AppendTelnetData(std::vector<std::uint8_t>& out, const std::uint8_t* data,
                      std::size_t length) {
    const std::uint8_t* end = data + length;
    while (data != end) {
        const std::uint8_t* iac = std::find(data, end, kIac);
        out.insert(out.end(), data, iac);
        if (iac == end) break;
        out.push_back(kIac);
        out.push_back(kIac);
        data = iac + 1;
    }
}

void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    out.push_back(kIac);
    out.push_back(verb);
    out.push_back(option);
}

void AppendComPort(std::vector<std::uint8_t>& out, tComPort command, std::uint32_t value,
                   std::size_t width) {
    out.push_back(kIac);
    out.push_back(kSb);
    out.push_back(kComPort);
    out.push_back(static_cast<std::uint8_t>(command));
    for (std::size_t i = width; i-- > 0;) {
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        AppendTelnetData(out, &byte, 1);
    }
    out.push_back(kIac);
    out.push_back(kSe);
}

// --- options ----------------------------------------------------------------

namespace {

bool WantedHere(std::uint8_t option) {
    return option == kBinary || option == kSga || option == kComPort;
}

bool WantedThere(std::uint8_t option) {
    return option == kBinary || option == kSga;
}

// One side of an option: on is WILL (their side) or DO (our side), the answer
// agrees with agree and refuses with refuse.
void Negotiate(tOptionState& state, bool on, bool wanted, std::uint8_t agree, std::uint8_t refuse,
               std::uint8_t option, std::vector<std::uint8_t>& out) {
    switch (state) {
        case tOptionState::No:
            if (!on) return;
            if (wanted) state = tOptionState::Yes;
            AppendNegotiation(out, wanted ? agree : refuse, option);
            return;
        case tOptionState::WantYes:
            // The answer to our own request: agreed or refused, never answered.
            state = on ? tOptionState::Yes : tOptionState::No;
            return;
        case tOptionState::Yes:
            if (on) return;
            state = tOptionState::No;
            AppendNegotiation(out, refuse, option);
            return;
    }
}

}  // namespace

void tTelnetOptions::Start(std::vector<std::uint8_t>& out) {
    for (std::uint8_t option : {kBinary, kSga, kComPort}) {
        local_[option] = tOptionState::WantYes;
        AppendNegotiation(out, kWill, option);
    }
    for (std::uint8_t option : {kBinary, kSga}) {
        remote_[option] = tOptionState::WantYes;
        AppendNegotiation(out, kDo, option);
    }
}

void tTelnetOptions::Answer(std::uint8_t verb, std::uint8_t option,
                            std::vector<std::uint8_t>& out) {
    switch (verb) {
        case kWill:
        case kWont:
            return Negotiate(remote_[option], verb == kWill, WantedThere(option), kDo, kDont,
                             option, out);
        case kDo:
        case kDont:
            return Negotiate(local_[option], verb == kDo, WantedHere(option), kWill, kWont, option,
                             out);
        default:
            return;
    }
}

// --- COM-PORT messages ------------------------------------------------------

namespace {

// The length of a server message's value; -1 for any length.
int ValueLength(tComPort command) {
    switch (command) {
        case tComPort::Signature:
            return -1;
        case tComPort::SetBaudRate:
            return 4;
        case tComPort::FlowControlSuspend:
        case tComPort::FlowControlResume:
            return 0;
        default:
            return 1;
    }
}

}  // namespace

tReplyKind ParseComPortReply(const std::uint8_t* payload, std::size_t length,
                             tComPortReply& reply) {
    if (length == 0 || payload[0] < kServerOffset) return tReplyKind::Broken;
    const int number = payload[0] - kServerOffset;
    if (number > static_cast<int>(tComPort::PurgeData)) return tReplyKind::Unknown;
    reply.command = static_cast<tComPort>(number);
    const int width = ValueLength(reply.command);
    if (width < 0) {
        reply.value = 0;
        return tReplyKind::Known;
    }
    if (length != static_cast<std::size_t>(width) + 1) return tReplyKind::Broken;
    reply.value = 0;
    for (int i = 1; i <= width; ++i) reply.value = reply.value << 8 | payload[i];
    return tReplyKind::Known;
}

const char* ComPortName(tComPort command) {
    switch (command) {
        case tComPort::Signature:
            return "SIGNATURE";
        case tComPort::SetBaudRate:
            return "SET-BAUDRATE";
        case tComPort::SetDataSize:
            return "SET-DATASIZE";
        case tComPort::SetParity:
            return "SET-PARITY";
        case tComPort::SetStopSize:
            return "SET-STOPSIZE";
        case tComPort::SetControl:
            return "SET-CONTROL";
        case tComPort::NotifyLineState:
            return "NOTIFY-LINESTATE";
        case tComPort::NotifyModemState:
            return "NOTIFY-MODEMSTATE";
        case tComPort::FlowControlSuspend:
            return "FLOWCONTROL-SUSPEND";
        case tComPort::FlowControlResume:
            return "FLOWCONTROL-RESUME";
        case tComPort::SetLineStateMask:
            return "SET-LINESTATE-MASK";
        case tComPort::SetModemStateMask:
            return "SET-MODEMSTATE-MASK";
        case tComPort::PurgeData:
            return "PURGE-DATA";
    }
    return "COM-PORT";
}

}  // namespace wirelab
