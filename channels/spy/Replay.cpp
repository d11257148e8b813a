#include "channels/spy/Replay.h"

#include <algorithm>
#include <cmath>

namespace wirelab {

std::optional<std::vector<tRecordLine>> RecordLines(std::string_view text, std::string& error) {
    std::vector<tRecordLine> lines;
    tRecordReader reader;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::optional<tRecordLine> line = reader.Line(text.substr(start, end - start));
        if (!reader.Error().empty()) {
            error = reader.Error();
            return std::nullopt;
        }
        if (line) lines.push_back(std::move(*line));
        start = end + 1;
    }
    if (text.empty()) reader.Line("");
    if (!reader.Error().empty()) {
        error = reader.Error();
        return std::nullopt;
    }
    return lines;
}

tReplay::tReplay(const std::vector<tRecordLine>& lines, tSide side, double speed) : speed_(speed) {
    std::optional<std::uint64_t> first;
    for (const tRecordLine& line : lines) {
        if (line.kind != tRecordLine::tKind::Data || line.side != side || line.bytes.empty())
            continue;
        if (!first) first = line.timeUs;
        const double fromFirst = static_cast<double>(line.timeUs - *first);
        const auto atUs =
            speed > 0 ? static_cast<std::int64_t>(std::llround(fromFirst / speed)) : 0;
        pieces_.push_back({atUs, line.bytes});
    }
}

void tReplay::Start(std::int64_t nowUs) {
    startUs_ = nowUs;
    next_ = 0;
    bytes_ = 0;
    mostLateUs_ = 0;
}

std::optional<std::span<const std::uint8_t>> tReplay::Next(std::int64_t nowUs, bool lineFree) {
    if (Done() || !lineFree) return std::nullopt;
    const tPiece& piece = pieces_[next_];
    const std::int64_t dueUs = startUs_ + piece.atUs;
    if (speed_ > 0 && nowUs < dueUs) return std::nullopt;
    if (speed_ > 0) mostLateUs_ = std::max(mostLateUs_, nowUs - dueUs);
    ++next_;
    bytes_ += piece.bytes.size();
    return std::span<const std::uint8_t>(piece.bytes);
}

std::optional<std::int64_t> tReplay::NextUs() const {
    if (Done() || speed_ <= 0) return std::nullopt;
    return startUs_ + pieces_[next_].atUs;
}

tRecordLine tRecordMaker::Data(tSide side, std::span<const std::uint8_t> bytes,
                               std::int64_t nowUs) {
    if (!startUs_) startUs_ = nowUs;
    // A clock that stepped back still gives times that never decrease.
    lastUs_ = std::max<std::uint64_t>(
        lastUs_, static_cast<std::uint64_t>(std::max<std::int64_t>(nowUs - *startUs_, 0)));
    tRecordLine line;
    line.side = side;
    line.timeUs = lastUs_;
    line.bytes.assign(bytes.begin(), bytes.end());
    return line;
}

}  // namespace wirelab
