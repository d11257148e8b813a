#pragma once
// What arrives, written to standard output: in ASCII the bytes themselves
// (exactly, so wirelab-cli works as a filter), in hexadecimal or decimal one
// item per byte as the bench shows them (" $31", " 49"), a line per message of
// a packet stack or per burst of a byte stream; optionally a time stamp at the
// start of every line. For a terminal, ASCII can show control bytes as escapes
// instead, so that a device never drives it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cli/Loop.h"
#include "text/ByteText.h"

namespace wirelab::cli {

class tShow {
public:
    // messages: every Data() call is one message. gap: the pause that ends a
    // line of a byte stream in hexadecimal or decimal. controls: ASCII and
    // text lines as a terminal may show them (tTerminalText, with UTF-8 or not).
    tShow(tDataFormat format, bool stamps, bool messages, tMillis gap,
          std::optional<tTerminalText> controls = std::nullopt);

    // False once the output is gone.
    bool Data(std::span<const std::uint8_t> data);
    // One line of text of its own (a decoded record).
    bool Line(const std::string& text);
    // Ends a line of items after the gap.
    bool Idle();
    // Ends a line of items still open.
    bool Finish();

private:
    std::string Stamp() const;
    bool Shown(const std::string& shown);

    tDataFormat format_;
    bool stamps_;
    bool messages_;
    tMillis gap_;
    std::optional<tTerminalText> controls_;
    bool lineOpen_ = false;  // hexadecimal or decimal items wait for their line end
    bool atLineStart_ = true;
    tTime last_{};
};

// "12:34:56.789": the local time of day.
std::string TimeStamp();

}  // namespace wirelab::cli
