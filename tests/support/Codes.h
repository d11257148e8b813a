// Result codes in the tests. A code is the class number of the layer that
// raised it (high byte) joined with its error number (low byte), and a test
// writes it that way: kLecom | kGlobalError, kPrt | tChnPrt::kCrcError,
// kCom | kLineParity. The error numbers shared by every layer are in
// channels/core/ChnVirt.h, a layer's own in its header.
#pragma once

#include "channels/core/ChnVirt.h"

namespace wirelab {

// The class numbers ChnStartUp gives the layer types, in the order it
// registers them (the registry's tests hold them to it).
inline constexpr ClassNum kVirt = 0x0100;
inline constexpr ClassNum kPrt = 0x0200;
inline constexpr ClassNum kCom = 0x0300;
inline constexpr ClassNum kChn = 0x0400;
inline constexpr ClassNum kLecom = 0x0500;
inline constexpr ClassNum kMBox = 0x0600;
inline constexpr ClassNum kMod2 = 0x0700;
inline constexpr ClassNum kSms = 0x0800;
inline constexpr ClassNum kNet = 0x0900;

}  // namespace wirelab
