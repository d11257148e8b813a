#include "channels/decode/Decoder.h"

#include <algorithm>
#include <utility>

namespace wirelab {

void tDecoder::Feed(std::span<const std::uint8_t> bytes, std::uint64_t timeUs) {
    if (bytes.empty()) return;
    arrivals_.push_back({next_, timeUs});
    for (std::uint8_t byte : bytes) {
        held_.push_back(byte);
        ++next_;
        Byte(byte);
    }
    AfterFeed();
    EmitNoFrame(Claimed());
}

void tDecoder::Finish() {
    End();
    EmitNoFrame(next_);
}

std::vector<tDecoded> tDecoder::Take() {
    return std::exchange(out_, {});
}

void tDecoder::Emit(std::uint64_t first, std::uint64_t last, decltype(tDecoded::what) what,
                    std::optional<std::uint64_t> timePlace) {
    first = std::max(first, given_);
    if (last < first || last >= next_) return;
    EmitNoFrame(first);
    tDecoded item;
    item.timeUs = TimeOf(std::clamp(timePlace.value_or(first), first, last));
    const auto begin = held_.begin();
    item.bytes.assign(begin, begin + static_cast<std::ptrdiff_t>(last + 1 - first));
    item.what = std::move(what);
    out_.push_back(std::move(item));
    Release(last + 1);
}

void tDecoder::EmitNoFrame(std::uint64_t place) {
    place = std::min(place, next_);
    if (place <= given_) return;
    tDecoded item;
    item.timeUs = TimeOf(given_);
    const auto begin = held_.begin();
    item.bytes.assign(begin, begin + static_cast<std::ptrdiff_t>(place - given_));
    item.what = tNoFrame{};
    out_.push_back(std::move(item));
    Release(place);
}

std::uint64_t tDecoder::TimeOf(std::uint64_t place) const {
    // The arrival holding place is the last one that began at or before it.
    const auto after = std::upper_bound(
        arrivals_.begin(), arrivals_.end(), place,
        [](std::uint64_t p, const tArrival& arrival) { return p < arrival.place; });
    return after == arrivals_.begin() ? 0 : std::prev(after)->timeUs;
}

void tDecoder::Release(std::uint64_t place) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(place - given_));
    given_ = place;
    // An arrival stays while a byte of it is held.
    while (arrivals_.size() > 1 && arrivals_[1].place <= given_) arrivals_.pop_front();
}

}  // namespace wirelab
