#pragma once
// A pseudo-terminal pair for the tests, the benchmarks and the soak alike: a
// layer opens the slave by name, the program plays the far end on the master,
// which never blocks. Nothing here reports through GoogleTest (PtyPair does).

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channels/serial/SerialRatePosix.h"

namespace wirelab {

// Where the bytes of a cable come from and go to: a master of a
// pseudo-terminal, or a mailbox of the simulated line.
class IWireEnd {
public:
    virtual ~IWireEnd() = default;
    // Up to capacity bytes that have arrived, never waiting; the count.
    virtual std::size_t Take(std::uint8_t* data, std::size_t capacity) = 0;
    // What the far end takes of the bytes now; the count.
    virtual std::size_t Give(const std::uint8_t* data, std::size_t length) = 0;
};

class PtyCore : public IWireEnd {
public:
    PtyCore();  // Made() is false, Error() says why, when no pair can be made
    ~PtyCore() override;
    PtyCore(const PtyCore&) = delete;
    PtyCore& operator=(const PtyCore&) = delete;

    bool Made() const { return master_ >= 0; }
    const std::string& Error() const { return error_; }
    const std::string& SlaveName() const { return slaveName_; }
    // "DEV='/dev/pts/N'" for a parameter string.
    std::string DevKey() const { return "DEV='" + slaveName_ + "'"; }
    int Master() const { return master_; }

    // The master's side of the wire.
    std::size_t Take(std::uint8_t* data, std::size_t capacity) override;
    std::size_t Give(const std::uint8_t* data, std::size_t length) override;
    // Writes what the far end takes now; the count taken.
    std::size_t WriteMasterSome(const std::uint8_t* data, std::size_t length) {
        return Give(data, length);
    }
    // What has arrived at the master so far, never waiting.
    std::vector<std::uint8_t> ReadMaster();
    // Bytes the kernel has handed to the slave side and nobody has read yet.
    std::size_t SlaveWaiting() const;
    // The far end goes away: the slave hangs up.
    void CloseMaster();

    // Line settings of the slave as the kernel holds them.
    termios SlaveSettings() const;
    tPosixRates SlaveRates() const;

private:
    int master_ = -1;
    // Held open, so the master never sees a hang-up and the settings stay
    // readable after the layer lets go.
    int slave_ = -1;
    std::string slaveName_;
    std::string error_;
};

}  // namespace wirelab
