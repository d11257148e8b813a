#pragma once
// The far end of a pseudo-terminal that wirelab-cli opens in a child process:
// what reaches its master while the child runs.

#include <string>
#include <vector>

#include "tests/support/PtyPair.h"

namespace wirelab::test {

class FarEnd {
public:
    explicit FarEnd(PtyPair& pty) : pty_(pty) {}
    void Read() {
        const std::vector<std::uint8_t> more = pty_.ReadMaster();
        got.append(more.begin(), more.end());
    }
    std::string got;

private:
    PtyPair& pty_;
};

}  // namespace wirelab::test
