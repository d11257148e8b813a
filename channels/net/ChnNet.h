// The network port channel: the bottom layer of a stack over a serial port
// that a server on the network offers, by Telnet with the COM-PORT option
// (RFC 2217) or as a raw TCP byte stream. Toward the layers above it behaves as
// the serial port layer does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "channels/core/ChnVirt.h"
// The numbered parameters and the line-error codes, shared with the serial port.
#include "channels/serial/LineKeys.h"

namespace wirelab {

// Keys: HOST='name or address' PORT=n MODE=RFC2217|RAW, the serial port's line
// keys BD BIT PAR STO DTR RTS FLO with their meanings (FLO as SET-CONTROL),
// LRB as the serial port's key, taken and shown again, and CTO the time the
// whole connect may take in ms (lookup, TCP connect and negotiation). With
// MODE=RAW the line settings and modem lines stay with the server. Received
// bytes wait in a queue of kPortQueueSize bytes, read from the socket in
// blocks whatever LRB says; while the queue is full the socket is not read,
// and the network holds the sender back. Data that arrives before the link is up is
// dropped, as the serial port purges its queues when it connects.
//
// Numbered parameters bpModemLines ... bpDCD and bpBreak as the serial port's
// (channels/serial/LineKeys.h): DTR, RTS and the break go out as SET-CONTROL,
// the modem status is the last NOTIFY-MODEMSTATE, also while the link is being
// set up. A raw link has no modem lines: setting them does nothing, and the
// status query reports none; a break over it is refused with kGlobalError, as
// it could not be sent.
class tChnNet final : public TChnVirt {
public:
    // Result codes of this layer (low byte, class NET); ChErrorDetail() says
    // more, with the peer's address ("connection closed by peer 127.0.0.1:2217"):
    // "Connection closed by peer": the peer closed or reset an open connection
    static constexpr std::uint8_t kClosedByPeer = 0x20;
    // "Connection refused": nothing listens on the port
    static constexpr std::uint8_t kRefused = 0x21;
    // "Connect time-out": CTO passed before the link was ready
    static constexpr std::uint8_t kConnectTimeOut = 0x22;
    // "Host not found": the name lookup found no address
    static constexpr std::uint8_t kHostNotFound = 0x23;
    // "Host unreachable": no route to the host, or the network is down
    static constexpr std::uint8_t kUnreachable = 0x24;
    // "Line setting refused by server": an answer differs from what was asked
    static constexpr std::uint8_t kSettingRefused = 0x25;
    // "Telnet option refused by server": COM-PORT-OPTION or BINARY refused
    static constexpr std::uint8_t kOptionRefused = 0x26;
    // "Telnet protocol error": a broken command or COM-PORT message came in
    static constexpr std::uint8_t kTelnetError = 0x27;
    // Shared codes used as by the serial port: kNotClose, kNotOpen, kNotConnect,
    // kConnectError (no host or port given, or the connect failed otherwise),
    // kNextNotExists, kParamStringError, kGlobalError (a message over 4000
    // bytes, a full send queue, a numbered parameter without a connection, any
    // other socket failure), and 0x01..0x1F, the line errors the server
    // notified (kLineOverrun ... kLineBreak, channels/serial/SerialPort.h).

    enum class tMode : std::uint8_t { Rfc2217, Raw };

    // The ready word: the three stable states, and the steps of a connect,
    // during which the state word stays 1.
    enum class tPhase : std::uint16_t {
        Closed = kStateClosed,
        Open = kStateOpen,
        Connected = kStateConnected,
        Connecting = 3,   // name lookup and TCP connect
        Negotiating = 4,  // waiting for the server to agree to the Telnet options
        Configuring = 5,  // line settings sent; waiting for the server's answers
    };

    // The send-ready word.
    enum class tSendState : std::uint16_t {
        Idle = 0,          // ready for the next message
        NotConnected = 1,  // no connection
        Sending = 2,       // the network has not yet taken every byte
        Break = 3,         // the server holds the line in a break (bpBreak)
    };

    tChnNet();
    ~tChnNet() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) override;
    std::uint32_t ChGetBinParam(std::uint16_t cls, std::uint16_t number) override;
    void ChOpen() override;
    // Lets a connection go; the keys stay.
    void ChClose() override;
    // Starts the connect; ChState/ChReady move it on and end it with state 2,
    // or with state 1 and the reason in the result.
    void ChConnect() override;
    // Hands on what the network takes now, then closes the connection once
    // the server has what was reported sent, waiting at most 2 s for it.
    void ChDisConnect() override;
    // The bytes are copied: the caller's buffer is free again at once.
    void ChSend(const void* data, std::uint16_t length) override;
    // 0 idle; otherwise bytes still wait for the network.
    std::uint16_t ChSendReady() override;
    // Drops what waits here and asks the server to purge its transmit buffer.
    void ChSendFlush() override;
    std::uint16_t ChReceiveReady() override;
    // Bytes that do not fit the receive buffer stay for the next call.
    void ChReceive(std::uint16_t& length) override;
    std::uint8_t ChReceiveChar() override;
    // Codes as ChReceiveChar's.
    std::uint16_t ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) override;
    // The socket while there is one: for reading while the received queue has
    // room, for writing while the connect is under way or output waits for it.
    void ChWaitFds(std::vector<tWaitFd>& fds) override;
    // Drops what has arrived and asks the server to purge its receive buffer;
    // bytes already on the way arrive after it. With the link gone it drops
    // what had arrived all the same, and reports the loss.
    void ChReceiveFlush() override;
    std::string ChResultStr(tChnResult code) override;
    void ChTick() override;
    void ChSendTick() override;

private:
    struct tImpl;  // the connection, its queues and the connect machine
    std::unique_ptr<tImpl> impl_;
};

using TAddChnNet = TAddLayer<tChnNet>;

}  // namespace wirelab
