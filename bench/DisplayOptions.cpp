#include "bench/DisplayOptions.h"

#include <algorithm>

namespace wirelab {

namespace {

struct tDisplayOptions {
    tTimeStamps timeStamps = tTimeStamps::Off;
    bool echoSent = false;
    bool breakOnLineFeed = false;
    int breakGapMs = 0;
};

tDisplayOptions& Options() {
    static tDisplayOptions options;
    return options;
}

}  // namespace

tTimeStamps TimeStamps() {
    return Options().timeStamps;
}
void SetTimeStamps(tTimeStamps stamps) {
    Options().timeStamps = stamps;
}
bool EchoSent() {
    return Options().echoSent;
}
void SetEchoSent(bool echo) {
    Options().echoSent = echo;
}
bool BreakOnLineFeed() {
    return Options().breakOnLineFeed;
}
void SetBreakOnLineFeed(bool on) {
    Options().breakOnLineFeed = on;
}
int BreakGapMs() {
    return Options().breakGapMs;
}
void SetBreakGapMs(int ms) {
    Options().breakGapMs = std::clamp(ms, 0, kMostBreakGapMs);
}
void SetDefaultDisplayOptions() {
    Options() = {};
}

}  // namespace wirelab
