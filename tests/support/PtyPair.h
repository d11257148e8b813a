#pragma once
// A pseudo-terminal pair for a test: the layer under test opens the slave by
// name, the test plays the far end on the master; what fails, fails the test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Pty.h"

namespace wirelab {

class PtyPair : public PtyCore {
public:
    PtyPair();  // fails the running test when no pair can be made

    using PtyCore::ReadMaster;
    // Writes all of bytes, failing the test when the master takes none.
    void WriteMaster(const std::vector<std::uint8_t>& bytes);
    void WriteMaster(const std::string& text);
    // Polls until count bytes have arrived (bounded by kKernelWait).
    std::vector<std::uint8_t> ReadMaster(std::size_t count);
    std::uint32_t SlaveRate() const { return SlaveRates().output; }
};

}  // namespace wirelab
