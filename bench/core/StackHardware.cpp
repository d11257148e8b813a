#include "bench/core/StackHardware.h"

#include "bench/core/ComHardware.h"
#include "bench/core/NetHardware.h"
#include "channels/net/ChnNet.h"
#include "channels/serial/ChnCom.h"

namespace wirelab {

tChnResult IStackHardware::SetControlLine(TChnVirt&, tControlLine, bool) {
    return static_cast<tChnResult>(kGlobalError);
}

// Both kinds of hardware layer take the break as the same numbered parameter.
tChnResult IStackHardware::SendBreak(TChnVirt& top, int ms) {
    top.ChSetBinParam(top.ChGetLastChn()->ClassNumber(), bpBreak, ms);
    return top.ChResult();
}

std::unique_ptr<IStackHardware> HardwareOf(TChnVirt& top, const tPortRoots& roots) {
    TChnVirt* bottom = top.ChGetLastChn();
    if (auto* com = dynamic_cast<tChnCom*>(bottom))
        return std::make_unique<tComHardware>(*com, roots);
    if (auto* net = dynamic_cast<tChnNet*>(bottom)) return std::make_unique<tNetHardware>(*net);
    return nullptr;
}

}  // namespace wirelab
