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

tShow::tShow(tDataFormat format, bool stamps, bool messages, tMillis gap,
             std::optional<tTerminalText> controls)
    : format_(format),
      stamps_(stamps),
      messages_(messages),
      gap_(gap),
      controls_(std::move(controls)) {}

// Items in hexadecimal or decimal begin with a blank of their own.
std::string tShow::Stamp() const {
    if (!stamps_) return {};
    return format_ == tDataFormat::Ascii ? TimeStamp() + " " : TimeStamp();
}

// ASCII as it is shown: time stamps at the start of each line.
bool tShow::Shown(const std::string& shown) {
    if (!stamps_ || shown.empty()) return WriteOut(shown);
    std::string text;
    for (const char c : shown) {
        if (atLineStart_) text += Stamp();
        text += c;
        atLineStart_ = c == '\n';
    }
    return WriteOut(text);
}

bool tShow::Data(std::span<const std::uint8_t> data) {
    if (format_ == tDataFormat::Ascii) {
        last_ = tClock::now();
        if (controls_) return Shown(controls_->Take(data));
        return Shown({reinterpret_cast<const char*>(data.data()), data.size()});
    }
    std::string text = lineOpen_ ? std::string() : Stamp();
    text += BytesText(data, format_);
    lineOpen_ = !messages_;
    if (messages_) text += '\n';
    last_ = tClock::now();
    return WriteOut(text);
}

bool tShow::Line(const std::string& text) {
    std::string shown = text;
    if (controls_) {
        tTerminalText line(controls_->Utf8());
        shown = line.Take({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) +
                line.Finish();
    }
    return Finish() && WriteOut((stamps_ ? TimeStamp() + " " : std::string()) + shown + "\n");
}

// A character cut by the end of a read waits for its rest no longer than the gap.
bool tShow::Idle() {
    if (tClock::now() - last_ < gap_) return true;
    return Finish();
}

bool tShow::Finish() {
    if (controls_ && !Shown(controls_->Finish())) return false;
    if (!lineOpen_) return true;
    lineOpen_ = false;
    return WriteOut("\n");
}

}  // namespace wirelab::cli
