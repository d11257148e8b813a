#pragma once
// A null-modem cable between two pseudo-terminal pairs, for the tests, the
// benchmarks and the soak: each side's layer holds one slave, and the cable
// moves what each master has read to the other master, as far as it takes
// it now. Nothing here reports through GoogleTest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/Pty.h"

namespace wirelab {

// One direction: what from has read goes on to to; what to did not take yet
// waits in between, in order.
class CableDirection {
public:
    // Sees the bytes newly read, before they wait, and may change them (a bad cable).
    std::function<void(std::vector<std::uint8_t>&)> damage;

    void Carry(IWireEnd& from, IWireEnd& to);
    // Bytes read from one end and not yet given to the other.
    std::size_t InFlight() const { return inFlight_.size(); }
    // Bytes given to the other end so far.
    std::size_t Carried() const { return carried_; }

private:
    std::vector<std::uint8_t> inFlight_;
    std::size_t carried_ = 0;
};

template <class Pty>
class PtyCable {
public:
    void Carry() {
        aToB.Carry(a_, b_);
        bToA.Carry(b_, a_);
    }
    Pty& A() { return a_; }
    Pty& B() { return b_; }
    // Bytes carried so far, both ways.
    std::size_t Carried() const { return aToB.Carried() + bToA.Carried(); }

    CableDirection aToB;
    CableDirection bToA;

private:
    Pty a_;
    Pty b_;
};

}  // namespace wirelab
