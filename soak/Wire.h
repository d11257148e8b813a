// One direction of the line between two framed-packet stacks in the soak:
// the bytes the sending stack wrote, carried to the receiving stack by the
// soak itself (a cable direction, tests/support/Cable.h), with single-bit
// errors put in at chosen stream offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "channels/mbox/ChnMBox.h"
#include "tests/support/Cable.h"

namespace wirelab::soak {

// A mailbox of the simulated line as an end of the wire: what a stack sent
// into it is taken, what the wire gives goes into it for a stack to receive.
class tMailboxEnd final : public IWireEnd {
public:
    explicit tMailboxEnd(tMailBox& box) : box_(box) {}
    std::size_t Take(std::uint8_t* data, std::size_t capacity) override;
    std::size_t Give(const std::uint8_t* data, std::size_t length) override;

private:
    tMailBox& box_;
};

// Carries the bytes across, flipping the bits asked for on the way.
class tWire {
public:
    // The ends stay the caller's and must outlive the wire.
    tWire(IWireEnd& from, IWireEnd& to);

    // The byte at this offset of the stream (counted from the first byte the
    // sender wrote) crosses with mask XORed in.
    void Corrupt(std::uint64_t offset, std::uint8_t mask) { flips_[offset] ^= mask; }
    // Moves what the sender has written on towards the receiver.
    void Move() { cable_.Carry(from_, to_); }
    // Bytes taken from the sender, not yet given to the receiver.
    std::size_t Backlog() const { return cable_.InFlight(); }

private:
    void Flip(std::vector<std::uint8_t>& bytes);

    IWireEnd& from_;
    IWireEnd& to_;
    CableDirection cable_;
    std::uint64_t taken_ = 0;
    std::map<std::uint64_t, std::uint8_t> flips_;
};

}  // namespace wirelab::soak
