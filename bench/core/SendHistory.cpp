#include "bench/core/SendHistory.h"

namespace wirelab {

void tSendHistory::Add(const std::string& text) {
    if (entries_.empty() || entries_.back() != text) entries_.push_back(text);
    if (entries_.size() > kSize) entries_.pop_front();
    browse_ = entries_.size();
}

std::optional<std::string> tSendHistory::Older(const std::string& current) {
    if (browse_ > entries_.size()) browse_ = entries_.size();
    if (browse_ == 0) return std::nullopt;
    if (browse_ == entries_.size()) draft_ = current;
    return entries_[--browse_];
}

std::optional<std::string> tSendHistory::Newer() {
    if (browse_ >= entries_.size()) return std::nullopt;
    ++browse_;
    return browse_ == entries_.size() ? draft_ : entries_[browse_];
}

}  // namespace wirelab
