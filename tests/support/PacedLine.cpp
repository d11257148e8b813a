#include "tests/support/PacedLine.h"

#include <algorithm>
#include <utility>

namespace wirelab {

namespace {

constexpr std::int64_t kBitsPerByte = 10;
constexpr std::int64_t kMsPerSecond = 1000;

}  // namespace

tLinePace tLinePace::Baud(std::uint32_t baud) {
    tLinePace pace;
    pace.baud_ = baud;
    return pace;
}

tLinePace tLinePace::Bytes(std::size_t n) {
    tLinePace pace;
    pace.bytes_ = n;
    return pace;
}

void tLinePace::Start(std::int64_t now) {
    since_ = now;
    carried_ = 0;
}

std::size_t tLinePace::Take(std::size_t waiting, std::int64_t now) {
    if (Instant()) return waiting;
    if (bytes_ != 0) return std::min(bytes_, waiting);
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - since_);
    const auto due = static_cast<std::uint64_t>(elapsed * baud_ / (kBitsPerByte * kMsPerSecond));
    const std::size_t n = std::min<std::uint64_t>(waiting, due - std::min(due, carried_));
    carried_ += n;
    return n;
}

tPacedBytes::tPacedBytes(std::function<void(std::string_view)> deliver)
    : deliver_(std::move(deliver)) {}

void tPacedBytes::Put(std::string_view bytes, std::int64_t now) {
    if (bytes.empty()) return;
    if (pace_.Instant()) {
        deliver_(bytes);
        return;
    }
    if (waiting_.empty()) pace_.Start(now);
    waiting_ += bytes;
}

void tPacedBytes::Poll(std::int64_t now) {
    const std::size_t n = pace_.Take(waiting_.size(), now);
    if (n == 0) return;
    const std::string carried = waiting_.substr(0, n);
    waiting_.erase(0, n);
    deliver_(carried);
}

std::vector<tDevicePace> DevicePaces(bool everyByte) {
    std::vector<tDevicePace> paces = {{"AtOnce", {}, {}}};
    if (everyByte) paces.push_back({"ByteAStep", tLinePace::Bytes(1), {}});
    for (const std::uint32_t baud : kLineRates)
        paces.push_back(
            {"Baud" + std::to_string(baud), tLinePace::Baud(baud), tLinePace::Baud(baud)});
    return paces;
}

}  // namespace wirelab
