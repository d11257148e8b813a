#pragma once
// A scripted COM-PORT server on the loopback, for what a real server cannot be
// made to do: it greets with its option requests, answers every COM-PORT
// command with the value asked (or one the test sets, or not at all), and
// records what the client sent. Like a server whose device talks first, it can
// put device data before its greeting and before each answer; like one whose
// device has stopped, it can stop reading. Driven by the test thread through
// Serve().

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "channels/net/Rfc2217.h"
#include "tests/support/TcpPeer.h"

namespace wirelab::test {

using Bytes = std::vector<std::uint8_t>;

// One COM-PORT command of the client.
struct tClientCommand {
    tComPort command;
    std::uint32_t value;
    bool operator==(const tClientCommand&) const = default;
};

class ComPortPeer {
public:
    explicit ComPortPeer(const char* address = "127.0.0.1") : tcp(address) {}

    // Accepts the client, greets it once, reads and answers what came.
    void Serve();
    // Forgets the client before, for the next one.
    void Restart();
    // Data to the client, 0xFF doubled.
    void SendData(const Bytes& data);
    // A COM-PORT message of the server (command + kServerOffset) with a value
    // of width bytes.
    void SendReply(tComPort command, std::uint32_t value, std::size_t width = 1);

    TcpPeer tcp;
    // The options the server asks for when the client connects.
    Bytes greeting{telnet::kIac,    telnet::kDo,  telnet::kComPort, telnet::kIac,   telnet::kDo,
                   telnet::kBinary, telnet::kIac, telnet::kWill,    telnet::kBinary};
    std::map<tComPort, std::uint32_t> answerWith;  // in place of the value asked
    std::set<tComPort> unanswered;
    bool answer = true;
    // Device data sent before the greeting and again before each answer.
    Bytes chatter;
    // False: Serve reads nothing (and so answers nothing); what the client
    // sends waits in the kernel, as far as the receive buffer takes it.
    bool reading = true;

    Bytes wire;  // every byte the client sent
    Bytes data;  // the client's data, Telnet removed
    std::vector<tClientCommand> commands;
    std::vector<std::uint8_t> refusals;  // options the client answered WONT or DONT

private:
    void Command(const std::uint8_t* payload, std::size_t length);

    tTelnetParser parser_;
    bool greeted_ = false;
};

}  // namespace wirelab::test
