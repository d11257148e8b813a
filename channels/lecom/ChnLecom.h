// LECOM master/slave protocol layer: the application exchanges one tLecomMsg
// record per telegram; a master sends requests to node DNO and decodes replies,
// a slave decodes the requests for its node NOD and sends the replies it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "channels/core/ChnVirt.h"
#include "channels/lecom/LecomMsg.h"

namespace wirelab {

// Error numbers of this layer (low byte of its result codes), with their texts.
// "BCC Error": the block check does not match.
constexpr std::uint8_t kLecomBccError = 0x20;
// "EOT Error": EOT among the value characters of a reply.
constexpr std::uint8_t kLecomEotError = 0x21;
// "Len Msg Error": a value text too long, or a hex value of a wrong length.
constexpr std::uint8_t kLecomLenMsgError = 0x22;
// "Numeric Value Error": a real value that does not convert.
constexpr std::uint8_t kLecomNumericValueError = 0x23;
// Shared codes used: kNotReceiveReady, kNotConnect, kNextNotExists (send without a layer
// below), kParamStringError, kGlobalError (telegram does not fit LSB, or holds a code,
// value or address that no receiver takes; a send of fewer bytes than a record; receive
// error from below at the BCC; no room for a record; a reply broken by ACK/NAK).

class tChnLecom : public TChnVirt {
public:
    // The receive states of both roles, kept in the receive-ready word: ChReceiveReady
    // answers them while connected, so a reader that feeds the layer a byte at a time
    // sees where each byte took the telegram. 0 is "a record is ready".
    enum class tRxState : std::uint16_t {
        Ready = 0,         // waiting for ChReceive to collect the record
        Idle = 1,          // not connected
        WaitReply = 2,     // master: ACK, NAK or STX
        Code = 3,          // first code character or "!" after STX
        Code2 = 4,         // second code character
        ValueStart = 5,    // type character, first digit, EOT or '?'
        Real = 6,          // decimal characters up to ETX
        Hex = 7,           // hexadecimal characters up to ETX
        String = 8,        // string characters up to ETX
        Bcc = 9,           // the block check
        ErrorReply = 10,   // master: ETX after '?'
        ErrorBcc = 11,     // master: the block check after '?' ETX
        WaitRequest = 20,  // slave: EOT
        Address1 = 21,     // slave: first address digit
        Address2 = 22,     // slave: second address digit
        Request = 23,      // slave: STX, "!" or the first code character
        ReadCode2 = 24,    // slave: second code character of a read request
        WaitEnq = 26,      // slave: ENQ closing a read request
        Octal = 27,        // octal characters up to ETX
    };

    tChnLecom();
    ~tChnLecom() override;

    // Keys: MAS (MASTER or SLAVE), LSB (send buffer size, 0..32750), NOD (own node)
    // and DNO (destination node), both 0..255, SCD (ON: codes with a subcode).
    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChConnect() override;
    void ChDisConnect() override;
    // data is a tLecomMsg; length 0 or at least a record, a shorter one is refused.
    // A record that makes no telegram sends nothing.
    void ChSend(const void* data, std::uint16_t length) override;
    // 0: a decoded record is in the receive buffer (which must hold a whole tLecomMsg).
    std::uint16_t ChReceiveReady() override;
    // Collects the record (length is always 0) and arms the receiver again.
    void ChReceive(std::uint16_t& length) override;
    void ChReceiveFlush() override;
    // Source is always 0; destination is the address of the last request a slave took.
    void ChGetNode(std::uint16_t& source, std::uint16_t& destination) override;
    std::string ChResultStr(tChnResult code) override;
    void ChReceiveTick() override;

    // True for MAS=MASTER: what arrives are replies, not requests.
    bool Master() const;
    // A slave takes the requests for every node, as a reader that only listens to a
    // line does; ChGetNode names the node of each. Off at creation.
    void TakeEveryNode(bool on);

private:
    struct tImpl;  // the settings, the send buffer and the receiver
    std::unique_ptr<tImpl> impl_;
};

using TAddChnLecom = TAddLayer<tChnLecom>;

}  // namespace wirelab
