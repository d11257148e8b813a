#pragma once
// Two pseudo-terminal pairs whose master sides the test joins, as a
// null-modem cable joins two serial ports.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/PtyPair.h"

namespace wirelab {

// Each side's layer holds one slave; Carry moves what each master has read
// to the other master, as far as it takes it now.
class NullModemCable {
public:
    void Carry() {
        Move(a_, b_, aToB_);
        Move(b_, a_, bToA_);
    }
    PtyPair& A() { return a_; }
    PtyPair& B() { return b_; }
    // Bytes carried so far, both ways.
    std::size_t Carried() const { return carried_; }

private:
    void Move(PtyPair& from, PtyPair& to, std::vector<std::uint8_t>& inFlight) {
        const std::vector<std::uint8_t> more = from.ReadMaster();
        inFlight.insert(inFlight.end(), more.begin(), more.end());
        const std::size_t taken = to.WriteMasterSome(inFlight.data(), inFlight.size());
        inFlight.erase(inFlight.begin(), inFlight.begin() + static_cast<std::ptrdiff_t>(taken));
        carried_ += taken;
    }

    PtyPair a_;
    PtyPair b_;
    std::vector<std::uint8_t> aToB_;
    std::vector<std::uint8_t> bToA_;
    std::size_t carried_ = 0;
};

}  // namespace wirelab
