#pragma once
// The modem lines of a channel whose stack sits on hardware with lines: CTS,
// DSR, RI and DCD as the last look found them, DTR and RTS as last set. Only
// changes reach the view; a change may also be told as a line of the list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/core/StackHardware.h"
#include "channels/serial/SerialPort.h"

namespace wirelab {

// Where the lines are shown (a row of lamps and two toggles).
class ILineSignals {
public:
    virtual ~ILineSignals() = default;
    // Live while a stack with modem lines is connected; otherwise shown as unknown.
    virtual void SetLive(bool live) = 0;
    // kModemCTS | kModemDSR | kModemRI | kModemDCD as far as they are on.
    virtual void ShowModemLines(std::uint8_t lines) = 0;
    virtual void ShowControlLines(bool dtr, bool rts) = 0;
};

struct tLineName {
    std::uint8_t bit;
    const char* name;
};

// The modem lines the bench shows, in the order of the lamps.
inline constexpr std::array kModemLineNames{tLineName{kModemCTS, "CTS"},
                                            tLineName{kModemDSR, "DSR"}, tLineName{kModemRI, "RI"},
                                            tLineName{kModemDCD, "DCD"}};

// "Modem lines: CTS on, DCD off" for the lines that differ; "" for none.
std::string ModemLinesChange(std::uint8_t before, std::uint8_t after);

class tLineSignals {
public:
    void SetView(ILineSignals* view);
    // A stack has connected on this hardware (nullptr: none to watch).
    void Connected(const IStackHardware* hardware);
    // The stack is no longer connected.
    void Down();
    // After a look: the view follows a change; the text of the change is
    // returned ("" when nothing changed or the lines were not known before).
    std::string Update(const IStackHardware& hardware);
    // A control line was set; the view shows both levels.
    void ShowControl(const IStackHardware& hardware);

private:
    ILineSignals* view_ = nullptr;
    bool live_ = false;
    std::optional<std::uint8_t> shown_;
};

}  // namespace wirelab
