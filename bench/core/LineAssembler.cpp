#include "bench/core/LineAssembler.h"

#include <utility>

#include "bench/core/DisplayOptions.h"
#include "bench/core/MessageText.h"

namespace wirelab {

namespace {

bool ReadIsRow() {
    return !BreakOnLineFeed() && BreakGapMs() == 0;
}

}  // namespace

bool tLineAssembler::GapPassed(const tInstant& now) const {
    const int gap = BreakGapMs();
    return gap > 0 && now.monotonicUs - lastByteUs_ >= std::int64_t{gap} * 1000;
}

void tLineAssembler::Flush(const tEmit& emit) {
    if (pending_.empty()) return;
    emit(std::exchange(pending_, {}), began_);
}

void tLineAssembler::Poll(const tInstant& now, const tEmit& emit) {
    if (ReadIsRow() || GapPassed(now)) Flush(emit);
}

void tLineAssembler::Add(const std::uint8_t* data, std::size_t length, const tInstant& now,
                         const tEmit& emit) {
    Poll(now, emit);
    if (ReadIsRow()) {
        emit(std::string(reinterpret_cast<const char*>(data), length), now);
        return;
    }
    const bool onLineFeed = BreakOnLineFeed();
    for (std::size_t i = 0; i < length; ++i) {
        if (pending_.empty()) began_ = now;
        pending_ += static_cast<char>(data[i]);
        if ((onLineFeed && data[i] == '\n') || pending_.size() >= kLineLength) Flush(emit);
    }
    lastByteUs_ = now.monotonicUs;
}

}  // namespace wirelab
