#pragma once
// The rows a list keeps: at most its limit, the oldest dropped first and
// counted. Adding a row, dropping the oldest and reaching a row by its index
// cost the same however many rows are kept.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "bench/core/DisplayOptions.h"
#include "bench/core/LineFormat.h"

namespace wirelab {

class tLineStore {
public:
    explicit tLineStore(std::size_t limit = kDefaultScrollBack);

    // Keeps the row, one past the limit at most until DropExcess: a view can
    // tell of the new row and of the dropped one apart.
    void Append(tListRow row);
    // Drops the oldest rows beyond the limit; how many went.
    std::size_t DropExcess();
    // Drops every row and the count of dropped ones.
    void Clear();
    std::size_t Size() const { return rows_.size(); }
    // Row 0 is the oldest kept.
    const tListRow& At(std::size_t index) const { return rows_[index]; }
    // Rows dropped since the last Clear; also the serial number of row 0
    // (rows are numbered from 0 in the order they came).
    std::uint64_t Dropped() const { return dropped_; }
    std::size_t Limit() const { return limit_; }
    // Clamped to 1..kMostScrollBack; the rows beyond a smaller limit go at
    // the next DropExcess.
    void SetLimit(std::size_t limit);

private:
    std::deque<tListRow> rows_;
    std::size_t limit_;
    std::uint64_t dropped_ = 0;
};

}  // namespace wirelab
