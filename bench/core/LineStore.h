#pragma once
// The rows a list keeps: at most its limit, the oldest dropped first and
// counted. A row shows on one or more lines (the layout, RowLineCount, says
// how many); the store keeps each row's first line, so that a line is found
// by its number and a row added or dropped at the same cost however many
// rows are kept.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "bench/core/DisplayOptions.h"
#include "bench/core/LineFormat.h"

namespace wirelab {

class tLineStore {
public:
    // How many lines a row shows; every row shows one until a layout is given.
    using tLayout = std::function<std::size_t(const tListRow&)>;

    explicit tLineStore(std::size_t limit = kDefaultScrollBack);

    // Counts the lines of every row again, by layout from now on.
    void SetLayout(tLayout layout);
    // The layout's answers changed (another data format): every row is counted again.
    void Relayout();

    // Keeps the row, one past the limit at most until DropExcess: a view can
    // tell of the new row and of the dropped one apart.
    void Append(tListRow row);
    // Drops the oldest rows beyond the limit; how many went.
    std::size_t DropExcess();
    // Drops every row and the count of dropped ones.
    void Clear();
    std::size_t Size() const { return rows_.size(); }
    // Row 0 is the oldest kept.
    const tListRow& At(std::size_t index) const { return rows_[index].row; }
    // Rows dropped since the last Clear; also the serial number of row 0
    // (rows are numbered from 0 in the order they came).
    std::uint64_t Dropped() const { return dropped_; }
    std::size_t Limit() const { return limit_; }
    // Clamped to 1..kMostScrollBack; the rows beyond a smaller limit go at
    // the next DropExcess.
    void SetLimit(std::size_t limit);

    // Lines of the rows kept, numbered from 0.
    std::size_t Lines() const;
    // The row (index) that shows a line, and which of its lines it is.
    struct tPlace {
        std::size_t row = 0;
        std::size_t part = 0;
    };
    tPlace PlaceOf(std::size_t line) const;
    std::size_t FirstLineOf(std::size_t row) const;
    std::size_t LinesOf(std::size_t row) const { return rows_[row].lines; }

private:
    struct tEntry {
        tListRow row;
        std::uint64_t firstLine;  // counted from the first row since the last Clear
        std::size_t lines;
    };

    std::uint64_t FirstKept() const { return rows_.empty() ? endLine_ : rows_.front().firstLine; }

    std::deque<tEntry> rows_;
    tLayout layout_;
    std::size_t limit_;
    std::uint64_t dropped_ = 0;
    std::uint64_t endLine_ = 0;  // the line after the last row's
};

}  // namespace wirelab
