// Start and end of the channel library: the registry and its layer types.
#pragma once

namespace wirelab {

// Creates ChnCollection and registers VIRT, PRT, COM, CHN, LECOM, MBOX, MOD2,
// SMS and NET in this order, which gives them the class numbers 0x0100 to 0x0900.
void ChnStartUp();
// Frees the registry and every entry (live layers stay their owners').
void ChnShutDown();

}  // namespace wirelab
