#pragma once
// A serial device in memory that a test puts in place of a real one behind
// tChnCom: modem lines, line errors and the output queue are the test's.
//
// A test builds a layer over it like this (ComFixture in ChnComFixture.h
// does the same; the registry gives the layer its class number 0x0300):
//
//     ChnStartUp();                         // or derive from RegistryFixture
//     FakeSerialPort port("fake-modem");    // from now on DEV='fake-modem' opens it
//     auto com = MakeLayer<tChnCom>();      // or let a layer above create it by NAM=COM
//     com->ChSetParam("NAM=COM DEV='fake-modem' BD=9600 LRB=1000");
//     com->ChOpen();
//     com->ChConnect();                     // opens the fake exclusively; DTR=OFF raises DTR
//     port.SetModemLines(kModemDCD | kModemCTS | kModemDSR);
//     port.Feed("OK\r");                    // bytes for the layer to read
//     port.TakeWrittenText();               // bytes the layer wrote, in order
//
// A stack built from one string works the same way:
//     top.ChSetParam("NAM=MOD2 ... NAM=COM DEV='fake-modem' LRB=1000");
//
// A scripted modem reacts in OnWritten (answer a command as it arrives) and
// in OnControlLines (hang up when DTR drops). Device names that no live
// FakeSerialPort holds open the real device, so fakes and pseudo-terminals
// mix in one test. Single-threaded, like the layers; create the fake before
// the layer connects and let it outlive the layer or not, as the test needs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/serial/SerialPort.h"
#include "tests/support/PacedLine.h"

namespace wirelab {

// The operations of the port, for injecting failures.
enum class tFakeOp {
    Open,
    Configure,
    Purge,
    SetDtr,
    SetRts,
    SetBreak,
    ModemStatus,
    QueryStatus,
    Read,
    Write,
    Drain
};

class FakeSerialPort {
public:
    explicit FakeSerialPort(std::string device);
    // The device disappears: a layer that still holds it gets Gone from then on.
    ~FakeSerialPort();
    FakeSerialPort(const FakeSerialPort&) = delete;
    FakeSerialPort& operator=(const FakeSerialPort&) = delete;

    // Lines driven by the far end: kModemCTS | kModemDSR | kModemRI | kModemDCD.
    void SetModemLines(std::uint8_t bits);
    void SetModemLine(std::uint8_t bit, bool on);
    std::uint8_t ModemLines() const;

    // Lines driven by the layer; both drop when the layer releases the port.
    bool Dtr() const;
    bool Rts() const;
    // Whether the layer holds the line in a break now, and how many it began.
    bool BreakOn() const;
    int Breaks() const;
    // Called after every change of DTR or RTS, with the new levels.
    void OnControlLines(std::function<void(bool dtr, bool rts)> observer);

    // Bytes for the layer to read. The input queue holds kPortQueueSize
    // bytes; what does not fit is lost and reported as input overflow.
    void Feed(std::string_view bytes);
    void Feed(std::span<const std::uint8_t> bytes);
    std::size_t Unread() const;

    // Line-error and send-error bits for the next status query, which
    // reports them once.
    void InjectErrors(std::uint32_t bits);

    // Every byte the layer wrote since the last Take, in order.
    std::vector<std::uint8_t> TakeWritten();
    std::string TakeWrittenText();
    // Called with each block as the layer writes it.
    void OnWritten(std::function<void(std::span<const std::uint8_t> block)> observer);

    // Written bytes are sent at once unless held; held bytes count in the
    // output queue until DrainOutput.
    void HoldOutput(bool hold);
    void DrainOutput();
    std::size_t OutQueue() const;

    // Written bytes leave at the pace of the line, on the clock given (ms):
    // they count in the output queue, and PollOutput hands those the line has
    // carried to OnWritten. A purge of the output drops what is still queued.
    void PaceOutput(tLinePace pace, std::function<std::int64_t()> now);
    void PollOutput();

    // The operation fails with status from now on (Ok heals it).
    void Fail(tFakeOp op, tPortStatus status);
    // Every operation fails with Gone, as a device that was unplugged.
    void Vanish();

    bool IsOpen() const;
    int OpenCount() const;           // successful opens so far
    tLineSettings Settings() const;  // as the layer last configured them
    int InputPurges() const;
    int OutputPurges() const;

    struct tState;

private:
    std::shared_ptr<tState> state_;
};

}  // namespace wirelab
