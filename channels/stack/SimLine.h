// The simulated serial line: two mailboxes crossed between side A and side B,
// and the one place that writes the MBOX layer's text for them.
#pragma once

#include <cstdint>
#include <string>

#include "channels/mbox/ChnMBox.h"

namespace wirelab {

// "NAM=MBOX RMB=<receive> SMB=<send>": an MBOX layer on these two mailboxes.
std::string MailboxParams(const tMailBox& receive, const tMailBox& send);

class tSimLine {
public:
    // The capacity of each mailbox; the bench's line holds 1000 bytes each way.
    static constexpr std::uint16_t kDefaultSize = 1000;

    explicit tSimLine(std::uint16_t size = kDefaultSize) : toA_(size), toB_(size) {}

    // The MBOX text of side 'A' or 'B' (any other letter: B): A receives what B sends.
    std::string Params(char side) const;
    // A receives from ToA() and sends into ToB(); B the other way round.
    tMailBox& ToA() { return toA_; }
    tMailBox& ToB() { return toB_; }

private:
    tMailBox toA_;
    tMailBox toB_;
};

}  // namespace wirelab
