#include "bench/core/LineStore.h"

#include <algorithm>
#include <utility>

namespace wirelab {

namespace {

std::size_t Clamped(std::size_t limit) {
    return std::clamp<std::size_t>(limit, 1, kMostScrollBack);
}

}  // namespace

tLineStore::tLineStore(std::size_t limit) : limit_(Clamped(limit)) {}

void tLineStore::SetLayout(tLayout layout) {
    layout_ = std::move(layout);
    Relayout();
}

void tLineStore::Relayout() {
    endLine_ = FirstKept();
    for (tEntry& entry : rows_) {
        entry.firstLine = endLine_;
        entry.lines = layout_ ? std::max<std::size_t>(1, layout_(entry.row)) : 1;
        endLine_ += entry.lines;
    }
}

void tLineStore::Append(tListRow row) {
    const std::size_t lines = layout_ ? std::max<std::size_t>(1, layout_(row)) : 1;
    rows_.push_back({std::move(row), endLine_, lines});
    endLine_ += lines;
}

std::size_t tLineStore::DropExcess() {
    const std::size_t count = rows_.size() > limit_ ? rows_.size() - limit_ : 0;
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
    dropped_ += count;
    return count;
}

void tLineStore::Clear() {
    rows_.clear();
    dropped_ = 0;
    endLine_ = 0;
}

void tLineStore::SetLimit(std::size_t limit) {
    limit_ = Clamped(limit);
}

std::size_t tLineStore::Lines() const {
    return static_cast<std::size_t>(endLine_ - FirstKept());
}

tLineStore::tPlace tLineStore::PlaceOf(std::size_t line) const {
    const std::uint64_t wanted = FirstKept() + line;
    const auto after = std::upper_bound(
        rows_.begin(), rows_.end(), wanted,
        [](std::uint64_t value, const tEntry& entry) { return value < entry.firstLine; });
    if (after == rows_.begin()) return {};
    const auto row = static_cast<std::size_t>(after - rows_.begin()) - 1;
    return {row, static_cast<std::size_t>(wanted - rows_[row].firstLine)};
}

std::size_t tLineStore::FirstLineOf(std::size_t row) const {
    return static_cast<std::size_t>(rows_[row].firstLine - FirstKept());
}

}  // namespace wirelab
