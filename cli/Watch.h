#pragma once
// The hardware under a connected stack, watched as the bench watches it
// (bench/core/HardwareLink.h): a device or a server that goes away is noticed
// by the layers' own answer (the modem-status query fails), the modem lines
// come with every look, DTR and RTS are set on request, and hardware that went
// is found again only under a name that stays with it.

#include <cstdint>
#include <optional>
#include <string>

#include "bench/core/HardwareLink.h"

namespace wirelab::cli {

class tHardwareWatch {
public:
    // The stack has connected: its hardware is watched from now on.
    void Connected(TChnVirt& top);
    // One look while connected; false once the hardware has gone away.
    bool Look(TChnVirt& top);
    // "/dev/pts/3 gone", "127.0.0.1:2217 gone: connection closed by peer":
    // what went and where; "" while nothing went.
    const std::string& Lost() const { return lost_; }
    // Why what went is not waited for ("/dev/pts/3 is a pseudo-terminal:
    // ..."); "" when it is.
    std::string NotWaitedFor() const;
    // While it is away: where it is back, once per return (a look a second);
    // nothing else.
    std::optional<std::string> Returned() { return link_.Returned(); }
    // The stack's text for the hardware back at where: text with the new
    // device when it came back under another one.
    std::string Retarget(const std::string& text, const std::string& where) const;
    // An attempt with the hardware back has failed; it is looked for again.
    void AttemptFailed() { link_.CameToRest(); }

    // Whether the hardware has modem lines (a serial port, an RFC 2217 port).
    bool HasLines() const;
    // The modem lines of the last look (kModemCTS | ...); nothing without lines.
    std::optional<std::uint8_t> ModemLines() const;
    // Drives DTR or RTS; "" when done, else why not.
    std::string SetLine(TChnVirt& top, tControlLine line, bool on);

private:
    IStackHardware* Hardware() const { return link_.Hardware(); }

    tHardwareLink link_;
    std::string lost_;
};

// "DTR" or "RTS".
const char* LineName(tControlLine line);

}  // namespace wirelab::cli
