// One direction of the line between two framed-packet stacks in the soak:
// the bytes the sending stack wrote, carried to the receiving stack by the
// soak itself, with single-bit errors put in at chosen stream offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "channels/mbox/ChnMBox.h"

namespace wirelab::soak {

// Where the bytes come from and go to: two mailboxes of the simulated line,
// or the masters of two pseudo-terminals.
class tWireEnds {
public:
    virtual ~tWireEnds() = default;
    // Bytes the sender has written, up to capacity; never waits.
    virtual std::size_t Take(std::uint8_t* data, std::size_t capacity) = 0;
    // Bytes for the receiver; the count it took now, never waiting.
    virtual std::size_t Give(const std::uint8_t* data, std::size_t length) = 0;
};

class tMailboxEnds final : public tWireEnds {
public:
    tMailboxEnds(tMailBox& from, tMailBox& to) : from_(from), to_(to) {}
    std::size_t Take(std::uint8_t* data, std::size_t capacity) override;
    std::size_t Give(const std::uint8_t* data, std::size_t length) override;

private:
    tMailBox& from_;
    tMailBox& to_;
};

// A pseudo-terminal whose slave a serial layer opens by name; the soak
// holds the master, non-blocking.
class tPty {
public:
    tPty();  // throws std::runtime_error when no pair can be made
    ~tPty();
    tPty(const tPty&) = delete;
    tPty& operator=(const tPty&) = delete;

    const std::string& SlaveName() const { return slaveName_; }
    int Master() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;  // held open, so the master never sees a hang-up
    std::string slaveName_;
};

class tPtyEnds final : public tWireEnds {
public:
    tPtyEnds(tPty& from, tPty& to) : from_(from), to_(to) {}
    std::size_t Take(std::uint8_t* data, std::size_t capacity) override;
    std::size_t Give(const std::uint8_t* data, std::size_t length) override;

private:
    tPty& from_;
    tPty& to_;
};

// Carries the bytes across, flipping the bits asked for on the way.
class tWire {
public:
    explicit tWire(std::unique_ptr<tWireEnds> ends) : ends_(std::move(ends)) {}

    // The byte at this offset of the stream (counted from the first byte the
    // sender wrote) crosses with mask XORed in.
    void Corrupt(std::uint64_t offset, std::uint8_t mask) { flips_[offset] ^= mask; }
    // Moves what the sender has written on towards the receiver.
    void Move();
    // Bytes taken from the sender, not yet given to the receiver.
    std::size_t Backlog() const { return backlog_.size(); }

private:
    std::unique_ptr<tWireEnds> ends_;
    std::deque<std::uint8_t> backlog_;
    std::uint64_t taken_ = 0;
    std::map<std::uint64_t, std::uint8_t> flips_;
};

}  // namespace wirelab::soak
