#include "tests/support/ComPortPeer.h"

namespace wirelab::test {

void ComPortPeer::Serve() {
    if (!tcp.Accept()) return;
    if (!greeted_) {
        SendData(chatter);
        tcp.Send(greeting);
        greeted_ = true;
    }
    if (!reading) return;
    const Bytes in = tcp.Read();
    wire.insert(wire.end(), in.begin(), in.end());
    for (std::uint8_t byte : in) {
        switch (parser_.Feed(byte)) {
            case tTelnetEvent::Data:
                data.push_back(parser_.DataByte());
                break;
            case tTelnetEvent::Negotiation:
                if (parser_.Verb() == telnet::kWont || parser_.Verb() == telnet::kDont)
                    refusals.push_back(parser_.Option());
                break;
            case tTelnetEvent::Subnegotiation:
                if (parser_.Option() == telnet::kComPort)
                    Command(parser_.Payload(), parser_.PayloadLength());
                break;
            default:
                break;
        }
    }
}

void ComPortPeer::Restart() {
    tcp.Close();
    parser_ = tTelnetParser();
    greeted_ = false;
}

void ComPortPeer::Command(const std::uint8_t* payload, std::size_t length) {
    if (length == 0) return;
    const auto command = static_cast<tComPort>(payload[0]);
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < length; ++i) value = value << 8 | payload[i];
    commands.push_back({command, value});
    if (!answer || unanswered.contains(command)) return;
    SendData(chatter);
    const auto other = answerWith.find(command);
    SendReply(command, other != answerWith.end() ? other->second : value, length - 1);
}

void ComPortPeer::SendData(const Bytes& bytes) {
    if (bytes.empty()) return;
    Bytes out;
    AppendTelnetData(out, bytes.data(), bytes.size());
    tcp.Send(out);
}

void ComPortPeer::SendReply(tComPort command, std::uint32_t value, std::size_t width) {
    Bytes out;
    const auto reply =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(command) + kServerOffset);
    AppendComPort(out, static_cast<tComPort>(reply), value, width);
    tcp.Send(out);
}

}  // namespace wirelab::test
