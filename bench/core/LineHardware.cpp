#include "bench/core/LineHardware.h"

#include "bench/core/DeviceParam.h"
#include "channels/serial/LineKeys.h"

namespace wirelab {

tLineHardware::tLineHardware(const std::string& params, bool withLines)
    : withLines_(withLines),
      dtr_(ComLineRaised(params, "DTR")),
      rts_(ComLineRaised(params, "RTS")) {}

std::string tLineHardware::ParamsOf(TChnVirt& layer) {
    std::string text;
    layer.ChGetParam("", text);
    return text;
}

// The modem-status query is the one call that reaches the hardware on every
// tick without taking data; hardware that is gone or hung up refuses it.
bool tLineHardware::Answers(TChnVirt& top) {
    TChnVirt* layer = top.ChGetLastChn();
    const std::uint32_t bits = layer->ChGetBinParam(layer->ClassNumber(), bpModemLines);
    if (layer->ChResult() != 0) {
        lines_.reset();
        return false;
    }
    lines_ = static_cast<std::uint8_t>(bits);
    return true;
}

std::optional<std::uint8_t> tLineHardware::ModemLines() const {
    return withLines_ ? lines_ : std::nullopt;
}

std::optional<bool> tLineHardware::ControlLine(tControlLine line) const {
    if (!withLines_) return std::nullopt;
    return line == tControlLine::Dtr ? dtr_ : rts_;
}

tChnResult tLineHardware::SetControlLine(TChnVirt& top, tControlLine line, bool on) {
    if (!withLines_) return IStackHardware::SetControlLine(top, line, on);
    TChnVirt* layer = top.ChGetLastChn();
    layer->ChSetBinParam(layer->ClassNumber(), line == tControlLine::Dtr ? bpDTR : bpRTS,
                         on ? 1 : 0);
    const tChnResult result = layer->ChResult();
    if (result == 0) (line == tControlLine::Dtr ? dtr_ : rts_) = on;
    return result;
}

}  // namespace wirelab
