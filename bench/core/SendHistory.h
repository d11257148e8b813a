#pragma once
// The messages a channel sent last, for the up and down keys of its message
// edit: up goes back to older ones, down forward again to the text that was
// being typed before.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace wirelab {

class tSendHistory {
public:
    static constexpr std::size_t kSize = 20;

    // The newest entry; the same text as the newest is kept once. Browsing
    // starts again from the newest.
    void Add(const std::string& text);
    // One entry older; current is what the edit holds, kept to come back to.
    // Empty at the oldest entry.
    std::optional<std::string> Older(const std::string& current);
    // One entry newer, and after the newest the text kept by Older. Empty
    // when not browsing.
    std::optional<std::string> Newer();
    // Oldest first.
    const std::deque<std::string>& Entries() const { return entries_; }

private:
    std::deque<std::string> entries_;
    std::size_t browse_ = 0;  // index of the entry shown; entries_.size(): none
    std::string draft_;
};

}  // namespace wirelab
