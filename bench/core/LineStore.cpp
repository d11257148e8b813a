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

void tLineStore::Append(tListRow row) {
    rows_.push_back(std::move(row));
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
}

void tLineStore::SetLimit(std::size_t limit) {
    limit_ = Clamped(limit);
}

}  // namespace wirelab
