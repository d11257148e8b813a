/*
 * Turns received bytes into output text and decides where lines begin and end. ASCII goes out byte
 * for byte apart from the stamps, while hexadecimal and decimal items gather on a line that can
 * stay open across Data() calls. Idle() closes that line after the gap and Line() before its own
 * text, both through Finish().
 */
#include "cli/Show.h"

#include <time.h>

#include <cstdio>

#include "cli/Output.h"

namespace wirelab::cli {

std::string TimeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, now.tv_nsec / 1'000'000);
    return text;
}

tShow::tShow(tDataFormat format, bool stamps, bool messages, tMillis gap)
    : format_(format), stamps_(stamps), messages_(messages), gap_(gap) {}

// Items in hexadecimal or decimal begin with a blank of their own.
std::string tShow::Stamp() const {
    if (!stamps_) return {};
    return format_ == tDataFormat::Ascii ? TimeStamp() + " " : TimeStamp();
}

bool tShow::Data(std::span<const std::uint8_t> data) {
    if (format_ == tDataFormat::Ascii) {
        if (!stamps_) return WriteOut({reinterpret_cast<const char*>(data.data()), data.size()});
        std::string text;
        // atLineStart_ outlives the call: "ab" and then "c\n" get one stamp between them, before
        // the a.
        for (const std::uint8_t byte : data) {
            if (atLineStart_) text += Stamp();
            text += static_cast<char>(byte);
            atLineStart_ = byte == '\n';
        }
        return WriteOut(text);
    }
    std::string text = lineOpen_ ? std::string() : Stamp();
    text += BytesText(data, format_);
    lineOpen_ = !messages_;
    if (messages_) text += '\n';
    last_ = tClock::now();
    return WriteOut(text);
}

bool tShow::Line(const std::string& text) {
    return Finish() && WriteOut((stamps_ ? TimeStamp() + " " : std::string()) + text + "\n");
}

bool tShow::Idle() {
    if (!lineOpen_ || tClock::now() - last_ < gap_) return true;
    return Finish();
}

bool tShow::Finish() {
    if (!lineOpen_) return true;
    // Cleared before the write, so the next Idle() does not try a failed line end again.
    lineOpen_ = false;
    return WriteOut("\n");
}

}  // namespace wirelab::cli
