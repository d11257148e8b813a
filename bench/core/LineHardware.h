#pragma once
// Hardware whose layer at the bottom of the stack answers the numbered
// parameters of a serial line (channels/serial/LineKeys.h): a serial port, or a port
// on the network. It answers as long as the modem-status query works; the
// modem lines are those of the last look, DTR and RTS those last set.

#include <cstdint>
#include <optional>
#include <string>

#include "bench/core/StackHardware.h"

namespace wirelab {

class tLineHardware : public IStackHardware {
public:
    bool Answers(TChnVirt& top) override;
    std::optional<std::uint8_t> ModemLines() const override;
    std::optional<bool> ControlLine(tControlLine line) const override;
    tChnResult SetControlLine(TChnVirt& top, tControlLine line, bool on) override;

protected:
    // params: the text the bottom layer renders after connecting (its DTR and
    // RTS keys give the first levels); without lines the link is still
    // watched, but has no lines to show or set.
    tLineHardware(const std::string& params, bool withLines);
    // The text a layer renders (ChGetParam).
    static std::string ParamsOf(TChnVirt& layer);

private:
    bool withLines_;
    std::optional<std::uint8_t> lines_;
    bool dtr_;
    bool rts_;
};

}  // namespace wirelab
