// Two framed-packet stacks joined by a wire in each direction, each sending
// numbered frames of random bytes to the other, with one frame in every N
// given a single-bit error on the wire.
//
// What is checked, per direction:
//  - every frame delivered carries a number above the last one delivered
//    (none twice, none out of order) and exactly the bytes sent under it;
//  - every frame skipped over was one given a bit error: an intact frame is
//    never lost;
//  - a frame given a bit error is never delivered. Its loss is reported:
//    either the receiver raised a receive error code (CRC Error, Error ETX,
//    Error Previous SOH, Error Msg Len) between the last delivery and the
//    next, or the frame is simply missing and the gap in the numbers is
//    exactly the frames given errors (a flipped bit in the destination, or
//    in a DLE, can make a frame unrecognisable without an error).
// A failed check ends the soak with its reason.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/stack/Stack.h"
#include "soak/Wire.h"

namespace wirelab::soak {

struct tFigures {
    std::uint64_t sent = 0;
    std::uint64_t delivered = 0;
    std::uint64_t bytes = 0;                     // message bytes delivered
    std::uint64_t corrupted = 0;                 // frames given a bit error
    std::uint64_t lostWithCode = 0;              // of them, lost with a receive error code raised
    std::uint64_t lostSilently = 0;              // of them, lost with only the gap to show it
    std::uint64_t lostAtEnd = 0;                 // of them, still undelivered when the soak ended
    std::map<std::string, std::uint64_t> codes;  // receive error codes by text
};

class tDirection {
public:
    tDirection(std::string name, TChnVirt& sender, TChnVirt& receiver, tWire& wire,
               std::uint16_t ownNode, std::uint16_t destNode, std::uint32_t corruptEvery,
               std::uint32_t seed);

    // One round: send if there is room, carry the wire, collect and check.
    void Poll(bool sending);
    // True when every frame sent has been delivered or given an error.
    bool Settled() const;
    // Frames still undelivered at the end: those given errors are counted, an
    // intact one fails the soak.
    void Finish();
    bool Stalled(double seconds) const;

    const std::string& Name() const { return name_; }
    const tFigures& Figures() const { return figures_; }

private:
    void Send();
    std::uint16_t WireLength(const std::vector<std::uint8_t>& message);
    void Collect();
    void Check(const std::uint8_t* data, std::uint16_t length);
    void AccountGap(std::uint64_t number);

    std::string name_;
    TChnVirt& sender_;
    TChnVirt& receiver_;
    tWire& wire_;
    std::uint16_t ownNode_;
    std::uint16_t destNode_;
    std::uint32_t corruptEvery_;
    std::mt19937_64 random_;
    // A stack of the same framing over a mailbox of its own: the length of
    // each frame on the wire, as the sender writes it.
    tMailBox scratch_{4096};
    tMailBox unused_{16};
    std::unique_ptr<tLayerStack> encoder_;
    std::vector<std::uint8_t> message_;  // the frame being sent: kept until the send is done
    std::vector<std::uint8_t> buffer_;   // the receiver's buffer
    std::uint64_t next_ = 1;             // number of the next frame to send
    std::uint64_t last_ = 0;             // number of the last frame delivered
    std::uint64_t wireOffset_ = 0;       // stream offset where the next frame begins
    std::set<std::uint64_t> corrupted_;  // frames given a bit error, not yet passed
    bool codeSinceDelivery_ = false;
    double lastProgress_ = 0;
    tFigures figures_;
};

// The message sent under a number: the number, then bytes of a generator
// seeded by it, one in eight of them DLE so that doubling is everywhere.
std::vector<std::uint8_t> Message(std::uint64_t number);

// Seconds since the soak began.
double Now();

}  // namespace wirelab::soak
