#include "bench/core/ChannelDisplay.h"

#include <cmath>
#include <utility>

#include "bench/core/BenchClock.h"
#include "bench/core/Controller.h"
#include "bench/core/MessageText.h"
#include "bench/core/Views.h"

namespace wirelab {

namespace {

tInstant Now() {
    IBenchClock& clock = BenchClock();
    return {clock.MonotonicUs(), clock.TimeOfDayMs(), clock.EpochMs()};
}

std::string_view ViewOf(const std::uint8_t* data, std::size_t length) {
    return {reinterpret_cast<const char*>(data), length};
}

std::string BytesOf(const std::uint8_t* data, std::size_t length) {
    return std::string(ViewOf(data, length));
}

tListRow RawRow(tRowKind kind, std::string bytes) {
    return {kind, true, std::move(bytes)};
}

tListRow TextRow(tRowKind kind, const std::string& text) {
    return {kind, false, text};
}

}  // namespace

tChannelDisplay::tChannelDisplay(ILineList* list)
    : list_(list), emitReceived_([this](std::string bytes, const tInstant& began) {
          AddRow(RawRow(tRowKind::Received, std::move(bytes)), began);
      }) {}

void tChannelDisplay::Note(const std::string& text) {
    AddRow(TextRow(tRowKind::Note, text), Now());
}

void tChannelDisplay::Received(const std::uint8_t* data, std::size_t length, bool shown) {
    capture_.Data(tRowKind::Received, ViewOf(data, length));
    if (!shown) return;
    assembler_.Add(data, length, Now(), emitReceived_);
}

void tChannelDisplay::ReceivedMessage(const std::uint8_t* data, std::size_t length, bool shown) {
    capture_.Data(tRowKind::Received, ViewOf(data, length));
    if (shown) AddRow(RawRow(tRowKind::Received, BytesOf(data, length)), Now());
}

void tChannelDisplay::ReceivedText(const std::string& text, bool shown) {
    capture_.Data(tRowKind::Received, text + '\n');
    if (shown) AddRow(TextRow(tRowKind::Received, text), Now());
}

void tChannelDisplay::Sent(const std::uint8_t* data, std::size_t length) {
    capture_.Data(tRowKind::Sent, ViewOf(data, length));
    AddRow(RawRow(tRowKind::Sent, BytesOf(data, length)), Now());
}

void tChannelDisplay::SentText(const std::string& text) {
    capture_.Data(tRowKind::Sent, text + '\n');
    AddRow(TextRow(tRowKind::Sent, text), Now());
}

// A sent row is shown only with the echo option; a text capture with sent
// data takes it in any case, as the list would show it.
void tChannelDisplay::AddRow(tListRow row, const tInstant& began) {
    const bool shown = row.kind != tRowKind::Sent || EchoSent();
    row.timeOfDayMs = began.timeOfDayMs;
    row.epochMs = began.epochMs;
    if (shown) {
        row.sincePreviousMs = lastRowUs_ < 0 ? 0 : (began.monotonicUs - lastRowUs_) / 1000;
        lastRowUs_ = began.monotonicUs;
    }
    if (capture_.Running() && capture_.Mode() == tCaptureMode::Text)
        capture_.Line(row.kind, RowText(row, DataFormat, TimeStamps()));
    if (shown) Show(row);
}

// The newest row is brought into view: when the list holds more lines than
// fit its height, line (count - visible lines, rounded) + 1 becomes the first
// shown. A list the user reads further up, or paused, stays where it is.
void tChannelDisplay::Show(const tListRow& row) {
    if (list_ == nullptr) return;
    // Asked before the row comes: the row itself moves the end away.
    const bool follow = list_->FollowsEnd();
    list_->AddRow(row);
    if (!follow || list_->LineHeight() <= 0) return;
    const double visible = static_cast<double>(list_->ClientHeight()) / list_->LineHeight();
    const int count = list_->Count();
    if (count > visible) list_->SetTopIndex(static_cast<int>(std::lround(count - visible)) + 1);
}

void tChannelDisplay::Clear() {
    if (list_ != nullptr) list_->Clear();
}

void tChannelDisplay::Tick() {
    if (assembler_.Waiting()) assembler_.Poll(Now(), emitReceived_);
    capture_.HandOver();
    const std::string failure = capture_.TakeFailure();
    if (!failure.empty()) Note("Capture stopped: " + failure);
}

void tChannelDisplay::Flush() {
    assembler_.Flush(emitReceived_);
}

void tChannelDisplay::Finished() {
    Flush();
    capture_.Stop();
}

}  // namespace wirelab
