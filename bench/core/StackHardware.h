#pragma once
// The hardware at the bottom of a channel stack as the controller sees it:
// watched while the stack is connected, waited for when it has gone away.
// One implementation per kind of hardware layer; the controller knows only
// this interface, so every kind follows the same reconnect option.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "channels/core/ChnVirt.h"
#include "ports/Ports.h"

namespace wirelab {

enum class tControlLine : std::uint8_t { Dtr, Rts };

class IStackHardware {
public:
    virtual ~IStackHardware() = default;
    // What the state line calls it: "/dev/ttyUSB0", "lab-pc:2217".
    virtual const std::string& Name() const = 0;
    // One look while the stack is connected; false once the hardware no
    // longer answers (unplugged, hung up).
    virtual bool Answers(TChnVirt& top) = 0;
    // While it is away: where it is now; "" while it is absent.
    virtual std::string Locate() const = 0;
    // The hardware layer's parameter text for the hardware found at where;
    // empty when the text names it already.
    virtual std::optional<std::string> Retarget(const std::string& text,
                                                const std::string& where) const = 0;
    // Whether only a new stack can tell that it is back (a server on the
    // network answers only a connect): every look while it is away is then an
    // attempt, and device hints say nothing about it.
    virtual bool FoundByAttempt() const { return false; }
    // Why the last look found it gone, for the list ("connection closed by
    // peer 127.0.0.1:2217"); "" when its name says enough.
    virtual std::string GoneReason() const { return {}; }
    // Why it is not waited for once gone: nothing under its name is surely
    // it again (a pseudo-terminal's number); "" when it is waited for.
    virtual std::string NotWaitedFor() const { return {}; }

    // Hardware with modem lines: the lines of the last look (kModemCTS ...),
    // the levels of the control lines, and setting one (its result code).
    virtual std::optional<std::uint8_t> ModemLines() const { return std::nullopt; }
    virtual std::optional<bool> ControlLine(tControlLine) const { return std::nullopt; }
    virtual tChnResult SetControlLine(TChnVirt& top, tControlLine line, bool on);
    // A break of ms on the line (bpBreak of the hardware layer); its result code.
    tChnResult SendBreak(TChnVirt& top, int ms);
};

// The hardware under a connected stack: a serial device or a server on the
// network; nullptr when there is nothing to watch (the simulated line). roots
// are the trees where devices are found.
std::unique_ptr<IStackHardware> HardwareOf(TChnVirt& top, const tPortRoots& roots);

}  // namespace wirelab
