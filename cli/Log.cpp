#include "cli/Log.h"

#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"

namespace wirelab::cli {

namespace {

// The capture follows the bench's display options; the program has one log.
void SetLineRules(const tLogOptions& options) {
    DataFormat = static_cast<std::uint8_t>(options.format);
    SetTimeStamps(tTimeStamps::TimeOfDay);
    SetBreakOnLineFeed(true);
    SetBreakGapMs(options.gapMs);
}

}  // namespace

// Without a list the display only captures.
tTermLog::tTermLog() : display_(nullptr) {}

std::string tTermLog::Start(const tLogOptions& options) {
    if (options.path.empty()) return {};
    SetLineRules(options);
    return display_.Capture().Start(options.path, options.mode, options.withSent);
}

void tTermLog::Received(std::span<const std::uint8_t> data, bool message) {
    if (!display_.Capture().Running()) return;
    if (message)
        display_.ReceivedMessage(data.data(), data.size(), true);
    else
        display_.Received(data.data(), data.size(), true);
}

void tTermLog::ReceivedText(const std::string& text) {
    if (display_.Capture().Running()) display_.ReceivedText(text, true);
}

void tTermLog::Sent(std::span<const std::uint8_t> data) {
    if (display_.Capture().Running()) display_.Sent(data.data(), data.size());
}

void tTermLog::SentText(const std::string& text) {
    if (display_.Capture().Running()) display_.SentText(text);
}

void tTermLog::Note(const std::string& text) {
    if (display_.Capture().Running()) display_.Note(text);
}

std::string tTermLog::Poll() {
    if (!display_.Capture().Running()) return {};
    std::string failure = display_.Capture().TakeFailure();
    if (failure.empty()) display_.Tick();
    return failure;
}

void tTermLog::Finish() {
    display_.Finished();
}

}  // namespace wirelab::cli
