#include "cli/LinkRecord.h"

#include <algorithm>

namespace wirelab::cli {

namespace {

constexpr std::uint8_t kMark[2] = {'W', 'L'};

std::uint32_t Fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::uint8_t> MakeRecord(std::uint32_t sequence,
                                     std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> record(kMark, kMark + 2);
    Put(record, static_cast<std::uint32_t>(payload.size()), 2);
    Put(record, sequence, 4);
    record.insert(record.end(), payload.begin(), payload.end());
    Put(record, Fnv1a(record), 4);
    return record;
}

std::optional<tRecord> ReadRecord(std::span<const std::uint8_t> message) {
    if (message.size() < kRecordOverhead || message[0] != kMark[0] || message[1] != kMark[1])
        return std::nullopt;
    const std::size_t payload = Get(message, 2, 2);
    if (message.size() != payload + kRecordOverhead) return std::nullopt;
    const std::size_t sum = message.size() - 4;
    if (Get(message, sum, 4) != Fnv1a(message.first(sum))) return std::nullopt;
    return tRecord{Get(message, 4, 4), payload};
}

void tRecordStream::Add(std::span<const std::uint8_t> bytes) {
    // Consumed bytes are dropped now and then, not on every record.
    if (start_ > 4096 && start_ * 2 > bytes_.size()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void tRecordStream::Skip(std::size_t count) {
    if (!inGarbage_) ++damaged_;
    inGarbage_ = true;
    start_ += count;
}

std::optional<tRecord> tRecordStream::Next() {
    while (start_ < bytes_.size()) {
        const std::span<const std::uint8_t> rest(bytes_.data() + start_, bytes_.size() - start_);
        if (rest[0] != kMark[0] || (rest.size() > 1 && rest[1] != kMark[1])) {
            Skip(1);
            continue;
        }
        const std::size_t payload = rest.size() >= 4 ? Get(rest, 2, 2) : 0;
        if (payload > longest_) {
            Skip(1);
            continue;
        }
        const std::size_t size = payload + kRecordOverhead;
        if (rest.size() < 4 || rest.size() < size) {
            // A record still arriving; once the stream has ended it never completes.
            if (!finished_) break;
            Skip(1);
            continue;
        }
        if (const auto record = ReadRecord(rest.first(size))) {
            start_ += size;
            inGarbage_ = false;
            return record;
        }
        Skip(1);
    }
    return std::nullopt;
}

}  // namespace wirelab::cli
