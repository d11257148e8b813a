#pragma once
// A pseudo-terminal pair: the layer under test opens the slave by name, the
// test plays the far end on the master.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channels/serial/SerialRatePosix.h"

namespace wirelab {

class PtyPair {
public:
    PtyPair();  // fails the running test when no pair can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlaveName() const { return slaveName_; }
    // "DEV='/dev/pts/N'" for a parameter string.
    std::string DevKey() const { return "DEV='" + slaveName_ + "'"; }

    void WriteMaster(const std::vector<std::uint8_t>& bytes);
    void WriteMaster(const std::string& text);
    // Writes what the far end takes now; the count taken.
    std::size_t WriteMasterSome(const std::uint8_t* data, std::size_t length);
    // What has arrived at the master so far, never waiting.
    std::vector<std::uint8_t> ReadMaster();
    // Polls until count bytes have arrived (bounded by kKernelWait).
    std::vector<std::uint8_t> ReadMaster(std::size_t count);
    // Bytes the kernel has handed to the slave side and nobody has read yet.
    std::size_t SlaveWaiting() const;
    // The far end goes away: the slave hangs up.
    void CloseMaster();

    // Line settings of the slave as the kernel holds them.
    termios SlaveSettings() const;
    std::uint32_t SlaveRate() const;  // the output rate
    tPosixRates SlaveRates() const;

private:
    int master_ = -1;
    // Held open so the settings stay readable after the layer lets go.
    int slave_ = -1;
    std::string slaveName_;
};

}  // namespace wirelab
