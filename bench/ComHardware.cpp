/*
 * Ties a stack to the serial device under it, through the COM layer's parameter text and binary
 * parameters. The constructor records the port's identity and the starting DTR and RTS levels.
 * Later calls get the stack's top layer and look up the COM layer afresh. Locate and Retarget work
 * from the recorded identity to follow a device that moved to another path.
 */
#include "bench/ComHardware.h"

#include <filesystem>
#include <system_error>

#include "bench/DeviceParam.h"
#include "channels/ChnCom.h"

namespace wirelab {

namespace {

std::string ParamsOf(tChnCom& layer) {
    std::string text;
    layer.ChGetParam("", text);
    return text;
}

tChnCom* ComOf(TChnVirt& top) {
    return dynamic_cast<tChnCom*>(top.ChGetLastChn());
}

}  // namespace

tComHardware::tComHardware(tChnCom& layer, const tPortRoots& roots) {
    const std::string params = ParamsOf(layer);
    identity_ = IdentifyPort(ComDeviceOf(params), roots);
    dtr_ = ComLineRaised(params, "DTR");
    rts_ = ComLineRaised(params, "RTS");
}

// The modem-status query is the one call that reaches the device on every
// tick without taking data; a device that is gone or hung up refuses it.
bool tComHardware::Answers(TChnVirt& top) {
    tChnCom* layer = ComOf(top);
    if (layer == nullptr) return false;
    const std::uint32_t bits = layer->ChGetBinParam(layer->ClassNumber(), bpModemLines);
    if (layer->ChResult() != 0) {
        // Dropping the old bits keeps ModemLines from reporting the levels of a device that no
        // longer answers.
        lines_.reset();
        return false;
    }
    lines_ = static_cast<std::uint8_t>(bits);
    return true;
}

std::string tComHardware::Locate() const {
    return FindPort(identity_);
}

std::optional<std::string> tComHardware::Retarget(const std::string& text,
                                                  const std::string& where) const {
    // With an error_code, equivalent returns false for a missing path instead of throwing, and the
    // text is then rewritten.
    std::error_code error;
    if (where == identity_.path || std::filesystem::equivalent(where, identity_.path, error))
        return std::nullopt;
    std::string result;
    if (WithDevice(text, where, result)) return std::nullopt;
    return result;
}

std::optional<bool> tComHardware::ControlLine(tControlLine line) const {
    return line == tControlLine::Dtr ? dtr_ : rts_;
}

tChnResult tComHardware::SetControlLine(TChnVirt& top, tControlLine line, bool on) {
    tChnCom* layer = ComOf(top);
    if (layer == nullptr) return IStackHardware::SetControlLine(top, line, on);
    layer->ChSetBinParam(layer->ClassNumber(), line == tControlLine::Dtr ? bpDTR : bpRTS,
                         on ? 1 : 0);
    const tChnResult result = layer->ChResult();
    // A refused call leaves the remembered level alone.
    if (result == 0) (line == tControlLine::Dtr ? dtr_ : rts_) = on;
    return result;
}

}  // namespace wirelab
