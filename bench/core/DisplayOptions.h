#pragma once
// The display options of the bench, shared by both channels. Each has a plain
// getter and setter, so that the window and remembered settings can keep them.
// Left at their defaults, the lists show what they always showed.

#include <cstdint>

namespace wirelab {

// A time stamp at the start of each line of the lists.
enum class tTimeStamps : std::uint8_t {
    Off,            // none
    TimeOfDay,      // "[12:34:56.789] ": local time the line began
    SincePrevious,  // "[+120 ms] ": since the previous line of the same list began
    Dated,          // "[2024-05-17T12:34:56.789+02:00] ": ISO 8601, local time and its offset
};

tTimeStamps TimeStamps();
void SetTimeStamps(tTimeStamps stamps);

// Messages sent are also shown in the sender's own list, marked "TX ".
bool EchoSent();
void SetEchoSent(bool echo);

// Where raw data breaks into lines. With neither rule, each read of at most
// 100 bytes is one line. A line also ends at kLineLength bytes.
bool BreakOnLineFeed();  // a line ends after each LF
void SetBreakOnLineFeed(bool on);
int BreakGapMs();            // a line ends after this many ms without bytes; 0: no gap rule
void SetBreakGapMs(int ms);  // clamped to 0..kMostBreakGapMs
inline constexpr int kMostBreakGapMs = 60000;

// All of the options above at once, to keep and restore them.
struct tDisplayOptions {
    tTimeStamps TimeStamps = tTimeStamps::Off;
    bool EchoSent = false;
    bool BreakOnLineFeed = false;
    int BreakGapMs = 0;

    bool operator==(const tDisplayOptions&) const = default;
};
tDisplayOptions DisplayOptions();
void SetDisplayOptions(const tDisplayOptions& options);  // the gap clamped as by SetBreakGapMs

// Every option above back at its default.
void SetDefaultDisplayOptions();

// Lines a list keeps before the oldest go; each list has its own limit.
inline constexpr int kDefaultScrollBack = 10000;
inline constexpr int kMostScrollBack = 10000000;

}  // namespace wirelab
