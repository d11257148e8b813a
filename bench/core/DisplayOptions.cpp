#include "bench/core/DisplayOptions.h"

#include <algorithm>

namespace wirelab {

namespace {

tDisplayOptions& Options() {
    static tDisplayOptions options;
    return options;
}

}  // namespace

tTimeStamps TimeStamps() {
    return Options().TimeStamps;
}
void SetTimeStamps(tTimeStamps stamps) {
    Options().TimeStamps = stamps;
}
bool EchoSent() {
    return Options().EchoSent;
}
void SetEchoSent(bool echo) {
    Options().EchoSent = echo;
}
bool BreakOnLineFeed() {
    return Options().BreakOnLineFeed;
}
void SetBreakOnLineFeed(bool on) {
    Options().BreakOnLineFeed = on;
}
int BreakGapMs() {
    return Options().BreakGapMs;
}
void SetBreakGapMs(int ms) {
    Options().BreakGapMs = std::clamp(ms, 0, kMostBreakGapMs);
}
tDisplayOptions DisplayOptions() {
    return Options();
}
void SetDisplayOptions(const tDisplayOptions& options) {
    Options() = options;
    SetBreakGapMs(options.BreakGapMs);
}
void SetDefaultDisplayOptions() {
    Options() = {};
}

}  // namespace wirelab
