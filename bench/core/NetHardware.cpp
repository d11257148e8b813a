#include "bench/core/NetHardware.h"

#include "bench/core/DeviceParam.h"
#include "channels/net/ChnNet.h"

namespace wirelab {

namespace {

// An IPv6 address goes in brackets, so that the port stands apart from it.
std::string ServerName(const std::string& params) {
    std::string host = ParamValue(params, "HOST").value_or("");
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return host + ":" + ParamValue(params, "PORT").value_or("0");
}

}  // namespace

tNetHardware::tNetHardware(tChnNet& layer) : tNetHardware(ParamsOf(layer)) {}

tNetHardware::tNetHardware(const std::string& params)
    : tLineHardware(params, ParamValue(params, "MODE") != "RAW"), name_(ServerName(params)) {}

// The bytes that arrived before the loss go up first: the stack is let go
// once the layer holds none of them, or the layers above stopped taking them.
bool tNetHardware::Answers(TChnVirt& top) {
    if (tLineHardware::Answers(top)) return true;
    auto* layer = dynamic_cast<tChnNet*>(top.ChGetLastChn());
    if (layer == nullptr) return false;
    reason_ = layer->ChErrorDetail();
    return layer->ChReceiveReady() == 0 && ++drainLooks_ <= kDrainLooks;
}

}  // namespace wirelab
