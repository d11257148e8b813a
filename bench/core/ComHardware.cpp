#include "bench/core/ComHardware.h"

#include <filesystem>
#include <system_error>

#include "bench/core/DeviceParam.h"
#include "channels/serial/ChnCom.h"

namespace wirelab {

tComHardware::tComHardware(tChnCom& layer, const tPortRoots& roots)
    : tComHardware(ParamsOf(layer), roots) {}

tComHardware::tComHardware(const std::string& params, const tPortRoots& roots)
    : tLineHardware(params, true), identity_(IdentifyPort(ComDeviceOf(params), roots)) {}

std::string tComHardware::Locate() const {
    return FindPort(identity_);
}

std::optional<std::string> tComHardware::Retarget(const std::string& text,
                                                  const std::string& where) const {
    std::error_code error;
    if (where == identity_.path || std::filesystem::equivalent(where, identity_.path, error))
        return std::nullopt;
    std::string result;
    if (WithDevice(text, where, result)) return std::nullopt;
    return result;
}

}  // namespace wirelab
