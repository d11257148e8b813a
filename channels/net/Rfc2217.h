// The Telnet side of a serial port reached over the network: the byte stream
// with its commands (RFC 854/855), the options a client runs (RFC 1143's rules)
// and the messages of the COM-PORT option (RFC 2217).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wirelab {

namespace telnet {

inline constexpr std::uint8_t kIac = 255;   // interpret as command; doubled in data
inline constexpr std::uint8_t kDont = 254;  // asks the peer not to run an option
inline constexpr std::uint8_t kDo = 253;    // asks the peer to run an option
inline constexpr std::uint8_t kWont = 252;  // refuses to run an option
inline constexpr std::uint8_t kWill = 251;  // offers to run an option
inline constexpr std::uint8_t kSb = 250;    // begins a subnegotiation
inline constexpr std::uint8_t kSe = 240;    // ends a subnegotiation

inline constexpr std::uint8_t kBinary = 0;    // 8-bit data without NVT rules
inline constexpr std::uint8_t kEcho = 1;      // the peer echoes what it gets
inline constexpr std::uint8_t kSga = 3;       // suppress go-ahead
inline constexpr std::uint8_t kComPort = 44;  // COM-PORT-OPTION

// A subnegotiation longer than this is broken; the COM-PORT option's longest
// message (a signature text) is far shorter.
inline constexpr std::size_t kMaxSubnegotiation = 256;

}  // namespace telnet

// What one byte made of the Telnet stream.
enum class tTelnetEvent {
    None,            // part of a command, or a command without meaning here
    Data,            // a data byte: DataByte()
    Negotiation,     // WILL, WONT, DO or DONT: Verb() and Option()
    Subnegotiation,  // a whole IAC SB ... IAC SE: Option() and Payload()
    Error,           // a broken sequence; the parser has resynchronised
};

// The receiver of a Telnet stream, fed one byte at a time, so a command split
// across reads decodes as when whole.
class tTelnetParser {
public:
    tTelnetEvent Feed(std::uint8_t byte);

    std::uint8_t DataByte() const { return data_; }
    std::uint8_t Verb() const { return verb_; }
    std::uint8_t Option() const { return option_; }
    // The bytes between the option and IAC SE, doubled IACs single again.
    const std::uint8_t* Payload() const { return payload_.data(); }
    std::size_t PayloadLength() const { return length_; }

    // The states, named after what is awaited.
    enum class tState : std::uint8_t {
        Data,        // a data byte or IAC
        Command,     // the byte after IAC
        Option,      // the option of WILL, WONT, DO or DONT
        SubOption,   // the option after IAC SB
        SubData,     // payload bytes or IAC
        SubCommand,  // the byte after IAC inside a subnegotiation: IAC or SE
    };
    tState State() const { return state_; }

private:
    tTelnetEvent AfterIac(std::uint8_t byte);
    tTelnetEvent SubByte(std::uint8_t byte);

    tState state_ = tState::Data;
    std::uint8_t data_ = 0;
    std::uint8_t verb_ = 0;
    std::uint8_t option_ = 0;
    bool overflow_ = false;  // the subnegotiation under way is too long
    std::array<std::uint8_t, telnet::kMaxSubnegotiation> payload_{};
    std::size_t length_ = 0;
};

// Appends data with every 0xFF doubled.
void AppendTelnetData(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t length);
// Appends IAC verb option.
void AppendNegotiation(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option);

// The option states of each side, after RFC 1143 for a party that never turns
// an option off on its own: an option is off, asked for, or on.
enum class tOptionState : std::uint8_t { No, WantYes, Yes };

class tTelnetOptions {
public:
    // Asks for the options a client of a serial port runs: this side runs
    // BINARY, SGA and COM-PORT-OPTION, the peer BINARY and SGA.
    void Start(std::vector<std::uint8_t>& out);
    // Answers the peer's WILL, WONT, DO or DONT into out: agrees to what this
    // side wants, refuses everything else, and never answers an answer.
    void Answer(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out);

    // Whether this side runs the option (the peer said DO).
    tOptionState Local(std::uint8_t option) const { return local_[option]; }
    // Whether the peer runs the option (the peer said WILL).
    tOptionState Remote(std::uint8_t option) const { return remote_[option]; }

private:
    std::array<tOptionState, 256> local_{};
    std::array<tOptionState, 256> remote_{};
};

// Commands of the COM-PORT option from client to server; the server answers
// and notifies with the same number plus kServerOffset.
enum class tComPort : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

namespace rfc2217 {

// Values of SET-PARITY.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
// Values of SET-CONTROL.
inline constexpr std::uint8_t kNoFlowControl = 1;
inline constexpr std::uint8_t kXonXoffFlowControl = 2;
inline constexpr std::uint8_t kHardwareFlowControl = 3;
inline constexpr std::uint8_t kBreakOn = 5;
inline constexpr std::uint8_t kBreakOff = 6;
inline constexpr std::uint8_t kDtrOn = 8;
inline constexpr std::uint8_t kDtrOff = 9;
inline constexpr std::uint8_t kRtsOn = 11;
inline constexpr std::uint8_t kRtsOff = 12;
inline constexpr std::uint8_t kInboundXonXoff = 15;
inline constexpr std::uint8_t kInboundHardware = 16;
// The highest SET-CONTROL value of the outbound flow-control group.
inline constexpr std::uint8_t kLastOutboundFlow = 3;
// Values of PURGE-DATA: the server's buffer towards the client, towards the
// device, or both.
inline constexpr std::uint8_t kPurgeReceive = 1;
inline constexpr std::uint8_t kPurgeTransmit = 2;
inline constexpr std::uint8_t kPurgeBoth = 3;
// NOTIFY-LINESTATE bits of the receive errors; they are the line-error bits
// of the serial port (kLineOverrun ... kLineBreak).
inline constexpr std::uint8_t kLineErrors = 0x1E;
// NOTIFY-MODEMSTATE bits of the line states; they are the modem status bits
// of the serial port (kModemCTS ... kModemDCD).
inline constexpr std::uint8_t kModemLines = 0xF0;

}  // namespace rfc2217

// Appends IAC SB COM-PORT command value IAC SE, the value big-endian in
// width bytes (1 or 4) and its 0xFF bytes doubled.
void AppendComPort(std::vector<std::uint8_t>& out, tComPort command, std::uint32_t value,
                   std::size_t width);

// A message of the server, from the payload of a COM-PORT subnegotiation.
struct tComPortReply {
    tComPort command = tComPort::Signature;  // without kServerOffset
    std::uint32_t value = 0;                 // 0 for messages without a value
};

enum class tReplyKind {
    Known,    // reply holds the message
    Unknown,  // a command this client does not know: to be ignored
    Broken,   // not a server message, or a known one of the wrong length
};
tReplyKind ParseComPortReply(const std::uint8_t* payload, std::size_t length, tComPortReply& reply);

// "SET-BAUDRATE" and so on, for detail texts.
const char* ComPortName(tComPort command);

}  // namespace wirelab
