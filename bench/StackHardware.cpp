#include "bench/StackHardware.h"

#include "bench/ComHardware.h"
#include "channels/ChnCom.h"

namespace wirelab {

tChnResult IStackHardware::SetControlLine(TChnVirt&, tControlLine, bool) {
    return static_cast<tChnResult>(kGlobalError);
}

std::unique_ptr<IStackHardware> HardwareOf(TChnVirt& top, const tPortRoots& roots) {
    if (auto* com = dynamic_cast<tChnCom*>(top.ChGetLastChn()))
        return std::make_unique<tComHardware>(*com, roots);
    return nullptr;
}

}  // namespace wirelab
