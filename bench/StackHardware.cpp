#include "bench/StackHardware.h"

#include "bench/ComHardware.h"
#include "bench/NetHardware.h"
#include "channels/ChnCom.h"
#include "channels/ChnNet.h"

namespace wirelab {

tChnResult IStackHardware::SetControlLine(TChnVirt&, tControlLine, bool) {
    return static_cast<tChnResult>(kGlobalError);
}

std::unique_ptr<IStackHardware> HardwareOf(TChnVirt& top, const tPortRoots& roots) {
    TChnVirt* bottom = top.ChGetLastChn();
    if (auto* com = dynamic_cast<tChnCom*>(bottom))
        return std::make_unique<tComHardware>(*com, roots);
    if (auto* net = dynamic_cast<tChnNet*>(bottom)) return std::make_unique<tNetHardware>(*net);
    return nullptr;
}

}  // namespace wirelab
